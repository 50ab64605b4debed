// The demo's two emulated printers (scripts/run.sh --demo): every function
// button the catalogue places for ZR-B400 and KD-200 is run through
// vexa-cli against the real vexa-sim serving the shipped profile, and none
// may fail. Buttons whose windows are not built yet are left out by name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "run_program.h"
#include "test_support.h"

using nlohmann::json;
using vexa::test::ProgramResult;
using vexa::test::runProgram;
using vexa::test::TempDir;

namespace {

const std::string kCli = vexa::test::binDir() + "vexa-cli";
const std::string kSim = vexa::test::binDir() + "vexa-sim";

// vexa-sim as a program, until the object goes (SIGTERM).
class SimProgram {
  public:
    explicit SimProgram(std::vector<std::string> args) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            std::vector<char*> argv{const_cast<char*>(kSim.c_str())};
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(kSim.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = ::fdopen(out[0], "r");
    }
    ~SimProgram() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_)
            std::fclose(out_);
    }
    SimProgram(const SimProgram&) = delete;
    SimProgram& operator=(const SimProgram&) = delete;

    // The port of its "tcp: ADDRESS:PORT" line; 0 when it did not start.
    int port() {
        char line[256];
        while (out_ && std::fgets(line, sizeof line, out_)) {
            const std::string s(line);
            if (s.rfind("tcp: ", 0) == 0)
                return std::stoi(s.substr(s.rfind(':') + 1));
        }
        return 0;
    }

  private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
};

// What vexa-cli runs for each function button; empty: the button's window
// is not built yet.
const std::map<std::string, std::vector<std::string>>& commandOfButton() {
    static const std::map<std::string, std::vector<std::string>> commands{
        {"btnPrinterInformation", {"info"}},
        {"btnPrintConfigInfo", {"action", "config-page"}},
        {"btnStartLearn", {"action", "learn"}},
        {"btnFrontLearn", {"action", "front-learn"}},
        {"btnLabelSensorPrintImage", {"action", "sensor-graph"}},
        {"btnModelTest", {"action", "module-test"}},
        {"btnFactorySetting", {"action", "factory-reset"}},
        {"Button4", {"status"}},
        // Not built yet: parameter settings, test text, the download windows
        // (font download, file management, font management), command test,
        // advanced settings, RFID, scan test.
        {"btnParameterSetting", {}},
        {"btnPrintText", {}},
        {"Button1", {}},
        {"Button2", {}},
        {"Button3", {}},
        {"btnCommandTest", {}},
        {"btnAdvancedSettings", {}},
        {"btnRfidSet", {}},
        {"btnScanTest", {}},
    };
    return commands;
}

TEST(DemoPrinters, EveryFunctionButtonOfTheDemoModelsGetsItsAnswer) {
    struct Demo {
        const char* profile;
        const char* model;
        std::set<std::string> mustRun;  // buttons the catalogue must place for it
    };
    const Demo demos[] = {
        {"tspl-label.ini",
         "ZR-B400",
         {"btnPrinterInformation", "btnPrintConfigInfo", "btnStartLearn", "btnFrontLearn",
          "btnFactorySetting", "Button4"}},
        {"kv-label.ini",
         "KD-200",
         {"btnPrinterInformation", "btnPrintConfigInfo", "btnStartLearn", "btnFactorySetting"}},
    };
    for (const Demo& demo : demos) {
        SCOPED_TRACE(demo.model);
        TempDir home;
        const std::map<std::string, std::optional<std::string>> env{
            {"LOCALAPPDATA", home.path()},
            {"VEXA_SYSTEM_ROOT", home.path()},
            {"LANG", "en_US.UTF-8"}};
        SimProgram sim({"--profile", vexa::test::sourceDir() + "data/sim/" + demo.profile,
                        "--listen", "127.0.0.1:0", "--log", home.path() + "sim.log"});
        const int port = sim.port();
        ASSERT_GT(port, 0) << "vexa-sim did not start";
        const std::vector<std::string> common{"--lang",  "1033",
                                              "--model", demo.model,
                                              "--port",  "NET,127.0.0.1:" + std::to_string(port)};

        ProgramResult r = runProgram(kCli, {"--model", demo.model, "--json", "model"}, env, 20000);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const json model = json::parse(r.out);
        std::set<std::string> ran;
        for (const std::string button : model["buttons"]) {
            const auto known = commandOfButton().find(button);
            ASSERT_NE(known, commandOfButton().end())
                << "a button this test does not know: " << button;
            if (known->second.empty())
                continue;
            std::vector<std::string> args = common;
            args.push_back("--yes");  // the questions of some actions are answered OK
            args.insert(args.end(), known->second.begin(), known->second.end());
            r = runProgram(kCli, args, env, 20000);
            EXPECT_EQ(r.exitCode, 0) << button << ": " << r.err << "\nThe printer's log:\n"
                                     << vexa::test::readFile(home.path() + "sim.log");
            ran.insert(button);
        }
        EXPECT_EQ(ran, demo.mustRun);
    }
}

}  // namespace
