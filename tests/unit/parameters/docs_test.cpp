// docs/parameter-forms.md lists every field of every parameter-block window;
// its tables are made from the window tables and must match them. Run with
// VEXA_UPDATE_DOCS=1 to rewrite the generated part after changing a table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/context.h"
#include "app/profile.h"
#include "app/ui.h"
#include "parameters/form_engine.h"
#include "test_support.h"

using namespace vexa;
using namespace vexa::parameters;

namespace {

// Only the text between these markers is generated and compared; everything outside them is kept
// as it is when the doc is rewritten.
constexpr const char* kBegin = "<!-- BEGIN generated window tables -->";
constexpr const char* kEnd = "<!-- END generated window tables -->";

// Reads the shipped data files in place, since it only reads language text; dir and ui are
// declared before ctx, so both exist when ctx is built.
class Docs : public ::testing::Test {
  protected:
    Docs() : ctx(dir.path(), vexa::test::sourceDir() + "data/files/", ui) {
        app::clearProfileCache();
    }
    std::string english(const std::string& key) const {
        return ctx.ini.readPlain("UtilityForLabelLanguage.ini", "1033", key);
    }

    // Shared lists print a fixed description. Otherwise, when there are no fixed items and to >=
    // from, the range is printed with its alternatives and fallback appended, for example from 1
    // to 5 giving "\"1\" … \"5\"". Every other case prints the fixed items.
    std::string itemsText(const FieldSpec& f) const {
        switch (f.items.shared) {
            case SharedItems::CodePages:
                return "code-page list (46 names, below)";
            case SharedItems::Charsets:
                return "character sets (16 names, below)";
            case SharedItems::PrintSpeeds:
                return "\"2\" … the model's top speed (`IPS3`…`IPS10`, else 3)";
            case SharedItems::HeatSteps:
                return "\"-50\" … \"50\" in steps of 5";
            case SharedItems::Levels:
                return "level list: 0=`Lang_All_00210026_11` (" + english("Lang_All_00210026_11") +
                       "), 1=\"1\" … 127 (255 with `LevelListMax`)";
            case SharedItems::TwoStates:
                return "1=`Lang_All_00210107_11` (On), 0=`Lang_All_00210108_11` (Off)";
            case SharedItems::ThreeStates:
                return "0=`Lang_All_00210094_11` (" + english("Lang_All_00210094_11") +
                       "), 1=`Lang_All_00210094_13` (" + english("Lang_All_00210094_13") +
                       "), 2=`Lang_All_00210094_12` (" + english("Lang_All_00210094_12") + ")";
            case SharedItems::MobileCodePages:
                return "mobile code pages (43 items, variant by `MobileCodePageA`)";
            case SharedItems::TsplCodePages:
                return "TSPL code pages (48 items)";
            case SharedItems::ZplCodePages:
                return "ZPL code pages (21 items)";
            case SharedItems::EplCodePages:
                return "EPL code pages (29 items)";
            case SharedItems::None:
                break;
        }
        // Alternatives and the fallback are built first but are only appended to the range form.
        std::string extra;
        for (const auto& a : f.items.alternatives)
            extra += "; \"" + std::to_string(a.items.from) + "\" … \"" +
                     std::to_string(a.items.to) + "\" when " + describeRule(a.when);
        if (!f.items.lowestFrom.empty())
            extra += "; otherwise \"" + f.items.lowestFrom + "\" … \"" + f.items.highestFrom +
                     "\" when both are read";
        if (f.items.fixed.empty() && f.items.to >= f.items.from)
            return "\"" + std::to_string(f.items.from) + "\" … \"" + std::to_string(f.items.to) +
                   "\"" + extra;
        std::string out;
        for (std::size_t i = 0; i < f.items.fixed.size(); ++i) {
            const ItemSpec& item = f.items.fixed[i];
            if (i)
                out += ", ";
            // Only these two kinds carry a value per item: value 3 with key K prints as "3=`K`
            // (English text)".
            if (f.kind == FieldKind::PaperCodeAndIndex || f.kind == FieldKind::ItemValue)
                out += std::to_string(item.value) + "=";
            // A language key is shown with its English text; an item without a key is quoted
            // literally.
            out += item.key.empty() ? "\"" + item.text + "\""
                                    : "`" + item.key + "` (" + english(item.key) + ")";
            if (!item.offered.always())
                out += " when " + describeRule(item.offered);
        }
        if (!f.items.namesFrom.empty())
            out += "; the names of `" + f.items.namesFrom + "` replace the first items";
        return out;
    }

