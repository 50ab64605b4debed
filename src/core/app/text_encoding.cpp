/*
 * Detects and converts the encoding of whole text files. decodeText tries a byte-order mark first,
 * then valid UTF-8, then GBK read as GB18030, and finally keeps each byte as one Latin-1
 * character. It reports the encoding it chose, so that encodeText can write the text back the same
 * way, mark included. decodeIn and encodeIn convert without marks, and byteOrderMark supplies the
 * mark that both sides strip or add.
 */
#include "app/text_encoding.h"

#include "app/text_utils.h"

namespace vexa::app {

namespace {

constexpr int kGbkSuperset = 54936;  // GB18030 holds every GBK character

}  // namespace

std::string_view byteOrderMark(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Utf8Bom:
            return "\xEF\xBB\xBF";
        case TextEncoding::Utf16Le:
            return "\xFF\xFE";
        case TextEncoding::Utf16Be:
            return "\xFE\xFF";
        case TextEncoding::Utf8:
        case TextEncoding::Gbk:
            break;
    }
    return {};
}

std::optional<TextEncoding> markedEncoding(std::string_view bytes) {
    // Input shorter than a mark never matches, because substr then returns fewer bytes; empty
    // input gives nullopt.
    for (const TextEncoding e :
         {TextEncoding::Utf8Bom, TextEncoding::Utf16Le, TextEncoding::Utf16Be})
        if (bytes.substr(0, byteOrderMark(e).size()) == byteOrderMark(e))
            return e;
    return std::nullopt;
}

Converted decodeIn(TextEncoding encoding, std::string_view bytes) {
    switch (encoding) {
        case TextEncoding::Utf8:
        case TextEncoding::Utf8Bom:
            // UTF-8 needs no conversion: the bytes are copied, and ok only tells whether they are
            // valid.
            return {isValidUtf8(bytes), std::string(bytes), {}};
        case TextEncoding::Utf16Le:
        case TextEncoding::Utf16Be:
            return utf16BytesToUtf8(bytes, encoding == TextEncoding::Utf16Be);
        case TextEncoding::Gbk:
            return codePageToUtf8(bytes, kGbkSuperset);
    }
    // Reached only for a value outside the enumerators; it gives a default Converted.
    return {};
}

Converted encodeIn(TextEncoding encoding, std::string_view utf8) {
    switch (encoding) {
        case TextEncoding::Utf8:
        case TextEncoding::Utf8Bom:
            return {true, std::string(utf8), {}};
        case TextEncoding::Utf16Le:
        case TextEncoding::Utf16Be:
            return utf8ToCodePage(utf8, encoding == TextEncoding::Utf16Be ? 1201 : 1200);
        case TextEncoding::Gbk:
            return utf8ToCodePage(utf8, kGbkSuperset);
    }
    return {};
}

std::string decodeText(std::string_view raw, TextEncoding& encoding, bool* notText) {
    if (const std::optional<TextEncoding> marked = markedEncoding(raw)) {
        encoding = *marked;
        // What UTF-16 holds of no character shows as U+FFFD; the file is read.
        return decodeIn(*marked, raw.substr(byteOrderMark(*marked).size())).text;
    }
    if (isValidUtf8(raw)) {
        encoding = TextEncoding::Utf8;
        return std::string(raw);
    }
    encoding = TextEncoding::Gbk;
    Converted c = decodeIn(TextEncoding::Gbk, raw);
    if (c.ok)
        return std::move(c.text);
    // Not GBK either: keep what decodes, byte by byte as Latin-1.
    if (notText)
        *notText = true;
    std::string out;
    for (unsigned char ch : raw)
        appendUtf8(out, ch);
    return out;
}

bool encodeText(std::string_view utf8, TextEncoding encoding, std::string& out) {
    Converted c = encodeIn(encoding, utf8);
    if (!c.ok)
        return false;
    // out is written only after a successful conversion, so on failure it keeps its old contents;
    // Utf8 and Gbk get an empty mark.
    out = byteOrderMark(encoding);
    out += c.text;
    return true;
}

}  // namespace vexa::app
