/*
 * Turns bytes and words into hexadecimal text, and reads the two status bytes from hexadecimal
 * text. The functions are independent and keep no state.
 */
#include "sim/wire.h"

#include <array>
#include <cctype>

#include "app/numbers.h"

namespace vexa::sim {

namespace {
constexpr char kDigits[] = "0123456789ABCDEF";

}  // namespace

// The high nibble picks the first digit: 0x7F gives "7" then "F". The digits are uppercase, unlike
// in keyName.
std::string hexByte(std::uint8_t byte) {
    return {kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

std::string hexWord(std::uint16_t word) {
    return "0x" + hexByte(static_cast<std::uint8_t>(word >> 8)) +
           hexByte(static_cast<std::uint8_t>(word & 0xFF));
}

std::string hexText(const Bytes& bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) {
            out += ' ';
        }
        out += hexByte(bytes[i]);
    }
    return out;
}

// Builds the digits from the lowest nibble up, inserting each one at the front, so there are no
// leading zeros. 0xCE gives "0xce", and 0 gives "0x0" because the do-while runs once.
std::string keyName(std::uint16_t key) {
    static constexpr char lower[] = "0123456789abcdef";
    std::string digits;
    do {
        digits.insert(digits.begin(), lower[key & 0x0F]);
        key = static_cast<std::uint16_t>(key >> 4);
    } while (key != 0);
    return "0x" + digits;
}

// The 0x prefix is removed only when something follows it. Fewer than four digits fill from the
// low end: "12" gives byte17 0 and byte18 0x12. On failure both bytes are left untouched and error
// says why.
bool parseStatusBits(std::string_view text, std::uint8_t& byte17, std::uint8_t& byte18,
                     std::string& error) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 4) {
        error = "expected 1 to 4 hexadecimal digits (byte 17, then byte 18), got \"" +
                std::string(text) + "\"";
        return false;
    }
    unsigned value = 0;
    for (char c : text) {
        const int v = app::hexDigitValue(c);
        if (v < 0) {
            error = "\"" + std::string(text) + "\" is not hexadecimal";
            return false;
        }
        value = value * 16 + static_cast<unsigned>(v);
    }
    byte17 = static_cast<std::uint8_t>(value >> 8);
    byte18 = static_cast<std::uint8_t>(value & 0xFF);
    return true;
}

}  // namespace vexa::sim
