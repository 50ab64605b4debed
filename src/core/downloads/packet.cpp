/*
 * Encodes and decodes download packets and their acknowledgements. The sending side uses
 * packetCount, encodePacket and checkAcknowledgement; the printer side uses decodePacket and
 * encodeAcknowledgement. The packet's 16-bit sum always covers the full payload capacity, filler
 * included, so the sender and the decoder must agree on the payload size.
 */
#include "downloads/packet.h"

#include <algorithm>
#include <cstring>

#include "app/checksums.h"

namespace vexa::downloads {

namespace {

void putLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void putLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

// A negative size or a non-positive payload gives 0. With P = 1024, 2048 bytes give 2, 3 and 2
// packets under RoundUpAtLeastOne, WholePlusOne and RoundUp; 0 bytes give 1, 0 and 0.
long long packetCount(long long dataSize, PacketCountRule rule, int payload) {
    if (dataSize < 0 || payload <= 0)
        return 0;
    switch (rule) {
        case PacketCountRule::RoundUpAtLeastOne:
            return std::max(1LL, (dataSize + payload - 1) / payload);
        case PacketCountRule::WholePlusOne:
            return dataSize == 0 ? 0 : dataSize / payload + 1;
        case PacketCountRule::RoundUp:
            return (dataSize + payload - 1) / payload;
    }
    return 0;
}

void encodePacket(std::uint32_t index, std::span<const std::uint8_t> data, int payload,
                  std::uint8_t filler, std::uint8_t* out) {
    // Data longer than the payload is cut to payload bytes, and the rest of the capacity is
    // filler. For example, 100 bytes in a 1024-byte payload leave 924 filler bytes, and the sum
    // lands at offset 1034 of a 1036-byte packet.
    const std::size_t capacity = static_cast<std::size_t>(payload);
    const std::size_t length = std::min(data.size(), capacity);
    std::memcpy(out, kPacketMagic.data(), kPacketMagic.size());
    putLe32(out + 4, index);
    putLe16(out + 8, static_cast<std::uint16_t>(length));
    if (length > 0)
        std::memcpy(out + kPacketHeader, data.data(), length);
    std::memset(out + kPacketHeader + length, filler, capacity - length);
    const std::size_t summed = kPacketHeader + capacity;
    putLe16(out + summed, app::byteSum16(out, summed));
}

Bytes encodePacket(std::uint32_t index, std::span<const std::uint8_t> data, int payload,
                   std::uint8_t filler) {
    Bytes out(static_cast<std::size_t>(payload + kPacketOverhead));
    encodePacket(index, data, payload, filler, out.data());
    return out;
}

AckVerdict checkAcknowledgement(const std::uint8_t* ack, int count, bool readOk,
                                const std::uint8_t* packet) {
    // The reply is gathered from byte 0 on into a zeroed buffer, so "fewer
    // than 12 bytes and byte 11 still zero" is the same test as "fewer than 12".
    if (count < kAckSize && ack[kAckSize - 1] == 0)
        return AckVerdict::Missing;
    // The echo is checked before readOk is looked at, so even a failed read must echo the packet's
    // magic and index to be accepted.
    if (std::memcmp(ack, packet, kAckEchoSize) != 0)
        return AckVerdict::EchoMismatch;
    if (readOk) {
        if (le16(ack + 8) != 0)
            return AckVerdict::Refused;
        if (le16(ack + 10) != app::byteSum16(ack, 10))
            return AckVerdict::BadSum;
    }
    return AckVerdict::Accepted;
}

PacketView decodePacket(std::span<const std::uint8_t> bytes, int payload) {
    PacketView v;
    const std::size_t size = static_cast<std::size_t>(payload) + kPacketOverhead;
    // A mismatch in size or magic returns every field at its default, with valid false.
    if (payload <= 0 || bytes.size() != size ||
        !std::equal(kPacketMagic.begin(), kPacketMagic.end(), bytes.begin()))
        return v;
    const std::uint8_t* p = bytes.data();
    v.index = static_cast<std::uint32_t>(p[4]) | (static_cast<std::uint32_t>(p[5]) << 8) |
              (static_cast<std::uint32_t>(p[6]) << 16) | (static_cast<std::uint32_t>(p[7]) << 24);
    v.length = le16(p + 8);
    // A length beyond the payload returns with index and length filled in, but with valid and
    // sumOk false and data empty.
    if (v.length > payload)
        return v;
    v.valid = true;
    v.data = bytes.subspan(kPacketHeader, v.length);
    const std::size_t summed = kPacketHeader + static_cast<std::size_t>(payload);
    v.sumOk = le16(p + summed) == app::byteSum16(p, summed);
    return v;
}

std::array<std::uint8_t, kAckSize> encodeAcknowledgement(const std::uint8_t* packet,
                                                         std::uint16_t status) {
    std::array<std::uint8_t, kAckSize> a{};
    std::memcpy(a.data(), packet, kAckEchoSize);
    putLe16(a.data() + 8, status);
    putLe16(a.data() + 10, app::byteSum16(a.data(), 10));
    return a;
}

}  // namespace vexa::downloads
