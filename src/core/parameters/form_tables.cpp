// The tables of the eighteen parameter-block windows.
//
// Offsets of the five layouts (bytes of the 256-byte block):
//
//   label    baud 4, density 34, code page 55, character set 56, paper 58,
//            black-mark max 68-69, label max 70-71, print method 76,
//            power-on locate 83, address mode 84, IP 88-91, mask 92-95,
//            gateway 96-99, reprint 100, small labels 101, parity 105,
//            stop bits 107, reprint notice 113, anti-adhesion 114, heat 130-131,
//            speed 132, label min 134-135
//   207      density 34, code page 55, paper code 58 + index 59 (+1),
//            label max 70-71, print method 76, power-on locate 83,
//            address mode 84, IP 88-91, mask 92-95, gateway 96-99, reprint 100,
//            small labels 101, anti-adhesion 104, speed 126, heat 128-129
//   default  baud 4, density 34, code page 55, character set 56, paper code 58
//            + index 59, protocol 61, gap voltage 62-63, label min 64-65,
//            noise margin 66, black-mark max 68-69, label max 70-71,
//            power-on locate 82, heat 90-91, speed 92
//   T25      Bluetooth name 10-19, password 20-23, density 34, code page 55,
//            character set 56, paper 58, protocol 61, machine language 67,
//            power-on locate 82, heat 90-91, speed 92
//   receipt  print stop 8, horizontal start 12, vertical start 14, baud 52,
//            density 57, code page 58, detect mode 60, buzzer 68, backlight 69,
//            reprint 76, speed 78, sensor position 79, reprint notice 80,
//            power protection 81, anti-adhesion 82, heat 84-85,
//            Bluetooth name 215-230, password 231-234, simple pairing 236
#include <algorithm>
#include <functional>
#include <set>

#include "parameters/form_spec.h"
#include "parameters/item_builders.h"
#include "parameters/plan_tables.h"

namespace vexa::parameters {

// Gives each layout a short name. The final "?" is reached only for a value outside the seven
// enumerators, since every enumerator returns inside the switch.
std::string_view layoutName(Layout layout) {
    switch (layout) {
        case Layout::Label:
            return "label";
        case Layout::Model207:
            return "207";
        case Layout::Default:
            return "default";
        case Layout::T25:
            return "T25";
        case Layout::Receipt:
            return "receipt";
        case Layout::NamedValues:
            return "named values";
        case Layout::KeyFrames:
            return "key frames";
    }
    return "?";
}

// The plan layouts (named values and key frames) keep no block. Every other layout is an
// arrangement of the 256-byte block, and FormSpec::usesBlock asks this for its window's layout.
bool usesBlock(Layout layout) {
    return layout != Layout::NamedValues && layout != Layout::KeyFrames;
}

// A short name for each codec, returned from inside the switch. "?" comes back only for a value
// cast from outside the enumeration.
std::string_view codecName(Codec codec) {
    switch (codec) {
        case Codec::ItemText:
            return "item text";
        case Codec::Words:
            return "words";
        case Codec::Protocol:
            return "protocol";
        case Codec::BluetoothName:
            return "Bluetooth name";
        case Codec::Text:
            return "text";
        case Codec::Address:
            return "address";
        case Codec::ParenCode:
            return "code in parentheses";
        case Codec::ItemValue:
            return "item value";
        case Codec::ItemNumber:
            return "item number";
        case Codec::ItemIndex:
            return "item index";
        case Codec::InvertedCheck:
            return "inverted check";
        case Codec::StopDots:
            return "stop dots";
        case Codec::StopDistance:
            return "stop distance";
        case Codec::Number:
            return "number";
    }
    return "?";
}

// A short name for each field kind. The two-part kinds (heat, paper code) say so in their names
// because they occupy two bytes, as fieldBytes shows.
std::string_view fieldKindName(FieldKind kind) {
    switch (kind) {
        case FieldKind::Index:
            return "index";
        case FieldKind::Flag:
            return "flag";
        case FieldKind::Check:
            return "check";
        case FieldKind::LengthWord:
            return "length word";
        case FieldKind::Number:
            return "number";
        case FieldKind::Octet:
            return "octet";
        case FieldKind::Heat:
            return "heat value+sign";
        case FieldKind::Speed:
            return "speed";
        case FieldKind::CodePage:
            return "code page";
        case FieldKind::Charset:
            return "charset";
        case FieldKind::Text:
            return "text";
        case FieldKind::VoltageWord:
            return "voltage word";
        case FieldKind::PaperCodeAndIndex:
            return "paper code+index";
        case FieldKind::ItemValue:
            return "item value";
        case FieldKind::Named:
            return "named value";
        case FieldKind::Key:
            return "key";
    }
    return "?";
}

// Flag maps to a radio group, Check to a check box, and the five edit kinds to an edit box. Every
// other kind falls to the default combo box, including Named and Key, whose real control is kept
// in FieldSpec::shownAs instead.
ControlType controlTypeOf(FieldKind kind) {
    switch (kind) {
        case FieldKind::Flag:
            return ControlType::RadioGroup;
        case FieldKind::Check:
            return ControlType::CheckBox;
        case FieldKind::LengthWord:
        case FieldKind::Number:
        case FieldKind::Octet:
        case FieldKind::Text:
        case FieldKind::VoltageWord:
            return ControlType::Edit;
        default:
            return ControlType::ComboBox;
    }
}

// A block field's control follows from its kind alone. A named value or a key can be shown in any
// control, so its table entry says which through shownAs.
ControlType controlTypeOf(const FieldSpec& field) {
    return field.usesBlock() ? controlTypeOf(field.kind) : field.shownAs;
}

// Goes through fieldIndex so both lookups agree on which entry wins. With a control name listed
// twice, the earlier field in table order is returned. The pointer refers into the form's field
// vector.
const FieldSpec* FormSpec::field(std::string_view control) const {
    const int i = fieldIndex(control);
    return i < 0 ? nullptr : &fields[static_cast<std::size_t>(i)];
}

// Linear search in table order, which is also the read and write order. Returns -1 when no field
// has that control name.
int FormSpec::fieldIndex(std::string_view control) const {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].control == control)
            return static_cast<int>(i);
    return -1;
}

