// vexa-cli firmware against the emulated printer over real TCP: a package
// and an OTA image arrive whole (the emulator's spooled file equals the
// file), the firmware button's routes (package, OTA, the outside update
// program) run with the printer's update method, every refusal sends
// nothing, and the printer's verdicts and faults give their messages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/profile.h"
#include "run_program.h"
#include "sim/simulator.h"
#include "test_support.h"

using nlohmann::json;
using vexa::test::ProgramResult;
using vexa::test::runProgram;
using vexa::test::TempDir;

namespace {

using namespace std::chrono_literals;

const std::string kCli = vexa::test::binDir() + "vexa-cli";

// Looks up a message in the language file's "1033" entries, the same language every run passes
// with --lang, so the expected texts are the ones the program itself prints.
std::string text(const std::string& key) {
    return vexa::app::iniRead(vexa::test::binDir() + "files/UtilityForLabelLanguage.ini", "1033",
                              key);
}

// Little-endian: the low byte comes first, so 3000 (0x0BB8) gives B8 0B 00 00. Going through
// uint32 keeps negative sizes intact: -5 gives FB FF FF FF.
std::string le32(std::int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[static_cast<std::size_t>(i)] =
            static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
    return s;
}

// Deterministic filler: byte i is (i*31 + seed + i/97) mod 256, so i=0 with seed 7 gives 7. The
// i/97 term keeps the pattern from repeating every 256 bytes, which means a lost or reordered
// chunk changes the received bytes.
std::string bytesOf(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 31 + seed + i / 97) & 0xFF);
    return s;
}

// A package of sections (size, name).
std::string package(const std::vector<std::pair<std::int32_t, std::string>>& sections) {
    std::string out;
    unsigned seed = 0;
    for (const auto& [size, name] : sections) {
        // Each section starts with a 76-byte header padded with blanks: bytes 0-3 zero, 4-7 the
        // size, 8-11 a type counting 1, 2, ..., then the name from byte 12 and "1.0" at byte 44.
        // The inspect test expects exactly these types and versions. A name longer than 32 bytes
        // would overwrite the version field.
        std::string h(76, ' ');
        h.replace(0, 4, std::string(4, '\0'));
        h.replace(4, 4, le32(size));
        h.replace(8, 4, le32(static_cast<std::int32_t>(++seed)));
        h.replace(12, name.size(), name);
        h.replace(44, 3, "1.0");
        // A negative size keeps its value in the header but gets no payload bytes. The neg.pkg
        // refusal relies on this. The payload uses the already incremented seed, so each section's
        // bytes differ.
        out += h + bytesOf(static_cast<std::size_t>(std::max(size, 0)), seed);
    }
    return out;
}

// The emulated key/value printer (KD-200: firmware packages; as P36 it is
// asked for its update method and takes OTA images) with a spool folder,
// and vexa-cli pointed at it as a given model.
class FirmwarePrinter {
  public:
    // sim_ is built from options(), which reads dir_. This works only because dir_ is declared
    // before sim_. Port 0 lets the system choose the port, and listenTcp returns it for the NET
    // address.
    FirmwarePrinter() : sim_(profile(), options()) {
        port_ = "NET,127.0.0.1:" + std::to_string(sim_.listenTcp("127.0.0.1", 0));
        sim_.start();
    }
    vexa::sim::Simulator& sim() { return sim_; }
    TempDir& dir() { return dir_; }

    // Arguments go in this order: language, model and port, then the global options, then the
    // command. LOCALAPPDATA and VEXA_SYSTEM_ROOT point into the temporary folder, so runs never
    // use the real user's or system's settings.
    ProgramResult cli(const std::string& model, std::vector<std::string> args,
                      std::vector<std::string> global = {}) {
        std::vector<std::string> all = {"--lang", "1033", "--model", model, "--port", port_};
        all.insert(all.end(), global.begin(), global.end());
        all.insert(all.end(), args.begin(), args.end());
        ProgramResult r = runProgram(kCli, all,
                                     {{"LOCALAPPDATA", dir_.path() + "home"},
                                      {"VEXA_SYSTEM_ROOT", dir_.path() + "home"},
                                      {"LANG", "en_US.UTF-8"}},
                                     60000);
        // After the program exits, the fixture waits up to five seconds for the simulator before
        // the test inspects its actions, requests and spooled files.
        sim_.waitUntilServed(std::chrono::seconds(5));
        return r;
    }
    json cliJson(const std::string& model, std::vector<std::string> args, int exitCode,
                 std::vector<std::string> global = {}) {
        // --json goes in front of the caller's global options. The exit code is checked here, with
        // stderr shown on mismatch.
        global.insert(global.begin(), "--json");
        const ProgramResult r = cli(model, std::move(args), global);
        EXPECT_EQ(r.exitCode, exitCode) << r.err;
        EXPECT_FALSE(r.out.empty()) << "one JSON document, also on failure";
        // Empty output gives a null document instead of a parse exception. The test then fails on
        // its field checks after the EXPECT above has reported it.
        return r.out.empty() ? json() : json::parse(r.out);
    }
    std::string file(const std::string& name, const std::string& bytes) {
        return dir_.write(name, bytes);
    }
    // The last spooled file of a kind ("ota", "firmware"), as text.
    std::string spooled(const std::string& kind) {
        for (auto files = sim_.spooledFiles(); !files.empty(); files.pop_back())
            if (files.back().find("-" + kind + ".bin") != std::string::npos)
                return vexa::test::readFile(files.back());
        return "<none>";
    }
    std::vector<std::string> actions() { return sim_.actions(); }
    // Scans every request recorded since the last clearRequests.
    bool sent(const std::string& name) {
        for (const auto& r : sim_.requests())
            if (r.name == name)
                return true;
        return false;
    }

