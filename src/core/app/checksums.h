// The checksums of the printer's framed data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexa::app {

// The 16-bit byte sum: the byte values added modulo 65536 (parameter block,
// download packets and their acknowledgements).
std::uint16_t byteSum16(const std::uint8_t* data, std::size_t count);

// The CRC-32 of firmware frames: reflected polynomial 0xEDB88320, register
// starting at 0 (not at all ones, as in the common CRC-32), every bit
// inverted at the end. "123456789" gives 0xD202D277.
std::uint32_t firmwareCrc32(const std::uint8_t* data, std::size_t count);

}  // namespace vexa::app
