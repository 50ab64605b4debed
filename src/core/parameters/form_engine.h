// The engine of the parameter-block windows: shows a block read from the
// printer in the controls a window table describes (splitSetting), takes
// typed values through the windows' key filters and edit check, re-evaluates
// the enabling rules, and writes the shown values back into the block as it
// was read (replacePrintSetting), so every byte no control shows goes back
// unchanged and the checksum is right.
//
// The desktop window and the command line both drive one ParameterForm:
//
//   ParameterForm form(*findParameterForm(choice.form), formContextOf(ctx));
//   form.showBlock(block);                   // after a good read
//   form.assign("cmbDensity", "8");          // or typeText / chooseItem
//   if (form.checkBeforeSet() == SetCheck::Ok) write(*form.blockToWrite());
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/context.h"
#include "device/composite.h"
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
    int maxPrintSpeed = 3;  // the model's largest print speed (catalogue)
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

// One control's value as the window shows it: the chosen item of a combo,
// radio group or check box (-1: none), or the text of an edit box.
struct FieldValue {
    int index = -1;
    std::string text;
    bool operator==(const FieldValue&) const = default;
};
using FieldValues = std::vector<FieldValue>;  // in the order of FormSpec::fields

// One offered item: the text shown and the value it stands for.
struct Item {
    std::string text;
    int value = 0;
    bool operator==(const Item&) const = default;
};

// The items a field offers for this context (language texts looked up; a
// key without text shows the key itself).
std::vector<Item> itemsOf(const FieldSpec& field, const FormContext& ctx);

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

// The values a window shows before any read: item 0, edit boxes "0" (texts empty).
FieldValues defaultValues(const FormSpec& form, const FormContext& ctx);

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
    NoBlock,         // no block was read: nothing may be sent
    PasswordLength,  // the Bluetooth password is not 4 characters (_Err_BTPWD_Len)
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

    SetCheck checkBeforeSet() const;
    // The block Set sends: the block as read with every shown value written
    // and the checksum right; nothing when no block was read.
    std::optional<ParamBlock> blockToWrite() const;

  private:
    ApplyResult refuse(ApplyStatus status, std::size_t i, std::string why) const;
    // The key filter, the box's length and the edit check, without the
    // enabled test.
    ApplyResult applyText(std::size_t i, std::string_view text);
    // " (it is enabled when …)" for a disabled field.
    std::string whyDisabled(std::size_t i) const;
    const FormSpec* table_;
    FormContext ctx_;
    std::vector<std::vector<Item>> items_;
    FieldValues values_;
    std::optional<ParamBlock> asRead_;
};

// Volts of a 12-bit reading word rounded to one decimal ("1.0"), and the word
// of typed volts rounded to the nearest whole number (kept to 16 bits).
std::string voltsOfWord(unsigned word);
unsigned wordOfVolts(double volts);

}  // namespace vexa::parameters
