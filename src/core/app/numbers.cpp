/*
 * Reads numbers and hexadecimal bytes from text by strict rules. parseNumber strips blanks, takes
 * one sign and an optional 0x prefix, and checks by hand that a digit follows. It then lets
 * std::from_chars read an unsigned magnitude that must fill the rest, and applies the sign and the
 * [min, max] limits last; the other two forms wrap it as a test and as an optional. parseHexBytes
 * splits the text into items and turns each pair of digits into a byte, stopping at the first bad
 * item.
 */
#include "app/numbers.h"

#include <charconv>

#include "app/message_values.h"
#include "app/text_utils.h"

namespace vexa::app {

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Four digits never exceed 0xFFFF, so the cast keeps the value whole; no sign, prefix or blank is
// accepted.
std::optional<std::uint16_t> parseHex16(std::string_view text) {
    if (text.size() != 4)
        return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        const int d = hexDigitValue(c);
        if (d < 0)
            return std::nullopt;
        value = value * 16 + static_cast<unsigned>(d);
    }
    return static_cast<std::uint16_t>(value);
}

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimmed(std::string_view t) {
    while (!t.empty() && isBlank(t.front()))
        t.remove_prefix(1);
    while (!t.empty() && isBlank(t.back()))
        t.remove_suffix(1);
    return t;
}

bool hasHexPrefix(std::string_view t) {
    return t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
}

}  // namespace

ParsedNumber parseNumber(std::string_view text, long long min, long long max) {
    ParsedNumber out;
    std::string_view t = trimmed(text);
    if (t.empty()) {
        out.error = NumberError::Empty;
        return out;
    }
    bool negative = false;
    // Only one sign is taken: in "+-5" the '-' that is left fails the digit test below.
    if (t.front() == '-' || t.front() == '+') {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    // The prefix may follow the sign, so "-0x10" gives -16.
    if (hasHexPrefix(t)) {
        base = 16;
        t.remove_prefix(2);
    }
    // from_chars takes no sign of its own here: the digits must start at once.
    if (t.empty() ||
        (base == 10 ? !(t.front() >= '0' && t.front() <= '9') : hexDigitValue(t.front()) < 0)) {
        out.error = NumberError::NotANumber;
        return out;
    }
    unsigned long long magnitude = 0;
    const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude, base);
    if (ec == std::errc::result_out_of_range) {
        out.error = NumberError::OutOfRange;
        return out;
    }
    // A ptr short of the end means characters are left over, e.g. "12ab", or "0x0x5", whose second
    // "0x" stops the parse after "0".
    if (ec != std::errc() || ptr != t.data() + t.size()) {
        out.error = NumberError::NotANumber;
        return out;
    }
    constexpr unsigned long long kMaxPositive = 0x7FFFFFFFFFFFFFFFull;
    // A negative number may be one more than the largest positive, so "-9223372036854775808"
    // passes and "9223372036854775808" does not.
    if (magnitude > kMaxPositive + (negative ? 1 : 0)) {
        out.error = NumberError::OutOfRange;
        return out;
    }
    // The negation is done in unsigned arithmetic, so a magnitude of 2^63 becomes INT64_MIN
    // without overflowing long long.
    out.value =
        negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
    if (out.value < min || out.value > max)
        out.error = NumberError::OutOfRange;
    return out;
}

bool parseNumber(std::string_view text, long long min, long long max, long long& out) {
    const ParsedNumber n = parseNumber(text, min, max);
    if (n)
        out = n.value;
    return static_cast<bool>(n);
}

std::optional<long long> parseNumber(std::string_view text) {
    const ParsedNumber n = parseNumber(text, INT64_MIN, INT64_MAX);
    if (!n)
        return std::nullopt;
    return n.value;
}

std::optional<long long> parseDecimal(std::string_view text) {
    long long out = 0;
    if (parseInt(text, out))
        return out;
    return std::nullopt;
}

std::string describeNumberError(std::string_view text, const ParsedNumber& n, long long min,
                                long long max) {
    const std::string quoted = "'" + valueForMessage(text) + "'";
    switch (n.error) {
        case NumberError::None:
            return {};
        case NumberError::Empty:
            return "a number from " + std::to_string(min) + " to " + std::to_string(max) +
                   " is needed";
        case NumberError::NotANumber:
            return quoted + " is not a number";
        case NumberError::OutOfRange:
            // Out of range falls through to the shared message after the switch, e.g. "'300' is
            // not a number from 0 to 255".
            break;
    }
    return quoted + " is not a number from " + std::to_string(min) + " to " + std::to_string(max);
}

HexBytes parseHexBytes(std::string_view text) {
    HexBytes out;
    std::size_t i = 0;
    int index = 0;
    // Runs of separators are skipped, so "1B,,  40" yields two items and an empty text yields ok
    // with no bytes.
    auto separator = [](char c) { return isBlank(c) || c == ','; };
    while (i < text.size()) {
        if (separator(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !separator(text[end]))
            ++end;
        const std::string_view item = text.substr(i, end - i);
        std::string_view digits = item;
        if (hasHexPrefix(digits))
            digits.remove_prefix(2);
        bool hex = !digits.empty();
        for (char c : digits)
            hex = hex && hexDigitValue(c) >= 0;
        // An item of only "0x" has no digits and counts as not hexadecimal; "1B4" is hexadecimal
        // but odd in length.
        if (!hex || digits.size() % 2 != 0) {
            // Bytes from the items before the bad one stay in bytes; only ok marks the failure.
            out.ok = false;
            out.badIndex = index;
            out.badItem = std::string(item);
            out.error = "'" + out.badItem + "' is " +
                        (hex ? "not a whole number of bytes" : "not hexadecimal");
            return out;
        }
        // Example: "0x1B40" gives the bytes 0x1B and 0x40.
        for (std::size_t j = 0; j < digits.size(); j += 2)
            out.bytes.push_back(static_cast<std::uint8_t>(hexDigitValue(digits[j]) * 16 +
                                                          hexDigitValue(digits[j + 1])));
        ++index;
        i = end;
    }
    return out;
}

bool parseHexBytes(std::string_view text, Bytes& out, std::string& error) {
    HexBytes h = parseHexBytes(text);
    // out is cleared before the result is known, so on failure it is left empty rather than
    // holding the good items.
    out.clear();
    if (!h.ok) {
        error = h.error;
        return false;
    }
    out = std::move(h.bytes);
    return true;
}

}  // namespace vexa::app
