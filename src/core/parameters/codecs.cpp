/*
 * Converts between a printer's parameter answers and the values a settings window shows.
 * decodeValue picks a conversion by the field's codec and turns a PrinterValue's text or
 * little-endian bytes into an item index or shown text in the first FieldValue (every FieldValue
 * for addresses), returning a DecodeResult that flags unread, unmatched or corrected values.
 * encodeValue runs the same codecs backwards, building a WireValue of text or writeLength
 * little-endian bytes, or nullopt when the shown value cannot be sent. CodecRules carries the
 * model choices for the stop distance and the tsc/tspl protocol name.
 */
#include "parameters/codecs.h"

#include <algorithm>

#include "app/numbers.h"

namespace vexa::parameters {

namespace {

// Index of the first item whose text equals value without regard to case, or -1; a later item with
// the same text is never chosen.
int firstTextNoCase(const std::vector<Item>& items, std::string_view value) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (app::equalsNoCase(items[i].text, value))
            return static_cast<int>(i);
    return -1;
}

// Blanks around the text are trimmed before parsing; nullopt is whatever parseDecimal rejects.
std::optional<long long> wholeNumber(const std::string& text) {
    return app::parseDecimal(app::trimBlanks(text));
}

// A byte or a little-endian word of the bytes read (missing bytes are 0).
unsigned numberOf(const Bytes& b, int length) {
    unsigned v = 0;
    // At most four bytes fit the unsigned result; example: bytes {0x34, 0x12} with length 2 give
    // 0x1234, and with length 3 the absent third byte counts as 0.
    for (int i = 0; i < length && i < 4; ++i)
        v |= static_cast<unsigned>(static_cast<std::size_t>(i) < b.size() ? b[i] : 0) << (8 * i);
    return v;
}

// The low length bytes of value, low byte first; example: -2 with length 2 gives FE FF, since the
// right shift keeps the sign bits.
Bytes littleEndian(long long value, int length) {
    Bytes b;
    for (int i = 0; i < length; ++i)
        b.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
    return b;
}

// Reads a 16-bit word as two's complement: 0xFFFE gives -2 and 0x7FFF stays 32767.
int signed16(unsigned word) {
    return word >= 0x8000 ? static_cast<int>(word) - 0x10000 : static_cast<int>(word);
}

// The item picked by the first value's index, or null for a negative or out-of-range index.
const Item* chosenItem(const std::vector<Item>& items, const FieldValue& v) {
    return v.index >= 0 && static_cast<std::size_t>(v.index) < items.size()
               ? &items[static_cast<std::size_t>(v.index)]
               : nullptr;
}

DecodeResult notAnItem(const std::string& read) {
    return {Decoded::NotAnItem, "\"" + read + "\" is none of its items"};
}

// The item whose value is v: named values fall back to item 0, keys to no item.
DecodeResult selectValue(const FieldSpec& f, const std::vector<Item>& items, long long v,
                         const std::string& read, FieldValue& out) {
    // The first item with value v wins; on a miss a Named field still shows item 0, while the
    // result reports the mismatch.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].value == v) {
            out.index = static_cast<int>(i);
            return {};
        }
    out.index = f.kind == FieldKind::Named && !items.empty() ? 0 : -1;
    return notAnItem(read);
}

}  // namespace

// Works in UTF-16 units so a multi-byte name is cut by characters: a name of six or more units
// whose fifth unit from the end is '-' loses its last five, e.g. "Printer-1A2B" becomes "Printer".
std::string shownBluetoothName(const std::string& read) {
    const std::u16string name = utf8ToUtf16(read);
    if (name.size() >= 6 && name[name.size() - 5] == u'-')
        return utf16ToUtf8(name.substr(0, name.size() - 5));
    return read;
}

std::string parenCodeOf(const std::string& item) {
    if (item.empty())
        return {};
    // The last "(": "Latin 2 (Cyrillic II/Slavic)(852)" has its code in the
    // second pair of parentheses (the same rule the list's selection uses).
    const auto open = item.rfind('(');
    // Example: "UTF-8(65001)" gives the text after the last "(" without the final character,
    // "65001"; with no "(", all but the last character is returned, and "()" gives an empty code.
    const std::size_t from = open == std::string::npos ? 0 : open + 1;
    const std::size_t to = item.size() - 1;
    return from < to ? item.substr(from, to - from) : std::string();
}

Bytes stopDistanceBytes(int typed, const CodecRules& rules) {
    // A negative distance is kept as its one's complement (-1 as 0xFFFE),
    // except by the models that take the value as typed.
    const int value = rules.plainStop || typed >= 0 ? typed : typed - 1;
    // In the truncating form -300 gives remainder -44 and quotient -1, stored as D4 FF.
    if (rules.twosComplementStop)
        return littleEndian(value, 2);
    // The truncating form: the remainder modulo 256 as a byte, then the
    // quotient truncated toward zero (-2 gives FE 00).
    return {static_cast<std::uint8_t>((value % 256) & 0xFF),
            static_cast<std::uint8_t>((value / 256) & 0xFF)};
}