// Linear search by group name. Returns null when the window has no such group, which is how
// Builder::done tells a field of its own from one inside a group.
const GroupSpec* FormSpec::group(std::string_view n) const {
    for (const auto& g : groups)
        if (g.name == n)
            return &g;
    return nullptr;
}

// Linear search by page name. Returns null for a name the window does not have.
const PageSpec* FormSpec::page(std::string_view n) const {
    for (const auto& p : pages)
        if (p.name == n)
            return &p;
    return nullptr;
}

// Lists the block bytes a field touches. Named values and keys have none. Two-byte kinds take
// at[0] and the next byte, e.g. a length word at 70 gives {70, 71}. The paper code and index take
// their two offsets, which need not be adjacent. A text field takes width bytes from at[0], e.g.
// 215 with width 16 gives 215 through 230. Every other kind takes the single byte at[0].
std::vector<int> fieldBytes(const FieldSpec& f) {
    switch (f.kind) {
        case FieldKind::Named:
        case FieldKind::Key:
            return {};
        case FieldKind::LengthWord:
        case FieldKind::Heat:
        case FieldKind::VoltageWord:
            return {f.at[0], f.at[0] + 1};
        case FieldKind::PaperCodeAndIndex:
            return {f.at[0], f.at[1]};
        case FieldKind::Text: {
            std::vector<int> b;
            // A width of 0 or less yields no bytes at all.
            for (int i = 0; i < f.width; ++i)
                b.push_back(f.at[0] + i);
            return b;
        }
        default:
            return {f.at[0]};
    }
}

// Writes the terms joined by " or " and a term's conditions joined by " and ", with no brackets,
// so the result reads as an or of ands. For example, {{A, B}, {C}} gives "A and B or C". An empty
// rule gives an empty string; describeRule handles that case before calling this.
std::string joinRule(const Rule& rule, const std::function<std::string(const Condition&)>& say) {
    std::string out;
    for (std::size_t t = 0; t < rule.anyOf.size(); ++t) {
        if (t)
            out += " or ";
        const auto& term = rule.anyOf[t];
        for (std::size_t i = 0; i < term.size(); ++i) {
            if (i)
                out += " and ";
            out += say(term[i]);
        }
    }
    return out;
}

// Turns a rule into words, and an empty rule into "always". For example, the P47 Bluetooth rule
// {{ModelListed P47WithBT}, {Feature P47Bluetooth}} comes out as "the model is in `P47WithBT` or
// feature `P47Bluetooth` is on".
std::string describeRule(const Rule& rule) {
    if (rule.always())
        return "always";
    using Test = Condition::Test;
    return joinRule(rule, [](const Condition& c) -> std::string {
        // Each negated condition flips its verb, so the same wording serves both senses of a test.
        const std::string is = c.negate ? " is not" : " is";
        switch (c.test) {
            case Test::ModelListed:
                return "the model" + is + " in `" + c.arg + "`";
            case Test::ModelListedLoose:
                return "the model" + is + " in `" + c.arg + "` (model + \",\")";
            case Test::ModelInText:
                return "model + \",\"" + std::string(c.negate ? " does not occur" : " occurs") +
                       " in \"" + c.arg + "\"";
            case Test::Feature:
                return "feature `" + c.arg + "`" + is + " on";
            case Test::Permission:
                return "permission " + c.arg + (c.negate ? " does not give 1" : " gives 1");
            case Test::FieldIndexIs:
                return "`" + c.arg + "`" + (c.negate ? " does not show" : " shows") + " item " +
                       std::to_string(c.value);
            case Test::Never:
                // A negated Never holds everywhere, so it is said as "always".
                return c.negate ? "always" : "never";
            case Test::DeveloperMode:
                return std::string("developer mode is ") + (c.negate ? "off" : "on");
        }
        // Reached only for a test value outside the enumeration.
        return {};
    });
}

namespace {

// Collects the language keys of a list's fixed items and of the three shared lists whose texts
// come from language keys. Literal items push an empty key, which languageKeysOf drops. The
// function recurses into the alternatives, so the items of every model's variant are listed too.
void addItemKeys(const ItemsSpec& items, std::vector<std::string>& keys) {
    for (const auto& item : items.fixed)
        keys.push_back(item.key);
    switch (items.shared) {
        // The levels list takes its item texts from this key.
        case SharedItems::Levels:
            keys.push_back("Lang_All_00210026_11");
            break;
        case SharedItems::TwoStates:
            keys.insert(keys.end(), {"Lang_All_00210107_11", "Lang_All_00210108_11"});
            break;
        case SharedItems::ThreeStates:
            keys.insert(keys.end(),
                        {"Lang_All_00210094_11", "Lang_All_00210094_12", "Lang_All_00210094_13"});
            break;
        default:
            break;
    }
    for (const auto& a : items.alternatives)
        addItemKeys(a.items, keys);
}

}  // namespace