    // A list that follows another value, in words.
    std::string dependenceText(const FieldSpec& f) const {
        const ItemsDependence& d = f.dependence;
        const auto cases = [&](const std::vector<ItemsCase>& list) {
            std::string out;
            for (const ItemsCase& c : list) {
                out += out.empty() ? "" : "; ";
                std::string texts;
                for (const auto& t : c.texts)
                    texts += (texts.empty() ? "\"" : ", \"") + t + "\"";
                out += (texts.empty() ? std::string("otherwise") : texts) + ": " +
                       itemsOfCase(c.items) + (c.select.empty() ? "" : ", \"" + c.select + "\"");
            }
            return out;
        };
        std::string out;
        if (!d.value.empty())
            out += "by \"" + d.value + "\" read (" + cases(d.byValue) + ")";
        if (!d.field.empty())
            out += std::string(out.empty() ? "" : "; ") + "by `" + d.field + "` (" +
                   cases(d.byField) + ")";
        if (!d.reselectWithValue.empty())
            out +=
                "; the value read again when the list is that of \"" + d.reselectWithValue + "\"";
        return out;
    }
    // Wraps the items in a fresh FieldSpec so itemsText can describe them; the kind stays at its
    // default.
    std::string itemsOfCase(const ItemsSpec& items) const {
        FieldSpec f;
        f.items = items;
        return itemsText(f);
    }

    // Named values print their name or how it is derived; keyed values print the key in hex,
    // read/write banks and lengths. Example: key 0x1F, read from KeyBank, written to bank 1, 2
    // bytes read and 4 written gives "0x1F, bank KeyBank/1, 2/4 bytes".
    static std::string sourceText(const FieldSpec& f) {
        if (f.kind == FieldKind::Named) {
            if (!f.partOf.empty())
                return "part of `" + f.partOf + "`";
            std::string name = "\"" + f.name + "\"";
            if (f.derivedName.used())
                name = "\"" + f.derivedName.ifPrefix + "\" when \"" + f.derivedName.fromValue +
                       "\" starts with \"" + f.derivedName.prefix + "\", else \"" +
                       f.derivedName.otherwise + "\"";
            return name + (f.lowerCase ? "" : " (not lower-cased)");
        }
        // 16 characters fit "0x", up to eight hex digits of a 32-bit value and the terminator.
        char key[16];
        std::snprintf(key, sizeof key, "0x%X", static_cast<unsigned>(f.key));
        // Every bank other than KeyBank prints as "1".
        const auto bank = [](Bank b) { return b == Bank::KeyBank ? "KeyBank" : "1"; };
        std::string out = std::string(key) + ", bank " + bank(f.readBank) + "/" +
                          bank(f.writeBank) + ", " + std::to_string(f.readLength);
        if (f.writeLength != f.readLength)
            out += "/" + std::to_string(f.writeLength);
        // "byte" is singular only when both lengths are 1.
        return out + (f.readLength == 1 && f.writeLength == 1 ? " byte" : " bytes");
    }

    // Each step prints by kind, with its notes in parentheses joined by commas, and steps are
    // joined by semicolons. Example: a required Field step on cmbX with status key K prints
    // "`cmbX` (required, status `K`)".
    std::string stepsText(const FormSpec& form, const std::vector<PlanStep>& steps) const {
        std::string out;
        for (const PlanStep& s : steps) {
            std::string step;
            switch (s.kind) {
                case StepKind::Field:
                    step = "`" + s.target + "`";
                    break;
                case StepKind::Value:
                    step = "\"" + s.target + "\"";
                    break;
                case StepKind::Drain:
                    step = "drain";
                    break;
                case StepKind::Action:
                    step = "do \"" + s.target + "\"";
                    break;
                case StepKind::NewSession:
                    step = "(port closed and opened again)";
                    break;
            }
            std::string notes;
            if (!s.when.always())
                notes += "when " + describeRule(s.when);
            if (!s.afterValue.empty())
                notes += std::string(notes.empty() ? "" : ", ") + "when \"" + s.afterValue +
                         "\" is not empty";
            if (s.failure == StepFailure::Required)
                notes += std::string(notes.empty() ? "" : ", ") + "required";
            if (s.failure == StepFailure::Optional)
                notes += std::string(notes.empty() ? "" : ", ") + "optional";
            if (!s.progressKey.empty())
                notes += std::string(notes.empty() ? "" : ", ") + "status `" + s.progressKey + "`";
            out += (out.empty() ? "" : "; ") + step + (notes.empty() ? "" : " (" + notes + ")");
        }
        (void)form;
        return out;
    }

