// The eighteen window tables: their shape, a round trip through every one of
// them, and their fit with the shipped data set (dispatch rows, language file).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "app/context.h"
#include "app/profile.h"
#include "app/ui.h"
#include "catalogue/catalogue.h"
#include "parameters/form_engine.h"
#include "params_fixture.h"
#include "test_support.h"

using namespace vexa;
using namespace vexa::parameters;
using vexa::parameters::test::checksumRight;
using vexa::parameters::test::everythingShown;
using vexa::parameters::test::randomBlock;
using vexa::parameters::test::TestPrinter;

namespace {

// The bytes written by the fields a window shows (visible and active).
std::set<int> shownBytes(const ParameterForm& w) {
    // Collecting into a set counts a byte once even if fieldBytes lists it twice. A field counts
    // only when it is both visible and active, so the bytes of a shown but inactive field are
    // treated as unshown by the round-trip test and must come back unchanged.
    std::set<int> bytes;
    for (std::size_t i = 0; i < w.fieldCount(); ++i) {
        const FieldState s = w.state(i);
        if (s.visible && s.active)
            for (int b : fieldBytes(w.field(i)))
                bytes.insert(b);
    }
    return bytes;
}

// Unlike shownBytes, this ignores the field's state. It gives every byte a field can write, which
// bounds what a changed field may touch.
std::set<int> bytesOf(const FieldSpec& f) {
    const auto v = fieldBytes(f);
    return {v.begin(), v.end()};
}

}  // namespace

// The counts add up to 22: five block layouts with 10+3+1+1+3 = 18 windows, plus 2 NamedValues and
// 2 KeyFrames windows without a block. Names must be unique, and a lookup by name must return that
// very table entry. usesBlock must agree with the layout.
TEST(FormTables, TwentyTwoWindowsEighteenOfThemInFiveBlockLayouts) {
    ASSERT_EQ(parameterForms().size(), 22u);
    std::map<Layout, int> perLayout;
    std::set<std::string> names;
    for (const auto& f : parameterForms()) {
        names.insert(f.name);
        ++perLayout[f.layout];
        EXPECT_EQ(findParameterForm(f.name), &f);
        EXPECT_EQ(f.usesBlock(), f.layout != Layout::NamedValues && f.layout != Layout::KeyFrames);
    }
    EXPECT_EQ(names.size(), 22u);
    EXPECT_EQ(perLayout[Layout::Label], 10);
    EXPECT_EQ(perLayout[Layout::Model207], 3);
    EXPECT_EQ(perLayout[Layout::Default], 1);
    EXPECT_EQ(perLayout[Layout::T25], 1);
    EXPECT_EQ(perLayout[Layout::Receipt], 3);
    EXPECT_EQ(perLayout[Layout::NamedValues], 2);  // KT, KD
    EXPECT_EQ(perLayout[Layout::KeyFrames], 2);    // P36, U52P
    // An unknown name gives nullptr rather than any table.
    EXPECT_EQ(findParameterForm("T_frmParaSet_Nosuch"), nullptr);
}

