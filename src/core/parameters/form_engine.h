// The engine of every parameter window. It shows what was read from the
// printer in the controls a window table describes, takes typed values
// through the windows' key filters and edit checks, re-evaluates the
// enabling rules and the lists that depend on other values, checks Set, and
// gives what Set sends:
//
// - a block window shows a block (splitSetting) and writes the shown values
//   back into the block as it was read (replacePrintSetting), so every byte
//   no control shows goes back unchanged and the checksum is right;
// - a window that keeps no block shows the answers of its read plan
//   (showPlanRead, through the fields' codecs) and Set sends the requests of
//   its write plan (writeRequests), in order.
//
// The desktop window and the command line both drive one ParameterForm:
//
//   ParameterForm form(*findParameterForm(choice.form), formContextOf(ctx));
//   form.showBlock(block);                   // after a good read (or showPlanRead)
//   form.assign("cmbDensity", "8");          // or typeText / chooseItem
//   if (form.checkBeforeSet() == SetCheck::Ok) write(*form.blockToWrite());
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/context.h"
#include "device/composite.h"
#include "parameters/codecs.h"
#include "parameters/form_spec.h"

namespace vexa::parameters {

using device::ParamBlock;

// What the tables' rules and items need to know of the selected printer.
// Build it from the application state with formContextOf(ctx); tests fill
// it directly.
struct FormContext {
    std::string model;        // CurrentModel
    std::string printerName;  // CurrentPrinterName
    bool developerMode = false;
    int maxPrintSpeed = 3;     // the model's largest print speed (catalogue)
    std::uint8_t keyBank = 1;  // KeyBank: 1, or 0 in factory mode
    // The value of a capability key of section "ParameterSet" (",a,b,").
    std::function<std::string(const std::string& key)> capability;
    // The selection's feature values and permission results (1 = on).
    std::function<int(const std::string& name)> feature;
    std::function<int(const std::string& number)> permission;
    // The text of a language key in the current language.
    std::function<std::string(const std::string& key)> text;
    // The text of a list item's key: as text, but where the current language
    // has none the English text stands in (an item is a value the window
    // shows; it is never left empty).
    std::function<std::string(const std::string& key)> itemText;
};

// The context of the selected printer: model and name, developer mode, the
// catalogue's lists and largest speed, the feature values and permissions of
// the last selection and the window texts of the current language.
FormContext formContextOf(app::Context& ctx);

using FieldValues = std::vector<FieldValue>;  // in the order of FormSpec::fields

// The items a field offers for this context before anything is read
// (language texts looked up; a key without text shows the key itself).
std::vector<Item> itemsOf(const FieldSpec& field, const FormContext& ctx);
// The same once named values were read: number items between two values
// read, and a list chosen by a value read.
std::vector<Item> itemsOf(const FieldSpec& field, const FormContext& ctx,
                          const std::map<std::string, std::string>& valuesRead);

// Whether a rule holds for the context and the values shown.
bool ruleHolds(const Rule& rule, const FormSpec& form, const FormContext& ctx,
               const FieldValues& values);

struct FieldState {
    bool visible = true;  // shown (its page and group too); hidden fields are never written
    bool active = true;   // has a value and is written
    bool enabled = true;  // editable
};
FieldState fieldState(const FormSpec& form, std::size_t field, const FormContext& ctx,
                      const FieldValues& values);

// Block -> values as the window shows them. Inactive fields get no value.
FieldValues splitSetting(const FormSpec& form, const FormContext& ctx, const ParamBlock& block);
// Values -> block: every visible, active field is written from its value into
// a copy of the block as read; bytes no such field covers stay as read; the
// checksum bytes 254-255 are recomputed.
ParamBlock replacePrintSetting(const FormSpec& form, const FormContext& ctx,
                               const FieldValues& values, const ParamBlock& asRead);

// A label as messages name its row: without a closing colon (":" or "：").
std::string rowNameOf(std::string label);

// The values a window shows before any read: item 0, edit boxes "0" (texts empty);
// a window that keeps no block: empty boxes, and lists without an item where
// the window starts so.
FieldValues defaultValues(const FormSpec& form, const FormContext& ctx);

// ---- the read plan's answers ----

struct StepResult {
    enum class Outcome {
        NotReached,  // the read ended before it (a port that did not open, a failed
                     // required read)
        LeftOut,     // its rule (or the field's) leaves it out for this printer
        Answered,
        Failed,  // asked, no usable answer
    };
    Outcome outcome = Outcome::NotReached;
    std::string name;  // what was asked: a value's name, or "0x68" for a key
    PrinterValue value;
};

struct PlanRead {
    bool opened = false;            // the port opened for every step that needed it
    bool stopped = false;           // a required read failed
    std::vector<StepResult> steps;  // one per read step of the plan, in order
};

// How a field's value came to be shown.
enum class ReadState {
    NotRead,    // nothing read yet, or the read ended before it
    Read,       // as the printer holds it
    Corrected,  // read and shown otherwise (Set writes what is shown)
    NotAnItem,  // read, but none of its items
    Failed,     // asked, no usable answer
    LeftOut,    // the read leaves it out for this printer
};

// A value shown otherwise than the printer holds it.
struct Correction {
    std::string control;
    std::string read;   // what the printer holds
    std::string shown;  // what the window shows and Set writes
    std::string why;
};

// ---- what Set sends (windows that keep no block) ----

struct WireRequest {
    enum class Kind { SetValue, SetKey, SetKeyText, Drain, Do, NewSession };
    Kind kind = Kind::SetValue;
    std::string field;  // the control whose value it carries
    std::string name;   // SetValue: the value's name (no quotes); Do: the action
    std::string text;   // SetValue, SetKeyText: the value
    bool lowerCase = false;
    std::uint8_t bank = 1;  // SetKey, SetKeyText
    std::uint16_t key = 0;
    Bytes bytes;              // SetKey
    std::uint8_t length = 0;  // SetKeyText: the key's byte length
    StepFailure failure = StepFailure::Quiet;
    bool operator==(const WireRequest&) const = default;
};
// "setval \"density\" \"8\"", "setkey 0xcb bank 1: 08", "do reset_printer", for
// messages and tests (a secret value is shown as its length).
std::string describeRequest(const WireRequest& request);

// ---- typed input ----

enum class ApplyStatus {
    Ok,
    UnknownField,      // no control of that name
    Hidden,            // the window does not show it
    Disabled,          // shown disabled (or inactive)
    NotAnItem,         // a combo/radio value that is no item
    RefusedCharacter,  // a character the box's key filter swallows
    TooLong,           // more characters than the box takes
    NotANumber,        // a number box holding something else
};

struct ApplyResult {
    ApplyStatus status = ApplyStatus::Ok;
    std::string message;  // why it was refused, naming the field
    std::string value;    // the value now shown (after the edit check)
    bool ok() const { return status == ApplyStatus::Ok; }
};

// What Set would do now.
enum class SetCheck {
    Ok,
    NoBlock,         // nothing was read: nothing may be sent
    PasswordLength,  // the Bluetooth password is not 4 characters (_Err_BTPWD_Len)
    CheckFailed,     // a value outside what the window takes (a set check of the table)
    NeedsChoice,     // values Set would send that were not read (or are none of
                     // their items) and that the user did not choose
};

// Why Set refuses, in the window's words.
struct SetRefusal {
    SetCheck check = SetCheck::Ok;
    std::vector<std::string> fields;  // the controls it is about
    std::string key;                  // the message's language key
    std::string text;                 // the message
    bool error = true;                // an error box (else an information box)
};

// One open window: its table, the context, the items resolved once (the
// window's language texts), the block as read and the shown values.
class ParameterForm {
  public:
    ParameterForm(const FormSpec& table, FormContext ctx);

