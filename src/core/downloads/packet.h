// The download packet and its acknowledgement, as pure functions (no I/O).
//
// Packet (P = payload capacity, 1024 for every transfer we make; L = data
// bytes carried, all numbers little-endian):
//   0      4  magic DD CC BB AA
//   4      4  packet index, 0 for the first packet, then 1, 2, ...
//   8      2  L = the smaller of P and the bytes still unsent
//   10     P  the next L data bytes, then P - L filler bytes
//   10+P   2  16-bit byte sum of bytes 0 .. 9+P (header, data and filler)
// Every packet, the last one included, is P + 12 bytes long.
//
// Acknowledgement (12 bytes, the printer's answer to one packet):
//   0      8  copy of the packet's bytes 0..7 (magic and index)
//   8      2  status word, 0 = accepted
//   10     2  16-bit byte sum of bytes 0..9
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "app/text_utils.h"

namespace vexa::downloads {

inline constexpr int kPacketPayload = 1024;
inline constexpr int kPacketOverhead = 12;  // header 10, sum 2
inline constexpr int kPacketHeader = 10;
inline constexpr int kAckSize = 12;
inline constexpr int kAckEchoSize = 8;
inline constexpr std::array<std::uint8_t, 4> kPacketMagic = {0xDD, 0xCC, 0xBB, 0xAA};

inline constexpr std::uint8_t kFontFiller = 0xFF;  // font files
inline constexpr std::uint8_t kFileFiller = 0x00;  // pictures and font libraries

// How many packets carry data of a given size.
enum class PacketCountRule {
    // size / P rounded up; an empty file still goes out as one empty packet.
    RoundUpAtLeastOne,
    // size div P + 1 for a non-empty file (a size that is a multiple of P
    // ends with an empty packet), 0 for an empty one.
    WholePlusOne,
    // size / P rounded up; nothing for an empty file.
    RoundUp,
};
long long packetCount(long long dataSize, PacketCountRule rule, int payload = kPacketPayload);

// Writes packet `index` carrying `data` (at most `payload` bytes) into out,
// which holds payload + 12 bytes.
void encodePacket(std::uint32_t index, std::span<const std::uint8_t> data, int payload,
                  std::uint8_t filler, std::uint8_t* out);
Bytes encodePacket(std::uint32_t index, std::span<const std::uint8_t> data,
                   int payload = kPacketPayload, std::uint8_t filler = kFileFiller);

// What the checks make of an acknowledgement, in the order they are made.
enum class AckVerdict {
    Accepted,
    Missing,       // fewer than 12 bytes arrived
    EchoMismatch,  // bytes 0..7 are not the packet's
    Refused,       // non-zero status word
    BadSum,        // the sum in bytes 10..11 does not match bytes 0..9
};

// `ack` holds 12 bytes, zero where nothing arrived; `count` is how many
// arrived and `readOk` whether the last read call reported success. Only a
// read that reported success has its status word and sum examined: an echo
// of 12 bytes from a read call that reported failure is accepted as it is.
AckVerdict checkAcknowledgement(const std::uint8_t* ack, int count, bool readOk,
                                const std::uint8_t* packet);

// ---- the printer's side (emulated printer, tests) ----

struct PacketView {
    bool valid = false;  // magic, length and size fit together
    bool sumOk = false;
    std::uint32_t index = 0;
    std::uint16_t length = 0;
    std::span<const std::uint8_t> data;  // the L data bytes
};
PacketView decodePacket(std::span<const std::uint8_t> bytes, int payload = kPacketPayload);

// The acknowledgement of a packet (its first 8 bytes) with a status word.
std::array<std::uint8_t, kAckSize> encodeAcknowledgement(const std::uint8_t* packet,
                                                         std::uint16_t status = 0);

}  // namespace vexa::downloads