TEST(FormTables, EveryTableIsConsistent) {
    for (const auto& f : parameterForms()) {
        SCOPED_TRACE(f.name);
        std::set<std::string> controls;
        std::map<int, std::string> owner;
        for (const auto& field : f.fields) {
            SCOPED_TRACE(field.control);
            // set::insert reports false in .second when the control name was already present in
            // this table.
            EXPECT_TRUE(controls.insert(field.control).second) << "control twice";
            // Byte 0 is the marker, 254-255 the checksum; no byte belongs to two fields.
            for (int b : fieldBytes(field)) {
                EXPECT_GE(b, 1);
                EXPECT_LE(b, 253);
                // emplace keeps the first owner. When the byte is taken, fresh is false and it
                // points at the earlier field, which the message names.
                const auto [it, fresh] = owner.emplace(b, field.control);
                EXPECT_TRUE(fresh) << "byte " << b << " also in " << it->second;
            }
            if (!field.group.empty()) {
                EXPECT_NE(f.group(field.group), nullptr);
            }
            // Page names are checked only in tables that define pages, so a table without pages
            // may leave field.page unresolved.
            if (!f.pages.empty()) {
                EXPECT_NE(f.page(field.page), nullptr);
            }
            // Each rule is a list of terms in anyOf, and each term is a list of conditions. Every
            // condition that names another field is checked in all three rules.
            for (const Rule* r : {&field.visible, &field.enabled, &field.active})
                for (const auto& term : r->anyOf)
                    for (const auto& c : term)
                        if (c.test == Condition::Test::FieldIndexIs) {
                            // fieldIndex returns a negative value for an unknown control, so this
                            // checks that the named control exists.
                            EXPECT_GE(f.fieldIndex(c.arg), 0) << c.arg;
                            // A field a rule looks at comes first, so a command
                            // line's assignments in field order can follow it.
                            EXPECT_LT(f.fieldIndex(c.arg), f.fieldIndex(field.control));
                        }
            // An edit box needs a positive maxChars. Every other control must offer at least one
            // item when every feature is shown, so no choice list is empty even in the widest
            // context.
            const ControlType type = controlTypeOf(field);
            if (type == ControlType::Edit) {
                EXPECT_GT(field.maxChars, 0);
            } else {
                EXPECT_FALSE(itemsOf(field, everythingShown().context()).empty());
            }
            // A radio group has exactly two fixed items.
            if (type == ControlType::RadioGroup) {
                EXPECT_EQ(field.items.fixed.size(), 2u);
            }
        }
        for (const auto& g : f.groups)
            if (!f.pages.empty()) {
                EXPECT_NE(f.page(g.page), nullptr) << g.name;
            }
        // A window with a password rule must name an existing password field.
        if (f.password != PasswordRule::None) {
            EXPECT_NE(f.field(f.passwordField), nullptr);
        }
        // The checks below apply only to the windows without a block, the NamedValues and
        // KeyFrames layouts.
        if (f.usesBlock())
            continue;
        // What the plans and the lists that follow other values name exists.
        for (const auto* steps : {&f.plan.read, &f.plan.write})
            for (const PlanStep& step : *steps)
                if (step.kind == StepKind::Field) {
                    EXPECT_NE(f.field(step.target), nullptr) << step.target;
                }
        for (const auto& field : f.fields) {
            SCOPED_TRACE(field.control);
            EXPECT_FALSE(field.usesBlock());
            // The field a value follows must come earlier in the table, as with rule references.
            if (!field.dependence.field.empty()) {
                EXPECT_LT(f.fieldIndex(field.dependence.field), f.fieldIndex(field.control));
            }
            // An onChange hook, when used, must point at an existing field.
            if (field.onChange.used()) {
                EXPECT_GE(f.fieldIndex(field.onChange.field), 0);
            }
            if (!field.partOf.empty()) {
                // partOf names an existing field whose codec is Address; a missing name would
                // dereference nullptr here.
                EXPECT_EQ(f.field(field.partOf)->codec, Codec::Address);
            }
            // A value written is a value read, so that Set never sends what it did not read.
            const auto inPlan = [&](const std::vector<PlanStep>& steps) {
                return std::any_of(steps.begin(), steps.end(), [&](const PlanStep& s) {
                    return s.kind == StepKind::Field && s.target == field.control;
                });
            };
            // A field is in the read plan exactly when it is in the write plan. It is in the plan
            // exactly when it is not part of an Address field, whose own step carries it.
            EXPECT_EQ(inPlan(f.plan.read), inPlan(f.plan.write));
            EXPECT_EQ(inPlan(f.plan.read), field.partOf.empty());
        }
    }
}

// ---- round trips ----

class RoundTrip : public ::testing::TestWithParam<std::string> {
  protected:
    // The suite is instantiated only with names taken from parameterForms(), so the lookup finds a
    // table.
    const FormSpec& table() const { return *findParameterForm(GetParam()); }
};

