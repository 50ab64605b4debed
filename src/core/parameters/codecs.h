// The conversions between what a printer holds for a named value or a key
// and what its control shows. Each is a pure function of the field's table
// entry, its items and the printer's answer; the windows that keep no block
// read and write every value through them.
//
// Named values are text both ways (setval lower-cases when the field says
// so, at the last moment). Keys are bytes, little-endian words; a text key
// is sent as text and converted to the printer code page by the key frame.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/text_utils.h"
#include "parameters/form_spec.h"

namespace vexa::parameters {

// One control's value as the window shows it: the chosen item of a combo,
// radio group or check box (-1: none), or the text of an edit box.
struct FieldValue {
    int index = -1;
    std::string text;
    bool operator==(const FieldValue&) const = default;
};

// One offered item: the text shown and the value it stands for.
struct Item {
    std::string text;
    int value = 0;
    bool operator==(const Item&) const = default;
};

// What the printer answered for one named value or key.
struct PrinterValue {
    bool answered = false;  // getval: a non-empty text; getkey: at least one byte
    std::string text;       // the reply text (getval, a text key)
    Bytes bytes;            // the reply bytes (getkey)
};

// The model rules a codec asks about, settled for the selected printer.
struct CodecRules {
    bool keepsTsc = false;
    bool plainStop = false;
    bool twosComplementStop = false;
};

enum class Decoded {
    Shown,      // shown as the printer holds it
    Corrected,  // shown otherwise than read (Set writes what is shown)
    NotAnItem,  // the value is none of the items: item 0 (named) or no item (key)
    Unread,     // no usable answer: the control keeps what it showed
};

struct DecodeResult {
    Decoded status = Decoded::Shown;
    std::string why;  // Corrected / NotAnItem: in words
};

// The printer's value into the control's value. `out` holds the field's
// value (an address: its four boxes) and is changed unless Unread.
DecodeResult decodeValue(const FieldSpec& field, const std::vector<Item>& items,
                         const PrinterValue& value, const CodecRules& rules,
                         std::vector<FieldValue>& out);

// What Set sends for a value: the text of a setval, the bytes of a setkey
// or the text of a text key.
struct WireValue {
    std::string text;
    Bytes bytes;
    bool isText = true;
};

// The control's value (an address: its four boxes) as the printer takes it;
// nothing when the field has nothing to send (an address with a blank box,
// a list without a chosen item, a box without a number).
std::optional<WireValue> encodeValue(const FieldSpec& field, const std::vector<Item>& items,
                                     const std::vector<FieldValue>& in, const CodecRules& rules);

// ---- the single conversions, for their tests ----

// A Bluetooth name as shown: a name of 6 or more characters whose 5th
// character from the end is "-" loses it and the 4 after it
// ("Printer-AB12" -> "Printer").
std::string shownBluetoothName(const std::string& read);
// The code between the last "(" of an item and its last character
// ("Latin1(8859-1)" -> "8859-1").
std::string parenCodeOf(const std::string& item);
// The print-stop distance of the U52P family: the value sent for a typed
// distance and its two bytes, and the distance a word read shows.
Bytes stopDistanceBytes(int typed, const CodecRules& rules);
int stopDistanceShown(unsigned word, const CodecRules& rules);

}  // namespace vexa::parameters
