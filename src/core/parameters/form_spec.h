// The parameter windows as data: one table per window naming the controls
// it shows, where the printer keeps each value (bytes of the 256-byte
// parameter block, a named value, or a numbered key with its banks), how each
// value is converted and shown, its items and range, the language keys of its
// texts, the rules that show or enable it and, for the windows that keep no
// block, the order in which the values are read and written. One engine
// (form_engine.h) reads and writes every window by these tables; the desktop
// program builds its controls from them and the command line prints and
// parses their values.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "parameters/value_tables.h"

namespace vexa::parameters {

// Where the settings lie: five arrangements of the parameter block, and the
// two kinds of window that keep no block.
enum class Layout {
    Label,        // MRW219 and its relatives
    Model207,     // the 207 family
    Default,      // T_frmParaSet_MRW
    T25,          // T_frmParaSet_T25
    Receipt,      // P47 and U52
    NamedValues,  // T_frmParaSet_KT, _KD: getval/setval of named values
    KeyFrames,    // T_frmParaSet_P36, _U52P: getkey/setkey of numbered keys
};
std::string_view layoutName(Layout layout);
// Whether a layout is an arrangement of the parameter block.
bool usesBlock(Layout layout);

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
    Named,              // a named value (getval/setval), converted by the field's codec
    Key,                // a numbered key (getkey/setkey), converted by the field's codec
};
std::string_view fieldKindName(FieldKind kind);

// The control a kind is shown in.
enum class ControlType { ComboBox, RadioGroup, CheckBox, Edit };
// For the block kinds; a named value or key has its control in its table.
ControlType controlTypeOf(FieldKind kind);

// How a named value or key becomes what its control shows, and back. Each
// is a small pure conversion (codecs.h); the ones that look an item up take
// the field's items.
enum class Codec {
    ItemText,       // the item whose text equals the value, ASCII case ignored / the item text
    Words,          // the item at the value's position in `words` (else `elseIndex`) /
                    // the word at the chosen position
    Protocol,       // "ppl": "tsc" is read as "tspl" (unless `keepsTsc`), then as
                    // ItemText / the item text, "tspl" sent as "tsc"
    BluetoothName,  // a name of 6 or more characters loses a "-" 5th from the end and
                    // the 4 characters after it / the text as typed
    Text,           // the text as read / as typed (a key: trimmed, cut to its length)
    Address,        // "a.b.c.d" into this box and the three after it (only an answer
                    // longer than 6 characters) / "a.b.c.d." (only with four filled boxes)
    ParenCode,      // the item whose code between "(" and its last character is the
                    // value / that code
    ItemValue,      // the item of value=text lists whose value the number is / its value
    ItemNumber,     // key: the item whose text is the number / the number of its text
    ItemIndex,      // key: the item at the byte's position / the position
    InvertedCheck,  // key: 0 ticks the box, anything else clears it / 0 ticked, 1 not
    StopDots,       // key word: signed dots shown as whole mm (/ 8) / mm x 8, 16-bit
    StopDistance,   // key word: the signed print-stop distance (see codecs.h)
    Number,         // key word: a number in a box / the number
};
std::string_view codecName(Codec codec);

// The bank byte of a key frame: 1, or the global KeyBank (0 in factory mode).
enum class Bank { One, KeyBank };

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
        DeveloperMode,     // developer mode is on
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
    None,             // the fixed items (or the number range) below
    CodePages,        // codePageList()
    Charsets,         // charsetList()
    PrintSpeeds,      // printSpeedList(the model's largest speed)
    HeatSteps,        // "-50", "-45", … "50"
    Levels,           // levelItems(feature LevelListMax): "0=" off, "1=1" …
    TwoStates,        // twoStateItems: 1 on, 0 off
    ThreeStates,      // threeStateItems(kind 0): 0 continuous, 1 gap, 2 black mark
    MobileCodePages,  // mobileCodePageItems(feature MobileCodePageA)
    TsplCodePages,    // tsplCodePageList()
    ZplCodePages,     // zplCodePageList()
    EplCodePages,     // eplCodePageList()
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

struct ItemsAlternative;