TEST_P(RoundTrip, UnchangedValuesLeaveEveryUnshownByte) {
    // The test runs under a default printer and under a context with everything shown, so fields
    // hidden in one context are exercised in the other. Seeds 1 to 20 make the random blocks
    // reproducible.
    for (const TestPrinter& printer : {TestPrinter{}, everythingShown()}) {
        for (unsigned seed = 1; seed <= 20; ++seed) {
            const ParamBlock asRead = randomBlock(seed);
            ParameterForm w(table(), printer.context());
            w.showBlock(asRead);
            // The result is dereferenced without a check, so a window given a block is expected to
            // have one to write.
            const ParamBlock once = *w.blockToWrite();
            EXPECT_TRUE(checksumRight(once));
            const std::set<int> shown = shownBytes(w);
            // Bytes 254 and 255 hold the checksum, which checksumRight covers. Every other unshown
            // byte, including marker byte 0, must equal what was read.
            for (int b = 0; b < 254; ++b)
                if (!shown.count(b)) {
                    ASSERT_EQ(once[static_cast<std::size_t>(b)],
                              asRead[static_cast<std::size_t>(b)])
                        << "byte " << b << " seed " << seed;
                }
            // What a window writes, it shows again and writes unchanged.
            ParameterForm again(table(), printer.context());
            again.showBlock(once);
            EXPECT_EQ(again.values(), w.values()) << "seed " << seed;
            ASSERT_EQ(*again.blockToWrite(), once) << "seed " << seed;
        }
    }
}

TEST_P(RoundTrip, ChangingTwoFieldsChangesOnlyTheirBytes) {
    const TestPrinter printer = everythingShown();
    // A realistic block: what the window itself writes.
    ParameterForm first(table(), printer.context());
    // The test starts from a block the window itself wrote, so any normalising of random bytes is
    // already done and only the two intended changes can differ.
    first.showBlock(randomBlock(99));
    const ParamBlock asRead = *first.blockToWrite();

    ParameterForm w(table(), printer.context());
    w.showBlock(asRead);
    // The first combo (or radio group) and the first edit box that can be changed.
    std::vector<std::size_t> changed;
    // At most one edit box and one choice control are chosen. After the first pick, a field of the
    // same kind is skipped.
    for (std::size_t i = 0; i < w.fieldCount() && changed.size() < 2; ++i) {
        // Disabled fields cannot be changed by a user, so they are not candidates.
        if (!w.state(i).enabled)
            continue;
        const FieldSpec& f = w.field(i);
        const bool edit = controlTypeOf(f.kind) == ControlType::Edit;
        const bool haveEdit =
            !changed.empty() && controlTypeOf(w.field(changed[0]).kind) == ControlType::Edit;
        const bool haveChoice = !changed.empty() && !haveEdit;
        if ((edit && haveEdit) || (!edit && haveChoice))
            continue;
        ApplyResult r;
        if (edit) {
            std::string v;
            // The new value always differs from the shown one. For example, shown "60" becomes
            // "70", and any other value becomes "60".
            if (f.kind == FieldKind::Text)
                v = w.shownValue(i) == "7788" ? "4321" : "7788";
            else if (f.kind == FieldKind::VoltageWord)
                v = w.shownValue(i) == "1.5" ? "2.5" : "1.5";
            else
                v = w.shownValue(i) == "60" ? "70" : "60";
            r = w.assign(f.control, v);
        } else {
            // The next item whose value differs in the block (two code-page
            // items, "Default" and "PC437(…)", both write 0).
            const ParamBlock before = *w.blockToWrite();
            const int count = static_cast<int>(w.items(i).size());
            const int current = w.value(i).index;
            bool found = false;
            // The loop tries each other item in turn, wrapping round. With count 4 and current 2,
            // it tries 3, 0, then 1, and stops at the first item that changes one of the field's
            // bytes.
            for (int k = 1; k < count && !found; ++k) {
                r = w.chooseItem(i, (current + k) % count);
                ASSERT_TRUE(r.ok()) << r.message;
                const ParamBlock after = *w.blockToWrite();
                for (int at : fieldBytes(f))
                    found = found || after[static_cast<std::size_t>(at)] !=
                                         before[static_cast<std::size_t>(at)];
            }
            // If no item changes a byte, the original choice is restored so the block stays as
            // read, and the field is not counted.
            if (!found) {
                ASSERT_TRUE(w.chooseItem(i, current).ok());
                continue;
            }
        }
        // For an edit box, r comes from assign; for a choice, it holds the last chooseItem result.
        ASSERT_TRUE(r.ok()) << r.message;
        changed.push_back(i);
    }
    // Every block window must offer one changeable edit box and one changeable choice that really
    // alters bytes.
    ASSERT_EQ(changed.size(), 2u);
    const ParamBlock b = *w.blockToWrite();
    EXPECT_TRUE(checksumRight(b));
    std::set<int> allowed;
    for (std::size_t i : changed) {
        const std::set<int> own = bytesOf(w.field(i));
        allowed.insert(own.begin(), own.end());
        // Each changed field must alter at least one of its own bytes.
        bool differs = false;
        for (int at : own)
            differs =
                differs || b[static_cast<std::size_t>(at)] != asRead[static_cast<std::size_t>(at)];
        EXPECT_TRUE(differs) << w.field(i).control << " did not change";
    }
    // Outside the two fields' bytes, all bytes 0 to 253 must match the block as read. The checksum
    // bytes are left to checksumRight.
    for (int at = 0; at < 254; ++at)
        if (!allowed.count(at)) {
            EXPECT_EQ(b[static_cast<std::size_t>(at)], asRead[static_cast<std::size_t>(at)])
                << "byte " << at;
        }
}

