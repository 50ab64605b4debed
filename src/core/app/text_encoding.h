// The encodings of the text files we read and rewrite: a byte-order mark
// names UTF-8 or UTF-16; without one, data files are UTF-8, or GBK when
// they are not valid UTF-8 (the printer list is in the printer code page
// instead). A rewritten file keeps its encoding and its mark.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/codepage.h"

namespace vexa::app {

enum class TextEncoding { Utf8, Utf8Bom, Utf16Le, Utf16Be, Gbk };

// The byte-order mark a file in the encoding starts with: EF BB BF, FF FE
// or FE FF; empty for Utf8 and Gbk.
std::string_view byteOrderMark(TextEncoding encoding);
// The encoding named by the byte-order mark at the start of bytes (Utf8Bom,
// Utf16Le, Utf16Be); nullopt when they start with none.
std::optional<TextEncoding> markedEncoding(std::string_view bytes);

// Text in an encoding, its mark left out, to UTF-8: UTF-8 as it is (ok
// when valid), UTF-16 through iconv (half a surrogate pair U+FFFD, not ok),
// GBK as its superset GB18030.
Converted decodeIn(TextEncoding encoding, std::string_view bytes);
// UTF-8 text to an encoding, without the mark; not ok when a character
// cannot be held (GBK).
Converted encodeIn(TextEncoding encoding, std::string_view utf8);

// A whole data file to UTF-8, telling which encoding it was in. Bytes that
// are neither UTF-8 nor GBK are kept one character per byte, and *notText
// (when given) is set.
std::string decodeText(std::string_view raw, TextEncoding& encoding, bool* notText = nullptr);
// Encodes UTF-8 text back, with the encoding's mark; false when a character
// cannot be held (GBK).
bool encodeText(std::string_view utf8, TextEncoding encoding, std::string& out);

}  // namespace vexa::app
