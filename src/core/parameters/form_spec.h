// The parameter-block windows as data: one table per window naming the
// controls it shows, where their values lie in the printer's 256-byte
// parameter block, how each value is shown, its items and range, the
// language keys of its texts and the rules that show or enable it. One engine
// (form_engine.h) reads and writes every window by these tables; the desktop
// program builds its controls from them and the command line prints and
// parses their values.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "parameters/value_tables.h"

namespace vexa::parameters {

// Where the settings lie in the block; five arrangements exist.
enum class Layout {
    Label,     // MRW219 and its relatives
    Model207,  // the 207 family
    Default,   // T_frmParaSet_MRW
    T25,       // T_frmParaSet_T25
    Receipt,   // P47 and U52
};
std::string_view layoutName(Layout layout);

// How a control's value is kept in the block.
enum class FieldKind {
    Index,              // combo: the byte holds the item position; a byte beyond the
                        // items shows item 0
    Flag,               // radio group of two items: 0 is the first, any other value the second
    Check,              // check box: ticked only for 1; written as 1 / 0
    LengthWord,         // edit: 16-bit little-endian dots (8 per mm), shown as mm (dots >> 3)
    Number,             // edit: one byte as decimal; the low 8 bits of the number are written
    Octet,              // edit: one byte of an IP address, subnet mask or gateway
    Heat,               // combo "-50".."50": a value byte and a sign byte (0xFF negative)
    Speed,              // combo of speeds "2"..: the byte holds the speed number
    CodePage,           // combo of the code-page list: the code-page table's number
    Charset,            // combo of the sixteen character sets: its number
    Text,               // edit: one byte per character, zero-filled to the field width
    VoltageWord,        // edit: 12-bit reading word shown as volts (x 3.3 / 4096)
    PaperCodeAndIndex,  // combo: at[0] the paper code (the item's value), at[1] the
                        // item position plus indexBias
    ItemValue,          // combo of value=text items: the byte holds the chosen item's value
};
std::string_view fieldKindName(FieldKind kind);

// The control a kind is shown in.
enum class ControlType { ComboBox, RadioGroup, CheckBox, Edit };
ControlType controlTypeOf(FieldKind kind);

// ---- rules ----

// One test of an enabling or showing rule.
struct Condition {
    enum class Test {
        ModelListed,       // "," + model + "," in the capability key arg
        ModelListedLoose,  // model + "," in the capability key arg
        ModelInText,       // model + "," in the literal text arg
        Feature,           // the selection's feature value arg is 1
        Permission,        // permission number arg gives 1
        FieldIndexIs,      // the field named arg shows item number value
        Never,             // never holds (a page the window keeps hidden)
    };
    Test test = Test::ModelListed;
    std::string arg;
    int value = 0;
    bool negate = false;
};

// True when any of its terms holds; a term holds when all of its conditions
// do. A rule without terms always holds.
struct Rule {
    std::vector<std::vector<Condition>> anyOf;
    bool always() const { return anyOf.empty(); }
    static Rule never() { return Rule{{{Condition{Condition::Test::Never, {}, 0, false}}}}; }
};

// ---- items ----

enum class SharedItems {
    None,         // the fixed items (or the number range) below
    CodePages,    // codePageList()
    Charsets,     // charsetList()
    PrintSpeeds,  // printSpeedList(the model's largest speed)
    HeatSteps,    // "-50", "-45", … "50"
};

// One fixed item: a literal text or the text of a language key, the value it
// stands for (paper code, protocol number; the position when not given) and
// when it is offered.
struct ItemSpec {
    std::string text;  // literal text; empty when key is used
    std::string key;   // language key of the text
    int value = 0;
    Rule offered;
};

struct ItemsSpec {
    SharedItems shared = SharedItems::None;
    std::vector<ItemSpec> fixed;
    // Number items "from".."to" (used when fixed is empty and shared is None;
    // to < from means no number items).
    int from = 0;
    int to = -1;
};

// ---- fields, groups, pages ----

struct FieldSpec {
    std::string control;  // object name and command-line name: "cmbDensity"
    std::string group;    // the group box it sits in; empty for a radio group of its own
    std::string page;     // the tab page it sits on (windows with pages)
    FieldKind kind = FieldKind::Index;
    std::array<int, 2> at = {-1, -1};  // block offsets (see the kinds)
    int width = 1;                     // bytes of a Text field
    int indexBias = 0;                 // PaperCodeAndIndex: index byte = position + bias
    ItemsSpec items;
    ValueRange range;  // what the edit check clamps to (edits only)
    KeyFilter filter = KeyFilter::None;
    int maxChars = 0;             // longest text an edit box takes (0: no limit)
    std::string labelKey;         // language key of its label (a radio group's caption)
    std::string hintKey;          // language key of the hint beside it, if any
    std::string inactiveHintKey;  // hint shown instead while the field is inactive
    Rule visible;                 // hidden: not shown and never written
    Rule enabled;                 // disabled: shown and written, not editable
    Rule active;                  // inactive: disabled, no value, never written
};

struct GroupSpec {
    std::string name;  // "gpbLanguage"
    std::string captionKey;
    std::string page;  // the tab page it sits on; empty on a window without pages
    Rule visible;
    Rule enabled;
};

struct PageSpec {
    std::string name;  // "tabsBasic"
    std::string captionKey;
    Rule visible;
};

// What happens when the block cannot be read.
enum class ReadFailure {
    CloseForm,            // the error box, then the window closes
    StayOpenSetDisabled,  // the error box; the window stays open without Set
};

// The Bluetooth password check before Set.
enum class PasswordRule {
    None,
    WhenEnabled,  // while the password box is enabled it must hold exactly 4
                  // characters after trimming (_Err_BTPWD_Len)
};

struct FormSpec {
    std::string name;    // object name: "T_frmParaSet_MRW219"
    std::string family;  // language-key family: "219" in FormParaSet_219_lblBaudRate
    Layout layout = Layout::Label;
    std::string captionKey = "_ParaSet";
    std::vector<PageSpec> pages;
    std::vector<GroupSpec> groups;
    std::vector<FieldSpec> fields;  // in the order the window reads and writes them
    ReadFailure readFailure = ReadFailure::CloseForm;
    PasswordRule password = PasswordRule::None;
    std::string passwordField;               // "txtBTPWD" when password is checked
    bool resetPrinterAfterSet = false;       // the key/value action "reset_printer"
    bool detectsProtocolBeforeRead = false;  // the window settles the protocol itself
    int onlyChineseShrink = 0;  // pixels the window loses with the language group hidden

    const FieldSpec* field(std::string_view control) const;
    int fieldIndex(std::string_view control) const;  // -1 when not there
    const GroupSpec* group(std::string_view name) const;
    const PageSpec* page(std::string_view name) const;
};

// The eighteen parameter-block windows, in the order of their dispatch rows.
const std::vector<FormSpec>& parameterForms();
// The table of a window by object name; null for another name.
const FormSpec* findParameterForm(std::string_view name);

// A rule in words for messages and documentation: "the model is in
// `P47WithBT` or feature `P47Bluetooth` is on"; "always" for an empty rule.
std::string describeRule(const Rule& rule);

// The block offsets a field's value occupies (one to sixteen bytes).
std::vector<int> fieldBytes(const FieldSpec& field);

// The language keys a window's texts come from: caption, Set and Close,
// pages, groups, labels, hints and item texts.
std::vector<std::string> languageKeysOf(const FormSpec& form);

}  // namespace vexa::parameters