// Gathers every language key a window can show, in order: caption, Set and Close, pages, groups,
// then each field's texts and items. Empty keys and duplicates are allowed while gathering and
// removed in the final pass.
std::vector<std::string> languageKeysOf(const FormSpec& form) {
    std::vector<std::string> keys = {form.captionKey, "_Set", "_Close"};
    for (const auto& p : form.pages)
        keys.push_back(p.captionKey);
    for (const auto& g : form.groups)
        keys.push_back(g.captionKey);
    for (const auto& f : form.fields) {
        // Walks the five optional key members of a field through pointers so each is handled the
        // same way. Those left empty are dropped at the end.
        for (const std::string* k :
             {&f.labelKey, &f.hintKey, &f.inactiveHintKey, &f.labelSuffixKey, &f.tipLabelKey})
            keys.push_back(*k);
        addItemKeys(f.items, keys);
        for (const auto& c : f.dependence.byValue)
            addItemKeys(c.items, keys);
        for (const auto& c : f.dependence.byField)
            addItemKeys(c.items, keys);
        // The level tip's text is built from these three keys in addition to the field's own tip
        // label key.
        if (f.tip == Tip::Level)
            keys.insert(keys.end(),
                        {"Lang_All_00010002_11", "Lang_All_00210026_11", "Lang_All_00210027_11"});
        // Language texts inside a hint of the table's own: "[KEY]".
        for (std::size_t at = f.hintText.find('['); at != std::string::npos;
             at = f.hintText.find('[', at + 1)) {
            // An opening bracket with no closing one after it adds nothing. The search then
            // resumes after that bracket. For example, "[KEY_A] {min}" yields KEY_A.
            const std::size_t end = f.hintText.find(']', at);
            if (end != std::string::npos)
                keys.push_back(f.hintText.substr(at + 1, end - at - 1));
        }
    }
    // Only plan windows have progress labels, optional-step messages, status texts, a done message
    // and the read and create errors. A block window's plan is left empty, so its keys are skipped
    // here.
    if (!form.usesBlock()) {
        // The pointer comparison with plan.read tells the read steps from the write steps. An
        // optional failure needs a different message for each.
        for (const auto& steps : {&form.plan.read, &form.plan.write})
            for (const auto& step : *steps) {
                keys.push_back(step.progressKey);
                if (step.failure == StepFailure::Optional)
                    keys.push_back(steps == &form.plan.read ? "Lang_All_00010011_11"
                                                            : "Lang_All_00010013_11");
            }
        if (form.plan.statusTexts)
            keys.insert(keys.end(), {"Lang_All_00210207_16", "Lang_All_00210099_53"});
        keys.push_back(form.plan.setDoneKey);
        keys.insert(keys.end(), {"_Err_ParamChoose", "_Err_ReadData", "_Err_Cause_NoAnswer",
                                 "_Err_CreatePrinter"});
    }
    for (const auto& c : form.setChecks)
        keys.push_back(c.messageKey);
    // Keeps the first occurrence of each non-empty key, so the output follows the order in which
    // the texts were met.
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (auto& k : keys)
        if (!k.empty() && seen.insert(k).second)
            out.push_back(std::move(k));
    return out;
}

namespace {

using Test = Condition::Test;

// ---- rules ----

Rule when(std::vector<Condition> all) {
    // One term whose conditions must all hold. For example, when({a, b}) holds only when both a
    // and b do.
    return Rule{{std::move(all)}};
}
// The model appears in the capability list under this key.
Condition modelListed(std::string key) {
    return {Test::ModelListed, std::move(key), 0, false};
}
// The model does not appear in the capability list under this key.
Condition modelNotListed(std::string key) {
    return {Test::ModelListed, std::move(key), 0, true};
}
// Permission number (kept as text) gives 1.
Condition permission(std::string number) {
    return {Test::Permission, std::move(number), 0, false};
}
// The selection's feature value is 1, or is not 1 when negate is set.
Condition feature(std::string name, bool negate = false) {
    return {Test::Feature, std::move(name), 0, negate};
}
// The control shows item index, or shows any other item when negate is set.
Condition fieldShows(std::string control, int index, bool negate = false) {
    return {Test::FieldIndexIs, std::move(control), index, negate};
}
// The language group is hidden for the models of OnlyChinese (model + ",").
Rule languageGroupShown() {
    // The one condition is negated, so the group shows for every model whose name plus "," is not
    // in OnlyChinese.
    return when({{Test::ModelListedLoose, "OnlyChinese", 0, true}});
}

// ---- items ----

using items::keyed;
using items::literal;
using items::numbers;
using items::shared;

// Baud is an Index field, so the byte holds the item position. For example, byte 4 = 2 shows
// "38400", and a byte beyond 4 shows item 0.
const std::vector<std::string> kBauds = {"9600", "19200", "38400", "57600", "115200"};
// Paper type items by language key. Their positions 0, 1 and 2 are what an Index byte holds.
const std::vector<std::string> kPaperReceiptLabelMark = {"_PaperType_Receipt", "_PaperType_Label",
                                                         "_PaperType_BlackMark"};
// Flag items: a byte of 0 shows the first item and any other byte the second.
const std::vector<std::string> kDisableEnable = {"_Disable", "_Enable"};
// Flag items for the small-label group, in the same order: 0 is the first item.
const std::vector<std::string> kUnsupportSupport = {"_UnSupport", "_Support"};
// Print method flag items: 0 is the first item.
const std::vector<std::string> kPrintTypes = {"_PrintType1", "_PrintType2"};
// Literal protocol items. As an Index field, byte 61 = 0 shows the first item and 1 the second.
const std::vector<std::string> kProtocols = {"ESC Protocol", "TSC Protocol"};
// Heat and speed labels come from the 207 family for every window, so they are passed as keys
// rather than built by key().
constexpr const char* kHeatLabel = "FormParaSet_207_lblHeatAdj";
constexpr const char* kSpeedLabel = "FormParaSet_207_lblPrintSpeed";

// Builds the range an edit check clamps to from min to max. Decimal is set only for boxes that
// take a fraction, such as the gap voltage.
ValueRange clampTo(double min, double max, bool decimal = false) {
    return {true, min, max, decimal};
}

// Builds one window table; every field factory takes its offsets, the group
// it sits in gets its page from the group, and every language key of the
// family is "FormParaSet_" + family + "_" + control.
class Builder {
  public:
    // The builder fills one FormSpec; done() finishes it and hands it out.
    Builder(std::string name, std::string family, Layout layout) {
        f_.name = std::move(name);
        f_.family = std::move(family);
        f_.layout = layout;
    }

    // For example, family "219" and control "lblBaudRate" give "FormParaSet_219_lblBaudRate".
    std::string key(const std::string& control) const {
        return "FormParaSet_" + f_.family + "_" + control;
    }

