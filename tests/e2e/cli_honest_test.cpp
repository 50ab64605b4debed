// vexa-cli as a user meets it, against the emulated printer: whole replies
// (nothing left behind for the next command), messages that say what
// happened (a free space the printer never reported, a picture it does not
// hold, a command the model's window does not offer), and one JSON document
// on standard output for every --json run, failures included.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "app/profile.h"
#include "run_program.h"
#include "sim/simulator.h"
#include "test_support.h"

using nlohmann::json;
using vexa::sim::Bytes;
using vexa::sim::Profile;
using vexa::test::ProgramResult;
using vexa::test::TempDir;

namespace {

const std::string kCli = vexa::test::binDir() + "vexa-cli";

// A port nobody listens on: the command gets as far as opening it.
const std::string kClosedPort = "NET,127.0.0.1:1";

class HonestCli : public ::testing::Test {
  protected:
    ProgramResult cli(const std::string& model, const std::string& port,
                      std::vector<std::string> args, const std::string& lang = "1033") {
        std::vector<std::string> all = {"--lang", lang, "--model", model, "--port", port};
        all.insert(all.end(), args.begin(), args.end());
        return vexa::test::runProgram(kCli, all,
                                      {{"LOCALAPPDATA", home.path()},
                                       {"VEXA_SYSTEM_ROOT", home.path()},
                                       {"LANG", "en_US.UTF-8"}},
                                      30000);
    }
    TempDir home;
};

struct SimPrinter {
    explicit SimPrinter(Profile profile, const std::string& spool = {})
        : sim(std::move(profile), options(spool)) {
        port = "NET,127.0.0.1:" + std::to_string(sim.listenTcp("127.0.0.1", 0));
        sim.start();
    }
    static vexa::sim::Options options(const std::string& spool) {
        vexa::sim::Options o;
        o.spoolDir = spool;
        return o;
    }
    std::size_t count(const std::string& name, const std::string& key = {}) const {
        std::size_t n = 0;
        for (const auto& r : sim.requests())
            n += r.name == name && (key.empty() || r.key == key) ? 1 : 0;
        return n;
    }
    vexa::sim::Simulator sim;
    std::string port;
};

// ---- the firmware-version query ----

struct VersionCase {
    const char* what;
    Bytes reply;
    const char* form;
};

// DQ-207B chooses its ordinary window from firmware 1.03.0 on. The whole
// reply is read and every part compared; bytes beyond it are read and
// dropped, so three runs in a row on one serial line all see their own
// replies (a byte left behind would start the next run's parameter block).
TEST_F(HonestCli, TheFirmwareQueryReadsAndComparesTheWholeReply) {
    const VersionCase cases[] = {
        {"1.03.0 meets 1.03.0", {0x01, 0x03, 0x00}, "T_frmParaSet_207"},
        {"1.02.9 is below", {0x01, 0x02, 0x09}, "T_frmParaSet_207_Alto"},
        {"1.04.0 is above", {0x01, 0x04, 0x00}, "T_frmParaSet_207"},
        {"a fourth byte is read and dropped", {0x01, 0x03, 0x00, 0x07}, "T_frmParaSet_207"},
        {"a reply of two bytes is no version", {0x01, 0x03}, "T_frmParaSet_207_Alto"},
    };
    for (const VersionCase& c : cases) {
        Profile profile = Profile::sample("dq207b");
        profile.versionBytes = c.reply;
        vexa::sim::Simulator sim(profile);
        const std::string port = sim.openPty() + ",BAUDRATE_115200";
        sim.start();
        for (int run = 0; run < 3; ++run) {
            const ProgramResult r = cli("DQ-207B", port, {"--json", "params"});
            ASSERT_EQ(r.exitCode, 0) << c.what << ", run " << run << ": " << r.err;
            EXPECT_EQ(json::parse(r.out)["form"], c.form) << c.what << ", run " << run;
        }
    }
}

TEST_F(HonestCli, ModelSaysWhatTheFirmwareDecidesAndListsTheCommandsOffered) {
    ProgramResult r = cli("DQ-207B", kClosedPort, {"model"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("the printer's firmware decides: 1.03.0 or later: T_frmParaSet_207, "
                         "else T_frmParaSet_207_Alto"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("firmware 1.03.0 decides"), std::string::npos) << r.out;
    // Each command beside the caption of its button, in the chosen language.
    EXPECT_NE(r.out.find("  params  (Parameter Settings)\n"), std::string::npos) << r.out;
    r = cli("DQ-207B", kClosedPort, {"model"}, "2052");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("  params  (\u53c2\u6570\u8bbe\u7f6e)\n"), std::string::npos) << r.out;
}

// ---- commands the model's window does not offer ----

// Each command that stands for a function button says so on standard error
// when the model's catalogue entry does not show that button, and goes on
// (here as far as the port, which does not open); `model --json` lists the
// commands offered, and the note comes exactly for the others.
TEST_F(HonestCli, ACommandTheCatalogueDoesNotOfferIsNotedAndStillRuns) {
    struct Command {
        std::vector<std::string> args;
        const char* offeredAs;  // as `model` lists it
        const char* words;
    };
    const Command commands[] = {
        {{"font-download", "f.bin"}, "font-download", "font download"},
        {{"pictures", "list"}, "pictures", "file management"},
        {{"fonts", "list"}, "fonts", "font management"},
        {{"status"}, "status", "printer status"},
        {{"params"}, "params", "parameter settings"},
        {{"action", "module-test"}, "action module-test", "module test"},
    };
    const std::string font = home.write("f.bin", std::string(100, 'x'));
    std::size_t notes = 0, silent = 0;
    for (const char* model : {"WQ336", "KD-200", "ZR-B400Q"}) {
        const ProgramResult m = cli(model, kClosedPort, {"--json", "model"});
        ASSERT_EQ(m.exitCode, 0) << m.err;
        std::set<std::string> offered;
        const json listed = json::parse(m.out);
        for (const auto& c : listed["commands"])
            offered.insert(c["command"].get<std::string>());
        for (const Command& c : commands) {
            std::vector<std::string> args = c.args;
            if (args[0] == "font-download")
                args[1] = font;
            const ProgramResult r = cli(model, kClosedPort, args);
            const std::string note = std::string("the catalogue offers no ") + c.words + " for " +
                                     model + "; sending anyway";
            const bool noted = r.err.find(note) != std::string::npos;
            EXPECT_EQ(noted, !offered.contains(c.offeredAs))
                << model << " " << args[0] << ": " << r.err;
            // It went on to the port.
            EXPECT_EQ(r.exitCode, 1) << model << " " << args[0] << ": " << r.err;
            (noted ? notes : silent) += 1;
        }
    }
    // The table covers both outcomes.
    EXPECT_GT(notes, 0u);
    EXPECT_GT(silent, 0u);
}

// The font management window enables its test print for TSPL and ZPL
// printers only; the KD-200's own lines are no exception.
TEST_F(HonestCli, TheKd200TestPrintRunsOnlyForTsplAndZpl) {
    const struct {
        const char* ppl;
        int exitCode;
    } cases[] = {{"TSC", 0}, {"ZPL", 0}, {"EPL", 1}};
    for (const auto& c : cases) {
        TempDir spool;
        SimPrinter p(Profile::keyValueLabel(), spool.path() + "spool");
        p.sim.setValue("ppl", c.ppl);
        p.sim.setValue("fonts", "E_f1.ttf");
        const ProgramResult r = cli("KD-200", p.port, {"fonts", "test-print", "f1.ttf", "ABC"});
        p.sim.waitUntilServed(std::chrono::seconds(5));
        EXPECT_EQ(r.exitCode, c.exitCode) << c.ppl << ": " << r.err;
        EXPECT_EQ(p.count("raw") > 0, c.exitCode == 0) << c.ppl;
        if (c.exitCode != 0) {
            EXPECT_NE(r.err.find("TSPL and ZPL"), std::string::npos) << r.err;
        }
    }
}

// ---- stored pictures ----

TEST_F(HonestCli, PrintingAPictureTheListDoesNotHoldSendsNothing) {
    SimPrinter p(Profile::keyValueLabel());
    p.sim.setValue("bitmaps", "E_logo.GRF,R_tag.GRF");
    ProgramResult r = cli("KD-200", p.port, {"pictures", "print", "other.GRF"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("no picture named 'other.GRF'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("logo.GRF (flash), tag.GRF (ram)"), std::string::npos) << r.err;
    EXPECT_EQ(p.count("do", "print"), 0u);

    r = cli("KD-200", p.port, {"--json", "pictures", "print", "other.GRF"});
    EXPECT_EQ(r.exitCode, 1);
    const json j = json::parse(r.out);
    EXPECT_EQ(j["ok"], false);
    EXPECT_EQ(j["error"]["code"], "not-stored");
    EXPECT_NE(j["error"]["message"].get<std::string>().find("logo.GRF"), std::string::npos);

    r = cli("KD-200", p.port, {"pictures", "print", "logo.GRF"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    p.sim.waitUntilServed(std::chrono::seconds(5));
    EXPECT_EQ(p.count("do", "print"), 1u);
    EXPECT_EQ(r.err.find("not known"), std::string::npos) << r.err;

    // An empty list reply followed by an answer to the next request is a
    // list that holds nothing: refused, nothing sent.
    p.sim.setValue("bitmaps", "");
    r = cli("KD-200", p.port, {"pictures", "print", "logo.GRF"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("it holds none"), std::string::npos) << r.err;
    p.sim.waitUntilServed(std::chrono::seconds(5));
    EXPECT_EQ(p.count("do", "print"), 1u);
}

// The download is refused when the space query got no figures, as the
// window refuses it; the message says why, not that the space is short.
TEST_F(HonestCli, AFreeSpaceThePrinterDidNotReportIsSaidSo) {
    {
        // A real picture: 8 x 8 dots, all white, as a tiny BMP.
        std::string bmp(54 + 8 * 24, '\xff');
        const unsigned char header[54] = {'B', 'M', 246, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
                                          40,  0,   0,   0, 8, 0, 0, 0, 8, 0, 0,  0, 1, 0,
                                          24,  0,   0,   0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0,
                                          0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0,  0};
        bmp.replace(0, 54, reinterpret_cast<const char*>(header), 54);
        home.write("logo.bmp", bmp);
    }
    const std::string font = home.write("f1.ttf", std::string(64, '\0'));
    const struct {
        std::vector<std::string> args;
        const char* key;
    } cases[] = {
        {{"pictures", "download", home.path() + "logo.bmp"}, "remain_capacity"},
        {{"fonts", "download", font}, "remain_capacity"},
    };
    for (const auto& c : cases) {
        SimPrinter p(Profile::keyValueLabel());
        p.sim.setValue(c.key, "");
        ProgramResult r = cli("KD-200", p.port, c.args);
        EXPECT_EQ(r.exitCode, 1) << c.args[0] << ": " << r.err;
        EXPECT_NE(r.err.find("did not answer when asked for its free space"), std::string::npos)
            << r.err;
        std::vector<std::string> json = c.args;
        json.insert(json.begin(), "--json");
        r = cli("KD-200", p.port, json);
        EXPECT_EQ(r.exitCode, 1);
        const auto j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j["free_space_reported"], false) << r.out;
        EXPECT_EQ(j["result"], "no space answer") << r.out;
        EXPECT_NE(j.dump().find("_Err_SpaceNoAnswer"), std::string::npos) << r.out;
        EXPECT_EQ(p.count("download_packet"), 0u);
    }
}

// ---- a failed open ----

// A port that does not open is said once with its cause, whichever command
// met it (the cause line of the open message and the port's own detail
// used to say the same twice; the file windows' commands said only the
// detail).
TEST_F(HonestCli, AFailedOpenSaysItsCauseOnce) {
    const std::vector<std::string> commands[] = {
        {"status"},           {"info"},          {"connect"},          {"params"},
        {"pictures", "list"}, {"fonts", "list"}, {"send", "1B", "40"}, {"action", "learn"},
    };
    for (const auto& args : commands) {
        const ProgramResult r = cli("KD-200", kClosedPort, args);
        const std::string what = args[0] + (args.size() > 1 ? " " + args[1] : "");
        EXPECT_EQ(r.exitCode, 1) << what << ": " << r.err;
        std::size_t said = 0;
        for (auto at = r.err.find("127.0.0.1:1"); at != std::string::npos;
             at = r.err.find("127.0.0.1:1", at + 1))
            ++said;
        EXPECT_EQ(said, 1u) << what << ": " << r.err;
    }
}

// ---- one JSON document ----

// Every --json run prints exactly one JSON document on one line of standard
// output, also when it fails: a command without a result of its own prints
// {"ok": false, "error": {"code", "message"}}, its message still on
// standard error.
TEST_F(HonestCli, EveryJsonRunPrintsExactlyOneDocument) {
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* code;  // of the error document; null: the command's own document
    } cases[] = {
        {{"status"}, 1, "failed"},
        {{"info"}, 1, "failed"},
        {{"params"}, 1, "open-failed"},
        {{"connect"}, 1, "failed"},
        {{"protocol"}, 1, "failed"},
        {{"param-block", "read"}, 1, "failed"},
        {{"pictures", "list"}, 1, "failed"},
        {{"fonts", "space"}, 1, "failed"},
        {{"action", "learn"}, 1, nullptr},
        {{"action", "frob"}, 2, "usage"},
        {{"pictures", "print"}, 2, "usage"},
        {{"printers", "remove", "0"}, 2, "usage"},
        {{"text", "NoSuchKeyAnywhere"}, 1, "failed"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "--json");
        const ProgramResult r = cli("KD-200", kClosedPort, args);
        const std::string what = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(r.exitCode, c.exitCode) << what << ": " << r.err;
        ASSERT_FALSE(r.out.empty()) << what << ": " << r.err;
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << what << ": " << r.out;
        json j;
        ASSERT_NO_THROW(j = json::parse(r.out)) << what << ": " << r.out;
        EXPECT_FALSE(r.err.empty()) << what;
        if (c.code) {
            EXPECT_EQ(j["ok"], false) << what << ": " << r.out;
            EXPECT_EQ(j["error"]["code"], c.code) << what << ": " << r.out;
            const std::string message = j["error"]["message"].get<std::string>();
            EXPECT_FALSE(message.empty()) << what;
            // The message is what standard error said.
            EXPECT_NE(r.err.find(message.substr(0, message.find('\n'))), std::string::npos)
                << what << ": " << message << " / " << r.err;
        }
    }
}

}  // namespace