    // Gives an empty string for anything but an edit box, which makes the caller print the items
    // instead.
    static std::string rangeText(const FieldSpec& f) {
        if (controlTypeOf(f) != ControlType::Edit)
            return {};
        std::string out;
        if (!f.usesBlock() && !f.numeric) {
            // Values outside the block that are not numeric print their Set check, truncated to
            // int, or "text" when max is not above min.
            out = f.range.max > f.range.min ? "Set checks " + std::to_string(int(f.range.min)) +
                                                  "–" + std::to_string(int(f.range.max))
                                            : "text";
        } else if (f.kind != FieldKind::Text) {
            // Example: clamp 0–255, digits only, at most 3 characters prints "empty → 0, clamped
            // to 0–255; digits, at most 3".
            if (f.range.clamp) {
                std::ostringstream r;
                r << f.range.min << "–" << f.range.max;
                out = "empty → 0, clamped to " + r.str();
            } else {
                out = "empty → 0";
            }
        }
        const char* filter = "";
        switch (f.filter) {
            case KeyFilter::Number:
                filter = "digits";
                break;
            case KeyFilter::SignedNumber:
                filter = "digits and -";
                break;
            case KeyFilter::BluetoothName:
                filter = "characters 33–127";
                break;
            case KeyFilter::BluetoothPassword:
                filter = "digits";
                break;
            case KeyFilter::Decimal:
                filter = "digits and .";
                break;
            case KeyFilter::None:
                filter = "any characters";
                break;
        }
        out += std::string(out.empty() ? "" : "; ") + filter + ", at most " +
               std::to_string(f.maxChars);
        for (const RangeCase& c : f.rangeCases) {
            std::ostringstream r;
            r << c.range.min << "–" << c.range.max;
            out += "; " + r.str() + (c.maxChars ? ", at most " + std::to_string(c.maxChars) : "") +
                   " when " + describeRule(c.when);
        }
        if (!f.hintText.empty())
            out += "; hint \"" + f.hintText + "\"";
        return out;
    }

    // Expects at least one byte position, and two for PaperCodeAndIndex. Bytes 40, 41, 42 print
    // "40–42"; a paper field at 12 and 13 with bias 1 prints "12 (code), 13 (item + 1)".
    static std::string bytesText(const FieldSpec& f) {
        const std::vector<int> b = fieldBytes(f);
        if (f.kind == FieldKind::PaperCodeAndIndex)
            return std::to_string(b[0]) + " (code), " + std::to_string(b[1]) +
                   (f.indexBias ? " (item + " + std::to_string(f.indexBias) + ")" : " (item)");
        if (b.size() == 1)
            return std::to_string(b[0]);
        return std::to_string(b.front()) + "–" + std::to_string(b.back());
    }

    // The dispatch row that opens a window.
    static std::string openedFor(const std::string& name) {
        static const std::map<std::string, std::string> rows = {
            {"T_frmParaSet_207_KTR209M", "models in `DQM207B_NoNetParameterSetting` (row 1)"},
            {"T_frmParaSet_P47", "models in `P47_ParameterSetting` (row 2)"},
            {"T_frmParaSet_S9", "models in `S9_ParameterSetting` (row 4)"},
            {"T_frmParaSet_J63S", "models in `J63S_ParameterSetting` (row 5)"},
            {"T_frmParaSet_XBZ", "models in `XBZ_ParameterSetting` (row 6)"},
            {"T_frmParaSet_F27", "models in `F27_ParameterSetting` (row 7)"},
            {"T_frmParaSet_F58", "models in `F58_ParameterSetting` (row 8)"},
            {"T_frmParaSet_T25", "models in `T25_ParameterSetting` (row 9)"},
            {"T_frmParaSet_J63D", "models in `J63D_ParameterSetting` (row 11)"},
            {"T_frmParaSet_U52",
             "models in `U52_ParameterSetting` whose firmware is at least 1.0.0 (row 12)"},
            {"T_frmParaSet_U52_Alto",
             "models in `U52_ParameterSetting` with older firmware (row 12)"},
            {"T_frmParaSet_MRW",
             "models in `MRW_ParameterSetting` or `WJ_ParameterSetting` (row 13) and every "
             "model no list names (row 20)"},
            {"T_frmParaSet_MRW219", "models in `MRW219_ParameterSetting` (row 14)"},
            {"T_frmParaSet_T48", "models in `T48_ParameterSetting` (row 15)"},
            {"T_frmParaSet_207",
             "models in `DQM207B_ParameterSetting` whose firmware is at least 1.03.0 (row 16)"},
            {"T_frmParaSet_207_Alto",
             "models in `DQM207B_ParameterSetting` with older firmware (row 16)"},
            {"T_frmParaSet_MRV7",
             "models in `MRV7_ParameterSetting` whose firmware is at least 1.0.0 (row 18)"},
            {"T_frmParaSet_MRV7_Alto",
             "models in `MRV7_ParameterSetting` with older firmware (row 18)"},
            {"T_frmParaSet_P36", "models in `P36_ParameterSetting` (row 3)"},
            {"T_frmParaSet_KD", "models in `KD_ParameterSetting` (row 10)"},
            {"T_frmParaSet_U52P", "models in `U52P_ParameterSetting` (row 17)"},
            {"T_frmParaSet_KT", "models in `KT_ParameterSetting` (row 19)"},
        };
        const auto it = rows.find(name);
        return it == rows.end() ? std::string("?") : it->second;
    }