    // Pages must be added before groups, because group() picks its default page when it is called.
    // A group added first would get an empty page.
    Builder& page(const std::string& name, Rule visible = {}) {
        f_.pages.push_back({name, key(name), std::move(visible)});
        return *this;
    }
    // An empty onPage puts the group on the first page added so far. The second rule is the
    // enabling rule and the first the showing rule.
    Builder& group(const std::string& name, Rule visible = {}, Rule enabled = {},
                   const std::string& onPage = {}) {
        f_.groups.push_back({name, key(name), onPage.empty() ? firstPage() : onPage,
                             std::move(visible), std::move(enabled)});
        return *this;
    }
    // Shown unless the model is in OnlyChinese; enabled by the given rule, which by default always
    // holds.
    Builder& languageGroup(Rule enabled = {}) {
        return group("gpbLanguage", languageGroupShown(), std::move(enabled));
    }

    // Returns a reference to the new last field. The next push_back can move the vector, so
    // callers set members on it before adding another field.
    FieldSpec& add(FieldSpec field) {
        f_.fields.push_back(std::move(field));
        return f_.fields.back();
    }

    // ---- combos ----
    FieldSpec& index(const std::string& control, const std::string& group, int at, ItemsSpec items,
                     const std::string& label) {
        FieldSpec s;
        s.control = control;
        s.group = group;
        s.kind = FieldKind::Index;
        s.at = {at, -1};
        s.items = std::move(items);
        s.labelKey = label;
        return add(std::move(s));
    }
    // Baud combo in the serial group at the layout's offset.
    FieldSpec& baud(int at) {
        return index("cmbBaudRate", "gpbSerial", at, literal(kBauds), key("lblBaudRate"));
    }
    // Adds the baud, parity and stop bits combos in that order, which is also their read and write
    // order.
    void serial(int baudAt, int parityAt, int stopBitsAt) {
        baud(baudAt);
        index("cmbParity", "gpbSerial", parityAt, literal({"NONE", "ODD", "EVEN"}),
              key("lblParity"));
        index("cmbStopBits", "gpbSerial", stopBitsAt, literal({"1", "2"}), key("lblStopBits"));
    }
    // Built as an Index and then switched to CodePage, so the byte holds the code-page table's
    // number rather than the item position.
    FieldSpec& codePage(int at) {
        auto& s = index("cmbCodepage", "gpbLanguage", at, shared(SharedItems::CodePages),
                        key("lblCodepage"));
        s.kind = FieldKind::CodePage;
        return s;
    }
    // Switched to Charset, so the byte holds the character set's number.
    FieldSpec& charset(int at) {
        auto& s = index("cmbInternationalCharacter", "gpbLanguage", at,
                        shared(SharedItems::Charsets), key("lblInternationalCharacter"));
        s.kind = FieldKind::Charset;
        return s;
    }
    // An Index field unless paperTwice changes its kind.
    FieldSpec& paper(int at, ItemsSpec items, const std::string& group = "gpbPaper") {
        return index("cmbJudgePaperMode", group, at, std::move(items), key("lblJudgePaperMode"));
    }
    // The byte at codeAt holds the chosen item's value and the byte at indexAt holds its position
    // plus bias. For example, in the 207 windows black mark (position 2, value 2) writes 58 = 2
    // and 59 = 3.
    FieldSpec& paperTwice(int codeAt, int indexAt, int bias, ItemsSpec items,
                          const std::string& group) {
        auto& s = paper(codeAt, std::move(items), group);
        s.kind = FieldKind::PaperCodeAndIndex;
        s.at = {codeAt, indexAt};
        s.indexBias = bias;
        return s;
    }
    // Density combo, kept as an Index field at the given offset.
    FieldSpec& density(int at, ItemsSpec items, const std::string& group = "gpbPrintSettings") {
        return index("cmbDensity", group, at, std::move(items), key("lblDensity"));
    }
    // Heat takes at and at + 1 (value and sign), e.g. 130 and 131.
    FieldSpec& heat(int at, const std::string& group = "gpbPrintSettings") {
        auto& s = index("cmbHeatAdj", group, at, shared(SharedItems::HeatSteps), kHeatLabel);
        s.kind = FieldKind::Heat;
        return s;
    }
    // The byte holds the speed number, not the item position. By default the list is the shared
    // one sized by the model's largest speed.
    FieldSpec& speed(int at, ItemsSpec items = shared(SharedItems::PrintSpeeds),
                     const std::string& group = "gpbPrintSettings") {
        auto& s = index("cmbPrintSpeed", group, at, std::move(items), kSpeedLabel);
        s.kind = FieldKind::Speed;
        return s;
    }
    // Protocol combo from the two literal items, kept as an Index field.
    FieldSpec& protocol(int at, const std::string& group) {
        return index("cmbProtocol", group, at, literal(kProtocols), key("lblProtocol"));
    }

    // ---- radio groups and check boxes ----
    FieldSpec& flag(const std::string& control, int at,
                    const std::vector<std::string>& items = kDisableEnable,
                    const std::string& group = {}) {
        FieldSpec s;
        s.control = control;
        s.group = group;
        s.kind = FieldKind::Flag;
        s.at = {at, -1};
        s.items = keyed(items);
        // A radio group's caption key is built from its own control name.
        s.labelKey = key(control);
        return add(std::move(s));
    }
    void reprintFlags(int reprintAt, int noticeAt, Rule enabled = {}) {
        // The rule is copied for the first group and only then moved into the second. Moving first
        // would leave the second group with an empty rule, which always holds.
        flag("gpbReprintWhenError", reprintAt).enabled = enabled;
        flag("gpbPrintReprint", noticeAt).enabled = std::move(enabled);
    }

