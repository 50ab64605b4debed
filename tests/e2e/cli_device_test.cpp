// vexa-cli's device commands against vexa-sim (in this process, on its own
// thread) over real TCP and a real pseudo-terminal: every command, every
// injected fault (a clear message, exit 1, no hang, the printer free again
// afterwards), the wire trace and the refusal of requests that would break
// their framing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "app/profile.h"
#include "app/text_utils.h"
#include "run_program.h"
#include "sim/simulator.h"
#include "test_support.h"

using nlohmann::json;
using vexa::test::ProgramResult;
using vexa::test::runProgram;
using vexa::test::TempDir;

namespace {

const std::string kCli = vexa::test::binDir() + "vexa-cli";

std::string text(const std::string& key) {
    return vexa::app::iniRead(vexa::test::binDir() + "files/UtilityForLabelLanguage.ini", "1033",
                              key);
}

std::string hex(const vexa::sim::Bytes& b) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (auto c : b) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

vexa::sim::Bytes toBytesOf(const std::string& s) {
    return vexa::sim::Bytes(s.begin(), s.end());
}

enum class Line { Tcp, Pty };

class CliDevice : public ::testing::TestWithParam<Line> {
  protected:
    void SetUp() override { startSim(vexa::sim::Profile::keyValueLabel()); }

    void startSim(vexa::sim::Profile profile) {
        sim = std::make_unique<vexa::sim::Simulator>(std::move(profile));
        if (GetParam() == Line::Tcp)
            port = "NET,127.0.0.1:" + std::to_string(sim->listenTcp("127.0.0.1", 0));
        else
            port = sim->openPty(115200) + ",BAUDRATE_115200";
        sim->start();
    }

    // Runs vexa-cli for a model on the simulator's port; a run that does not
    // end within 20 s counts as a hang (exit code -1).
    ProgramResult cli(std::vector<std::string> args, const std::string& model = "KD-200") {
        // A pseudo-terminal cannot tell one client from the next: give the
        // printer the moment it needs to see that the last one hung up.
        if (GetParam() == Line::Pty)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::vector<std::string> all = {"--lang", "1033", "--model", model, "--port", port};
        all.insert(all.end(), args.begin(), args.end());
        ProgramResult r = runProgram(kCli, all,
                                     {{"LOCALAPPDATA", home.path()},
                                      {"VEXA_SYSTEM_ROOT", home.path()},
                                      {"LANG", "en_US.UTF-8"}},
                                     20000);
        // The printer takes the last bytes apart on its own thread, and a
        // command without a reply lets vexa-cli end first: wait for it.
        sim->waitUntilServed(std::chrono::seconds(5));
        return r;
    }