    // A window that keeps no block: its fields, where the printer keeps
    // them, and its read and write plans.
    void generatePlan(std::ostringstream& md, const FormSpec& f) const {
        md << "\n### " << f.name << "\n\n";
        md << "Layout: " << layoutName(f.layout) << ". Language keys: `FormParaSet_" << f.family
           << "_…` and the keys named below. After a failed read: "
           << (f.readFailure == ReadFailure::StayOpenSetDisabled
                   ? "the window stays open with Set disabled"
                   : "the window stays open; Set refuses what was not read")
           << ".";
        if (f.startsWithoutSelection)
            md << " Its lists show no item until a value is read.";
        if (!f.statusBar.empty())
            md << " Its status line `" << f.statusBar << "` says which value it reads.";
        // Length checks print only the minimum; range checks print minimum and maximum.
        for (const SetCheckSpec& c : f.setChecks)
            md << " While `" << c.field << "` is enabled, Set needs "
               << (c.kind == SetCheckSpec::Kind::Length
                       ? "exactly " + std::to_string(c.min) + " characters"
                       : "a whole number " + std::to_string(c.min) + "–" + std::to_string(c.max))
               << " (`" << c.messageKey << "`).";
        if (!f.plan.setDoneKey.empty())
            md << " After Set: `" << f.plan.setDoneKey << "` (" << english(f.plan.setDoneKey)
               << ").";
        md << "\n\n";
        md << "Opened for " << openedFor(f.name) << ".\n\n";
        for (const PageSpec& p : f.pages)
            if (!p.visible.always())
                md << "- Page `" << p.name << "` shown when " << describeRule(p.visible) << ".\n";
        for (const GroupSpec& g : f.groups)
            if (!g.visible.always())
                md << "- Group `" << g.name << "` shown when " << describeRule(g.visible) << ".\n";
        md << "\n| Field | Page / group | Value | Conversion | Items / range | Rule |\n";
        md << "|---|---|---|---|---|---|\n";
        // Rule text joins the field's activity, enabling, visibility, change effect and item
        // dependence, each only when it is not unconditional.
        for (const FieldSpec& field : f.fields) {
            std::string rule;
            if (!field.active.always())
                rule = "read and written only when " + describeRule(field.active);
            if (!field.enabled.always())
                rule += (rule.empty() ? "" : "; ") + std::string("enabled when ") +
                        describeRule(field.enabled);
            if (!field.visible.always())
                rule += (rule.empty() ? "" : "; ") + std::string("shown when ") +
                        describeRule(field.visible);
            if (field.onChange.used())
                rule += (rule.empty() ? "" : "; ") + std::string("choosing it sets `") +
                        field.onChange.field + "`";
            const std::string dependence = dependenceText(field);
            if (!dependence.empty())
                rule += (rule.empty() ? "" : "; ") + std::string("items ") + dependence;
            std::string where = field.page;
            if (!field.group.empty())
                where += " / " + field.group;
            // Word conversions list their words and the item used when none matches.
            std::string conversion(codecName(field.codec));
            if (field.codec == Codec::Words) {
                conversion += ":";
                for (const auto& w : field.words)
                    conversion += " \"" + w + "\"";
                conversion += ", else item " + std::to_string(field.elseIndex);
            }
            const std::string range = rangeText(field);
            md << "| `" << field.control << "` | " << where << " | " << sourceText(field) << " | "
               << conversion << " | " << (range.empty() ? itemsText(field) : range) << " | " << rule
               << " |\n";
        }
        md << "\nRead: " << stepsText(f, f.plan.read) << ".\n";
        md << "\nSet: " << stepsText(f, f.plan.write) << ".\n";
    }