// Only the 18 block windows become parameters. Each test is named after the form name minus its
// first 13 characters, so "T_frmParaSet_T48" gives "T48".
INSTANTIATE_TEST_SUITE_P(AllWindows, RoundTrip, ::testing::ValuesIn([] {
                             std::vector<std::string> names;
                             for (const auto& f : parameterForms())
                                 if (f.usesBlock())
                                     names.push_back(f.name);
                             return names;
                         }()),
                         [](const auto& info) { return info.param.substr(13); });

// ---- the shipped data set ----

class ShippedData : public ::testing::Test {
  protected:
    // The shipped files are copied into a temporary directory so a test may edit them. The profile
    // cache is cleared so contents read by an earlier test are not reused. The context starts on
    // language 1033, under which the later checks expect English texts.
    ShippedData() {
        namespace fs = std::filesystem;
        fs::copy(vexa::test::sourceDir() + "data/files", dir.path() + "files",
                 fs::copy_options::recursive);
        app::clearProfileCache();
        ctx = std::make_unique<app::Context>(dir.path(), dir.path() + "files/", ui);
        ctx->languageId = "1033";
    }
    // Model and printer name are set together, and feature values are recomputed so that
    // formContextOf sees the new printer.
    void select(const std::string& model) {
        ctx->printer.currentModel = model;
        ctx->printer.currentPrinterName = model;
        catalogue::catalogueOf(*ctx).recomputeFeatureValues();
    }

    vexa::test::TempDir dir;
    app::RecordingUi ui;
    std::unique_ptr<app::Context> ctx;
};

// Every model name is gathered from the built-in list and the comma-separated capability lists.
// Each is mapped to its window, adding the alternative window when the choice depends on firmware,
// and every table must be reached by some model.
TEST_F(ShippedData, EveryWindowHasAModel) {
    auto& cat = catalogue::catalogueOf(*ctx);
    std::set<std::string> models;
    for (const auto& [constant, name] : cat.builtins().names())
        models.insert(name);
    for (const char* key :
         {"DQM207B_NoNetParameterSetting", "P47_ParameterSetting", "S9_ParameterSetting",
          "J63S_ParameterSetting", "XBZ_ParameterSetting", "F27_ParameterSetting",
          "F58_ParameterSetting", "T25_ParameterSetting", "J63D_ParameterSetting",
          "U52_ParameterSetting", "MRW_ParameterSetting", "WJ_ParameterSetting",
          "MRW219_ParameterSetting", "T48_ParameterSetting", "DQM207B_ParameterSetting",
          "MRV7_ParameterSetting"})
        for (const auto& m : app::splitText(cat.capability(key), ','))
            if (!m.empty())
                models.insert(m);
    std::set<std::string> reached;
    for (const auto& m : models) {
        const auto choice = cat.parameterForm(m);
        reached.insert(choice.form);
        if (choice.firmwareDependent())
            reached.insert(choice.altForm);
    }
    for (const auto& f : parameterForms())
        EXPECT_TRUE(reached.count(f.name)) << f.name << " is opened for no model";
}

