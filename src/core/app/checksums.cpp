#include "app/checksums.h"

#include <zlib.h>

#include <limits>

namespace vexa::app {

std::uint16_t byteSum16(const std::uint8_t* data, std::size_t count) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += data[i];
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

std::uint32_t firmwareCrc32(const std::uint8_t* data, std::size_t count) {
    // zlib inverts the register it is given before the first byte and the
    // result after the last. Handing it all ones makes the register start
    // at 0, as the firmware frames need; the final inversion is the same.
    uLong crc = 0xFFFFFFFFul;
    while (count > 0) {
        const uInt chunk = count > std::numeric_limits<uInt>::max()
                               ? std::numeric_limits<uInt>::max()
                               : static_cast<uInt>(count);
        crc = crc32(crc, data, chunk);
        data += chunk;
        count -= chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

std::uint32_t contentFingerprint(std::string_view bytes) {
    return firmwareCrc32(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace vexa::app
