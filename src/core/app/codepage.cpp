/*
 * Converts text between UTF-8 and numbered code pages through iconv, and checks and describes
 * UTF-8. iconvNameOf maps a code page number to an iconv name, or to an empty name when the number
 * is unknown. openConverter, convertPart and stopText open, run and explain one conversion, and
 * convert joins them into a Converted result holding ok, text, error and badOffset. utf8ToCodePage
 * skips iconv when the bytes already fit the target, and utf16BytesToUtf8 carries on past bad
 * units, putting U+FFFD in place of each.
 */
#include "app/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/text_utils.h"

namespace vexa::app {

std::string iconvNameOf(int cp) {
    switch (cp) {
        case 65001:
            return "UTF-8";
        case 1200:
            return "UTF-16LE";
        case 1201:
            return "UTF-16BE";
        case 936:
            return "GBK";
        case 54936:
            return "GB18030";
        case 932:
            return "CP932";
        case 949:
            return "CP949";
        case 950:
            return "CP950";
        case 874:
            return "CP874";
        case 20127:
            return "ASCII";
        case 437:
        case 737:
        case 775:
        case 850:
        case 852:
        case 855:
        case 857:
        case 858:
        case 860:
        case 861:
        case 862:
        case 863:
        case 864:
        case 865:
        case 866:
        case 869:
            return "CP" + std::to_string(cp);
        default:
            break;
    }
    // Code pages 1250 to 1258 keep their number, written after "CP".
    if (cp >= 1250 && cp <= 1258)
        return "CP" + std::to_string(cp);
    // For example, 28591 becomes ISO-8859-1 and 28599 becomes ISO-8859-9; 28603 and 28605 are
    // handled one at a time below.
    if (cp >= 28591 && cp <= 28599)
        return "ISO-8859-" + std::to_string(cp - 28590);
    if (cp == 28603)
        return "ISO-8859-13";
    if (cp == 28605)
        return "ISO-8859-15";
    // An unknown number gives an empty name, which isKnownCodePage and openConverter both read as
    // "unknown".
    return {};
}

bool isKnownCodePage(int cp) {
    return !iconvNameOf(cp).empty();
}

namespace {

// Converts what it can of input, appending to out; stops at the first
// sequence it cannot convert. The result is 0 when all of input was
// converted, else the errno of the stop (EILSEQ: a bad sequence at *stopAt,
// EINVAL: an incomplete one at the end).
int convertPart(iconv_t cd, std::string_view input, std::string& out, std::size_t& stopAt) {
    std::size_t used = out.size();
    // Starts with four output bytes per input byte plus 16; for example, 10 input bytes reserve
    // 56. When that is too short, E2BIG below doubles the buffer.
    out.resize(used + input.size() * 4 + 16);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* dst = out.data() + used;
    std::size_t outLeft = out.size() - used;
    int err = 0;
    while (inLeft > 0) {
        const std::size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
        // Any result other than -1 means the input has been used up, so the loop ends.
        if (rc != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG) {
            // dst is worked out again from its offset because resize may move the buffer.
            used = static_cast<std::size_t>(dst - out.data());
            out.resize(out.size() * 2);
            dst = out.data() + used;
            outLeft = out.size() - used;
            continue;
        }
        err = errno;
        break;
    }
    // Trims the unused tail, so out holds only converted bytes, including after a stop.
    out.resize(static_cast<std::size_t>(dst - out.data()));
    // The number of bytes consumed; at an EILSEQ stop this is the offset of the bad sequence.
    stopAt = input.size() - inLeft;
    return err;
}

iconv_t openConverter(const std::string& from, const std::string& to, int codePage,
                      Converted& result) {
    if (from.empty() || to.empty()) {
        result.error = "unknown code page " + std::to_string(codePage);
        // (iconv_t)-1 is also iconv_open's failure value, so callers test one value for both an
        // unknown and an unsupported code page.
        return reinterpret_cast<iconv_t>(-1);
    }
    const iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        result.error = "code page " + std::to_string(codePage) + " is not supported here";
    return cd;
}

std::string stopText(int err, std::size_t offset, int codePage) {
    return (err == EILSEQ ? "character at byte " : "incomplete character at byte ") +
           std::to_string(offset) + " cannot be converted to code page " + std::to_string(codePage);
}

Converted convert(std::string_view input, const std::string& from, const std::string& to,
                  int codePage) {
    Converted result;
    const iconv_t cd = openConverter(from, to, codePage, result);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return result;
    std::size_t stopAt = 0;
    std::string out;
    const int err = convertPart(cd, input, out, stopAt);
    // The converter is closed before the result is built; when err is set, the partial output is
    // dropped.
    iconv_close(cd);
    if (err != 0) {
        result.badOffset = stopAt;
        result.error = stopText(err, stopAt, codePage);
        return result;
    }
    result.ok = true;
    result.text = std::move(out);
    return result;
}

}  // namespace

namespace {

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

// Plain ASCII is the same bytes in every code page we know except the two
// UTF-16 ones and DOS Arabic (864 puts its own percent sign at 0x25). Most
// texts sent to a printer are ASCII: they need no converter loaded.
bool keepsAscii(int codePage) {
    return codePage != 1200 && codePage != 1201 && codePage != 864 && isKnownCodePage(codePage);
}

}  // namespace

Converted utf8ToCodePage(std::string_view utf8, int codePage) {
    // Valid UTF-8 bound for 65001, and plain ASCII for a code page that keeps ASCII as it is, are
    // returned unchanged without opening a converter. Invalid UTF-8 for 65001 still goes through
    // iconv, which reports where it breaks.
    if ((codePage == 65001 && isValidUtf8(utf8)) || (isAscii(utf8) && keepsAscii(codePage)))
        return {true, std::string(utf8), {}};
    return convert(utf8, "UTF-8", iconvNameOf(codePage), codePage);
}

Converted codePageToUtf8(std::string_view bytes, int codePage) {
    const std::string name = iconvNameOf(codePage);
    return convert(bytes, name, "UTF-8", codePage);
}

Converted utf16BytesToUtf8(std::string_view bytes, bool bigEndian) {
    // iconvNameOf maps 1200 and 1201 to UTF-16LE and UTF-16BE.
    const int codePage = bigEndian ? 1201 : 1200;
    Converted result;
    const iconv_t cd = openConverter(iconvNameOf(codePage), "UTF-8", codePage, result);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return result;
    // ok starts true and is cleared at the first bad unit; only that first unit's message is kept.
    result.ok = true;
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t stopAt = 0;
        // Each pass converts from done onward and appends to result.text. stopAt counts from the
        // start of that slice, which is why the message uses done + stopAt.
        const int err = convertPart(cd, bytes.substr(done), result.text, stopAt);
        if (err == 0)
            break;
        if (result.ok)
            result.error = stopText(err, done + stopAt, codePage);
        result.ok = false;
        done += stopAt;
        // An odd last byte is no unit at all: it is left out. Half a
        // surrogate pair is one unit that stands for no character.
        if (bytes.size() - done < 2)
            break;
        // One U+FFFD stands for the two bytes skipped. For example, a bad unit at bytes 4 and 5 of
        // 8 gives the text before it, one U+FFFD, and then bytes 6 and 7 converted.
        appendUtf8(result.text, 0xFFFD);
        done += 2;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    }
    iconv_close(cd);
    return result;
}

bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        // Runs of plain ASCII, eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            // Any byte with its top bit set ends the fast path, and the byte-by-byte check below
            // takes over from that word.
            if (word & 0x8080808080808080ull)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        unsigned cp = 0;
        // An ASCII byte left over near the end, or before a non-ASCII byte, is stepped over one at
        // a time.
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            // Continuation bytes 0x80 to 0xBF, and bytes 0xF8 to 0xFF, cannot start a character.
            return false;
        }
        // A sequence cut off by the end of the text is invalid.
        if (i + len > n)
            return false;
        for (std::size_t k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Rejects overlong forms, code points past U+10FFFF, and UTF-16 surrogates. For example,
        // C0 80 decodes to 0 with length 2 and is refused.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::string describeCharacterAt(std::string_view utf8, std::size_t offset) {
    // Past the end there is no character, so the result is an empty string.
    if (offset >= utf8.size())
        return {};
    const auto lead = static_cast<unsigned char>(utf8[offset]);
    // The length comes from the lead byte alone; it is 0 for a continuation byte or an invalid
    // lead.
    const std::size_t length = lead < 0x80             ? 1
                               : (lead & 0xE0) == 0xC0 ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4
                                                       : 0;
    const std::string_view one = utf8.substr(offset, length);
    char hex[16];
    // A bad or cut-off sequence is shown by its lead byte alone, for example \x80.
    if (length == 0 || one.size() != length || !isValidUtf8(one)) {
        std::snprintf(hex, sizeof hex, "\\x%02X", lead);
        return hex;
    }
    // 0x7F >> length keeps the payload bits of the lead byte: length 2 gives 0x1F, 3 gives 0x0F
    // and 4 gives 0x07.
    unsigned cp = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(one[k]) & 0x3F);
    std::snprintf(hex, sizeof hex, "U+%04X", cp);
    // A control character is named by its code point alone.
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0))
        return hex;
    // For example, "é" at the offset gives "é (U+00E9)".
    return std::string(one) + " (" + hex + ")";
}

std::string printerTextToUtf8(std::string_view bytes, int codePage) {
    // Bytes that already form valid UTF-8 are taken as they are, even when they were meant in the
    // code page.
    if (isValidUtf8(bytes))
        return std::string(bytes);
    const Converted c = codePageToUtf8(bytes, codePage);
    // When the conversion fails, the raw bytes are returned, so the caller always gets some text.
    return c.ok ? c.text : std::string(bytes);
}

}  // namespace vexa::app