  private:
    static vexa::sim::Profile profile() {
        vexa::sim::Profile p = vexa::sim::Profile::keyValueLabel();
        // A short emulated restart after entering OTA keeps the reconnect in the OTA tests quick.
        p.otaRestart = 1200ms;
        return p;
    }
    vexa::sim::Options options() {
        vexa::sim::Options o;
        o.spoolDir = dir_.path() + "spool";
        o.jobIdle = 300ms;
        return o;
    }
    TempDir dir_;
    vexa::sim::Simulator sim_;
    std::string port_;
};

// inspect reads only the file, so no printer or --port is needed.
TEST(CliFirmware, InspectShowsSectionsAndSteps) {
    TempDir dir;
    const std::string good = dir.write("fw.pkg", package({{100, "boot.bin"}, {3000, "app.bin"}}));
    const ProgramResult r = runProgram(kCli, {"--json", "firmware", "inspect", good});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(json::parse(r.out),
              json::parse(R"({"sections": [{"name": "boot.bin", "type": 1, "version": "1.0",
                              "size": 100}, {"name": "app.bin", "type": 2, "version": "1.0",
                              "size": 3000}], "steps": 6})"));
    const ProgramResult plain = runProgram(kCli, {"firmware", "inspect", good});
    EXPECT_NE(plain.out.find("steps: 6"), std::string::npos) << plain.out;

    // The header (76) plus 100 payload bytes make 176. Cutting the file at 150 leaves the section
    // short, so it is refused as bad_package and the file name appears on stderr.
    const std::string bad = dir.write("bad.pkg", package({{100, "boot.bin"}}).substr(0, 150));
    const ProgramResult refused = runProgram(kCli, {"--json", "firmware", "inspect", bad});
    EXPECT_EQ(refused.exitCode, 1);
    const json j = json::parse(refused.out);
    EXPECT_EQ(j["ok"], false);
    EXPECT_EQ(j["error"]["code"], "bad_package");
    EXPECT_NE(refused.err.find("bad.pkg"), std::string::npos) << refused.err;
    // Without FILE the command is a usage error, exit 2.
    EXPECT_EQ(runProgram(kCli, {"firmware", "inspect"}).exitCode, 2);
}

TEST(CliFirmware, APackageArrivesWhole) {
    FirmwarePrinter p;
    const std::string bytes = package({{100, "boot.bin"}, {3000, "app.bin"}});
    const std::string file = p.file("fw.pkg", bytes);
    const json j = p.cliJson("KD-200", {"firmware", "package", file}, 0);
    EXPECT_EQ(j["ok"], true);
    EXPECT_EQ(j["result"], "done");
    EXPECT_EQ(j["frames"], 6);
    EXPECT_EQ(j["frames_sent"], 6);
    // The spooled bytes must match the package exactly, headers included.
    EXPECT_EQ(p.spooled("firmware"), bytes);
    EXPECT_EQ(p.actions().back(), "dfu");
}

TEST(CliFirmware, ThePrintersVerdictsAndASlowOne) {
    FirmwarePrinter p;
    const std::string file = p.file("fw.pkg", package({{100, "boot.bin"}, {3000, "app.bin"}}));
    // One printer serves all cases. Each run injects its own fault first, and the error message
    // must be the same text as the last message shown.
    const struct {
        const char* fault;
        int exitCode;
        std::string message;
    } cases[] = {
        {"status:3@package_header:app.bin", 1, text("FormGDL_err_Crc")},
        // The key of code 4 ends with a blank in the list of texts.
        {"status:4@package_end", 1, text("FormGDL_err_Storage")},
        {"status:6@package_end", 1, text("FormGDL_err_Name")},
        {"delay:2500@package_end", 0, text("_DownloadSuccess")},
    };
    for (const auto& c : cases) {
        p.sim().injectFault(vexa::sim::Fault::parse(c.fault));
        const json j = p.cliJson("KD-200", {"firmware", "package", file}, c.exitCode);
        // An empty text would mean the key is missing from the language file. Comparing against it
        // would then pass vacuously.
        ASSERT_FALSE(c.message.empty());
        EXPECT_EQ(j["messages"].back()["text"], c.message) << c.fault;
        // The delayed case still succeeds (exit 0), so it has no error to compare.
        if (c.exitCode != 0) {
            EXPECT_EQ(j["error"]["message"], c.message) << c.fault;
        }
    }
}