// Inverse of stopDistanceBytes: the word is masked to 16 bits, then read by the form the rules
// choose.
int stopDistanceShown(unsigned word, const CodecRules& rules) {
    word &= 0xFFFF;
    // A negative distance in the truncating form is its low byte alone.
    if (!rules.twosComplementStop && word >= 0x80 && word <= 0xFF) {
        // Example: word 0xFE gives low -2, shown as -1 by adding back the 1 subtracted on writing,
        // or as -2 under plainStop.
        const int low = static_cast<int>(word) - 0x100;
        return rules.plainStop ? low : low + 1;
    }
    if (rules.plainStop)
        return signed16(word);
    // Otherwise 0 to 99 are positive and larger words count down from 65535, so 0xFFFE gives -1,
    // matching the one's complement written for -1.
    return word <= 99 ? static_cast<int>(word) : static_cast<int>(word) - 65535;
}

DecodeResult decodeValue(const FieldSpec& f, const std::vector<Item>& items,
                         const PrinterValue& value, const CodecRules& rules,
                         std::vector<FieldValue>& out) {
    // An unanswered read and an empty output list both report Unread and leave out untouched.
    if (!value.answered || out.empty())
        return {Decoded::Unread, "no answer"};
    FieldValue& v = out[0];
    const std::string& text = value.text;
    // Computed for every codec, though only the byte codecs use it.
    const unsigned number = numberOf(value.bytes, f.readLength);
    switch (f.codec) {
        case Codec::ItemText: {
            const int i = firstTextNoCase(items, text);
            if (i >= 0) {
                v.index = i;
                return {};
            }
            // An unmatched text still selects item 0 when one exists, with a NotAnItem result
            // reporting the mismatch.
            v.index = items.empty() ? -1 : 0;
            return notAnItem(text);
        }
        case Codec::Protocol: {
            // "tsc" and "tspl" name one language: the printer says "tsc",
            // the list says "TSPL" (or "TSC" for the models that keep it).
            const std::string lower = app::toLowerAscii(text);
            // Example: the printer says "TSC" and the model does not keep tsc, so asRead is
            // "tspl"; if the list holds only "TSC", the second search finds it.
            const std::string asRead = lower == "tsc" && !rules.keepsTsc ? "tspl" : text;
            int i = firstTextNoCase(items, asRead);
            if (i < 0 && (lower == "tsc" || lower == "tspl"))
                i = firstTextNoCase(items, lower == "tsc" ? "tspl" : "tsc");
            if (i >= 0) {
                v.index = i;
                return {};
            }
            v.index = items.empty() ? -1 : 0;
            return notAnItem(text);
        }
        case Codec::Words: {
            // Case-sensitive match against the field's own words; a miss shows elseIndex.
            const auto it = std::find(f.words.begin(), f.words.end(), text);
            if (it != f.words.end()) {
                v.index = static_cast<int>(it - f.words.begin());
                return {};
            }
            v.index = f.elseIndex;
            return notAnItem(text);
        }
        case Codec::BluetoothName:
            v.text = shownBluetoothName(text);
            // Corrected means the shown name is shorter than what was read, and encoding sends
            // that shorter name.
            if (v.text != text)
                return {Decoded::Corrected, "the window leaves out the \"-XXXX\" the printer adds"};
            return {};
        case Codec::Text:
            // Key fields and non-numeric fields keep their blanks; numeric text is trimmed.
            if (f.kind == FieldKind::Key || !f.numeric) {
                v.text = text;
                return {};
            }
            v.text = app::trimBlanks(text);
            return {};
        // An answer of six characters or fewer leaves out unchanged; otherwise each output value
        // takes the dot-separated part at its position, missing parts become empty and extra parts
        // are dropped.
        case Codec::Address: {
            // Only an answer longer than 6 characters is taken ("0.0.0.0").
            if (characterCount(text) <= 6)
                return {Decoded::Unread, "\"" + text + "\" is no address"};
            const std::vector<std::string> parts = app::splitText(text, '.');
            for (std::size_t k = 0; k < out.size(); ++k)
                out[k].text = k < parts.size() ? parts[k] : std::string();
            return {};
        }
        case Codec::ParenCode:
            for (std::size_t i = 0; i < items.size(); ++i)
                if (app::toLowerAscii(parenCodeOf(items[i].text)) == text) {
                    v.index = static_cast<int>(i);
                    return {};
                }
            v.index = items.empty() ? -1 : 0;
            return notAnItem(text);
        case Codec::ItemValue: {
            // Named fields carry the value as decimal text; the other kinds use the little-endian
            // number of the bytes.
            if (f.kind == FieldKind::Named) {
                const auto n = wholeNumber(text);
                if (!n) {
                    v.index = items.empty() ? -1 : 0;
                    return notAnItem(app::trimBlanks(text));
                }
                return selectValue(f, items, *n, app::trimBlanks(text), v);
            }
            return selectValue(f, items, number, std::to_string(number), v);
        }
        case Codec::ItemNumber: {
            // Matches the item whose text is exactly the decimal number, e.g. byte 0x10 selects
            // the item "16"; a miss selects no item.
            const std::string shown = std::to_string(number);
            for (std::size_t i = 0; i < items.size(); ++i)
                if (items[i].text == shown) {
                    v.index = static_cast<int>(i);
                    return {};
                }
            v.index = -1;
            return notAnItem(shown);
        }
        case Codec::ItemIndex:
            // The number is the item's position itself.
            if (number < items.size()) {
                v.index = static_cast<int>(number);
                return {};
            }
            v.index = -1;
            return notAnItem(std::to_string(number));
        case Codec::InvertedCheck:
            // 0 selects index 1, any other number index 0; encoding maps them back the same way.
            v.index = number == 0 ? 1 : 0;
            return {};
        // Example: word 0xFFF0 is -16 dots, shown as -2, and -12 dots is shown as -1, since
        // integer division truncates toward zero.
        case Codec::StopDots:
            // Dots, signed; whole millimetres toward zero.
            v.text = std::to_string(signed16(number) / 8);
            return {};
        case Codec::StopDistance:
            v.text = std::to_string(stopDistanceShown(number, rules));
            return {};
        case Codec::Number:
            v.text = std::to_string(number);
            return {};
    }
    return {Decoded::Unread, "unknown conversion"};
}