    // Sections follow the order of parameterForms(), so reordering the tables reorders the doc.
    // Block windows get their own lead paragraph and a table with kind and byte columns.
    std::string generate() const {
        std::ostringstream md;
        for (const FormSpec& f : parameterForms()) {
            if (!f.usesBlock()) {
                generatePlan(md, f);
                continue;
            }
            md << "\n### " << f.name << "\n\n";
            md << "Layout: " << layoutName(f.layout) << ". Language keys: `FormParaSet_" << f.family
               << "_…`. After a failed read: "
               << (f.readFailure == ReadFailure::CloseForm
                       ? "the window closes"
                       : "the window stays open with Set disabled")
               << ".";
            if (f.detectsProtocolBeforeRead)
                md << " The window detects the printer's protocol before it reads.";
            if (f.password == PasswordRule::WhenEnabled)
                md << " While `" << f.passwordField
                   << "` is enabled, Set needs a password of exactly 4 characters.";
            if (f.resetPrinterAfterSet)
                md << " After a successful write Set sends \"reset_printer\".";
            if (f.onlyChineseShrink)
                md << " Without the language group the window is " << f.onlyChineseShrink
                   << " pixels shorter.";
            md << "\n\n";
            md << "Opened for " << openedFor(f.name) << ".\n\n";
            for (const PageSpec& p : f.pages) {
                // A page whose rule reads "never" is reported as always hidden rather than shown
                // under that rule.
                if (describeRule(p.visible) == "never")
                    md << "- Page `" << p.name << "` is always hidden.\n";
                else if (!p.visible.always())
                    md << "- Page `" << p.name << "` shown when " << describeRule(p.visible)
                       << ".\n";
            }
            for (const GroupSpec& g : f.groups) {
                if (!g.visible.always())
                    md << "- Group `" << g.name << "` shown when " << describeRule(g.visible)
                       << ".\n";
                if (!g.enabled.always())
                    md << "- Group `" << g.name << "` enabled when " << describeRule(g.enabled)
                       << ".\n";
            }
            md << "\n| Field | Group | Kind | Bytes | Items / range | Rule |\n";
            md << "|---|---|---|---|---|---|\n";
            for (const FieldSpec& field : f.fields) {
                std::string rule;
                if (!field.active.always())
                    rule = "read and written only when " + describeRule(field.active);
                if (!field.enabled.always())
                    rule += (rule.empty() ? "" : "; ") + std::string("enabled when ") +
                            describeRule(field.enabled);
                if (!field.visible.always())
                    rule += (rule.empty() ? "" : "; ") + std::string("shown when ") +
                            describeRule(field.visible);
                // A field outside any group shows "—", with its page in parentheses when it has
                // one.
                std::string where = field.group.empty() ? std::string("—") : field.group;
                if (!field.page.empty())
                    where += " (" + field.page + ")";
                const std::string range = rangeText(field);
                md << "| `" << field.control << "` | " << where << " | "
                   << fieldKindName(field.kind) << " | " << bytesText(field) << " | "
                   << (range.empty() ? itemsText(field) : range) << " | " << rule << " |\n";
            }
        }
        return md.str();
    }

    vexa::test::TempDir dir;
    app::RecordingUi ui;
    app::Context ctx;
};

}  // namespace

// Compares the text between the markers with the generated text plus one newline, the same newline
// a rewrite puts before the end marker, so a rewritten doc matches on the next run. Only
// VEXA_UPDATE_DOCS set to exactly "1" rewrites; any other state fails.
TEST_F(Docs, FieldListMatchesTheWindowTables) {
    const std::string path = vexa::test::sourceDir() + "docs/parameter-forms.md";
    const std::string doc = vexa::test::readFile(path);
    const auto begin = doc.find(kBegin);
    const auto end = doc.find(kEnd);
    ASSERT_NE(begin, std::string::npos) << path;
    ASSERT_NE(end, std::string::npos) << path;
    const std::string generated = generate();
    // Starts just after the begin marker and stops just before the end marker.
    const std::string current =
        doc.substr(begin + std::string(kBegin).size(), end - begin - std::string(kBegin).size());
    if (current == generated + "\n")
        return;
    if (const char* update = std::getenv("VEXA_UPDATE_DOCS");
        update && std::string(update) == "1") {
        const std::string text =
            doc.substr(0, begin + std::string(kBegin).size()) + generated + "\n" + doc.substr(end);
        // Binary mode writes newlines unchanged, keeping the next byte-for-byte comparison exact.
        std::ofstream(path, std::ios::binary) << text;
        // The test is skipped rather than passed, so a rewrite never counts as a match until a run
        // checks it.
        GTEST_SKIP() << "rewrote " << path;
    }
    FAIL() << path << " does not match the window tables; run unit_parameters with "
           << "VEXA_UPDATE_DOCS=1 and review the change";
}