// 10000 bytes in 4096-byte chunks give three frames: 4096 + 4096 + 1808.
TEST(CliFirmware, AnOtaImageArrivesWhole) {
    FirmwarePrinter p;
    const std::string image = bytesOf(10000, 7);
    const std::string file = p.file("fw.bin", image);
    // P36: "enter_ota", the printer starts again, the port is opened again.
    const json j = p.cliJson("P36", {"firmware", "ota", file}, 0);
    EXPECT_EQ(j["result"], "done");
    EXPECT_EQ(j["chunk_size"], 4096);
    EXPECT_EQ(j["frames"], 3);
    EXPECT_EQ(p.spooled("ota"), image);
    EXPECT_EQ(p.actions().back(), "enter_ota");
    // At least three connections are expected, since the port is opened again after the printer
    // restarts.
    EXPECT_GE(p.sim().connectionCount(), 3);
}

TEST(CliFirmware, OtaFaults) {
    FirmwarePrinter p;
    const std::string file = p.file("fw.bin", bytesOf(10000, 3));
    // Each fault comes mid-transfer or at the first frame. All three must end as failed with the
    // I/O message while the printer is still reported in update mode.
    for (const char* fault :
         {"status:1@ota_frame:4096", "drop@ota_frame:4096", "bad-marker@ota_frame:0"}) {
        p.sim().injectFault(vexa::sim::Fault::parse(fault));
        const json j = p.cliJson("P36", {"firmware", "ota", file}, 1);
        EXPECT_EQ(j["result"], "failed") << fault;
        EXPECT_EQ(j["error"]["message"], text("FormDownloadFont_ErrIO")) << fault;
        EXPECT_EQ(j["update_mode"], true) << fault;
    }
    // A printer that does not answer pack_length: nothing goes out as frames.
    p.sim().injectFault(vexa::sim::Fault::parse("no-reply@getval:pack_length"));
    const json j = p.cliJson("P36", {"firmware", "ota", file}, 1);
    EXPECT_EQ(j["result"], "no chunk size");
}

// Every file here is refused before the port is opened. This is checked at the end by zero
// connections and no printer actions.
TEST(CliFirmware, FilesThatCannotBeSentSendNothing) {
    FirmwarePrinter p;
    const std::string empty = p.file("empty.bin", "");
    // The 76-byte header announces 3000 payload bytes, but only 924 remain after the cut at 1000.
    const std::string cut = p.file("cut.pkg", package({{3000, "app.bin"}}).substr(0, 1000));
    const std::string negative = p.file("neg.pkg", package({{-5, "app.bin"}}));
    EXPECT_EQ(p.cliJson("P36", {"firmware", "ota", empty}, 1)["error"]["code"], "file_empty");
    EXPECT_EQ(p.cliJson("KD-200", {"firmware", "package", cut}, 1)["error"]["code"], "bad_package");
    EXPECT_EQ(p.cliJson("KD-200", {"firmware", "package", negative}, 1)["error"]["code"],
              "bad_package");
    EXPECT_EQ(p.cliJson("KD-200", {"firmware", "update", cut}, 1)["error"]["code"], "bad_package");
    // dir().file only builds the path. none.bin is never written, so the file cannot be read.
    EXPECT_EQ(p.cliJson("P36", {"firmware", "ota", p.dir().file("none.bin")}, 1)["error"]["code"],
              "file_unreadable");
    EXPECT_TRUE(p.actions().empty());
    EXPECT_EQ(p.sim().connectionCount(), 0);
}

