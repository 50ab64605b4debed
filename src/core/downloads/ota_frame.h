// The OTA frame and its reply, as pure functions (no I/O).
//
// Frame (one chunk of a firmware image; numbers little-endian):
//   0      17  ESC FS "& V1 do "ota"" CR LF (the key/value request "ota")
//   17     4   offset of the chunk in the image
//   21     4   chunk length L
//   25     4   CRC-32 of the L chunk bytes (app::firmwareCrc32)
//   29     L   the chunk; no filler
//
// Reply (8 bytes): 1B 1C 26, four bytes we do not look at (the printer puts
// the offset there), and a status byte (0 accepted).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "app/text_utils.h"

namespace vexa::downloads {

inline constexpr int kOtaRequestSize = 17;
inline constexpr int kOtaFrameHeader = 29;
inline constexpr int kOtaReplySize = 8;
inline constexpr std::array<std::uint8_t, 3> kOtaReplyMarker = {0x1B, 0x1C, 0x26};

// The 17 bytes every frame starts with.
const std::array<std::uint8_t, kOtaRequestSize>& otaRequest();

// Writes the frame for `chunk` at `offset` into out (resized to L + 29).
void encodeOtaFrame(std::uint32_t offset, std::span<const std::uint8_t> chunk, Bytes& out);
Bytes encodeOtaFrame(std::uint32_t offset, std::span<const std::uint8_t> chunk);

enum class OtaReplyVerdict {
    Accepted,
    Missing,  // fewer than 8 bytes arrived
    Foreign,  // bytes 0..2 are not 1B 1C 26
    Refused,  // status byte 7 is not 0
};
// `reply` holds 8 bytes, zero where nothing arrived; `count` arrived.
OtaReplyVerdict checkOtaReply(const std::uint8_t* reply, int count);

}  // namespace vexa::downloads
