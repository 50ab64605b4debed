// Small text and byte helpers shared by every subsystem.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vexa {

using Bytes = std::vector<std::uint8_t>;

Bytes toBytes(std::string_view text);
std::string toString(const Bytes& bytes);

// Appends one code point as UTF-8 (up to U+10FFFF; the caller passes no
// surrogates).
void appendUtf8(std::string& out, char32_t codePoint);

// UTF-8 <-> UTF-16 (the strings of the outside libraries). Invalid input
// becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

}  // namespace vexa

namespace vexa::app {

// Splits at a one-character separator; every piece is kept, and the last
// piece is always added, also when it is empty ("a,,b," -> a, "", b, "").
std::vector<std::string> splitText(std::string_view text, char separator);

// Splits at a multi-character separator and drops the empty pieces.
std::vector<std::string> splitNonEmpty(std::string_view text, std::string_view separator);

// "XX " per byte: two upper-case hexadecimal digits and a blank after each.
std::string bytesToHex(const std::uint8_t* data, std::size_t count);
std::string bytesToHex(const Bytes& bytes);

// Reads blank-separated groups of hexadecimal digits ("1B 1C 26"); every
// group of exactly two digits becomes one byte, groups of other lengths and
// groups that are not hexadecimal are skipped.
Bytes hexToBytes(std::string_view text);

// Reads a whole file; false when it cannot be opened or read.
bool fileToBytes(const std::filesystem::path& path, Bytes& out);

// The non-blank lines of a text file, untrimmed ("\r" of CRLF files removed).
// A missing file gives an empty list.
std::vector<std::string> readNonBlankLines(const std::filesystem::path& path);

// True when "," + model + "," occurs in the comma list.
bool listHasModel(std::string_view model, std::string_view list);

std::string toUpperAscii(std::string_view text);
std::string toLowerAscii(std::string_view text);
std::string trimBlanks(std::string_view text);
bool equalsNoCase(std::string_view a, std::string_view b);
bool containsText(std::string_view haystack, std::string_view needle);

// A text as a terminal may show it: control characters become escapes
// (\r, \n, \t; other C0 characters and DEL \xNN; C1 characters \u0080 …
// \u009F), bytes that are no UTF-8 \xNN, a backslash two backslashes; so a
// text from a printer can never move the cursor or change the terminal.
std::string escapeForTerminal(std::string_view text);

// Every "{n}" placeholder in a text replaced by a value (the value itself is
// not searched again).
std::string fillPlaceholder(std::string text, std::string_view placeholder, std::string_view value);
// "{0}", "{1}" … replaced by values[0], values[1] … in one pass, so that a
// value holding a placeholder (a file name "{1}.png") stays as it is.
std::string fillPlaceholders(std::string_view text, std::initializer_list<std::string_view> values);

// Number of non-overlapping occurrences of needle in text (0 for an empty needle).
int countOccurrences(std::string_view needle, std::string_view text);

// Whole decimal integer (optional sign), nothing else; false otherwise.
bool parseInt(std::string_view text, long long& out);

}  // namespace vexa::app
