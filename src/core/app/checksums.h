// The checksums of the printer's framed data, and the fingerprint of a
// file's content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vexa::app {

// The 16-bit byte sum: the byte values added modulo 65536 (parameter block,
// download packets and their acknowledgements).
std::uint16_t byteSum16(const std::uint8_t* data, std::size_t count);

// The CRC-32 of firmware frames: reflected polynomial 0xEDB88320, register
// starting at 0 (not at all ones, as in the common CRC-32), every bit
// inverted at the end. "123456789" gives 0xD202D277.
std::uint32_t firmwareCrc32(const std::uint8_t* data, std::size_t count);

// What tells one content of a file from another: the seed manifest keeps
// one per copied file, the diagnosis one of the whole data set. It is the
// firmware frames' CRC-32 of the bytes, so the manifests written so far
// keep matching.
std::uint32_t contentFingerprint(std::string_view bytes);

}  // namespace vexa::app