    // ---- edit boxes ----
    FieldSpec& edit(const std::string& control, const std::string& group, FieldKind kind, int at,
                    ValueRange range, const std::string& label, int maxChars = 3,
                    KeyFilter filter = KeyFilter::Number) {
        // By default a box takes 3 characters and the number key filter.
        FieldSpec s;
        s.control = control;
        s.group = group;
        s.kind = kind;
        s.at = {at, -1};
        s.range = range;
        s.filter = filter;
        s.maxChars = maxChars;
        s.labelKey = label;
        return add(std::move(s));
    }
    FieldSpec& length(const std::string& control, int at, ValueRange range,
                      const std::string& group = "gpbPaper") {
        // The label is the control name with "txt" replaced by "lbl", e.g. "txtLabelMaxLength"
        // becomes "lblLabelMaxLength".
        const std::string label = "lbl" + control.substr(3);
        return edit(control, group, FieldKind::LengthWord, at, range, key(label));
    }
    FieldSpec& antiAdhesion(int at, const std::string& group = "gpbPrintSettings") {
        // A single byte, so the box clamps to 0 through 255.
        return edit("txtStopPrint", group, FieldKind::Number, at, clampTo(0, 255),
                    key("lblStopPrint"));
    }
    // The address mode combo and the twelve address boxes, enabled while the
    // static-address item is chosen.
    void network(int dhcpAt, int addressAt, ItemsSpec dhcpItems, int staticItem) {
        // The address mode combo comes first, then the IP, mask and gateway boxes in that order.
        index("cmbDHCP", "gpbNetwork", dhcpAt, std::move(dhcpItems), key("lblDHCP"));
        const char* names[] = {"txtIP", "txtSubnet", "txtGateway"};
        const char* labels[] = {"lblIP", "lblSubnet", "lblGateway"};
        for (int a = 0; a < 3; ++a) {
            for (int o = 0; o < 4; ++o) {
                // Each address takes four consecutive bytes from addressAt. For example, with 88
                // the third gateway box (a = 2, o = 2) is txtGateway3 at 88 + 8 + 2 = 98. Only the
                // first box of each address carries the label.
                auto& s = edit(names[a] + std::to_string(o + 1), "gpbNetwork", FieldKind::Octet,
                               addressAt + a * 4 + o, clampTo(0, 255),
                               o == 0 ? key(labels[a]) : std::string());
                // staticItem is 0 for the keyed address mode items and 1 for the ON/OFF list,
                // where item 1 means a static address.
                s.enabled = when({fieldShows("cmbDHCP", staticItem)});
            }
        }
    }
    void bluetooth(int nameAt, int nameWidth, int nameChars, int pwdAt, int pairingAt,
                   bool keyFilters) {
        FieldSpec name;
        name.control = "txtBTName";
        name.group = "gpbBluetooth";
        name.kind = FieldKind::Text;
        name.at = {nameAt, -1};
        name.width = nameWidth;
        name.maxChars = nameChars;
        name.filter = keyFilters ? KeyFilter::BluetoothName : KeyFilter::None;
        name.labelKey = "_BTName";
        name.hintKey = key("lblBTNameLen");
        add(std::move(name));
        // The password starts as a copy of the name field (same group and Text kind), and each
        // member that differs is then overridden.
        FieldSpec pwd = f_.fields.back();
        pwd.control = "txtBTPWD";
        pwd.at = {pwdAt, -1};
        pwd.width = 4;
        pwd.maxChars = 4;
        pwd.filter = keyFilters ? KeyFilter::BluetoothPassword : KeyFilter::None;
        pwd.labelKey = "_BTPWD";
        pwd.hintKey = key("lblBTPWDLen");
        add(std::move(pwd));
        // A negative offset leaves out the simple pairing box, as in T25.
        if (pairingAt >= 0) {
            FieldSpec pairing;
            pairing.control = "chkSimplePairing";
            pairing.group = "gpbBluetooth";
            pairing.kind = FieldKind::Check;
            pairing.at = {pairingAt, -1};
            pairing.items = literal({"0", "1"});  // not ticked, ticked
            pairing.labelKey = key("chkSimplePairing");
            add(std::move(pairing));
        }
    }

    // Gives direct access to the table while it is being built.
    FormSpec& form() { return f_; }

    FormSpec done() {
        // Fields take the page of their group; a field of its own (radio
        // group) sits on the first page unless it names one.
        for (auto& field : f_.fields) {
            // A field with a page set explicitly keeps it.
            if (!field.page.empty())
                continue;
            const GroupSpec* g = f_.group(field.group);
            // A field whose group is empty or unknown sits on the first page, or on none when the
            // window has no pages.
            field.page = g ? g->page : firstPage();
        }
        // Moves the table out, so the builder must not be used after done().
        return std::move(f_);
    }

