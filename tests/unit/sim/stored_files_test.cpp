// The printer's storage of downloaded pictures and fonts: capacities that
// shrink and grow, a download broken off before its last packet keeps
// nothing, a storage that is full refuses the packet, a printed picture is
// spooled as a PNG, and the status fault.
#include <gtest/gtest.h>
#include <zlib.h>

#include <thread>

#include "sim_fixture.h"

namespace vexa::sim::test {
namespace {

using namespace std::chrono_literals;

// Drives the simulator's stored-file handling over TCP and reads back what it kept. Each test
// serves a key-value label profile with 3000 bytes of remaining capacity, none used, and a spool
// folder in a temporary directory. The download helper announces a file with a "download" action,
// sends it in 1024-byte packets and collects the status word of each acknowledgement. Tests then
// compare those statuses, the simulator's values and its recorded requests. readPng walks a
// spooled picture chunk by chunk, checks each CRC and inflates the image data so single dots can
// be compared.
class StoredFilesTest : public SimTest {
  protected:
    void SetUp() override {
        // The spool folder is filled in before serve, which takes the options by value, so a later
        // change to options would never reach the simulator.
        options.spoolDir = dir.path() + "spool";
        Profile p = Profile::keyValueLabel();
        // These two values are the baseline the tests count from: a 1500-byte font leaves "1500"
        // remaining and "1500" used.
        p.values["remain_capacity"] = "3000";
        p.values["use_capacity"] = "0";
        serve(p, options);
    }

    // Announces a download and sends `data` as packets (the last one short);
    // returns the status words of the acknowledgements.
    std::vector<int> download(TcpClient& c, const std::string& kind, const std::string& name,
                              const Bytes& data, bool sendLast = true) {
        EXPECT_EQ(c.request(doAction("download", "\"" + kind + "\" \"" + name + "\""), 2),
                  bytes("OK"));
        std::vector<int> statuses;
        // One packet more than the full ones, so the last packet is always short and may be empty:
        // 2500 bytes give three packets (1024, 1024, 452), 1024 bytes give two (1024, 0).
        const std::size_t packets = data.size() / 1024 + 1;
        for (std::size_t i = 0; i < packets; ++i) {
            // With sendLast false the short closing packet is never sent and the download stays
            // open; 2500 bytes then send only the two full packets.
            if (!sendLast && i + 1 == packets) {
                break;
            }
            const auto from = data.begin() + static_cast<long>(i * 1024);
            // The end is clamped to the data size, so the final slice may hold no bytes.
            const auto to = data.begin() + static_cast<long>(std::min(data.size(), (i + 1) * 1024));
            const Bytes ack =
                c.request(downloadPacket(static_cast<std::uint32_t>(i), Bytes(from, to)), 12);
            EXPECT_EQ(ack.size(), 12u);
            // The status is bytes 8 and 9 of the 12-byte acknowledgement, low byte first; a short
            // reply is stored as -1 so there is still one entry per packet sent.
            statuses.push_back(ack.size() == 12 ? ack[8] | (ack[9] << 8) : -1);
        }
        return statuses;
    }