    const FormSpec& table() const { return *table_; }
    const FormContext& context() const { return ctx_; }
    std::size_t fieldCount() const { return table_->fields.size(); }
    const FieldSpec& field(std::size_t i) const { return table_->fields.at(i); }
    int fieldIndex(std::string_view control) const { return table_->fieldIndex(control); }
    const std::vector<Item>& items(std::size_t i) const { return items_.at(i); }
    std::vector<std::string> itemTexts(std::size_t i) const;

    const FieldValues& values() const { return values_; }
    const FieldValue& value(std::size_t i) const { return values_.at(i); }
    // The label as shown ("Print density:"), and without a closing colon,
    // as messages name the row ("Print density"); the control's name for a
    // field without a label.
    std::string labelText(std::size_t i) const;
    std::string rowName(std::size_t i) const;
    // How a message names a field: the row's words and, beside them, the
    // control name that `params` lists and takes ("IP address (txtIP1)").
    std::string fieldWords(std::size_t i) const;
    std::string fieldWords(std::string_view control) const;
    // The hint beside a field as shown (a language text, or the table's own
    // text with its range filled in); empty without one.
    std::string hintText(std::size_t i) const;
    // The tip that follows a list's value (the anti-adhesion tip); empty
    // for a field without one.
    std::string tipText(std::size_t i) const;
    // The range the edit check clamps to and the longest text, for this printer.
    ValueRange rangeOf(std::size_t i) const;
    int maxCharsOf(std::size_t i) const;
    // The value as a text: a combo's item text, a radio group's or check
    // box's index ("0"/"1"), an edit box's text; empty with no item chosen.
    std::string shownValue(std::size_t i) const;

