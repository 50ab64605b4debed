// What the simulator records: raw jobs in the spool folder, the hex log,
// and files received by download packets, OTA frames and firmware packages.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "sim_fixture.h"

namespace vexa::sim::test {
namespace {

// "yyyy-mm-dd hh:mm:ss.zzz " at the start of a line.
bool startsWithTimeStamp(const std::string& line) {
    // Each 'd' in the pattern must be a digit and every other character must match exactly; the
    // line must also be longer than the pattern, so a bare stamp fails.
    const std::string pattern = "dddd-dd-dd dd:dd:dd.ddd ";
    if (line.size() <= pattern.size()) {
        return false;
    }
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        if (pattern[i] == 'd' ? !digit : line[i] != pattern[i]) {
            return false;
        }
    }
    return true;
}

class RecordTest : public SimTest {
  protected:
    // Spool and log go into a temporary folder, and jobs end after 150 ms without data; the
    // members dir and options are built before SetUp runs.
    void SetUp() override {
        options.spoolDir = dir.path() + "spool";
        options.logPath = dir.path() + "sim.log";
        options.jobIdle = 150ms;
        serve(Profile::keyValueLabel(), options);
    }

    // Reads the whole log, one entry per line, without the newline.
    std::vector<std::string> logLines() {
        std::ifstream in(options.logPath);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    vexa::test::TempDir dir;
    Options options;
};

TEST_F(RecordTest, RawJobsAreSpooledAndEndAtAPauseARequestOrTheClose) {
    const std::string program = "SIZE 30 mm,30 mm\r\nCLS\r\nTEXT 10,10,\"0\",0,1,1,\"AB\"\r\n";
    {
        TcpClient c(port);
        c.send(bytes(program));
        c.send(bytes("PRINT 1\r\n"));
        // The 400 ms pause is longer than the 150 ms job idle time, so both sends above form one
        // job.
        std::this_thread::sleep_for(400ms);           // pause: the job ends
        c.send(bytes("^XA\r\n^FO0,10^FDAB^FS\r\n"));  // a ZPL job, ended by a request
        EXPECT_EQ(c.request(getval("ppl"), 3), bytes("TSC"));
        c.send(bytes("text for an ESC/POS printer\n"));  // ended by the close
    }
    // Three raw jobs plus the getval make four requests.
    ASSERT_TRUE(sim->waitForRequests(4, kReplyTimeout));
    const auto jobs = sim->spooledJobs();
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(vexa::test::readFile(jobs[0]), program + "PRINT 1\r\n");
    EXPECT_EQ(vexa::test::readFile(jobs[1]), "^XA\r\n^FO0,10^FDAB^FS\r\n");
    EXPECT_EQ(vexa::test::readFile(jobs[2]), "text for an ESC/POS printer\n");
    // Each job file sits directly in the spool folder under a name starting with job-.
    for (const std::string& job : jobs) {
        EXPECT_EQ(job.rfind(options.spoolDir + "/job-", 0), 0u) << job;
    }
    // A raw record's key is the path of its spooled file.
    EXPECT_EQ(last("raw").key, jobs[2]);
}

TEST_F(RecordTest, ARequestAtTheStartOfALineInsideAJobIsAnsweredTheRestIsPrinted) {
    // The key/value request that some printers get before a TSPL program.
    TcpClient c(port);
    const std::string program = "CLS\r\nTEXT 10,10,\"0\",0,1,1,\"SELFTEST\"\r\nPRINT 1\r\n";
    // The setval at the start is taken as a request, and the program after it is spooled as one
    // job.
    c.send(cat(setval("viet_mode", "2"), bytes(program)));
    c.close();
    ASSERT_TRUE(sim->waitForRequests(2, kReplyTimeout));
    EXPECT_EQ(sim->value("viet_mode"), "2");
    ASSERT_EQ(sim->spooledJobs().size(), 1u);
    EXPECT_EQ(vexa::test::readFile(sim->spooledJobs()[0]), program);
    EXPECT_TRUE(sim->actions().empty()) << "SELFTEST inside a text line is print data";
}

TEST_F(RecordTest, TheLogHasATimeStampedHexLineForEveryRequestAndReply) {
    {
        TcpClient c(port);
        EXPECT_EQ(c.request({0x1B, 0x1B, 0x08}, 1), (Bytes{0x01}));
        EXPECT_EQ(c.request(getval("ppl"), 3), bytes("TSC"));
    }
    ASSERT_TRUE(sim->waitForRequests(2, kReplyTimeout));
    // Stopping the simulator first means no line is added while the file is read.
    sim->stop();
    const auto lines = logLines();
    for (const std::string& line : lines) {
        EXPECT_TRUE(startsWithTimeStamp(line)) << line;
    }
    auto has = [&](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    // Requests are logged as "tcp#1 < name | hex bytes" and replies as "tcp#1 > hex bytes"; 54 53
    // 43 is the reply TSC.
    EXPECT_TRUE(has(" tcp#1 < protocol_query | 1B 1B 08"));
    EXPECT_TRUE(has(" tcp#1 > 01"));
    EXPECT_TRUE(
        has(" tcp#1 < getval ppl | 1B 1C 26 20 56 31 20 67 65 74 76 61 6C 20 22 70 70 6C "
            "22 0D 0A"));
    EXPECT_TRUE(has(" tcp#1 > 54 53 43"));
}

TEST_F(RecordTest, DownloadPacketsAreAcknowledgedAndTheFileIsStoredListedAndDeleted) {
    // 1124 bytes, sent as one full packet of 1024 and a last one of 100; byte i is i*7 cut to 8
    // bits.
    Bytes picture(1024 + 100);
    for (std::size_t i = 0; i < picture.size(); ++i) {
        picture[i] = static_cast<std::uint8_t>(i * 7);
    }
    TcpClient c(port);
    // The announcement names the value key and the file name, and is answered OK.
    EXPECT_EQ(c.request(doAction("download", "\"bitmaps\" \"E_logo.GRF\""), 2), bytes("OK"));
    for (std::uint32_t index = 0; index < 2; ++index) {
        const Bytes payload(picture.begin() + index * 1024,
                            index == 0 ? picture.begin() + 1024 : picture.end());
        const Bytes packet = downloadPacket(index, payload);
        const Bytes ack = c.request(packet, 12);
        ASSERT_EQ(ack.size(), 12u);
        // The 12-byte ack repeats the packet's first 8 bytes, then a status and the sum16 of the
        // ack's first 10 bytes, both low byte first.
        EXPECT_TRUE(std::equal(ack.begin(), ack.begin() + 8, packet.begin()));
        EXPECT_EQ(ack[8] | (ack[9] << 8), 0) << "accepted";
        EXPECT_EQ(ack[10] | (ack[11] << 8), sum16(ack, 0, 10));
    }
    ASSERT_TRUE(sim->waitForRequests(4, kReplyTimeout));
    EXPECT_EQ(c.request(getval("bitmaps"), 10), bytes("E_logo.GRF"));
    // Stored bytes count against the capacity: 2097152 in all, minus the 1124 used.
    EXPECT_EQ(sim->value("use_capacity"), "1124");
    EXPECT_EQ(sim->value("remain_capacity"), std::to_string(2097152 - 1124));
    ASSERT_EQ(sim->spooledFiles().size(), 1u);
    EXPECT_EQ(vexa::test::readFile(sim->spooledFiles()[0]),
              std::string(picture.begin(), picture.end()));

    EXPECT_EQ(c.request(doAction("delete", "\"bitmaps\" \"E_logo.GRF\""), 2), bytes("OK"));
    // Deleting the same file a second time gets ER.
    EXPECT_EQ(c.request(doAction("delete", "\"bitmaps\" \"E_logo.GRF\""), 2), bytes("ER"));
    EXPECT_EQ(sim->value("bitmaps"), "");
    EXPECT_EQ(sim->value("use_capacity"), "0");
}

TEST_F(RecordTest, BadPacketsGetANonZeroStatus) {
    struct Case {
        const char* what;
        bool announce;
        std::uint32_t index;
        bool corrupt;
        std::uint16_t status;
    };
    // Status 1 with no announcement, 2 when the first packet has index 1, and 3 when one byte of
    // the packet is changed.
    const std::vector<Case> cases{{"no download announced", false, 0, false, 1},
                                  {"index out of order", true, 1, false, 2},
                                  {"checksum wrong", true, 0, true, 3}};
    for (const Case& row : cases) {
        TcpClient c(port);
        if (row.announce) {
            EXPECT_EQ(c.request(doAction("userfont_download", "\"gbk\""), 2), bytes("OK"));
        }
        Bytes packet = downloadPacket(row.index, Bytes(1024, 0x41));
        if (row.corrupt) {
            packet[20] ^= 0x01;
        }
        const Bytes ack = c.request(packet, 12);
        ASSERT_EQ(ack.size(), 12u) << row.what;
        EXPECT_EQ(ack[8] | (ack[9] << 8), row.status) << row.what;
        // The getval ends any transfer still open, and reading its three-byte reply keeps the next
        // case in step.
        c.send(getval("ppl"));  // ends any transfer before the next case
        c.read(3);
    }
}

// CRC-32 as the firmware frames use it: reflected 0xEDB88320, register from
// 0, inverted at the end.
std::uint32_t crc32(const Bytes& data) {
    // Each byte is xored into the low end and shifted out eight times, with the polynomial xored
    // in whenever the bit shifted out is 1; the result is complemented at the end.
    std::uint32_t reg = 0;
    for (std::uint8_t b : data) {
        reg ^= b;
        for (int k = 0; k < 8; ++k) {
            reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
        }
    }
    return ~reg;
}

Bytes otaFrame(std::uint32_t offset, const Bytes& chunk, std::uint32_t crc) {
    Bytes f = cat(kPrefix, bytes("do \"ota\"\r\n"));
    // Offset, chunk size and CRC follow the request line, 4 bytes each, low byte first: offset
    // 4096 is 00 10 00 00.
    for (std::uint32_t v : {offset, static_cast<std::uint32_t>(chunk.size()), crc}) {
        for (int i = 0; i < 4; ++i) {
            f.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
        }
    }
    return cat(f, chunk);
}

TEST_F(RecordTest, OtaFramesAreCheckedAndTheImageIsSpooled) {
    // The two known values pin down the variant.
    ASSERT_EQ(crc32(bytes("123456789")), 0xD202D277u);
    ASSERT_EQ(crc32(bytes("abc")), 0x359A672Fu);
    const Bytes image = cat(Bytes(4096, 0x5A), bytes("tail of the image"));
    TcpClient c(port);
    Bytes bad = otaFrame(0, Bytes(4096, 0x5A), 0x12345678);
    // A CRC that does not match the chunk gets an 8-byte reply with a nonzero last byte.
    const Bytes refused = c.request(bad, 8);
    ASSERT_EQ(refused.size(), 8u);
    EXPECT_NE(refused[7], 0);

    for (std::uint32_t offset : {0u, 4096u}) {
        // Sends 4096 bytes at offset 0, then the 17 remaining bytes at offset 4096.
        const Bytes chunk(image.begin() + offset, offset == 0 ? image.begin() + 4096 : image.end());
        const Bytes reply = c.request(otaFrame(offset, chunk, crc32(chunk)), 8);
        ASSERT_EQ(reply.size(), 8u);
        EXPECT_EQ(reply[0], 0x1B);
        EXPECT_EQ(reply[1], 0x1C);
        EXPECT_EQ(reply[2], 0x26);
        // An accepted frame is answered with a last byte of 0.
        EXPECT_EQ(reply[7], 0) << "offset " << offset;
    }
    ASSERT_TRUE(sim->waitForRequests(4, kReplyTimeout));
    // The chunks are joined into one spooled file equal to the image.
    ASSERT_EQ(sim->spooledFiles().size(), 1u);
    EXPECT_EQ(vexa::test::readFile(sim->spooledFiles()[0]),
              std::string(image.begin(), image.end()));
    EXPECT_EQ(c.request(getval("pack_length"), 4), (Bytes{0x00, 0x10, 0x00, 0x00}));
}

Bytes packageHeader(std::int32_t size, const std::string& name) {
    // 76 zero bytes, then the size at bytes 4 to 7 low byte first, 1 at byte 8, the name from byte
    // 12 and "1.0" from byte 44; a size of -1 becomes FF FF FF FF.
    Bytes h(76, 0);
    for (int i = 0; i < 4; ++i) {
        h[4 + i] = static_cast<std::uint8_t>((static_cast<std::uint32_t>(size) >> (8 * i)) & 0xFF);
    }
    h[8] = 1;
    std::copy(name.begin(), name.end(), h.begin() + 12);
    std::copy_n("1.0", 3, h.begin() + 44);
    return h;
}

TEST_F(RecordTest, AFirmwarePackageGetsAVerdictPerSectionAndAFinalOne) {
    TcpClient c(port);
    c.send(doAction("dfu"));
    ASSERT_TRUE(sim->waitForRequests(1, kReplyTimeout));
    // Each section header gets a one-byte verdict, 0 when accepted, before its body is sent.
    EXPECT_EQ(c.request(packageHeader(100, "boot.bin"), 1), (Bytes{0x00}));
    c.send(Bytes(100, 0x01));
    EXPECT_EQ(c.request(packageHeader(3000, "app.bin"), 1), (Bytes{0x00}));
    // A body may arrive in pieces: 1024 + 1024 + 952 = 3000, the size given in the header.
    c.send(Bytes(1024, 0x02));
    c.send(Bytes(1024, 0x02));
    c.send(Bytes(952, 0x02));
    EXPECT_EQ(c.read(1), (Bytes{0x00})) << "final verdict after the pause";
    ASSERT_TRUE(sim->waitForRequests(4, kReplyTimeout));
    EXPECT_EQ(last("package_end").key, "boot.bin,app.bin");
    ASSERT_EQ(sim->spooledFiles().size(), 1u);
    // The spooled package keeps each 76-byte header with its body: 76 + 100 + 76 + 3000 = 3252
    // bytes.
    EXPECT_EQ(vexa::test::readFile(sim->spooledFiles()[0]).size(), 76u + 100 + 76 + 3000);
    EXPECT_EQ(c.request(getval("ppl"), 3), bytes("TSC")) << "back to ordinary requests";

    c.send(doAction("dfu"));
    // A header with a size of -1 gets verdict 2, and ordinary requests are answered again
    // afterwards.
    EXPECT_EQ(c.request(packageHeader(-1, "bad.bin"), 1), (Bytes{0x02}));
    EXPECT_EQ(c.request(getval("ppl"), 3), bytes("TSC"));
}

TEST_F(RecordTest, PackageVerdictsCanBeAnyCode) {
    // A status fault can target one section by name, or the final verdict; boot.bin is still
    // answered 0.
    sim->injectFault(Fault::parse("status:3@package_header:app.bin"));
    sim->injectFault(Fault::parse("status:4@package_end"));
    TcpClient c(port);
    c.send(doAction("dfu"));
    ASSERT_TRUE(sim->waitForRequests(1, kReplyTimeout));
    EXPECT_EQ(c.request(packageHeader(10, "boot.bin"), 1), (Bytes{0x00}));
    c.send(Bytes(10, 0x01));
    EXPECT_EQ(c.request(packageHeader(10, "app.bin"), 1), (Bytes{0x03}));
    c.send(Bytes(10, 0x02));
    EXPECT_EQ(c.read(1), (Bytes{0x04})) << "final verdict after the pause";
}

// do "enter_ota": the printer starts again in its update mode; the
// connection drops and connections are refused until it is back.
TEST(SimRestart, EnterOtaDropsTheConnectionAndListensAgainLater) {
    Profile profile = Profile::keyValueLabel();
    // After enter_ota the simulator stays away for 600 ms.
    profile.otaRestart = 600ms;
    Simulator sim(profile);
    const std::uint16_t port = sim.listenTcp("127.0.0.1", 0);
    sim.start();
    TcpClient c(port);
    c.send(doAction("enter_ota"));
    // Nothing arrives within 2 s, and the peer has closed the connection.
    EXPECT_TRUE(c.read(1, 2s).empty());
    EXPECT_TRUE(c.peerClosed()) << "the connection drops";
    const auto dropped = std::chrono::steady_clock::now();
    // Right after the drop, connecting fails, and TcpClient reports this by throwing.
    EXPECT_THROW(TcpClient refused(port), std::runtime_error);
    std::optional<TcpClient> back;
    // Retries every 20 ms for up to 5 s.
    while (!back && std::chrono::steady_clock::now() - dropped < 5s) {
        try {
            back.emplace(port);
        } catch (const std::runtime_error&) {
            std::this_thread::sleep_for(20ms);
        }
    }
    ASSERT_TRUE(back) << "listening again";
    // 500 ms leaves some margin under the 600 ms restart time.
    EXPECT_GE(std::chrono::steady_clock::now() - dropped, 500ms);
    EXPECT_EQ(back->request(getval("pack_length"), 4), (Bytes{0x00, 0x10, 0x00, 0x00}));
    // enter_ota is the last action recorded.
    EXPECT_EQ(sim.actions().back(), "enter_ota");
}

}  // namespace
}  // namespace vexa::sim::test
