// Numbers and hexadecimal bytes typed by a user or read from a file: one
// strict reader built on std::from_chars, used by the core, the command line
// and the emulated printer. The lenient readings that some stored formats
// ask for (two-digit groups, positional items) are built on the same digit
// test in their own modules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/text_utils.h"

namespace vexa::app {

// 0-15 for a hexadecimal digit (either case), -1 otherwise.
int hexDigitValue(char c);
// Exactly four hexadecimal digits (a USB vendor or product id); nothing else.
std::optional<std::uint16_t> parseHex16(std::string_view text);

enum class NumberError { None, Empty, NotANumber, OutOfRange };

struct ParsedNumber {
    long long value = 0;
    NumberError error = NumberError::None;
    explicit operator bool() const { return error == NumberError::None; }
};

// A whole number between blanks: decimal with an optional sign, or
// hexadecimal with "0x"/"0X" (also after a '-'). Nothing else may follow.
// OutOfRange when it lies outside [min, max] or outside long long.
ParsedNumber parseNumber(std::string_view text, long long min, long long max);
// The same as a test: false (out untouched) unless a number in [min, max].
bool parseNumber(std::string_view text, long long min, long long max, long long& out);
// The same without limits other than those of long long.
std::optional<long long> parseNumber(std::string_view text);
// Decimal only (optional sign), nothing around it.
std::optional<long long> parseDecimal(std::string_view text);

// "a number from MIN to MAX" style explanation of a failed parseNumber, for
// messages: "'abc' is not a number", "'300' is not between 0 and 255".
std::string describeNumberError(std::string_view text, const ParsedNumber& n, long long min,
                                long long max);

// Hexadecimal bytes typed by a user or kept in a text file: items separated
// by blanks, tabs, line breaks or commas; each item is an optional "0x"
// followed by an even number of hexadecimal digits ("1B", "1b40", "0x1B").
struct HexBytes {
    Bytes bytes;
    bool ok = true;
    int badIndex = -1;    // item number (from 0) of the first bad item
    std::string badItem;  // that item as written
    // "'1G' is not hexadecimal" / "'1B4' is not a whole number of bytes".
    std::string error;
};
HexBytes parseHexBytes(std::string_view text);
// The same as a test: false with the reason in error (out cleared).
bool parseHexBytes(std::string_view text, Bytes& out, std::string& error);

}  // namespace vexa::app