    // The enabling rules evaluated on the values shown now. Front ends ask
    // again after every change: this is what the classic cmbDHCPChange (the
    // address boxes follow the address mode) and cmbDetectModeChange (the P47
    // reprint groups follow the detect mode) did.
    FieldState state(std::size_t i) const;
    std::vector<FieldState> states() const;
    bool groupVisible(std::string_view group) const;
    bool groupEnabled(std::string_view group) const;
    bool pageVisible(std::string_view page) const;
    // The hint beside a field (its inactive hint while inactive).
    std::string hintKey(std::size_t i) const;

    // After a good read: keeps the block and shows it.
    void showBlock(const ParamBlock& block);
    bool hasBlock() const { return asRead_.has_value(); }
    const std::optional<ParamBlock>& blockAsRead() const { return asRead_; }

    // A window that keeps no block: shows the answers of its read plan, step
    // by step as the window would (lists refilled from the values read first,
    // the protocol's code-page list, the printer's speed range).
    void showPlanRead(const PlanRead& read);
    // Something was read (a block, or a read plan's answers were shown).
    bool hasRead() const { return usesBlock() ? hasBlock() : planShown_ && anyRead_; }
    bool usesBlock() const { return table_->usesBlock(); }
    // Set may be pressed: a block read; a read shown, unless it failed in a
    // window that then keeps Set disabled.
    bool canSet() const;
    ReadState readState(std::size_t i) const { return readState_.at(i); }
    // Asked but not read (or never reached by the read).
    bool unread(std::size_t i) const;
    // The user chose or typed this value since the read.
    bool chosen(std::size_t i) const { return chosen_.at(i); }
    // The named values read, by name ("ppl", "version", "bt_mac").
    const std::map<std::string, std::string>& valuesRead() const { return valuesRead_; }
    // The printer's answer for a field (empty when none).
    const std::string& answerOf(std::size_t i) const { return answers_.at(i); }
    // Values shown otherwise than the printer holds them, in field order.
    std::vector<Correction> corrections() const;

