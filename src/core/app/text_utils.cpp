/*
 * Holds small stateless text helpers used across the program: UTF-8/UTF-16 transcoding that turns
 * anything malformed into U+FFFD, splitting, hex dumps and their reverse, line reading, and ASCII
 * case and blank handling. escapeForTerminal makes text inert for a terminal, and valueForMessage
 * builds on it to shorten values for messages. The file readers go through readWholeFile and
 * report failure by return value or by an empty result.
 */
#include "app/text_utils.h"

#include "app/message_values.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "app/codepage.h"
#include "app/fs_utils.h"

namespace vexa {

Bytes toBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

std::string toString(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Picks 1 to 4 bytes by range; e.g. U+00E9 becomes C3 A9, since 0xC0|(0xE9>>6) = 0xC3 and
// 0x80|(0xE9&0x3F) = 0xA9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::u16string utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        // Each pass reads one lead byte and takes the sequence length from its high bits. A stray
        // continuation byte, or a lead of F8 or above, keeps len 1 and cp U+FFFD.
        const auto c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
        }
        if (len > 1) {
            // A sequence cut off by the end becomes one U+FFFD for the lead alone, and the bytes
            // after it are read again as leads.
            if (i + len > s.size()) {
                len = 1;
            } else {
                // Keeps the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07 for
                // four.
                cp = c & (0x7F >> len);
                for (std::size_t k = 1; k < len; ++k) {
                    const auto cc = static_cast<unsigned char>(s[i + k]);
                    if ((cc & 0xC0) != 0x80) {
                        cp = 0xFFFD;
                        // Only the bytes before the bad one are consumed, so that byte is read
                        // again as a new lead.
                        len = k;
                        break;
                    }
                    cp = (cp << 6) | (cc & 0x3F);
                }
            }
        }
        // Above U+FFFF a surrogate pair is written: U+1F600 minus 0x10000 is 0xF600, giving D83D
        // and then DE00.
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp > 0x10FFFF ? 0xFFFD : cp));
        }
        i += len;
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        // A high surrogate followed by a low one joins into one code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = U+1F600, and the low unit is skipped.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        appendUtf8(out, cp);
    }
    return out;
}

}  // namespace vexa

namespace vexa::app {

std::vector<std::string> splitText(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t pos = text.find(separator, start);
        // An empty text, or one without the separator, gives a single piece holding the whole
        // text.
        if (pos == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

std::vector<std::string> splitNonEmpty(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    // An empty separator cannot be searched for, so the whole text becomes one piece, or none when
    // it is empty.
    if (separator.empty()) {
        if (!text.empty())
            pieces.emplace_back(text);
        return pieces;
    }
    std::size_t start = 0;
    // The <= lets a piece ending at the end of the text be taken. Example: "--a----b--" with "--"
    // gives a and b.
    while (start <= text.size()) {
        std::size_t pos = text.find(separator, start);
        if (pos == std::string_view::npos)
            pos = text.size();
        if (pos > start)
            pieces.emplace_back(text.substr(start, pos - start));
        start = pos + separator.size();
    }
    return pieces;
}

std::string bytesToHex(const std::uint8_t* data, std::size_t count) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    // The blank follows the last byte too, and zero bytes give an empty string.
    out.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 0x0F]);
        out.push_back(' ');
    }
    return out;
}

std::string bytesToHex(const Bytes& bytes) {
    return bytesToHex(bytes.data(), bytes.size());
}

Bytes hexToBytes(std::string_view text) {
    Bytes out;
    std::size_t i = 0;
    // Each pass skips blanks, then takes one run of non-blanks, so i always advances; trailing
    // blanks leave an empty group, which is skipped.
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        const std::string_view group = text.substr(start, i - start);
        if (group.size() != 2)
            continue;
        unsigned value = 0;
        const auto [ptr, ec] = std::from_chars(group.data(), group.data() + 2, value, 16);
        // ptr must reach the end of the group, so "1G", where only the 1 parses, is skipped
        // instead of becoming 0x01.
        if (ec == std::errc() && ptr == group.data() + 2)
            out.push_back(static_cast<std::uint8_t>(value));
    }
    return out;
}

bool fileToBytes(const std::filesystem::path& path, Bytes& out) {
    std::string raw;
    if (!readWholeFile(path, raw))
        return false;
    out.assign(raw.begin(), raw.end());
    return true;
}

std::vector<std::string> readNonBlankLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::string raw;
    if (!readWholeFile(path, raw))
        return lines;
    std::size_t start = 0;
    // A final newline ends the loop without adding an empty line.
    while (start < raw.size()) {
        std::size_t end = raw.find('\n', start);
        if (end == std::string::npos)
            end = raw.size();
        std::string line = raw.substr(start, end - start);
        start = end + 1;
        // The \r is dropped before the blank test, so a line holding only \r counts as blank.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(" \t") != std::string::npos)
            lines.push_back(std::move(line));
    }
    return lines;
}