struct ItemsSpec {
    SharedItems shared = SharedItems::None;
    std::vector<ItemSpec> fixed;
    // Number items "from".."to" (used when fixed is empty and shared is None;
    // to < from means no number items).
    int from = 0;
    int to = -1;
    // A capability key whose comma-separated names, when it has any, replace
    // the fixed items that are always offered ("KTParaSetProList").
    std::string namesFrom;
    // Other items for the models of a rule: the first alternative that holds
    // is used instead.
    std::vector<ItemsAlternative> alternatives;
    // Number items from one value read to another ("min_speed", "max_speed"),
    // used when both were read as whole numbers and the second is not below
    // the first.
    std::string lowestFrom, highestFrom;
};

struct ItemsAlternative {
    Rule when;
    ItemsSpec items;
};

// One case of a list that depends on a text: the controlling text is one of
// `texts` (ASCII case ignored; none: every other text).
struct ItemsCase {
    std::vector<std::string> texts;
    ItemsSpec items;
    std::string select;  // the item chosen when a change refills the list (empty: item 0)
};

// A list refilled from a value read or from another field.
struct ItemsDependence {
    // Refilled when this named value is read, by its text ("ppl").
    std::string value;
    std::vector<ItemsCase> byValue;
    // Refilled when the user changes this field, by its item text; without
    // byValue also before the field's own value read is shown.
    std::string field;
    std::vector<ItemsCase> byField;
    // After a change, the value read is shown again when the text the field
    // now shows and this value read choose the same case; otherwise the
    // case's item ("ppl": the code page follows the protocol).
    std::string reselectWithValue;
    bool dependsOnField() const { return !field.empty(); }
};

// ---- fields, groups, pages ----

// A range (and box length) of its own for the models of a rule.
struct RangeCase {
    Rule when;
    ValueRange range;
    int maxChars = 0;  // 0: the field's own
};

// A named value whose name depends on a value read: the name is `ifPrefix`
// when that value starts with `prefix`, else `otherwise` (the lid positioning:
// "platenin_locat" for firmware "1.00…", else "platenin_enter_pause").
struct DerivedName {
    std::string fromValue;
    std::string prefix;
    std::string ifPrefix;
    std::string otherwise;
    bool used() const { return !fromValue.empty(); }
};

// A text beside a control that follows its value.
enum class Tip {
    None,
    Level,  // the anti-adhesion tip: label + ":" + "Off" for item 0, else "On, after {0} …"
};

// Choosing an item of this field chooses an item of another one (the paper
// type chooses the detection method): item k chooses indexFor[k], any later
// item `otherwise`.
struct ChangeEffect {
    std::string field;
    std::vector<int> indexFor;
    int otherwise = 0;
    bool used() const { return !field.empty(); }
};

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

    // ---- named values and keys (kind Named or Key) ----
    ControlType shownAs = ControlType::ComboBox;  // the control it is shown in
    Codec codec = Codec::ItemText;
    std::string name;         // Named: the value's name without quotes ("eth_ip")
    bool lowerCase = true;    // Named: the value is lower-cased when written
    DerivedName derivedName;  // Named: a name chosen by a value read
    int key = -1;             // Key: the key number
    Bank readBank = Bank::One;
    Bank writeBank = Bank::One;
    int readLength = 1;              // Key: bytes asked for
    int writeLength = 1;             // Key: bytes sent
    std::vector<std::string> words;  // Codec::Words: the word of each item
    int elseIndex = 0;               // Codec::Words: the item of any other word
    Rule keepsTsc;                   // Codec::Protocol: models whose "tsc" stays "tsc"
    Rule plainStop;                  // Codec::StopDistance: the value is sent as typed
    Rule twosComplementStop;         // Codec::StopDistance: 16-bit two's complement
    std::string partOf;              // a box of an address: the field that holds it ("txtIP1")
    bool numeric = true;             // an edit box of a number (edit check, numbers only)
    std::vector<RangeCase> rangeCases;
    std::string hintText;        // a hint that is no language key; "{min}" and "{max}"
                                 // are the range's ends
    std::string labelSuffixKey;  // a text shown after the label's (Lang_All_00010002_11)
    Tip tip = Tip::None;
    std::string tipLabelKey;  // the label the tip starts with
    ItemsDependence dependence;
    ChangeEffect onChange;

    bool usesBlock() const { return kind != FieldKind::Named && kind != FieldKind::Key; }
};

// The control a field is shown in.
ControlType controlTypeOf(const FieldSpec& field);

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
    // Its rows stacked in one column by the row manager (a row per field,
    // hidden rows leave no gap); otherwise its groups in two columns.
    bool rows = false;
};