    TempDir home;
    std::unique_ptr<vexa::sim::Simulator> sim;
    std::string port;
};

TEST_P(CliDevice, EveryCommandWorks) {
    // Reads first: each reply is collected by the command that asked for it.
    auto r = cli({"connect"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, text("_ConnectOK") + "\n");

    r = cli({"--json", "protocol"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(json::parse(r.out), json::parse(R"({"protocol":1,"desc":"Desc:TSPL"})"));

    r = cli({"--json", "param-block", "read"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(json::parse(r.out)["block"], hex(sim->paramBlock()));

    r = cli({"kv", "get", "version"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, *sim->value("version") + "\n");

    r = cli({"key", "get", "1", "0x68", "12"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "56 45 58 41 2D 4B 44 32 30 30 00 00\n");  // "VEXA-KD200", padded

    r = cli({"send", "0x1B,0x1B,0x08", "--read", "16"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "01\n") << "one byte of sixteen: the read ends when the reply does";

    // Then the commands that only write; their effect shows on the printer,
    // also when a pty client writes and hangs up at once.
    vexa::sim::Bytes block = sim->paramBlock();
    block[34] = 9;  // a field the printer keeps; the checksum is ours to compute
    block[254] = block[255] = 0;
    std::string hexText;
    for (auto b : block)
        hexText += hex({b}) + " ";
    const std::string file = home.write("block.txt", hexText);
    sim->clearRequests();
    const std::vector<std::vector<std::string>> writes = {
        {"kv", "do", "factory_default"},  // first: it restores the printer's defaults
        {"param-block", "write", file},
        {"kv", "set", "bt_name", "VEXA 7"},
        {"kv", "do", "delete", "logo.bmp"},
        {"key", "set", "1", "0xCE", "--byte", "2"},
        {"key", "set", "1", "0xD0", "--word", "-2"},
        {"key", "set", "1", "0x68", "--text", "PRINTER-NAME-LONG", "--len", "12"},
        {"send", "--text", "SIZE 40 mm,30 mm"}};
    for (const auto& w : writes) {
        r = cli(w);
        EXPECT_EQ(r.exitCode, 0) << w[0] << " " << w[1] << ": " << r.err;
    }
    {
        // param_write, setval, two do, three setkey (the raw job ends later)
        ASSERT_TRUE(sim->waitForRequests(7, std::chrono::seconds(5)));
        EXPECT_EQ(sim->paramBlock()[34], 9);
        EXPECT_EQ(vexa::sim::checkParamBlock(sim->paramBlock()), "");
        EXPECT_EQ(sim->value("bt_name"), "VEXA 7");
        const auto actions = sim->actions();
        EXPECT_NE(std::find(actions.begin(), actions.end(), "factory_default"), actions.end());
        EXPECT_EQ(sim->keyValue({1, 0xCE}), vexa::sim::Bytes{2});
        EXPECT_EQ(sim->keyValue({1, 0xD0}), (vexa::sim::Bytes{0xFE, 0xFF}));
        EXPECT_EQ(sim->keyValue({1, 0x68}), vexa::sim::Bytes(toBytesOf("PRINTER-NAME")));
    }
}

struct FaultCase {
    const char* name;
    const char* fault;
    std::vector<std::string> command;
    const char* messageKey;
    const char* model = "KD-200";
    // The second line: why ("_Err_Cause_NoAnswer": nothing came at all); none
    // when the printer answered something.
    const char* causeKey = nullptr;
};

class CliDeviceFault : public CliDevice {};

const FaultCase kFaults[] = {
    {"BlockSilent",
     "no-reply@param_read",
     {"param-block", "read"},
     "_Err_ReadData",
     "KD-200",
     "_Err_Cause_NoAnswer"},
    // "params" on a silent printer said only "Failed to read data".
    {"ParamsSilent",
     "no-reply@param_read",
     {"params"},
     "_Err_ReadData",
     "ZR-B400",
     "_Err_Cause_NoAnswer"},
    // A window of named values: every row unread, and why.
    {"PlanSilent", "no-reply", {"params"}, "_Err_Cause_NoAnswer"},
    // A block that did not arrive whole is a failed read, never a block
    // with zeros in place of the missing bytes.
    {"BlockShort", "short:200@param_read", {"param-block", "read"}, "_Err_ReadData"},
    {"BlockSplit", "split:150@param_read", {"param-block", "read"}, nullptr},
    {"BlockBadSum", "bad-checksum@param_read", {"param-block", "read"}, "_Err_CheckSum"},
    {"BlockBadMarker", "bad-marker@param_read", {"param-block", "read"}, "_Err_ReadData"},
    {"BlockDropped", "drop:10@param_read", {"param-block", "read"}, "_Err_ReadData"},
    {"ValueSilent", "no-reply@getval", {"kv", "get", "version"}, "_Err_ReadData"},
    {"ValueLate", "delay:1500@getval", {"kv", "get", "version"}, "_Err_ReadData"},
    {"ValueDropped", "drop@getval", {"kv", "get", "version"}, "_Err_ReadData"},
    {"KeySilent", "no-reply@getkey", {"key", "get", "1", "0x68", "12"}, "_Err_ReadData"},
    {"KeyShort", "short:4@getkey", {"key", "get", "1", "0x68", "12"}, "_Err_ReadData"},
    {"ProtocolSilent", "no-reply@protocol_query", {"protocol"}, "_Err_ReadData", "XB-80"},
    {"SendSilent", "no-reply@protocol_query", {"send", "1B 1B 08", "--read", "1"}, "_Err_ReadData"},
};

TEST_P(CliDeviceFault, ClearMessageExitOneNoHangAndThePrinterFreeAgain) {
    for (const FaultCase& f : kFaults) {
        SCOPED_TRACE(f.name);
        sim->clearFaults();
        sim->injectFault(vexa::sim::Fault::parse(f.fault));
        const auto r = cli(f.command, f.model);
        if (!f.messageKey) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
        } else {
            EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
            // After the note of a command the model's catalogue does not offer.
            std::string err = r.err;
            if (err.rfind("the catalogue offers no ", 0) == 0)
                err.erase(0, err.find('\n') + 1);
            EXPECT_EQ(err.substr(0, err.find('\n')), text(f.messageKey)) << r.err;
            const std::size_t second = err.find('\n') + 1;
            const std::string cause = err.substr(second, err.find('\n', second) - second);
            if (f.causeKey) {
                EXPECT_EQ(cause, text(f.causeKey)) << r.err;
            } else {
                EXPECT_NE(cause, text("_Err_Cause_NoAnswer")) << r.err;
            }
            EXPECT_EQ(r.out, "");  // a failure prints no result
        }
        // The port was given back: the next client is served at once.
        sim->clearFaults();
        const auto next = cli({"kv", "get", "version"});
        EXPECT_EQ(next.exitCode, 0) << next.err;
    }
}

TEST_P(CliDevice, VerboseTraceShowsTheBytesButNoPassword) {
    const auto r = cli({"--verbose", "kv", "set", "bt_pwd", "8642"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    if (GetParam() == Line::Tcp) {  // see EveryCommandWorks
        ASSERT_TRUE(sim->waitForRequests(1, std::chrono::seconds(5)));
        EXPECT_EQ(sim->value("bt_pwd"), "8642");
    }
    EXPECT_NE(r.err.find(" > "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(hidden)"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("38 36 34 32"), std::string::npos) << r.err;

    const auto get = cli({"--verbose", "kv", "get", "version"});
    ASSERT_EQ(get.exitCode, 0) << get.err;
    EXPECT_NE(get.err.find("< 56 31"), std::string::npos) << get.err;  // "V1…" read back
}

TEST_P(CliDevice, RequestsThatWouldBreakTheirFramingAreRefusedAndNotSent) {
    sim->clearRequests();
    for (const std::vector<std::string>& cmd :
         {std::vector<std::string>{"kv", "set", "bt_name", "a\" \"b"},
          std::vector<std::string>{"kv", "get", "ver\r\nsion"},
          std::vector<std::string>{"kv", "do", "download", "two words", "f"},
          std::vector<std::string>{"send", "1B", "4G"}}) {
        const auto r = cli(cmd);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_TRUE(sim->requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Lines, CliDevice, ::testing::Values(Line::Tcp, Line::Pty),
                         [](const auto& i) { return i.param == Line::Tcp ? "Tcp" : "Pty"; });
INSTANTIATE_TEST_SUITE_P(Lines, CliDeviceFault, ::testing::Values(Line::Tcp, Line::Pty),
                         [](const auto& i) { return i.param == Line::Tcp ? "Tcp" : "Pty"; });

TEST(CliDeviceOpen, ClosedPortAndMissingDeviceFailWithTheOpenMessage) {
    TempDir home;
    // The code, then why in the language file's words: the cause once.
    const struct {
        std::string port;
        std::string causeKey;
        std::string where;
    } cases[] = {{"NET,127.0.0.1:1", "_Err_Cause_Refused", "127.0.0.1:1"},
                 {"/dev/ttyNONE0,BAUDRATE_9600", "_Err_Cause_NoDevice", "/dev/ttyNONE0"}};
    for (const auto& c : cases) {
        const auto r =
            runProgram(kCli, {"--lang", "1033", "--model", "KD-200", "--port", c.port, "connect"},
                       {{"LOCALAPPDATA", home.path()}, {"VEXA_SYSTEM_ROOT", home.path()}}, 20000);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        std::string cause = text(c.causeKey);
        cause.replace(cause.find("{0}"), 3, c.where);
        EXPECT_EQ(r.err, text("_Err_OpenPort") + ":-4\n" + cause + "\n");
    }
}

}  // namespace
