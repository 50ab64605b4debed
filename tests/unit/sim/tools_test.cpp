// The emulated printer's side of the test texts, the scan test and the RFID
// settings: job files named by their language, the scanner, the RFID
// encoder with its replies and the slow-write fault.
#include <filesystem>

#include "sim_fixture.h"

namespace vexa::sim::test {
namespace {

// Checks the simulator as a job spooler, a scanner and an RFID encoder, each test starting its own
// simulator through serve. spooling() builds options with a spool folder in the test's temporary
// directory and a 150 ms job idle time, and extensionOf gives the suffix a spooled job was named
// with. Tests talk to the simulator through a TcpClient and compare replies, spooled files and
// recorded requests. The last test reads a profile from text without any simulator and checks both
// accepted and rejected settings.
class ToolsSimTest : public SimTest {
  protected:
    Options spooling() {
        Options o;
        o.spoolDir = dir.path() + "spool";
        o.jobIdle = std::chrono::milliseconds(150);
        return o;
    }
    static std::string extensionOf(const std::string& path) {
        return std::filesystem::path(path).extension().string();
    }
    vexa::test::TempDir dir;
};

TEST_F(ToolsSimTest, EachJobIsNamedByItsLanguage) {
    serve(Profile::keyValueLabel(), spooling());
    // Each program is paired with the file suffix its job must get; the last one has no line
    // ending, so no request follows it.
    const std::vector<std::pair<std::string, std::string>> programs = {
        {"CLS\r\nSIZE 30 mm,30 mm\r\nTEXT 10,10,\"0\",0,1,1,\"AB\"\r\nPRINT 1\r\n", ".tspl"},
        {"! 0 200 200 80 1\r\nTEXT 5 0 30 40 AB\r\nPRINT\r\n", ".cpcl"},
        {"^XA\r\n^LL154\r\n^XZ\r\n", ".zpl"},
        {"N\r\nA10,10,0,1,2,2,N,\"AB\"\r\nP1\r\n", ".epl"},
        {"AB\r\nCD\n", ".txt"},
        {"\x1B@\x1D\x56", ".prn"},
    };
    {
        TcpClient c(port);
        for (const auto& [program, ext] : programs) {
            c.send(bytes(program));
            // A request after a line ends the job; the last one ends with
            // the connection.
            if (program.back() == '\n') {
                EXPECT_EQ(c.request(getval("ppl"), 3), bytes("TSC"));
            }
        }
    }
    // The client is already closed here; waiting until it is served makes sure the last job was
    // written.
    ASSERT_TRUE(sim->waitUntilServed(kReplyTimeout));
    const auto jobs = sim->spooledJobs();
    // One spool file per program, in the order sent, so jobs[i] matches programs[i].
    ASSERT_EQ(jobs.size(), programs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        EXPECT_EQ(extensionOf(jobs[i]), programs[i].second) << jobs[i];
        EXPECT_EQ(vexa::test::readFile(jobs[i]), programs[i].first);
    }
}

TEST_F(ToolsSimTest, ASecondRunInTheSameFolderStillNamesItsJobs) {
    // The first run's job-0001.tspl must not keep the second run's first job
    // at job-0001.prn.
    const std::string program = "CLS\r\nPRINT 1\r\n";
    std::vector<std::string> all;
    for (int run = 0; run < 2; ++run) {
        // Both runs spool into the same folder, so the second simulator finds the first run's file
        // already there.
        serve(Profile::keyValueLabel(), spooling());
        {
            TcpClient c(port);
            c.send(bytes(program));
        }
        ASSERT_TRUE(sim->waitUntilServed(kReplyTimeout));
        const auto jobs = sim->spooledJobs();
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(extensionOf(jobs[0]), ".tspl") << jobs[0];
        EXPECT_EQ(vexa::test::readFile(jobs[0]), program);
        all.push_back(jobs[0]);
        // The first simulator is ended before the second run serves a new one.
        sim.reset();
    }
    // The second run's job got a new name instead of overwriting the first.
    EXPECT_NE(all[0], all[1]);
}

TEST_F(ToolsSimTest, TheScannerAnswersWithWhatItRead) {
    Profile p = Profile::sample("s9-scanner");
    serve(p);
    TcpClient c(port);
    // The sample's reply is 21 bytes: thirteen digits, CR LF and "No. 42".
    EXPECT_EQ(c.request(doAction("scan_trigger"), 21), bytes("6901234567892\r\nNo. 42"));
    sim->setScanReply(std::nullopt);
    c.send(doAction("scan_trigger"));
    EXPECT_TRUE(c.readFor(kSilence).empty()) << "a scanner that read nothing stays silent";
    // A silent trigger is still recorded as a request.
    EXPECT_EQ(last("do").key, "scan_trigger");
}

TEST_F(ToolsSimTest, AnEncoderThatRunsEachJobAtOnce) {
    Profile p = Profile::keyValueLabel();
    // A default encoder, whose tag starts E2801170 and whose power level reads 100.
    p.rfid = RfidEncoder{};
    serve(p);
    TcpClient c(port);
    c.send(doAction("rfid_print"));
    // Reading four bytes answers eight hexadecimal characters.
    EXPECT_EQ(c.request(setval("rfid_wr", "r,h,2,1,4"), 8), bytes("E2801170"));
    EXPECT_EQ(c.request(setval("rfid_wr", "w,h,2,1,ab12"), 6), bytes(std::string("ok\0ok\0", 6)));
    // The two written bytes replaced the tag's first two, in capitals.
    EXPECT_EQ(sim->rfidTag().substr(0, 8), "AB121170");
    EXPECT_EQ(c.request(setval("rfid_wr", "s,h,2,1,2,CDEF"), 4), bytes("CDEF"));
    EXPECT_EQ(c.request(setval("rfid_wr", "w,h,2,1,XYZ1"), 6), bytes(std::string("NG\0NG\0", 6)))
        << "not hexadecimal bytes";
    // An odd number of hex digits is refused with a single NG.
    EXPECT_EQ(c.request(setval("rfid_wr", "s,h,2,1,2,ABC"), 3), bytes(std::string("NG\0", 3)));
    EXPECT_EQ(c.request(setval("rfid_wr", "q,h"), 5), bytes("error"));
    sim->setRfidTag("");
    // With an empty tag even a read is refused.
    EXPECT_EQ(c.request(setval("rfid_wr", "r,h,2,1,4"), 3), bytes(std::string("NG\0", 3)))
        << "no tag in the field";

    EXPECT_EQ(c.request(getval("rfid_power_level"), 3), bytes("100"));
    EXPECT_EQ(c.request(setval("rfid_power_level", "150"), 2), bytes("ok"));
    EXPECT_EQ(c.request(setval("rfid_power_level", "151"), 2), bytes("NG"));
    // The refused 151 left the accepted 150 in place.
    EXPECT_EQ(sim->value("rfid_power_level"), "150");
    EXPECT_EQ(c.request(setval("rfid_rssi_level", "255"), 2), bytes("ok"));
    EXPECT_EQ(c.request(setval("rfid_version", "V2"), 2), bytes("ok"));
    EXPECT_EQ(c.request(getval("rfid_version"), 2), bytes("V2"));
    // The last RFID job recorded is the refused read.
    EXPECT_EQ(last("rfid_job").key, "read");
}

TEST_F(ToolsSimTest, ZrV340RunsItsJobsWhenTheirCpclLabelPrints) {
    serve(Profile::sample("zr-v340"), spooling());
    TcpClient c(port);
    c.send(doAction("rfid_print"));
    c.send(setval("rfid_wr", "w,h,2,1,AB12"));
    c.send(setval("rfid_wr", "r,h,2,1,2"));
    // This profile holds RFID jobs back until a CPCL label prints.
    EXPECT_TRUE(c.readFor(kSilence).empty()) << "nothing before the label";
    c.send(bytes("! 0 200 200 240 1\r\n"));
    c.send(bytes("PRINT\r\n"));
    // The label ends after the job pause; the read's answer follows.
    EXPECT_EQ(c.read(4), bytes("AB12"));
    EXPECT_EQ(last("rfid_job").key, "read");
    ASSERT_EQ(sim->spooledJobs().size(), 1u);
    EXPECT_EQ(extensionOf(sim->spooledJobs()[0]), ".cpcl");
}

TEST_F(ToolsSimTest, ASlowWriteAnswersLate) {
    Profile p = Profile::keyValueLabel();
    p.rfid = RfidEncoder{};
    serve(p);
    // Writes are delayed by 600 ms.
    sim->injectFault(Fault::parse("slow-write:600"));
    TcpClient c(port);
    c.send(setval("rfid_wr", "w,h,2,1,AB12"));
    // Half the delay passes with nothing returned.
    EXPECT_TRUE(c.readFor(std::chrono::milliseconds(300)).empty());
    EXPECT_EQ(c.read(6), bytes(std::string("ok\0ok\0", 6)));
    // Reads are not slowed.
    EXPECT_EQ(c.request(setval("rfid_wr", "r,h,2,1,1"), 2), bytes("AB"));
}

TEST(ToolsSimProfile, RfidAndScannerSettings) {
    const Profile p = Profile::fromText(
        "[printer]\nscan_reply = hex:41 0D 0A 42\n[rfid]\ntag = none\npower = 7\n"
        "job = cpcl_label\n");
    // The "hex:" form is read as raw bytes.
    EXPECT_EQ(p.scanReply, bytes("A\r\nB"));
    ASSERT_TRUE(p.rfid);
    // "none" leaves the tag empty.
    EXPECT_EQ(p.rfid->tag, "");
    EXPECT_EQ(p.rfid->power, 7);
    EXPECT_TRUE(p.rfid->cpclLabel);
    // A short tag, a power above 150, an unknown job and an unknown key are each rejected.
    for (const char* bad : {"[rfid]\ntag = E2\n", "[rfid]\npower = 151\n", "[rfid]\njob = later\n",
                            "[rfid]\ncolour = red\n"})
        EXPECT_THROW(Profile::fromText(bad), ProfileError) << bad;
}

}  // namespace
}  // namespace vexa::sim::test