// What happens when the values cannot be read.
enum class ReadFailure {
    CloseForm,            // the error box, then the window closes
    StayOpenSetDisabled,  // the error box; the window stays open without Set
    StayOpen,             // the window stays open; Set refuses what was not read
};

// The Bluetooth password check before Set.
enum class PasswordRule {
    None,
    WhenEnabled,  // while the password box is enabled it must hold exactly 4
                  // characters after trimming (_Err_BTPWD_Len)
};

// A check Set makes before anything is sent.
struct SetCheckSpec {
    enum class Kind {
        Length,       // the trimmed text has exactly `min` characters
        WholeNumber,  // a whole number from `min` to `max`
    };
    Kind kind = Kind::Length;
    std::string field;
    int min = 0;
    int max = 0;
    std::string messageKey;  // its text; WholeNumber: {0} the label, {1} min, {2} max
    bool error = true;       // an error box (else an information box)
};

// ---- read and write plans of the windows that keep no block ----

enum class StepKind {
    Field,       // read or write a field's value
    Value,       // read a named value the window keeps ("version", "bt_mac", "ppl")
    Drain,       // read and drop up to 512 bytes the printer still had to say
    Action,      // do NAME ("save_param_zone", "reset_printer")
    NewSession,  // close the port; the next step that needs it opens it again
};

// What a failed step means.
enum class StepFailure {
    Quiet,     // read: the field stays unread and reading goes on; write: Set stops
               // with the write error
    Required,  // read: reading ends with _Err_ReadData
    Optional,  // an information box naming the row (Lang_All_00010011_11 on reading,
               // Lang_All_00010013_11 on writing); reading goes on, writing skips the
               // optional steps after it
};

struct PlanStep {
    StepKind kind = StepKind::Field;
    std::string target;  // the field's control, the value's name, the action
    Rule when;           // the step is left out unless this holds
    // Left out unless this value was read and is not empty ("bt_mac").
    std::string afterValue;
    StepFailure failure = StepFailure::Quiet;
    // The label of the status text shown while the step reads (Lang_All_00210207_16).
    std::string progressKey;
};

struct FormPlan {
    std::vector<PlanStep> read;
    std::vector<PlanStep> write;
    // After the read, the status line says so (Lang_All_00210099_53) and is
    // cleared 5 s later.
    bool statusTexts = false;
    // Set goes on with the steps of the next session when the port does not
    // open (the restart request is sent anyway).
    bool writeGoesOnAfterOpenFailure = false;
    // What Set shows once every request went out (information box).
    std::string setDoneKey;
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

    // ---- windows that keep no block ----
    FormPlan plan;
    std::vector<SetCheckSpec> setChecks;
    bool singleColumn = false;            // a window without pages: its rows in one column
    bool startsWithoutSelection = false;  // its lists show no item until a value is read
    std::string statusBar;                // object name of its status line ("StatusBarA")

    bool usesBlock() const { return parameters::usesBlock(layout); }
    const FieldSpec* field(std::string_view control) const;
    int fieldIndex(std::string_view control) const;  // -1 when not there
    const GroupSpec* group(std::string_view name) const;
    const PageSpec* page(std::string_view name) const;
};

// The 22 parameter windows, in the order of their dispatch rows.
const std::vector<FormSpec>& parameterForms();
// The table of a window by object name; null for another name.
const FormSpec* findParameterForm(std::string_view name);

// A rule in words for messages and documentation: "the model is in
// `P47WithBT` or feature `P47Bluetooth` is on"; "always" for an empty rule.
std::string describeRule(const Rule& rule);
// A rule's conditions, each said by `say`, joined as the rule combines them:
// its terms by " or ", the conditions of a term by " and ".
std::string joinRule(const Rule& rule, const std::function<std::string(const Condition&)>& say);

// The block offsets a field's value occupies (one to sixteen bytes); none
// for a named value or a key.
std::vector<int> fieldBytes(const FieldSpec& field);

// The language keys a window's texts come from: caption, Set and Close,
// pages, groups, labels, hints, item texts, the texts of its shared lists,
// its status texts and the messages of its plan and checks.
std::vector<std::string> languageKeysOf(const FormSpec& form);

}  // namespace vexa::parameters