// The language list must have 11 entries. Every text key a window uses must be non-empty in each
// language's section.
TEST_F(ShippedData, EveryTextOfEveryWindowIsInEveryLanguage) {
    const auto languages = app::splitText(
        ctx->ini.readPlain("UtilityForLabelLanguage.ini", "LanguageCollect", "List"), ',');
    ASSERT_EQ(languages.size(), 11u);
    for (const auto& f : parameterForms())
        for (const auto& key : languageKeysOf(f))
            for (const auto& lang : languages)
                EXPECT_FALSE(ctx->ini.readPlain("UtilityForLabelLanguage.ini", lang, key).empty())
                    << f.name << ": " << key << " [" << lang << "]";
}

TEST_F(ShippedData, ItemMissingInTheLanguageShowsInEnglishLabelReadsEmpty) {
    // A language section without one item text and one label: the item (a
    // value the window shows) reads in English, the label reads as empty;
    // neither shows its key.
    const std::string path = dir.path() + "files/UtilityForLabelLanguage.ini";
    std::string text = vexa::test::readFile(path);
    // Each removal takes the preceding CRLF with its line, so the file keeps one entry per line.
    // The assert keeps the test from passing when a line is absent.
    for (const char* line : {"\r\n_PaperType_Label=Etichette con gap",
                             "\r\nFormParaSet_T48_lblDensity=Densità di stampa:"}) {
        const auto at = text.find(line);
        ASSERT_NE(at, std::string::npos) << line;
        text.erase(at, std::string(line).size());
    }
    dir.write("files/UtilityForLabelLanguage.ini", text);
    // The cache is cleared again so the edited file is read. Language 1040 selects the section
    // that held the removed lines.
    app::clearProfileCache();
    ctx->languageId = "1040";
    select("T48");
    ParameterForm t48(*findParameterForm("T_frmParaSet_T48"), formContextOf(*ctx));
    // Only the middle item lost its text, so it alone falls back to its English form, "Gap label".
    EXPECT_EQ(t48.itemTexts(static_cast<std::size_t>(t48.fieldIndex("cmbJudgePaperMode"))),
              (ItemTexts{"Carta continua", "Gap label", "Tacca nera"}));
    // The missing label reads as an empty string, not as its key.
    EXPECT_EQ(t48.context().text("FormParaSet_T48_lblDensity"), "");
}

TEST_F(ShippedData, ContextOfTheSelectedPrinter) {
    // P47C belongs to the Bluetooth list named in the trailing comment, so its window enables the
    // Bluetooth group.
    select("P47C");  // in P47WithBT
    ParameterForm p47(*findParameterForm("T_frmParaSet_P47"), formContextOf(*ctx));
    EXPECT_TRUE(p47.groupEnabled("gpbBluetooth"));
    EXPECT_EQ(p47.itemTexts(static_cast<std::size_t>(p47.fieldIndex("cmbDetectMode")))[0],
              "Continuous paper");

    // T48 falls in IPS8, so the speed list ends at "8"; the paper modes read in English here.
    select("T48");  // IPS8
    ParameterForm t48(*findParameterForm("T_frmParaSet_T48"), formContextOf(*ctx));
    EXPECT_EQ(t48.itemTexts(static_cast<std::size_t>(t48.fieldIndex("cmbPrintSpeed"))).back(), "8");
    EXPECT_EQ(t48.itemTexts(static_cast<std::size_t>(t48.fieldIndex("cmbJudgePaperMode"))),
              (ItemTexts{"Continuous paper", "Gap label", "Black mark"}));

    // For F58, the protocol combo is inactive, offers the two fixed protocols, and the Bluetooth
    // group is hidden.
    select("F58");  // the built-in list F58ProtocolFixed; no permission without the library
    ParameterForm f58(*findParameterForm("T_frmParaSet_F58"), formContextOf(*ctx));
    const auto protocol = static_cast<std::size_t>(f58.fieldIndex("cmbProtocol"));
    EXPECT_FALSE(f58.state(protocol).active);
    EXPECT_EQ(f58.itemTexts(protocol), (ItemTexts{"ESC/POS (receipt mode)", "TSPL (label mode)"}));
    EXPECT_FALSE(f58.groupVisible("gpbBluetooth"));

    // KD-200 opens the MRW window, and as an OnlyChinese model it hides the language group.
    select("KD-200");  // OnlyChinese
    ParameterForm mrw(*findParameterForm("T_frmParaSet_MRW"), formContextOf(*ctx));
    EXPECT_FALSE(mrw.groupVisible("gpbLanguage"));
}