    // A user choosing an item of a combo or radio group, or ticking a box.
    ApplyResult chooseItem(std::size_t i, int index);
    // A user typing into an edit box and leaving it: the key filter and the
    // box's length refuse; the edit check turns an empty box into "0" and
    // clamps to the range.
    ApplyResult typeText(std::size_t i, std::string_view text);
    // A value by control name as the command line takes it: a combo's item
    // text or "#N", a radio group's or check box's 0/1, an edit box's text.
    // Hidden and disabled fields are refused unless allowDisabled (a
    // restore writes every field of its file).
    ApplyResult assign(std::string_view control, std::string_view value,
                       bool allowDisabled = false);

    // A value as the window shows it after a read, for a restore: a list's
    // item or "#N", a choice's 0/1, a box's text within what its bytes can
    // hold (a byte 0-255, a length 0-8191 mm, volts of a 16-bit word, a text
    // of at most the field's width in characters of codes 33 to 255). No key
    // filter, box length or edit check applies: a value read from one
    // printer is written to another unchanged. Disabled fields are written;
    // hidden and inactive ones are refused.
    ApplyResult restoreValue(std::string_view control, std::string_view value);

    SetCheck checkBeforeSet() const { return setRefusal().check; }
    SetRefusal setRefusal() const;
    // The block Set sends: the block as read with every shown value written
    // and the checksum right; nothing when no block was read.
    std::optional<ParamBlock> blockToWrite() const;
    // What Set sends in a window that keeps no block, in order: the write
    // plan with its rules settled on the values shown now. A step on a field
    // without a value to send is left out (an address with a blank box), and
    // so is a value the window hides and could not read.
    std::vector<WireRequest> writeRequests() const;
    // The fields Set writes now, in the order it writes them.
    std::vector<std::size_t> fieldsWritten() const;

    // The model rules of a field's conversion, settled for this printer.
    CodecRules codecRules(std::size_t i) const;

  private:
    ApplyResult refuse(ApplyStatus status, std::size_t i, std::string why) const;
    // The key filter, the box's length and the edit check, without the
    // enabled test.
    ApplyResult applyText(std::size_t i, std::string_view text);
    // " (it is enabled when …)" for a disabled field, in the words the
    // window shows ("DHCP is set to \"Static\"").
    std::string whyDisabled(std::size_t i) const;
    std::string ruleInWords(const Rule& rule) const;
    // A choice made by the user: what follows it (lists refilled from it,
    // the item it chooses elsewhere).
    void chosenBy(std::size_t i);
    // The fields of one value: a field and the address boxes after it.
    std::vector<std::size_t> partsOf(std::size_t i) const;
    // Refills the list of a field from a case of its dependence; false when no
    // case applies.
    bool refill(std::size_t i, const std::vector<ItemsCase>& cases, const std::string& text,
                bool select);
    void decodeInto(std::size_t i, const PrinterValue& value);
    // Whether a write step runs for the values shown now.
    bool stepWrites(const PlanStep& step, std::size_t& field) const;
    std::string text(const std::string& key) const;

    const FormSpec* table_;
    FormContext ctx_;
    std::vector<std::vector<Item>> items_;
    FieldValues values_;
    std::optional<ParamBlock> asRead_;
    // The windows that keep no block.
    bool planShown_ = false;
    bool readStopped_ = false;
    bool anyRead_ = false;  // at least one value was answered
    std::vector<ReadState> readState_;
    std::vector<PrinterValue> readValue_;
    std::vector<std::string> answers_;
    std::vector<std::string> why_;
    std::vector<bool> chosen_;
    std::map<std::string, std::string> valuesRead_;
    std::vector<Correction> blockCorrections_;
};

// Volts of a 12-bit reading word rounded to one decimal ("1.0"), and the word
// of typed volts rounded to the nearest whole number (kept to 16 bits).
std::string voltsOfWord(unsigned word);
unsigned wordOfVolts(double volts);

}  // namespace vexa::parameters
