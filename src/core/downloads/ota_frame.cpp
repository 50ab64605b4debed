/*
 * Builds the OTA frame for one firmware chunk and judges the printer's reply, without any I/O.
 * encodeOtaFrame writes the fixed 17-byte request, then the offset, the length and the CRC-32 of
 * the chunk, then the chunk itself. checkOtaReply tests the reply's length, then its marker, then
 * its status byte, so a short reply is Missing even when its marker is wrong.
 */
#include "downloads/ota_frame.h"

#include <algorithm>
#include <cstring>

#include "app/checksums.h"

namespace vexa::downloads {

namespace {

void putLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

const std::array<std::uint8_t, kOtaRequestSize>& otaRequest() {
    static constexpr std::array<std::uint8_t, kOtaRequestSize> request = {
        0x1B, 0x1C, '&', ' ', 'V', '1', ' ', 'd', 'o', ' ', '"', 'o', 't', 'a', '"', '\r', '\n'};
    return request;
}

// out is resized rather than appended to, so a buffer reused across chunks holds exactly one
// frame: a 1000-byte chunk gives 1029 bytes.
void encodeOtaFrame(std::uint32_t offset, std::span<const std::uint8_t> chunk, Bytes& out) {
    out.resize(static_cast<std::size_t>(kOtaFrameHeader) + chunk.size());
    std::uint8_t* p = out.data();
    std::memcpy(p, otaRequest().data(), kOtaRequestSize);
    putLe32(p + 17, offset);
    putLe32(p + 21, static_cast<std::uint32_t>(chunk.size()));
    putLe32(p + 25, app::firmwareCrc32(chunk.data(), chunk.size()));
    if (!chunk.empty())
        std::memcpy(p + kOtaFrameHeader, chunk.data(), chunk.size());
}

Bytes encodeOtaFrame(std::uint32_t offset, std::span<const std::uint8_t> chunk) {
    Bytes out;
    encodeOtaFrame(offset, chunk, out);
    return out;
}

OtaReplyVerdict checkOtaReply(const std::uint8_t* reply, int count) {
    if (count < kOtaReplySize)
        return OtaReplyVerdict::Missing;
    if (!std::equal(kOtaReplyMarker.begin(), kOtaReplyMarker.end(), reply))
        return OtaReplyVerdict::Foreign;
    if (reply[7] != 0)
        return OtaReplyVerdict::Refused;
    return OtaReplyVerdict::Accepted;
}

}  // namespace vexa::downloads
