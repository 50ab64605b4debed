// vexa-cli print-text, scan-test, send and rfid against vexa-sim (in this
// process) over real TCP and a pseudo-terminal: the jobs the printer spools,
// the values the commands correct and say, --strict, --json, and every
// failure the printer can report.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/profile.h"
#include "run_program.h"
#include "sim/simulator.h"
#include "test_support.h"

using nlohmann::json;
using vexa::test::ProgramResult;
using vexa::test::TempDir;

namespace {

// Path of the CLI binary that sits next to the test binaries. Every test runs it as a separate
// process, not as a library call.
const std::string kCli = vexa::test::binDir() + "vexa-cli";

// Reads a message from section "1033" of the shipped language file. Assertions then follow
// whatever wording that file holds, and the CLI is always started with --lang 1033 to match.
std::string text(const std::string& key) {
    return vexa::app::iniRead(vexa::test::binDir() + "files/UtilityForLabelLanguage.ini", "1033",
                              key);
}

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// Each test gets a fresh temp home, one simulator and the port string the CLI is pointed at. serve
// must run before cli, jobs or count, because those dereference sim.
class CliTools : public ::testing::Test {
  protected:
    void serve(vexa::sim::Profile profile, bool pty = false) {
        vexa::sim::Options o;
        o.spoolDir = home.path() + "spool";
        sim = std::make_unique<vexa::sim::Simulator>(std::move(profile), o);
        port = pty ? sim->openPty(115200) + ",BAUDRATE_115200"
                   : "NET,127.0.0.1:" + std::to_string(sim->listenTcp("127.0.0.1", 0));
        sim->start();
    }
    // Prepends language, model and port so each call talks to the current simulator. Redirecting
    // LOCALAPPDATA and the system root into the temp home keeps the CLI's settings per test, and
    // the locale is forced to UTF-8.
    ProgramResult cli(const std::string& model, std::vector<std::string> args,
                      int timeoutMs = 30000) {
        std::vector<std::string> all = {"--lang", "1033", "--model", model, "--port", port};
        all.insert(all.end(), args.begin(), args.end());
        ProgramResult r = vexa::test::runProgram(kCli, all,
                                                 {{"LOCALAPPDATA", home.path()},
                                                  {"VEXA_SYSTEM_ROOT", home.path()},
                                                  {"LANG", "en_US.UTF-8"}},
                                                 timeoutMs);
        // Waits up to five seconds for the simulator to finish serving the connection, so later
        // checks on requests and spooled jobs see everything the CLI sent.
        sim->waitUntilServed(std::chrono::seconds(5));
        return r;
    }
    // The spooled jobs once the printer has taken the last one apart.
    std::vector<std::string> jobs(std::size_t atLeast) {
        // Polls up to 200 times at 10 ms, about two seconds in all. It returns whatever has been
        // spooled by then, even if that is fewer jobs, so callers must assert the size. Asking for
        // the count already present just waits the full time and confirms nothing new arrived.
        for (int i = 0; i < 200 && sim->spooledJobs().size() < atLeast; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return sim->spooledJobs();
    }
    std::size_t count(const std::string& name, const std::string& key = {}) {
        std::size_t n = 0;
        for (const auto& r : sim->requests())
            n += r.name == name && (key.empty() || r.key == key);
        return n;
    }

    TempDir home;
    std::unique_ptr<vexa::sim::Simulator> sim;
    std::string port;
};

// ---- print-text ----------------------------------------------------------------

TEST_F(CliTools, PrintTextOnBothLinesSpoolsTheTsplProgram) {
    // Runs the same print once over TCP and once over the pseudo-terminal. SCOPED_TRACE tags any
    // failure with the transport.
    for (bool pty : {false, true}) {
        SCOPED_TRACE(pty ? "pty" : "tcp");
        serve(vexa::sim::Profile::tsplLabel(), pty);
        const auto r = cli("ZR-B400", {"print-text", "AB", "CD"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto spooled = jobs(1);
        ASSERT_EQ(spooled.size(), 1u);
        EXPECT_EQ(std::filesystem::path(spooled[0]).extension(), ".tspl");
        // Exact bytes: a 30 by 30 mm label with the first line at y 10 and the second at y 64.
        EXPECT_EQ(vexa::test::readFile(spooled[0]),
                  "CLS\r\nSIZE 30 mm,30 mm\r\nTEXT 10,10,\"0\",0,1,1,\"AB\"\r\n"
                  "TEXT 10,64,\"0\",0,1,1,\"CD\"\r\nPRINT 1\r\n");
        // Destroys this pass's simulator before the next pass builds one. Assigning in serve alone
        // would drop the old simulator only after the new one already exists.
        sim.reset();
    }
}

TEST_F(CliTools, PrintTextSaysWhatItCorrectsAndStrictRefusesIt) {
    serve(vexa::sim::Profile::tsplLabel());
    // A width of 300 exceeds the 108 mm paper and a height of 5 is below the 10 mm minimum. Both
    // values are clamped and reported on stderr, yet the run still exits 0.
    auto r = cli("ZR-B400", {"--json", "print-text", "A", "--width", "300", "--height", "5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "--width: 300 \u2192 108 (wider than the paper, 108 mm)")) << r.err;
    EXPECT_TRUE(contains(r.err, "--height: 5 \u2192 10 (below 10 mm)")) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["window"], "T_frmPrintTextLabel");
    EXPECT_EQ(j["language"], "tspl");
    ASSERT_EQ(j["adjusted"].size(), 2u);
    EXPECT_EQ(j["adjusted"][0], json::parse(R"({"name":"--width","from":"300","to":"108",
              "why":"wider than the paper, 108 mm"})"));
    // The spooled program carries the corrected size, 108 by 10 mm.
    EXPECT_TRUE(contains(vexa::test::readFile(jobs(1)[0]), "SIZE 108 mm,10 mm\r\n"));

    // Clearing requests leaves the spool alone, so the first run's job is still counted below.
    sim->clearRequests();
    // Under --strict a correction becomes an error: exit 2 and JSON ok false. The spool still
    // holds only the earlier job.
    r = cli("ZR-B400", {"--json", "print-text", "A", "--width", "5", "--strict"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(json::parse(r.out)["ok"], false);
    EXPECT_EQ(json::parse(r.out)["error"]["code"], 2);
    EXPECT_EQ(jobs(1).size(), 1u) << "nothing sent";
}

TEST_F(CliTools, PrintTextDryRunPrintsTheProgramAndSendsNothing) {
    serve(vexa::sim::Profile::tsplLabel());
    // --dry-run writes the printer program to stdout instead. With three text lines, the label
    // length line reads ^LL262.
    auto r = cli("ZT-410", {"print-text", "A", "B", "C", "--dry-run"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "^LL262\n")) << r.out;
    // For this model the dry run lists the raw writes in JSON, byte sequences as hex and text as
    // text.
    r = cli("WQ336", {"--json", "print-text", "Hi", "--dry-run", "--codepage", "936"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(json::parse(r.out)["writes"], json::parse(R"([{"hex":"1B 53"},{"text":"Hi\n"}])"));
    // Neither dry run reached the simulator.
    EXPECT_TRUE(sim->requests().empty());
}

TEST_F(CliTools, PrintTextRefusesACharacterItsCodePageCannotHold) {
    serve(vexa::sim::Profile::tsplLabel());
    // The text holds a character that code page 1252 cannot encode. The error names that
    // character, its code point and the code page.
    auto r = cli("ZT-410", {"print-text", "Grüße Жук", "--codepage", "1252"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(contains(r.err, "Ж (U+0416)")) << r.err;
    EXPECT_TRUE(contains(r.err, "1252")) << r.err;
    // A code page missing from the window's language list is refused outright.
    r = cli("ZT-410", {"print-text", "A", "--codepage", "437"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(contains(r.err, "not in the window's language list")) << r.err;
    // A text with an embedded newline is also refused with exit 2. None of the three refused runs
    // spooled a job.
    r = cli("ZT-410", {"print-text", "A\nB"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(sim->spooledJobs().empty());
    // 1251 holds it: the ZPL job carries the Cyrillic bytes.
    r = cli("ZT-410", {"print-text", "Жук", "--codepage", "1251"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The field data holds three bytes for three characters, the code page's encoding rather than
    // UTF-8.
    EXPECT_TRUE(contains(vexa::test::readFile(jobs(1)[0]), "^FD\xC6\xF3\xEA^FS"));
}

// ---- scan-test -----------------------------------------------------------------

TEST_F(CliTools, ScanTestShowsAndPrintsTheScannedText) {
    // The sample scanner profile answers with two lines. scan-test echoes them to stdout and
    // spools a TSPL label at the requested width.
    serve(vexa::sim::Profile::sample("s9-scanner"));
    auto r = cli("S9", {"scan-test", "--width", "108"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "6901234567892\nNo. 42\n");
    EXPECT_EQ(vexa::test::readFile(jobs(1)[0]),
              "CLS\r\nSIZE 108 mm,30 mm\r\nTEXT 10,10,\"9\",0,50,50,\"6901234567892\"\r\n"
              "TEXT 10,50,\"9\",0,50,50,\"No. 42\"\r\nPRINT 1\r\n");
    // 109 is one over the 108 mm limit. Unlike print-text, scan-test refuses the value instead of
    // clamping it.
    r = cli("S9", {"--json", "scan-test", "--width", "109"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(json::parse(r.out)["error"]["message"], "The print width must not exceed 108 mm.");
    r = cli("S9", {"scan-test", "--width", "abc"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(contains(r.err, text("FormScanTest_MSGInvalidWidth")));
}

TEST_F(CliTools, ScanTestWithNothingScannedEndsAfterTheLastAttempt) {
    serve(vexa::sim::Profile::sample("s9-scanner"));
    // With no scan reply, the CLI triggers ten times, then exits 1 without printing. The larger
    // timeout leaves room for every attempt to wait.
    sim->setScanReply(std::nullopt);
    const auto r = cli("S9", {"--json", "scan-test"}, 60000);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "Nothing was scanned in 10 attempts")) << r.err;
    EXPECT_EQ(json::parse(r.out)["ok"], false);
    EXPECT_EQ(count("do", "scan_trigger"), 10u);
    EXPECT_TRUE(sim->spooledJobs().empty());
}

// ---- send ----------------------------------------------------------------------

TEST_F(CliTools, SendRepeatsWithTheCheckedInterval) {
    serve(vexa::sim::Profile::mobileEscPos());
    // The 50 ms interval is raised to the 100 ms floor. Each of the three sends adds one reply
    // entry and one protocol_query request.
    auto r = cli("WQ336", {"--json", "send", "1B 1B 08", "--repeat", "3", "--interval", "50",
                           "--read", "4"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "--interval: 50 \u2192 100 (below 100 ms)")) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["sends"], 3);
    EXPECT_EQ(j["replies"], json::parse(R"(["00","00","00"])"));
    EXPECT_EQ(j["adjusted"][0]["to"], "100");
    EXPECT_EQ(count("protocol_query"), 3u);

    sim->clearRequests();
    // With --strict, the same interval correction ends in exit 2 before anything reaches the
    // printer.
    r = cli("WQ336", {"send", "1B 40", "--repeat", "2", "--interval", "50", "--strict"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(sim->requests().empty());
}

TEST_F(CliTools, SendAFile) {
    serve(vexa::sim::Profile::mobileEscPos());
    // The length is given explicitly, so the string holds exactly these three bytes.
    const std::string file = home.write("query.bin", std::string("\x1B\x1B\x08", 3));
    auto r = cli("WQ336", {"send", "--file", file, "--read", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "00\n");
    // Passing a directory as the file fails with exit 1 rather than as a usage error.
    r = cli("WQ336", {"send", "--file", home.path()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.err, "not a regular file")) << r.err;
    // Giving both a hex argument and --file is a usage error, exit 2.
    r = cli("WQ336", {"send", "1B", "--file", file});
    EXPECT_EQ(r.exitCode, 2);
}

// ---- rfid ----------------------------------------------------------------------

TEST_F(CliTools, RfidReadWriteAndSettingsOnZrV340) {
    serve(vexa::sim::Profile::sample("zr-v340"));
    auto r = cli("ZR-V340", {"--json", "rfid", "read", "--length", "4"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Reading 4 returns eight hex digits from the sample tag along with the localized result text.
    EXPECT_EQ(json::parse(r.out), json({{"result", text("Lang00010003")}, {"data", "E2801170"}}));

    // Lowercase data is uppercased and reported as a correction. The write succeeds, and the
    // simulated tag now starts with AB12.
    r = cli("ZR-V340", {"--json", "rfid", "write", "ab12", "--verify", "--length", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "DATA: ab12 \u2192 AB12")) << r.err;
    EXPECT_EQ(json::parse(r.out), json({{"result", text("Lang00010005")}, {"data", "AB12"}}));
    EXPECT_EQ(sim->rfidTag().substr(0, 4), "AB12");

    // "ab-1" is not hex. Plain "ab12" under --strict fails because of the uppercasing correction.
    r = cli("ZR-V340", {"rfid", "write", "ab-1"});
    EXPECT_EQ(r.exitCode, 2);
    r = cli("ZR-V340", {"rfid", "write", "ab12", "--strict"});
    EXPECT_EQ(r.exitCode, 2);
    // A length of 13 is refused, and the message names 12.
    r = cli("ZR-V340", {"rfid", "read", "--length", "13"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(contains(r.err, "12"));

    // With no value, power reads the current setting. 151 falls outside 0 to 150.
    r = cli("ZR-V340", {"--json", "rfid", "power"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(json::parse(r.out)["power"], 100);
    r = cli("ZR-V340", {"rfid", "power", "151"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(contains(r.err, "from 0 to 150")) << r.err;
    // 255 is accepted and lands in the simulator under rfid_rssi_level.
    r = cli("ZR-V340", {"--json", "rfid", "rssi", "255"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(json::parse(r.out)["rssi"], 255);
    EXPECT_EQ(sim->value("rfid_rssi_level"), "255");
    // A version is set and then read back unchanged.
    r = cli("ZR-V340", {"rfid", "version", "V2.0"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = cli("ZR-V340", {"rfid", "version"});
    EXPECT_EQ(r.out, "V2.0\n");
    // calibrate prints its localized message, and the simulator records it as the most recent
    // action.
    r = cli("ZR-V340", {"rfid", "calibrate"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, text("Lang00010010") + "\n");
    EXPECT_EQ(sim->actions().back(), "rfid_calibrate");
    // Another model cannot read or set its version.
    r = cli("ZR-B400", {"rfid", "version"});
    // For this model the version command fails with exit 2 and the localized fixed-version error.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(contains(r.err, text("_Err_RfidVersionFixed")));
}

TEST_F(CliTools, RfidFailuresAndAWriteStillUnderWay) {
    serve(vexa::sim::Profile::sample("zr-v340"));
    sim->setRfidTag("");  // no tag in the field
    // With the empty tag, read exits 1 with null data, and write also exits 1 with its own failure
    // text.
    auto r = cli("ZR-V340", {"--json", "rfid", "read"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(json::parse(r.out), json({{"result", text("Lang00010002")}, {"data", nullptr}}));
    r = cli("ZR-V340", {"rfid", "write", "AB"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.err, text("Lang00010004")));

    sim->setRfidTag("E28011700000020A1B2C3D4E");
    // Under a slow-write fault the write still exits 0. It reports a result text with a different
    // key than the completed write above.
    sim->injectFault(vexa::sim::Fault::parse("slow-write:6000"));
    r = cli("ZR-V340", {"--json", "rfid", "write", "CAFE"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(json::parse(r.out)["result"], text("Lang00010006"));
}

}  // namespace