bool listHasModel(std::string_view model, std::string_view list) {
    std::string probe;
    probe.reserve(model.size() + 2);
    // The commas make the match whole-entry: AB is not found in ",XAB," or ",ABC,". The list needs
    // a leading and a trailing comma for its first and last entries to match.
    probe.push_back(',');
    probe.append(model);
    probe.push_back(',');
    return list.find(probe) != std::string_view::npos;
}

std::string toUpperAscii(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char keeps bytes above 0x7F from reaching toupper as negative values,
    // which is undefined.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string toLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool containsText(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

int countOccurrences(std::string_view needle, std::string_view text) {
    if (needle.empty())
        return 0;
    int count = 0;
    // The search resumes after the whole match, so "aa" occurs twice in "aaaa", not three times.
    for (std::size_t pos = text.find(needle); pos != std::string_view::npos;
         pos = text.find(needle, pos + needle.size()))
        ++count;
    return count;
}

bool parseInt(std::string_view text, long long& out) {
    if (text.empty())
        return false;
    const char* begin = text.data();
    // from_chars takes a leading minus but no plus, so a plus is stepped over here.
    if (*begin == '+')
        ++begin;
    const auto [ptr, ec] = std::from_chars(begin, text.data() + text.size(), out, 10);
    // Fails on trailing characters, on a value that overflows long long (ec is set), and on a lone
    // "+".
    return ec == std::errc() && ptr == text.data() + text.size() &&
           begin != text.data() + text.size();
}

std::string valueForMessage(std::string_view value, std::size_t maxChars) {
    // Only what can be shown is escaped: a 120 KB value costs no more than
    // its first characters.
    const std::size_t head = std::min(value.size(), maxChars * 4 + 4);
    std::string out = escapeForTerminal(value.substr(0, head));
    std::size_t chars = 0;
    // Characters are counted in the escaped text, so \n counts as two. With maxChars 3, "abcdef"
    // is cut at the fourth character start and gives "abc…".
    for (std::size_t i = 0; i < out.size(); ++i) {
        if ((static_cast<unsigned char>(out[i]) & 0xC0) == 0x80)
            continue;  // a continuation byte belongs to the character before
        if (chars == maxChars) {
            out.resize(i);
            return out + "…";
        }
        ++chars;
    }
    return out;  // a cut head always holds more than maxChars characters
}

std::string escapeForTerminal(std::string_view text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    auto escaped = [&](const char* prefix, unsigned value) {
        out += prefix;
        out += digits[(value >> 4) & 15];
        out += digits[value & 15];
    };
    // Printable ASCII passes through, with the backslash doubled so that it cannot be taken for an
    // escape in the output.
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += c == '\\' ? "\\\\" : std::string(1, static_cast<char>(c));
            ++i;
            continue;
        }
        if (c == '\r' || c == '\n' || c == '\t') {
            out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : "\\t";
            ++i;
            continue;
        }
        if (c < 0x80) {  // the other C0 controls and DEL
            escaped("\\x", c);
            ++i;
            continue;
        }
        // One whole UTF-8 character, or a byte that starts none.
        const std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        const std::string_view ch = text.substr(i, n);
        // A sequence cut short by the end of the text, or one that is not valid, is escaped one
        // byte at a time; its later bytes are then looked at on their own.
        if (n == 0 || ch.size() != n || !isValidUtf8(ch)) {
            escaped("\\x", c);
            ++i;
            continue;
        }
        const auto second = static_cast<unsigned char>(ch[1]);
        if (c == 0xC2 && second < 0xA0)  // U+0080-U+009F, the C1 controls
            escaped("\\u00", second);
        else
            out += ch;
        i += n;
    }
    return out;
}

std::string fillPlaceholder(std::string text, std::string_view placeholder,
                            std::string_view value) {
    // An empty placeholder would be found at every position, so the text is returned unchanged.
    if (placeholder.empty())
        return text;
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
    return text;
}

std::string fillPlaceholders(std::string_view text,
                             std::initializer_list<std::string_view> values) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a single digit counts, so {0} to {9}; the i + 2 check keeps the read of the closing
        // brace in bounds.
        if (text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}' && text[i + 1] >= '0' &&
            text[i + 1] <= '9') {
            const auto n = static_cast<std::size_t>(text[i + 1] - '0');
            // A digit with no value leaves the placeholder as written: "{5}" with two values stays
            // "{5}".
            if (n < values.size()) {
                out.append(*(values.begin() + n));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace vexa::app
