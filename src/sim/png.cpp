/*
 * Turns a stored printer bitmap into a one-bit greyscale PNG. The 4-byte header must match the
 * buffer size, each data byte is inverted so that a printer 1 (black) becomes PNG grey 0, and
 * every row is prefixed with filter byte 0. The rows are deflated with zlib's compress2 and
 * wrapped in the PNG signature plus IHDR, IDAT and IEND chunks, each of which putChunk frames and
 * checksums with CRC-32.
 */
#include "sim/png.h"

#include <zlib.h>

#include <array>

#include "sim/wire.h"

namespace vexa::sim {

namespace {

// Most significant byte first, so 0x01020304 appends 01 02 03 04.
void putBe32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
    }
}

// Length, type, data and the CRC-32 of type and data.
void putChunk(Bytes& out, const char (&type)[5], const Bytes& data) {
    putBe32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the 4 type bytes and the data, starting at start, but not the length written
    // before them.
    const uLong crc = ::crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    putBe32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::optional<Bytes> printerBitmapPng(std::span<const std::uint8_t> bitmap) {
    if (bitmap.size() < 4) {
        return std::nullopt;
    }
    const std::size_t perRow = le16(bitmap.data());
    const std::size_t rows = static_cast<std::size_t>(le16(bitmap.data() + 2)) * 8;
    // With B = 2 and N = 3 there are 24 rows, so exactly 4 + 2 * 24 = 52 bytes are accepted.
    if (perRow == 0 || rows == 0 || bitmap.size() != 4 + perRow * rows) {
        return std::nullopt;
    }
    // Grey one bit deep: 0 black, 1 white; each row after its filter byte 0.
    Bytes raw;
    raw.reserve(rows * (perRow + 1));
    for (std::size_t y = 0; y < rows; ++y) {
        raw.push_back(0);
        const std::uint8_t* row = bitmap.data() + 4 + y * perRow;
        for (std::size_t x = 0; x < perRow; ++x) {
            raw.push_back(static_cast<std::uint8_t>(~row[x]));
        }
    }
    // compressBound gives the worst-case output size; the buffer is cut to the real size after
    // compress2.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()),
                  Z_BEST_SPEED) != Z_OK) {
        return std::nullopt;
    }
    packed.resize(packedSize);

    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    putBe32(header, static_cast<std::uint32_t>(perRow * 8));
    putBe32(header, static_cast<std::uint32_t>(rows));
    header.insert(header.end(), {1, 0, 0, 0, 0});  // depth 1, grey, deflate, filter 0, no interlace
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", packed);
    putChunk(png, "IEND", {});
    return png;
}

}  // namespace vexa::sim
