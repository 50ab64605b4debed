// Byte-level helpers of the simulator: hexadecimal text, little-endian
// numbers and the checksums of the printer's framed transfers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/checksums.h"
#include "sim/simulator.h"

namespace vexa::sim {

std::string hexByte(std::uint8_t byte);   // "7F"
std::string hexWord(std::uint16_t word);  // "0x1A2B"
std::string hexText(const Bytes& bytes);  // "1B 1C 26" (no trailing blank)
std::string keyName(std::uint16_t key);   // "0xce" (as used in fault filters)

// Bytes 17 and 18 of the status block from up to four hexadecimal digits
// (byte 17 high, byte 18 low: "2012" sets byte 17 = 20, byte 18 = 12).
bool parseStatusBits(std::string_view text, std::uint8_t& byte17, std::uint8_t& byte18,
                     std::string& error);

// 16-bit byte sum (modulo 65536) of a range (the core's).
inline std::uint16_t byteSum(const std::uint8_t* data, std::size_t count) {
    return app::byteSum16(data, count);
}

// CRC-32 of firmware chunks (the core's, on zlib).
using app::firmwareCrc32;

inline std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void putLe16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void putLe32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
    }
}

}  // namespace vexa::sim