    vexa::test::TempDir dir;
    Options options;
};

// A printer bitmap: B bytes per row, N bands, then the rows.
Bytes printerBitmap(std::uint16_t perRow, std::uint16_t bands, std::uint8_t fill) {
    Bytes b{static_cast<std::uint8_t>(perRow), static_cast<std::uint8_t>(perRow >> 8),
            static_cast<std::uint8_t>(bands), static_cast<std::uint8_t>(bands >> 8)};
    // Each band holds eight rows, so two bytes per row and one band give 4 + 16 bytes: 16 by 8
    // dots.
    b.resize(4 + static_cast<std::size_t>(perRow) * bands * 8, fill);
    return b;
}

// Width, height and the unfiltered rows of a one-bit grey PNG.
struct Png {
    std::uint32_t width = 0, height = 0;
    int depth = 0, colour = -1;
    Bytes rows;
};
Png readPng(const std::string& path) {
    const std::string file = vexa::test::readFile(path);
    const Bytes b(file.begin(), file.end());
    Png png;
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 8),
              (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    // PNG stores chunk lengths, sizes and CRCs big-endian.
    auto be32 = [&](std::size_t at) {
        return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) |
               (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
    };
    Bytes packed;
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so the walk stops
    // once fewer than 12 bytes remain.
    for (std::size_t at = 8; at + 12 <= b.size();) {
        const std::uint32_t length = be32(at);
        const std::string type(b.begin() + static_cast<long>(at) + 4,
                               b.begin() + static_cast<long>(at) + 8);
        const std::size_t data = at + 8;
        // The CRC covers the type and the data but not the length field.
        const uLong crc = crc32(0L, b.data() + at + 4, length + 4);
        EXPECT_EQ(crc, be32(data + length)) << type;
        if (type == "IHDR") {
            png.width = be32(data);
            png.height = be32(data + 4);
            png.depth = b[data + 8];
            png.colour = b[data + 9];
        } else if (type == "IDAT") {
            packed.insert(packed.end(), b.begin() + static_cast<long>(data),
                          b.begin() + static_cast<long>(data + length));
        }
        at = data + length + 4;
    }
    // One filter byte plus the packed dots per row: a 16-dot width gives 3 bytes a row and 24 for
    // eight rows.
    png.rows.resize((png.width / 8 + 1) * png.height);
    uLongf size = png.rows.size();
    EXPECT_EQ(uncompress(png.rows.data(), &size, packed.data(), packed.size()), Z_OK);
    return png;
}

TEST_F(StoredFilesTest, CapacitiesShrinkWithADownloadAndGrowWithItsDelete) {
    TcpClient c(port);
    const Bytes font(1500, 0x11);
    // 1500 bytes go as a full packet and a 476-byte one, both acknowledged with 0.
    EXPECT_EQ(download(c, "fonts", "E_f1.ttf", font), (std::vector<int>{0, 0}));
    EXPECT_EQ(c.request(getval("fonts"), 8), bytes("E_f1.ttf"));
    EXPECT_EQ(sim->value("remain_capacity"), "1500");
    EXPECT_EQ(sim->value("use_capacity"), "1500");
    EXPECT_EQ(c.request(doAction("delete", "\"fonts\" \"E_f1.ttf\""), 2), bytes("OK"));
    EXPECT_EQ(sim->value("remain_capacity"), "3000");
    EXPECT_EQ(sim->value("fonts"), "");
    EXPECT_EQ(sim->value("bitmaps"), "") << "each kind has its own list";
}

TEST_F(StoredFilesTest, ADownloadBrokenOffBeforeItsLastPacketKeepsNothing) {
    {
        TcpClient c(port);
        download(c, "bitmaps", "E_a.GRF", Bytes(2500, 0x22), false);
    }  // the connection closes after two full packets
    // The connection's end is only seen by the simulator's own thread, so the test waits for the
    // requests to be recorded before reading them.
    ASSERT_TRUE(sim->waitForRequests(4, kReplyTimeout));
    const Request stored = last("stored_file");
    EXPECT_NE(stored.detail.find("incomplete"), std::string::npos) << stored.detail;
    EXPECT_EQ(sim->value("bitmaps"), "");
    EXPECT_EQ(sim->value("remain_capacity"), "3000");

    TcpClient c(port);
    // 1024 bytes without the closing packet send only the full first one, leaving the download
    // open until the next request.
    download(c, "bitmaps", "E_b.GRF", Bytes(1024, 0x22), false);
    EXPECT_EQ(c.request(getval("ppl"), 3), bytes("TSC"));  // another request ends it
    EXPECT_EQ(sim->value("bitmaps"), "");
}

TEST_F(StoredFilesTest, APacketBeyondTheRemainingCapacityIsRefused) {
    TcpClient c(port);
    // After two packets 2048 of the 3000 bytes are taken and the third packet would pass the
    // limit.
    EXPECT_EQ(download(c, "bitmaps", "E_big.GRF", Bytes(3500, 0x33)),
              (std::vector<int>{0, 0, 5, 2}))
        << "5: no room; then 2: the refused packet is still the one expected";
    EXPECT_EQ(sim->value("bitmaps"), "");
    // A new download of a stored name may use the room of the old file.
    EXPECT_EQ(download(c, "bitmaps", "E_a.GRF", Bytes(2000, 0x33)), (std::vector<int>{0, 0}));
    EXPECT_EQ(download(c, "bitmaps", "E_a.GRF", Bytes(2900, 0x33)), (std::vector<int>{0, 0, 0}));
    // 3000 - 2900 leaves 100: the 2000 bytes of the earlier E_a.GRF were not counted next to the
    // new 2900.
    EXPECT_EQ(sim->value("remain_capacity"), "100");
}

TEST_F(StoredFilesTest, APrintedPictureIsSpooledAsAPng) {
    TcpClient c(port);
    Bytes bitmap = printerBitmap(2, 1, 0x00);  // 16 x 8 dots
    // Byte 4 is the first row's first byte, and its high bit is the leftmost dot.
    bitmap[4] = 0x80;                          // the top-left dot black
    // Row 7, second byte, low bit: the last dot of the last row.
    bitmap[4 + 2 * 7 + 1] = 0x01;              // the bottom-right dot black
    download(c, "bitmaps", "R_dot.GRF", bitmap);
    c.send(setval("pic_start_pos", "12"));
    // The picture downloaded as R_dot.GRF is printed by the name dot.GRF.
    c.send(doAction("print", "\"bitmaps\" \"dot.GRF\""));
    c.send(doAction("print", "\"bitmaps\" \"none.GRF\""));
    ASSERT_TRUE(sim->waitForRequests(6, kReplyTimeout));
    ASSERT_EQ(sim->spooledJobs().size(), 1u);
    const Png png = readPng(sim->spooledJobs()[0]);
    EXPECT_EQ(png.width, 16u);
    EXPECT_EQ(png.height, 8u);
    EXPECT_EQ(png.depth, 1);
    EXPECT_EQ(png.colour, 0);
    // Each row: filter byte, then two bytes with 0 for black.
    EXPECT_EQ(png.rows[0], 0);
    // The PNG is inverted against the bitmap: the black top-left dot clears the high bit, leaving
    // 0x7F.
    EXPECT_EQ(png.rows[1], 0x7F);
    EXPECT_EQ(png.rows[2], 0xFF);
    // Row 7 starts at 7 * 3; its second dot byte has only the last dot cleared.
    EXPECT_EQ(png.rows[7 * 3 + 2], 0xFE);
    const auto all = sim->requests();
    // The next-to-last request is the first print, which carries the start position set just
    // before it.
    EXPECT_NE(all[all.size() - 2].detail.find("position 12"), std::string::npos);
    EXPECT_NE(all.back().detail.find("not stored"), std::string::npos);
}

TEST_F(StoredFilesTest, TheStatusFaultRefusesAPacketWithACorrectSum) {
    sim->injectFault(Fault::parse("status:9@download_packet:1"));
    TcpClient c(port);
    EXPECT_EQ(c.request(doAction("download", "\"fonts\" \"E_x.ttf\""), 2), bytes("OK"));
    // A full first packet is answered with status 0 while the fault waits.
    const Bytes first = c.request(downloadPacket(0, Bytes(1024, 1)), 12);
    EXPECT_EQ(first[8], 0);
    const Bytes second = c.request(downloadPacket(1, Bytes(10, 1)), 12);
    ASSERT_EQ(second.size(), 12u);
    EXPECT_EQ(second[8] | (second[9] << 8), 9);
    // Even the refused acknowledgement carries a correct checksum over its first ten bytes.
    EXPECT_EQ(second[10] | (second[11] << 8), sum16(second, 0, 10));
    // A fault naming an unknown request is rejected when parsed.
    EXPECT_THROW(Fault::parse("status:1@nosuch"), std::invalid_argument);
}

}  // namespace
}  // namespace vexa::sim::test
