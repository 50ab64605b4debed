// Conversion between UTF-8 (the core's text) and the code pages printers use.
#pragma once

#include <string>
#include <string_view>

namespace vexa::app {

struct Converted {
    bool ok = false;
    std::string text;   // converted bytes (ok) ...
    std::string error;  // ... or why the conversion failed
    // Where in the input the character that could not be converted starts
    // (npos: the code page itself is the problem).
    std::size_t badOffset = std::string::npos;
};

constexpr int kDefaultPrinterCodePage = 936;

// The iconv name of a Windows code page number, empty when we do not know it.
std::string iconvNameOf(int codePage);
bool isKnownCodePage(int codePage);

// Unknown code pages and characters the target cannot hold are errors, never
// replaced by something else.
Converted utf8ToCodePage(std::string_view utf8, int codePage);
Converted codePageToUtf8(std::string_view bytes, int codePage);

// UTF-16 bytes (no byte-order mark) in either byte order to UTF-8. Half a
// surrogate pair becomes U+FFFD and an odd last byte is left out; ok is
// false when either happened (error says where), the text is there anyway.
Converted utf16BytesToUtf8(std::string_view bytes, bool bigEndian);

bool isValidUtf8(std::string_view bytes);

// The character of a UTF-8 text that starts at `offset`, followed by its
// code point: "Ж (U+0416)"; a byte that starts no valid character is shown
// as "\xNN".
std::string describeCharacterAt(std::string_view utf8, std::size_t offset);

// A text the printer sent, for showing: kept as it is when it is valid UTF-8
// (plain ASCII included), else read in the printer code page; bytes that
// are neither are kept as they came.
std::string printerTextToUtf8(std::string_view bytes, int codePage);

}  // namespace vexa::app