  private:
    // Empty for windows without pages.
    std::string firstPage() const { return f_.pages.empty() ? std::string() : f_.pages[0].name; }
    FormSpec f_;
};

// ---- label layout ----

const ItemsSpec kDhcpItems =
    keyed({"FormParaSet_207_cmbDHCP_Item1", "FormParaSet_207_cmbDHCP_Item2"});

// The flags and the anti-adhesion box most label-layout windows show.
struct LabelParts {
    // The defaults describe the common label window: language group with character set,
    // small-label and reprint notice flags, heat and speed, no serial group, lengths or network.
    bool serial = false, language = true, charset = true, lengths = false, network = false;
    bool printType = false, smallLabel = true, reprintNotice = true, heatAndSpeed = true;
    ValueRange lengthRange = clampTo(0, 500);
    // The minimum label length has its own range, because MRW219 clears it while keeping the range
    // of the other two lengths.
    ValueRange minLengthRange = clampTo(0, 500);
    ItemsSpec density = numbers(0, 15);
    ItemsSpec dhcp = kDhcpItems;
    int dhcpStatic = 0;
    ItemsSpec paper = keyed(kPaperReceiptLabelMark);
    ItemsSpec speeds = shared(SharedItems::PrintSpeeds);
    Rule languageEnabled;
};

// The before callback runs first, so its groups and fields come ahead of the shared ones. Since
// field order is the read and write order, the Bluetooth fields of F27 and F58 are handled before
// the serial and language fields.
FormSpec labelForm(const std::string& name, const std::string& family, const LabelParts& p,
                   const std::function<void(Builder&)>& before = {}) {
    Builder b(name, family, Layout::Label);
    if (before)
        before(b);
    // Groups are all added before any field, so every field finds its group when done() assigns
    // pages.
    if (p.serial)
        b.group("gpbSerial");
    if (p.language)
        b.languageGroup(p.languageEnabled);
    b.group("gpbPaper");
    if (p.network)
        b.group("gpbNetwork");
    b.group("gpbPrintSettings");

    // The serial settings sit at baud 4, parity 105 and stop bits 107.
    if (p.serial)
        b.serial(4, 105, 107);
    if (p.language) {
        b.codePage(55);
        if (p.charset)
            b.charset(56);
    }
    // Paper type is a single Index byte at 58 in this layout.
    b.paper(58, p.paper);
    if (p.lengths) {
        b.length("txtMarkMaxLength", 68, p.lengthRange);
        b.length("txtLabelMaxLength", 70, p.lengthRange);
        // Label min is not next to the other two lengths: it sits at 134-135.
        b.length("txtLabelMinLength", 134, p.minLengthRange);
    }
    if (p.printType)
        b.flag("gpbPrintType", 76, kPrintTypes);
    b.flag("gpbAutoPosition", 83);
    // Address mode is at 84 and the twelve address bytes run from 88 to 99.
    if (p.network)
        b.network(84, 88, p.dhcp, p.dhcpStatic);
    b.flag("gpbReprintWhenError", 100);
    if (p.smallLabel)
        b.flag("gpbSmallLabel", 101, kUnsupportSupport);
    if (p.reprintNotice)
        b.flag("gpbPrintReprint", 113);
    b.antiAdhesion(114);
    b.density(34, p.density);
    if (p.heatAndSpeed) {
        b.heat(130);
        b.speed(132, p.speeds);
    }
    return b.done();
}

FormSpec mrw219() {
    LabelParts p;
    p.serial = p.lengths = p.network = true;
    p.lengthRange = clampTo(38, 400);
    p.minLengthRange = {};  // only the empty-to-"0" rule
    return labelForm("T_frmParaSet_MRW219", "219", p);
}

// Shared by MRV7 and MRV7_Alto: serial, lengths, network and print type, density 1 through 7, and
// no heat or speed.
LabelParts mrv7Parts() {
    LabelParts p;
    p.serial = p.lengths = p.network = p.printType = true;
    p.heatAndSpeed = false;
    p.density = numbers(1, 7);
    p.dhcp = literal({"ON", "OFF"});  // "ON" = DHCP on, so the static address is item 1
    p.dhcpStatic = 1;
    return p;
}

FormSpec mrv7() {
    FormSpec f = labelForm("T_frmParaSet_MRV7", "MRV7", mrv7Parts());
    // The MRV7 window loses 15 pixels when its language group is hidden.
    f.onlyChineseShrink = 15;
    return f;
}

// The Alto variant drops the lengths and adds heat and speed, with density 0 through 15.
FormSpec mrv7Alto() {
    LabelParts p = mrv7Parts();
    p.lengths = false;
    p.heatAndSpeed = true;
    p.density = numbers(0, 15);
    return labelForm("T_frmParaSet_MRV7_Alto", "MRV7_Alto", p);
}

// The common label window plus the three length boxes.
FormSpec t48() {
    LabelParts p;
    p.lengths = true;
    return labelForm("T_frmParaSet_T48", "T48", p);
}

// Without the language group this window has neither a code page nor a character set field.
FormSpec xbz() {
    LabelParts p;
    p.lengths = true;
    p.language = false;
    return labelForm("T_frmParaSet_XBZ", "XBZ", p);
}

FormSpec j63s() {
    LabelParts p;
    p.smallLabel = false;
    // The language group is disabled for the model QTN-318 (model + ",").
    p.languageEnabled = when({{Test::ModelInText, "QTN-318,", 0, true}});
    return labelForm("T_frmParaSet_J63S", "J63S", p);
}

FormSpec j63d() {
    LabelParts p;
    p.language = false;
    return labelForm("T_frmParaSet_J63D", "J63D", p);
}

// Neither a language group nor a small-label flag.
FormSpec s9() {
    LabelParts p;
    p.language = false;
    p.smallLabel = false;
    return labelForm("T_frmParaSet_S9", "S9", p);
}

// Receipt and label paper only, and speeds 2 through 4.
FormSpec f27() {
    LabelParts p;
    p.smallLabel = false;
    p.paper = keyed({"_PaperType_Receipt", "_PaperType_Label"});
    p.speeds = literal({"2", "3", "4"});
    FormSpec f = labelForm("T_frmParaSet_F27", "F27", p, [](Builder& b) {
        // The group is always shown and only enabled for the P47WithBT models, because the second
        // argument is the showing rule and the third the enabling rule.
        b.group("gpbBluetooth", {}, when({modelListed("P47WithBT")}));
        // Name at 199 (16 bytes, 199 to 214, 10 characters typed), password at 20 to 23, simple
        // pairing at 162, with key filters on.
        b.bluetooth(199, 16, 10, 20, 162, true);
    });
    f.password = PasswordRule::WhenEnabled;
    f.passwordField = "txtBTPWD";
    f.resetPrinterAfterSet = true;
    return f;
}

FormSpec f58() {
    LabelParts p;
    p.smallLabel = false;
    p.charset = false;
    FormSpec f = labelForm("T_frmParaSet_F58", "F58", p, [](Builder& b) {
        // Unlike F27, here the rule is the showing rule: the group is hidden for other models.
        b.group("gpbBluetooth", when({modelListed("P47WithBT")}));
        // Name at 9 to 24, password at 25 to 28, pairing at 31, without key filters.
        b.bluetooth(9, 16, 10, 25, 31, false);
    });
    // The command protocol: value=text items, read and written only with
    // permission 0142030002; the models of the built-in list F58ProtocolFixed
    // get both receipt and label mode, the others what their permissions allow.
    FieldSpec s;
    s.control = "cmbProtocol";
    s.group = "gpbPrintSettings";
    s.kind = FieldKind::ItemValue;
    s.at = {61, -1};
    s.labelKey = "FormParaSet_F58_lblProtocol";
    s.hintKey = "FormParaSet_F58_lblProtocolSupported";
    s.inactiveHintKey = "FormParaSet_F58_lblProtocolNotSupported";
    // Each item carries the value its byte holds and its own offering rule. The two
    // F58ProtocolFixed items are offered together, and the other two each need their own
    // permission and no F58ProtocolFixed.
    s.items.fixed = {
        {"", "Lang_All_00010006_15", 0, when({feature("F58ProtocolFixed")})},
        {"", "Lang_All_00010006_14", 1, when({feature("F58ProtocolFixed")})},
        {"", "Lang_All_00010006_12", 0,
         when({feature("F58ProtocolFixed", true), permission("0142031002")})},
        {"", "Lang_All_00010006_16", 1,
         when({feature("F58ProtocolFixed", true), permission("0142031006")})},
    };
    s.active = when({permission("0142030002")});
    // Appended after done(), so this field is read and written last and its page is left empty,
    // which matches a window without pages.
    f.fields.push_back(std::move(s));
    return f;
}

// ---- T25 layout ----

FormSpec t25() {
    Builder b("T_frmParaSet_T25", "T25", Layout::T25);
    b.group("gpbBluetooth", {}, when({modelListed("T25_ParameterSetting_WithBT")}));
    b.languageGroup();
    b.group("gpbPaper");
    b.group("gpbPrintSettings");
    // Name at 10 to 19 (10 bytes, 9 characters), password at 20 to 23, and no pairing box.
    b.bluetooth(10, 10, 9, 20, -1, true);
    b.codePage(55);
    b.charset(56);
    // The machine language: Korean or the code page.
    b.index("cmbKero", "gpbLanguage", 67,
            keyed({"FormParaSet_MRW_cmbKero1", "FormParaSet_MRW_cmbKero2"}),
            "FormParaSet_MRW_lblCodepage");
    b.paper(58, keyed(kPaperReceiptLabelMark));
    b.flag("gpbAutoPosition", 82);
    b.density(34, numbers(0, 15));
    b.heat(90);
    b.speed(92, literal({"2", "3", "4"}));
    // The protocol combo is shown for every model and only editable for the listed ones.
    b.protocol(61, "gpbPrintSettings").enabled =
        when({modelListed("T25_ParameterSetting_WithProtocol")});
    FormSpec f = b.done();
    f.password = PasswordRule::WhenEnabled;
    f.passwordField = "txtBTPWD";
    f.resetPrinterAfterSet = true;
    return f;
}

// ---- 207 layout ----

struct Parts207 {
    // By default a 207 window has the label length and network but no heat or speed.
    bool labelLength = true, network = true, heatAndSpeed = false;
    ItemsSpec density = numbers(0, 15);
};

FormSpec form207(const std::string& name, const std::string& family, const Parts207& p) {
    Builder b(name, family, Layout::Model207);
    b.languageGroup();
    b.group("gpbPaper");
    if (p.network)
        b.group("gpbNetwork");
    b.group("gpbPrintSettings");
    // The 207 layout has no character set field, only the code page at 55.
    b.codePage(55);
    // Items label, receipt, black mark; byte 58 the paper code (1, 0, 2),
    // byte 59 the item position + 1.
    b.paperTwice(
        58, 59, 1,
        keyed({"_PaperType_Label", "_PaperType_Receipt", "_PaperType_BlackMark"}, {1, 0, 2}),
        "gpbPaper");
    if (p.labelLength)
        b.length("txtLabelMaxLength", 70, clampTo(0, 500));
    b.flag("gpbPrintType", 76, kPrintTypes);
    b.flag("gpbAutoPosition", 83);
    if (p.network)
        b.network(84, 88, kDhcpItems, 0);
    b.flag("gpbReprintWhenError", 100);
    b.flag("gpbSmallLabel", 101, kUnsupportSupport);
    // Anti-adhesion is at 104 here, not 114 as in the label layout.
    b.antiAdhesion(104);
    b.density(34, p.density);
    if (p.heatAndSpeed) {
        // Speed (126) comes before heat (128-129) in this layout's field order, the reverse of the
        // label layout.
        b.speed(126);
        b.heat(128);
    }
    return b.done();
}

FormSpec model207() {
    Parts207 p;
    // The 207 window offers density 0 through 4 only.
    p.density = numbers(0, 4);
    return form207("T_frmParaSet_207", "207", p);
}

FormSpec model207Alto() {
    Parts207 p;
    p.labelLength = false;
    p.heatAndSpeed = true;
    return form207("T_frmParaSet_207_Alto", "207_Alto", p);
}

FormSpec model207Ktr209m() {
    Parts207 p;
    p.network = false;
    p.heatAndSpeed = true;
    return form207("T_frmParaSet_207_KTR209M", "207_KTR209M", p);
}

// ---- default layout ----

FormSpec mrw() {
    // This window has no pages, and its paper, protocol and length fields sit in the print
    // settings group.
    Builder b("T_frmParaSet_MRW", "MRW", Layout::Default);
    b.group("gpbSerial");
    b.languageGroup();
    b.group("gpbPrintSettings");
    b.baud(4);
    b.codePage(55);
    b.charset(56);
    b.density(34, numbers(0, 15));
    // Items auto, label, receipt, black mark; byte 58 the paper code
    // (0, 1, 0, 2), byte 59 the item position.
    b.paperTwice(
        58, 59, 0,
        keyed({"_PaperType_Auto", "_PaperType_Label", "_PaperType_Receipt", "_PaperType_BlackMark"},
              {0, 1, 0, 2}),
        "gpbPrintSettings");
    b.protocol(61, "gpbPrintSettings");
    b.heat(90);
    b.speed(92);
    // The three lengths clamp to 38 through 400 mm. The min length sits at 64-65 here, not
    // 134-135.
    b.length("txtMarkMaxLength", 68, clampTo(38, 400), "gpbPrintSettings");
    b.length("txtLabelMaxLength", 70, clampTo(38, 400), "gpbPrintSettings");
    b.length("txtLabelMinLength", 64, clampTo(38, 400), "gpbPrintSettings");
    b.edit("txtValleyThresholdRate", "gpbPrintSettings", FieldKind::Number, 66, clampTo(0, 100),
           b.key("lblValleyThresholdRate"));
    // A 4-character decimal box. The word's reading is shown as volts, e.g. 2048 × 3.3 / 4096 =
    // 1.65, and the box clamps to 0 through 3.3.
    b.edit("txtVoltageBetweenLabelGap", "gpbPrintSettings", FieldKind::VoltageWord, 62,
           clampTo(0, 3.3, true), b.key("lblVoltageBetweenLabelGap"), 4, KeyFilter::Decimal);
    b.flag("gpbAutoPosition", 82);
    FormSpec f = b.done();
    // The window stays open after a failed read, but it never sends a block
    // that was not read: Set waits for a good read.
    f.readFailure = ReadFailure::StayOpenSetDisabled;
    // The window settles the protocol itself before reading the block.
    f.detectsProtocolBeforeRead = true;
    return f;
}

// ---- receipt layout ----

struct ReceiptParts {
    bool p47 = false;        // Bluetooth, detect mode, hidden second page, reprint rule
    bool u52Extras = false;  // baud, buzzer, backlight, sensor position
    bool heatAndSpeed = true, powerProtect = false;
    ItemsSpec density = numbers(0, 15);
};

// Both pages are added before any group, so every group lands on tabsBasic unless a field names
// another page.
FormSpec receiptForm(const std::string& name, const std::string& family, const ReceiptParts& p) {
    Builder b(name, family, Layout::Receipt);
    b.page("tabsBasic");
    // The print stop position sits on the second page, hidden in the P47 window.
    b.page("tabsOther", p.p47 ? Rule::never() : Rule{});
    if (p.p47) {
        // Bluetooth for the P47WithBT models and the printer names of the built-in list.
        Rule bt;
        // Two terms, so either the listed model or the feature is enough to enable the Bluetooth
        // group.
        bt.anyOf = {{modelListed("P47WithBT")}, {feature("P47Bluetooth")}};
        b.group("gpbBluetooth", {}, bt);
    }
    if (p.u52Extras)
        b.group("gpbSerial");
    b.languageGroup();
    b.group("gpbPrintSettings");

    if (p.p47)
        b.bluetooth(215, 16, 10, 231, 236, true);
    if (p.u52Extras)
        b.baud(52);
    b.codePage(58);
    b.density(57, p.density);
    if (p.heatAndSpeed)
        b.heat(84);
    if (p.p47)
        b.index("cmbDetectMode", "gpbPrintSettings", 60,
                keyed({b.key("cmbDetectMode_Item1"), b.key("cmbDetectMode_Item2"),
                       b.key("cmbDetectMode_Item3")}),
                b.key("lblDetectMode"));
    if (p.heatAndSpeed)
        b.speed(78);
    if (p.u52Extras) {
        b.index("cmbBuzzerSound", "gpbPrintSettings", 68, numbers(0, 3), b.key("lblBuzzerSound"));
        b.index("cmbBackLight", "gpbPrintSettings", 69, numbers(0, 3), b.key("lblBackLight"));
        b.index("cmbSensorPosition", "gpbPrintSettings", 79,
                keyed({b.key("cmbSensorPosition_Item1"), b.key("cmbSensorPosition_Item2")}),
                b.key("lblSensorPosition"));
    }
    // Horizontal and vertical start are single bytes at 12 and 14, each clamped to 0 through 89.
    b.edit("txtHOrigin", "gpbPrintSettings", FieldKind::Number, 12, clampTo(0, 89),
           b.key("lblHOrigin"));
    b.edit("txtVOrigin", "gpbPrintSettings", FieldKind::Number, 14, clampTo(0, 89),
           b.key("lblVOrigin"));
    b.antiAdhesion(82);
    // The reprint groups of the P47 window follow the detect mode (not item 0)
    // and stay disabled for the models of ReprintDisenable.
    b.reprintFlags(
        76, 80,
        p.p47 ? when({fieldShows("cmbDetectMode", 0, true), modelNotListed("ReprintDisenable")})
              : Rule{});
    if (p.powerProtect)
        b.flag("gpbPowerProtect", 81);
    // The print stop has no group, so done() would put it on the first page. Setting tabsOther
    // here makes done() skip it.
    b.edit("txtPrintToStop", "", FieldKind::Number, 8, clampTo(0, 89), b.key("lblPrintToStop"))
        .page = "tabsOther";
    FormSpec f = b.done();
    // Only P47 stays open without Set after a failed read; the U52 windows keep the default, which
    // closes the window.
    if (p.p47)
        f.readFailure = ReadFailure::StayOpenSetDisabled;
    return f;
}

FormSpec p47() {
    ReceiptParts p;
    p.p47 = true;
    return receiptForm("T_frmParaSet_P47", "P47", p);
}

FormSpec u52() {
    ReceiptParts p;
    p.u52Extras = true;
    // U52 has no heat or speed fields.
    p.heatAndSpeed = false;
    // "1" to "5" and an empty sixth item.
    p.density = literal({"1", "2", "3", "4", "5", ""});
    return receiptForm("T_frmParaSet_U52", "U52", p);
}

FormSpec u52Alto() {
    ReceiptParts p;
    p.u52Extras = true;
    // U52_Alto keeps heat and speed and adds the power protection flag at 81.
    p.powerProtect = true;
    return receiptForm("T_frmParaSet_U52_Alto", "U52_Alto", p);
}

}  // namespace

const std::vector<FormSpec>& parameterForms() {
    // Built once on first use, in the windows' dispatch order. Pointers into it therefore stay
    // valid for the rest of the program. The plan windows come from p36Form, kdForm, u52pForm and
    // ktForm.
    static const std::vector<FormSpec> forms = {
        model207Ktr209m(), p47(),      p36Form(), j63s(),     xbz(), f27(),    f58(), t25(),
        kdForm(),          j63d(),     u52(),     u52Alto(),  mrw(), mrw219(), t48(), model207(),
        model207Alto(),    u52pForm(), mrv7(),    mrv7Alto(), s9(),  ktForm(),
    };
    return forms;
}

// Linear search by object name. The returned pointer refers into the static table.
const FormSpec* findParameterForm(std::string_view name) {
    for (const auto& f : parameterForms())
        if (f.name == name)
            return &f;
    return nullptr;
}

}  // namespace vexa::parameters
