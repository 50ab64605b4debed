// The download packet and acknowledgement as bytes, and the packet counts.
#include <gtest/gtest.h>

#include "app/checksums.h"
#include "downloads/packet.h"

namespace vexa::downloads {
namespace {

// Each row gives one file size and the packet count that each rule must give for it. The two
// columns differ only at size 0 and at whole multiples of the 1024-byte payload.
struct CountCase {
    long long size;
    long long roundUp;    // font files
    long long wholePlus;  // pictures and font libraries
};

// Worked case: 2048 bytes fill exactly two packets. RoundUpAtLeastOne gives 2, while WholePlusOne
// gives 2048 / 1024 + 1 = 3, the third packet empty. Likewise 3133440 = 3060 * 1024 gives 3060
// against 3061.
TEST(PacketCount, FollowsEachKindsRule) {
    const CountCase cases[] = {
        {0, 1, 0},  // an empty font still goes out as one empty packet
        {1, 1, 1},    {1023, 1, 1}, {1024, 1, 2},  // a whole multiple ends with an empty packet
        {1025, 2, 2}, {2048, 2, 3}, {2049, 3, 3}, {3133440, 3060, 3061},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(packetCount(c.size, PacketCountRule::RoundUpAtLeastOne), c.roundUp) << c.size;
        EXPECT_EQ(packetCount(c.size, PacketCountRule::WholePlusOne), c.wholePlus) << c.size;
    }
}

TEST(Packet, HeaderDataFillerAndSum) {
    const Bytes data = {0x01, 0x02, 0x03};
    // Both fillers go through the same layout; only the padding byte changes.
    for (const std::uint8_t filler : {kFontFiller, kFileFiller}) {
        const Bytes p = encodePacket(256, data, kPacketPayload, filler);
        // 1036 = 10 header bytes + 1024 payload bytes + 2 sum bytes, whatever the data length.
        ASSERT_EQ(p.size(), 1036u);
        // The header is four fixed bytes, then the index as four little-endian bytes (256 gives 00
        // 01 00 00), then the data length as two little-endian bytes (3 gives 03 00).
        EXPECT_EQ(Bytes(p.begin(), p.begin() + 10),
                  (Bytes{0xDD, 0xCC, 0xBB, 0xAA, 0x00, 0x01, 0x00, 0x00, 0x03, 0x00}));
        EXPECT_EQ(Bytes(p.begin() + 10, p.begin() + 13), data);
        // Payload space past the real data is padded with the filler up to the sum.
        EXPECT_TRUE(std::all_of(p.begin() + 13, p.begin() + 1034,
                                [&](std::uint8_t b) { return b == filler; }));
        // The sum covers the header, data and filler, so every byte before offset 1034.
        const std::uint16_t sum = app::byteSum16(p.data(), 1034);
        // The 16-bit sum is stored low byte first.
        EXPECT_EQ(p[1034], sum & 0xFF);
        EXPECT_EQ(p[1035], sum >> 8);
    }
}

TEST(Packet, FullAndEmptyPacketsAndWideIndex) {
    Bytes full(1024, 0xFF);
    const Bytes p = encodePacket(0x01020304, full, kPacketPayload, kFontFiller);
    // Index 0x01020304 appears as 04 03 02 01 and length 1024 = 0x0400 as 00 04, both
    // little-endian.
    EXPECT_EQ(Bytes(p.begin() + 4, p.begin() + 10), (Bytes{0x04, 0x03, 0x02, 0x01, 0x00, 0x04}));
    // 782 (magic) + 10 (index) + 4 (length) + 1024 * 255 = 261916 = 0x3FF1C
    EXPECT_EQ(p[1034], 0x1C);
    EXPECT_EQ(p[1035], 0xFF);

    // A packet with no data still decodes as valid with a matching sum and length 0, as the empty
    // last packet of a whole-multiple download needs.
    const Bytes empty = encodePacket(7, {}, kPacketPayload, kFileFiller);
    const PacketView v = decodePacket(empty);
    EXPECT_TRUE(v.valid && v.sumOk);
    EXPECT_EQ(v.index, 7u);
    EXPECT_EQ(v.length, 0);
}

TEST(Packet, DecodeFindsDamage) {
    // Offset 12 is the third data byte. Flipping it keeps the structure valid but breaks the sum.
    // Cutting one byte, or declaring a length of 0x0401 = 1025, makes the packet invalid, not just
    // badly summed.
    Bytes p = encodePacket(3, Bytes{9, 8, 7});
    EXPECT_TRUE(decodePacket(p).sumOk);
    p[12] ^= 0x01;
    EXPECT_TRUE(decodePacket(p).valid);
    EXPECT_FALSE(decodePacket(p).sumOk);
    EXPECT_FALSE(decodePacket(Bytes(p.begin(), p.end() - 1)).valid);
    p[8] = 0x01;  // length 1025 > capacity
    p[9] = 0x04;
    EXPECT_FALSE(decodePacket(p).valid);
}

// count is how many reply bytes were read, readOk is whether the read call reported success, and
// spoil alters the 12-byte echo in place before it is checked.
struct AckCase {
    const char* name;
    int count;
    bool readOk;
    void (*spoil)(std::uint8_t* ack);
    AckVerdict verdict;
};

// The cases fix the order of checks. Fewer than 12 bytes gives Missing. The echoed index is
// compared even when the read failed. After a failed read, status and sum are skipped. Otherwise
// status is checked before the sum.
TEST(Acknowledgement, ChecksInOrder) {
    const Bytes packet = encodePacket(1, Bytes{1});
    const AckCase cases[] = {
        {"good", 12, true, [](std::uint8_t*) {}, AckVerdict::Accepted},
        {"eleven bytes", 11, true, [](std::uint8_t* a) { a[11] = 0; }, AckVerdict::Missing},
        {"nothing", 0, false, [](std::uint8_t* a) { std::fill(a, a + 12, 0); },
         AckVerdict::Missing},
        {"other index", 12, true, [](std::uint8_t* a) { a[4] = 2; }, AckVerdict::EchoMismatch},
        {"other index, read failed", 12, false, [](std::uint8_t* a) { a[4] = 2; },
         AckVerdict::EchoMismatch},
        {"status NG", 12, true,
         [](std::uint8_t* a) {
             // Byte 10 is changed together with the status. The next case leaves it alone and is
             // still Refused, so the status verdict comes before any sum check.
             a[8] = 1;
             a[10] += 1;
         },
         AckVerdict::Refused},
        {"status and sum wrong: status first", 12, true, [](std::uint8_t* a) { a[8] = 1; },
         AckVerdict::Refused},
        {"sum wrong", 12, true, [](std::uint8_t* a) { a[11] ^= 0x40; }, AckVerdict::BadSum},
        // The read call reported failure: status and sum are not examined.
        {"status NG, read failed", 12, false, [](std::uint8_t* a) { a[8] = 1; },
         AckVerdict::Accepted},
        {"sum wrong, read failed", 12, false, [](std::uint8_t* a) { a[10] ^= 1; },
         AckVerdict::Accepted},
    };
    for (const auto& c : cases) {
        // A fresh echo is built for each case, because spoil changes the bytes in place.
        auto ack = encodeAcknowledgement(packet.data());
        c.spoil(ack.data());
        EXPECT_EQ(checkAcknowledgement(ack.data(), c.count, c.readOk, packet.data()), c.verdict)
            << c.name;
    }
}

}  // namespace
}  // namespace vexa::downloads