std::optional<WireValue> encodeValue(const FieldSpec& f, const std::vector<Item>& items,
                                     const std::vector<FieldValue>& in, const CodecRules& rules) {
    // With no value there is nothing to encode.
    if (in.empty())
        return std::nullopt;
    const FieldValue& v = in[0];
    const Item* item = chosenItem(items, v);
    // Text results leave the bytes empty and set the flag; byte results leave the text empty and
    // clear it.
    const auto text = [](std::string t) { return WireValue{std::move(t), {}, true}; };
    const auto bytes = [](Bytes b) { return WireValue{{}, std::move(b), false}; };
    switch (f.codec) {
        case Codec::ItemText:
            if (!item)
                return std::nullopt;
            return text(item->text);
        case Codec::Protocol:
            if (!item)
                return std::nullopt;
            // Reverses the decode mapping: "TSPL" in any case is sent as "tsc", and every other
            // item as its text.
            return text(app::toLowerAscii(item->text) == "tspl" ? "tsc" : item->text);
        case Codec::Words:
            // Words uses its own list, not items, so the index is checked against f.words.
            if (v.index < 0 || static_cast<std::size_t>(v.index) >= f.words.size())
                return std::nullopt;
            return text(f.words[static_cast<std::size_t>(v.index)]);
        case Codec::BluetoothName:
            return text(v.text);
        case Codec::Text:
            return text(f.kind == FieldKind::Key ? app::trimBlanks(v.text) : v.text);
        case Codec::Address: {
            // Every part is followed by a dot, so parts "1" and "2" give "1.2."; a blank part
            // stops the whole write.
            std::string address;
            for (const FieldValue& part : in) {
                if (app::trimBlanks(part.text).empty())
                    return std::nullopt;
                address += part.text + ".";
            }
            return text(address);
        }
        case Codec::ParenCode:
            if (!item)
                return std::nullopt;
            return text(parenCodeOf(item->text));
        case Codec::ItemValue:
            if (!item)
                return std::nullopt;
            // Named fields send the item value as decimal text; the others send it as writeLength
            // little-endian bytes.
            if (f.kind == FieldKind::Named)
                return text(std::to_string(item->value));
            return bytes(littleEndian(item->value, f.writeLength));
        case Codec::ItemNumber: {
            // The item's shown text is parsed back into the number it was decoded from.
            const auto n = item ? wholeNumber(item->text) : std::nullopt;
            if (!n)
                return std::nullopt;
            return bytes(littleEndian(*n, f.writeLength));
        }
        case Codec::ItemIndex:
            if (!item)
                return std::nullopt;
            // Sends the item's position, the counterpart of ItemIndex decoding.
            return bytes(littleEndian(v.index, f.writeLength));
        case Codec::InvertedCheck:
            if (v.index < 0)
                return std::nullopt;
            // Index 1 sends 0, any other index sends 1.
            return bytes({static_cast<std::uint8_t>(v.index == 1 ? 0 : 1)});
        case Codec::StopDots: {
            const auto mm = wholeNumber(v.text);
            if (!mm)
                return std::nullopt;
            // Millimetres become dots at 8 per millimetre in two bytes: 3 gives 24, sent as 18 00.
            return bytes(littleEndian(*mm * 8, 2));
        }
        case Codec::StopDistance: {
            const auto typed = wholeNumber(v.text);
            if (!typed)
                return std::nullopt;
            // The parsed value is narrowed to int before the distance encoding.
            return bytes(stopDistanceBytes(static_cast<int>(*typed), rules));
        }
        case Codec::Number: {
            const auto n = wholeNumber(v.text);
            if (!n)
                return std::nullopt;
            return bytes(littleEndian(*n, f.writeLength));
        }
    }
    return std::nullopt;
}

}  // namespace vexa::parameters
