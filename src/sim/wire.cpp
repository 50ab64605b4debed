#include "sim/wire.h"

#include <array>
#include <cctype>

namespace vexa::sim {

namespace {
constexpr char kDigits[] = "0123456789ABCDEF";

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
}  // namespace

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

std::string keyName(std::uint16_t key) {
    static constexpr char lower[] = "0123456789abcdef";
    std::string digits;
    do {
        digits.insert(digits.begin(), lower[key & 0x0F]);
        key = static_cast<std::uint16_t>(key >> 4);
    } while (key != 0);
    return "0x" + digits;
}

bool parseHexStrict(std::string_view text, Bytes& out, std::string& error) {
    out.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == ',') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != ',') {
            ++end;
        }
        const std::string_view group = text.substr(i, end - i);
        if (group.size() % 2 != 0) {
            error = "\"" + std::string(group) + "\" is not a whole number of hexadecimal bytes";
            return false;
        }
        for (std::size_t j = 0; j < group.size(); j += 2) {
            const int hi = hexValue(group[j]);
            const int lo = hexValue(group[j + 1]);
            if (hi < 0 || lo < 0) {
                error = "\"" + std::string(group) + "\" is not hexadecimal";
                return false;
            }
            out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
        }
        i = end;
    }
    return true;
}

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
        const int v = hexValue(c);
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

std::uint16_t byteSum(const std::uint8_t* data, std::size_t count) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sum += data[i];
    }
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

std::uint32_t firmwareCrc32(const std::uint8_t* data, std::size_t count) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t reg = 0;
    for (std::size_t i = 0; i < count; ++i) {
        reg = table[(reg ^ data[i]) & 0xFF] ^ (reg >> 8);
    }
    return ~reg;
}

}  // namespace vexa::sim