TEST(CliFirmware, TheFirmwareButtonsRoutes) {
    FirmwarePrinter p;
    const std::string image = bytesOf(5000, 9);
    const std::string file = p.file("fw.bin", image);
    // KD-200: a firmware package; without FILE it is a usage error.
    EXPECT_EQ(p.cliJson("KD-200", {"firmware", "update"}, 2)["error"]["code"], "usage");
    // KD-200 does not accept --method dfu, so this is refused as a usage failure without touching
    // the printer.
    EXPECT_EQ(p.cliJson("KD-200", {"firmware", "update", "--method", "dfu", file}, 2)["ok"], false);
    EXPECT_TRUE(p.actions().empty());

    // P36 is asked: "BIN" presets and locks the method: the OTA image.
    p.sim().setValue("update_method", "BIN");
    const json ota = p.cliJson("P36", {"firmware", "update", file}, 0);
    EXPECT_EQ(ota["route"], "ota");
    EXPECT_EQ(ota["method"], "bin");
    EXPECT_EQ(p.spooled("ota"), image);
    // A method against the printer's answer is refused after the question.
    p.sim().clearRequests();
    EXPECT_EQ(p.cliJson("P36", {"firmware", "update", file, "--method", "dfu"}, 2)["error"]["code"],
              "usage");
    EXPECT_TRUE(p.sent("getval"));
    EXPECT_FALSE(p.sent("ota_frame"));
    // "bin" in any case is BIN; another answer leaves the choice open.
    p.sim().setValue("update_method", "bin");
    EXPECT_EQ(p.cliJson("P36", {"firmware", "update", file}, 0)["method"], "bin");
    p.sim().setValue("update_method", "usb");
    EXPECT_EQ(p.cliJson("P36", {"firmware", "update", file}, 2)["error"]["code"], "usage");
    EXPECT_EQ(p.cliJson("P36", {"firmware", "update", file, "--method", "bin"}, 0)["route"], "ota");
}

// The outside program: found before anything is sent, started directly
// with its arguments, waited for.
TEST(CliFirmware, TheUpdateProgram) {
    FirmwarePrinter p;
    TempDir data;
    // A private copy of the files folder, so rewriting Option.ini leaves the shared one untouched.
    std::filesystem::copy(vexa::test::binDir() + "files", data.path() + "files",
                          std::filesystem::copy_options::recursive);
    const std::string args = p.dir().file("args.txt");
    // The script writes each argument it receives on its own line to args.txt and exits with
    // $EXIT, or 0 if EXIT is unset.
    const std::string tool = p.dir().write(
        "tools/flash", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args + "'\nexit ${EXIT:-0}\n");
    ::chmod(tool.c_str(), 0755);
    // Rewrites Option.ini with CRLF line ends. ToolType and the [FirmwareUpdate] lines select the
    // outside program for the models used below.
    auto settings = [&](const std::string& lines) {
        data.write("files/Option.ini",
                   "[Option]\r\nToolType=2\r\n[FirmwareUpdate]\r\n" + lines + "\r\n");
    };
    const std::vector<std::string> files = {"--files", data.path() + "files"};
    // The blank in the file name checks that the path reaches the program as one argument.
    const std::string file = p.file("my fw.bin", "image");

    // Missing: nothing is sent, the message names the folder and the setting.
    settings("Program=" + p.dir().file("tools/none"));
    const json missing = p.cliJson("WQ330", {"firmware", "update"}, 1, files);
    EXPECT_EQ(missing["error"]["code"], "no_update_program");
    EXPECT_NE(missing["error"]["message"].get<std::string>().find("FWUpdate"), std::string::npos);
    EXPECT_TRUE(p.actions().empty());

    settings("Program=" + tool + "\r\nArguments=-D {file} -p \"{port}\"");
    // With a program configured but no FILE, the update is a usage error and nothing is sent.
    EXPECT_EQ(p.cliJson("WQ330", {"firmware", "update"}, 2, files)["error"]["code"], "usage");
    EXPECT_TRUE(p.actions().empty());
    const json ran = p.cliJson("WQ330", {"firmware", "update", file}, 0, files);
    EXPECT_EQ(ran["route"], "program");
    EXPECT_EQ(ran["exit_status"], 0);
    EXPECT_EQ(ran["mode_command"], "5A 5A 5A 44 46 55 4D 4F 44 45 0D 0A");
    EXPECT_EQ(p.actions(), std::vector<std::string>{"dfu_mode"});
    // Four arguments arrive: {file} and the quoted {port} each stay whole, and the port is the NET
    // address the program reports as its fourth argument.
    EXPECT_EQ(vexa::test::readFile(args),
              "-D\n" + file + "\n-p\n" + ran["arguments"][3].get<std::string>() + "\n");
    EXPECT_EQ(ran["arguments"][3].get<std::string>().rfind("NET,127.0.0.1:", 0), 0u);

    // A program that fails: its status, exit 1.
    settings("Program=" + tool);
    // Run directly to pass EXIT=3 to the script. The script's status 3 is reported as exit_status
    // while the CLI itself exits 1.
    const ProgramResult failed =
        runProgram(kCli,
                   {"--json", "--lang", "1033", "--model", "T25", "--port", "NET,127.0.0.1:1",
                    "--files", data.path() + "files", "firmware", "update"},
                   {{"EXIT", "3"}, {"LOCALAPPDATA", p.dir().path() + "home"}});
    EXPECT_EQ(failed.exitCode, 1) << failed.err;
    EXPECT_EQ(json::parse(failed.out)["exit_status"], 3);
}

}  // namespace
