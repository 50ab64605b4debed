// vexa-cli under hostile input: a printer list that must never be lost,
// broken data files, odd arguments, printers that close the connection or
// answer half a reply, block files that never end, and replies full of
// terminal control bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/profile.h"
#include "run_program.h"
#include "sim/simulator.h"
#include "test_support.h"

using vexa::test::ProgramResult;
using vexa::test::runProgram;
using vexa::test::TempDir;

namespace {

const std::string kCli = vexa::test::binDir() + "vexa-cli";

std::string text(const std::string& key) {
    return vexa::app::iniRead(vexa::test::binDir() + "files/UtilityForLabelLanguage.ini", "1033",
                              key);
}

// The first line of a message, after the note that the model's catalogue
// does not offer the command (the commands here run on models that lack
// some of the buttons).
std::string firstLine(std::string s) {
    while (s.rfind("the catalogue offers no ", 0) == 0 && s.find('\n') != std::string::npos)
        s.erase(0, s.find('\n') + 1);
    return s.substr(0, s.find('\n'));
}

int occurrences(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (auto at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

// A private copy of the shipped data set, a user folder, and vexa-cli on it.
class CliFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::copy(vexa::test::binDir() + "files", files(),
                              std::filesystem::copy_options::recursive);
        dir.write("files/PrinterList.txt", "ZR-B400|USB|USB|desk\r\n");
    }
    std::string files() const { return dir.path() + "files"; }
    std::string listPath() const { return files() + "/PrinterList.txt"; }
    std::string listFile() const { return vexa::test::readFile(listPath()); }
    std::map<std::string, std::optional<std::string>> env() const {
        return {{"LOCALAPPDATA", dir.path() + "user"},
                {"VEXA_SYSTEM_ROOT", dir.path() + "root"},
                {"LANG", "en_US.UTF-8"}};
    }
    // vexa-cli with the data folder and English texts (unless args say otherwise).
    ProgramResult cli(std::vector<std::string> args, bool withLang = true) {
        std::vector<std::string> all = {"--files", files()};
        if (withLang)
            all.insert(all.end(), {"--lang", "1033"});
        all.insert(all.end(), args.begin(), args.end());
        return runProgram(kCli, all, env(), 20000);
    }
    TempDir dir;
};

// ---- 1. the printer list is never lost ----

using PrinterListCli = CliFixture;

TEST_F(PrinterListCli, ALineThatCannotBeDecodedSurvivesEveryChange) {
    const std::string kept =
        "KD-200|USB|USB|\xFF\xFE"
        "bad";
    dir.write("files/PrinterList.txt", "ZR-B400|USB|USB|good\r\n" + kept + "\r\n");
    auto r = cli({"printers", "add", "ZR-B400", "USB", "USB", "new"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = cli({"printers", "modify", "1", "ZR-B400", "LPT", "/dev/usb/lp0", "desk"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(listFile(),
              "ZR-B400|LPT|/dev/usb/lp0|desk\r\n" + kept + "\r\nZR-B400|USB|USB|new\r\n");
    r = cli({"printers"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "1\tZR-B400\tLPT\t/dev/usb/lp0\tdesk\n2\tZR-B400\tUSB\tUSB\tnew\n");
    EXPECT_NE(r.err.find("PrinterList.txt: line 2 is not text in code page 936"), std::string::npos)
        << r.err;
}

TEST_F(PrinterListCli, AListThatCannotBeReadIsAnErrorNamingTheFileAndStaysAsItIs) {
    // A folder where the file should be: it opens, but cannot be read.
    std::filesystem::remove(listPath());
    std::filesystem::create_directory(listPath());
    const std::vector<std::vector<std::string>> commands = {
        {"printers"},
        {"printers", "add", "ZR-B400", "USB", "USB"},
        {"--yes", "printers", "remove", "1"},
        {"--printer", "1", "model"},
    };
    for (const auto& c : commands) {
        const auto r = cli(c);
        EXPECT_EQ(r.exitCode, 1) << c.back() << ": " << r.err;
        EXPECT_EQ(firstLine(r.err), text("_Err_PrinterListRead")) << r.err;
        EXPECT_NE(r.err.find(listPath() + ": Is a directory"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    EXPECT_TRUE(std::filesystem::is_directory(listPath()));
}

TEST_F(PrinterListCli, TwentyProgramsAddingAtOnceAllKeepTheirPrinter) {
    constexpr int kWriters = 20;
    std::vector<std::thread> writers;
    std::vector<int> exits(kWriters, -1);
    for (int i = 0; i < kWriters; ++i)
        writers.emplace_back([&, i] {
            exits[static_cast<std::size_t>(i)] =
                cli({"printers", "add", "P47", "NET", "10.0.0." + std::to_string(i + 1)}).exitCode;
        });
    for (auto& w : writers)
        w.join();
    for (int e : exits)
        EXPECT_EQ(e, 0);
    const auto r = cli({"--json", "printers"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::set<std::string> ports;
    for (const auto& row : nlohmann::json::parse(r.out))
        ports.insert(row["port"].get<std::string>());
    EXPECT_EQ(ports.size(), static_cast<std::size_t>(kWriters + 1));  // with the first row
    for (int i = 0; i < kWriters; ++i)
        EXPECT_TRUE(ports.count("NET,10.0.0." + std::to_string(i + 1))) << i;
}

TEST_F(PrinterListCli, ARewriteKeepsTheFilesRightsAndItsLink) {
    // The list lives elsewhere; the data folder holds a link to it.
    const std::string real = dir.write("shared/PrinterList.txt", "ZR-B400|USB|USB|desk\r\n");
    std::filesystem::remove(listPath());
    std::filesystem::create_symlink(real, listPath());
    ASSERT_EQ(::chmod(real.c_str(), 0444), 0);
    const auto r = cli({"printers", "add", "P47", "USB", "USB"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(listPath()));
    EXPECT_EQ(vexa::test::readFile(real), "ZR-B400|USB|USB|desk\r\nP47|USB|USB|\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// ---- 2. data files and arguments: say what is wrong ----

using ArgumentsCli = CliFixture;

TEST_F(ArgumentsCli, WrongArgumentsAreUsageErrorsThatSayWhatIsAllowed) {
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* says;
    } cases[] = {
        {{"--printer", "0", "printers"}, 2, "'0' is not a row of the printer list"},
        {{"--printer", "-3", "model"}, 2, "rows are numbered from 1"},
        {{"--printer", "first", "model"}, 2, "'first' is not a number"},
        {{"printers", "modify", "-1", "P47", "USB", "USB"}, 2, "rows are numbered from 1"},
        {{"--yes", "printers", "remove", "0"}, 2, "rows are numbered from 1"},
        {{"--yes", "printers", "remove", "9"}, 1, ""},  // a row the list does not have
        {{"--lang", "English", "text", "_OK"}, 2, "is not a language identifier"},
        {{"--lang", "0x409", "text", "_OK"}, 2, "is not a language identifier"},
        {{"--model", "P47", "send", "1B", "--read", "0"}, 2, "'0' is not a number from 1 to 256"},
        // An item of more than one byte is refused, never cut to its low byte.
        {{"--model", "P47", "send", "1B404142"}, 2, "Command Error!0|1B404142"},
        {{"printers", "add", "P47", "NET", "10.0.0.1:70000"}, 1, "The port is not valid"},
        {{"printers", "add", "P47", "COM", "/dev/ttyS0,BAUDRATE_fast"}, 1, "The port is not valid"},
        {{"--model", "P47", "key", "set", "1", "2", "--text", "x", "--len", "300"},
         2,
         "'300' is not a number from 1 to 255"},
        // Bank, key, length and values are read as every other number.
        {{"--model", "P47", "key", "get", "256", "2", "1"},
         2,
         "'256' is not a number from 0 to 255"},
        {{"--model", "P47", "key", "get", "1", "0x10000", "1"},
         2,
         "'0x10000' is not a number from 0 to 65535"},
        {{"--model", "P47", "key", "get", "1", "two", "1"}, 2, "'two' is not a number"},
        {{"--model", "P47", "key", "get", "1", "2", "0"}, 2, "'0' is not a number from 1 to 255"},
        {{"--model", "P47", "key", "set", "1", "2", "--byte", "0x100"},
         2,
         "'0x100' is not a number from 0 to 255"},
        {{"--model", "P47", "key", "set", "1", "2", "--word", "-32769"},
         2,
         "'-32769' is not a number from -32768 to 65535"},
        // A mistyped command or option is named, with the nearest one when
        // one is near enough.
        {{"pictures", "prnt", "logo.GRF"},
         2,
         "unknown command 'prnt' for 'pictures'; did you mean 'print'?"},
        {{"staus", "x"}, 2, "unknown command 'staus' for 'vexa-cli'; did you mean 'status'?"},
        {{"frobnicate", "x"}, 2, "unknown command 'frobnicate' for 'vexa-cli'\n"},
        {{"--model", "P47", "info", "--jsn"},
         2,
         "unknown option '--jsn' for 'info'; did you mean '--json'?"},
        {{"pictures", "space", "--storage", "ram", "--verbos"},
         2,
         "unknown option '--verbos' for 'pictures space'; did you mean '--verbose'?"},
    };
    for (const Case& c : cases) {
        const std::string what = c.args[0] + " " + c.args[1];
        const auto r = cli(c.args, c.args[0] != "--lang");
        EXPECT_EQ(r.exitCode, c.exit) << what << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << what << ": " << r.err;
        EXPECT_LT(r.err.size(), 400u) << what << ": " << r.err;  // no 309-digit bounds
    }
    // An empty data folder name is no way of saying "the default folder".
    const auto r = runProgram(kCli, {"--files", "", "printers"}, env(), 20000);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("the data folder must be named"), std::string::npos) << r.err;
}

TEST_F(ArgumentsCli, LanguagesKeysAndModelsTheDataDoesNotHaveAreSaidSo) {
    // A language the file does not offer: its default, with a warning.
    auto r = cli({"--lang", "9999", "text", "_OK"}, false);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, text("_OK") + "\n");
    EXPECT_NE(r.err.find("does not offer language 9999; using 1033"), std::string::npos) << r.err;
    // A key no section holds.
    r = cli({"text", "NoSuchKey"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("has the key NoSuchKey"), std::string::npos) << r.err;
    // A model the model list does not name: a warning, and the run goes on.
    r = cli({"--model", "NoSuchModel", "--port", "USB", "model"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("CurrentModel: NoSuchModel"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("does not name NoSuchModel"), std::string::npos) << r.err;
}

TEST_F(ArgumentsCli, BrokenDataFilesAreReportedOnceEachAndTheRunGoesOn) {
    dir.write("files/PrinterTypeList_Label.ini", std::string("\x7F"
                                                             "ELF\x02\x01\x01\0\0\0",
                                                             10));
    std::filesystem::remove(files() + "/PrinterMap.ini");
    dir.write("files/ProtocolType.ini", "[Protocol\r\nTSPL=ZR-B400\r\n");
    const auto r = cli({"printers"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "1\tZR-B400\tUSB\tUSB\tdesk\n");
    for (const std::string& problem :
         {files() + "/PrinterTypeList_Label.ini is not text (it holds NUL bytes)",
          files() + "/PrinterMap.ini is missing",
          files() + "/ProtocolType.ini has a section header without \"]\" in line 1"})
        EXPECT_EQ(occurrences(r.err, problem), 1) << problem << "\n" << r.err;
    // The shipped data set itself has nothing to report.
    std::filesystem::remove_all(files());
    std::filesystem::copy(vexa::test::binDir() + "files", files(),
                          std::filesystem::copy_options::recursive);
    EXPECT_EQ(cli({"printers"}).err, "");
}

// ---- 3. no success for work that did not happen ----

// A printer on a real TCP port that takes every connection and at once
// closes it (FIN) or resets it (RST), reading nothing.
class DroppingPrinter {
  public:
    explicit DroppingPrinter(bool reset) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 64);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port = "NET,127.0.0.1:" + std::to_string(ntohs(a.sin_port));
        thread_ = std::thread([this, reset] {
            while (!stop_) {
                pollfd p{listen_, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                const int c = ::accept(listen_, nullptr, nullptr);
                if (c < 0)
                    continue;
                ++connections;
                if (reset) {
                    const linger now{1, 0};
                    ::setsockopt(c, SOL_SOCKET, SO_LINGER, &now, sizeof now);
                }
                ::close(c);
            }
        });
    }
    ~DroppingPrinter() {
        stop_ = true;
        thread_.join();
        ::close(listen_);
    }
    std::string port;
    std::atomic<int> connections{0};

  private:
    int listen_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

using DroppedConnectionCli = CliFixture;

TEST_F(DroppedConnectionCli, APrinterThatClosedTheConnectionIsAWriteFailure) {
    struct Case {
        std::vector<std::string> args;
        const char* model;
        const char* messageKey = "_Err_WriteData";
    } cases[] = {
        // The TSPL library's self-test reports its failure with the open text.
        {{"action", "config-page"}, "ZR-B400", "_Err_OpenPort"},
        {{"action", "factory-reset"}, "ZR-B400"},
        {{"action", "learn"}, "ZR-B400"},
        {{"action", "sensor-graph"}, "ZR-B400"},
        {{"action", "module-test"}, "ZR-B400"},
        {{"send", "1B", "40"}, "KD-200"},
        {{"kv", "set", "dpi", "203"}, "KD-200"},
        {{"key", "set", "1", "0xCE", "--byte", "2"}, "KD-200"},
    };
    DroppingPrinter printer(false);
    // The printer drops each connection before the first byte is written:
    // vexa-cli's connect() returns late (see slow_connect.cpp).
    auto slow = env();
    slow["LD_PRELOAD"] = VEXA_SLOW_CONNECT_LIBRARY;
    slow["VEXA_TEST_CONNECT_DELAY_MS"] = "100";
    slow["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--files", files(), "--lang", "1033",      "--yes",
                                         "--model", c.model, "--port", printer.port};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = runProgram(kCli, args, slow, 20000);
        const std::string what = c.args[0] + " " + c.args[1];
        EXPECT_EQ(r.exitCode, 1) << what << ": " << r.err;
        EXPECT_EQ(firstLine(r.err).rfind(text(c.messageKey) + ":", 0), 0u) << what << ": " << r.err;
        EXPECT_NE(r.err.find("the printer has closed the connection"), std::string::npos)
            << what << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << what << ": " << r.out;
    }
    EXPECT_EQ(printer.connections, static_cast<int>(std::size(cases)));
}

TEST_F(DroppedConnectionCli, APrinterThatResetTheConnectionIsNeverASuccess) {
    // The reset comes in while the port opens or, KD-200 asking for its
    // command language first, before the action is written: either way the
    // action fails with a message and prints nothing.
    DroppingPrinter printer(true);
    for (const char* action :
         {"config-page", "factory-reset", "learn", "sensor-graph", "module-test"}) {
        const auto r =
            cli({"--yes", "--model", "KD-200", "--port", printer.port, "action", action});
        EXPECT_EQ(r.exitCode, 1) << action << ": " << r.err;
        const std::string first = firstLine(r.err);
        EXPECT_TRUE(first.rfind(text("_Err_WriteData") + ":", 0) == 0 ||
                    first.rfind(text("_Err_OpenPort") + ":", 0) == 0)
            << action << ": " << r.err;
        EXPECT_NE(r.err.find("reset"), std::string::npos) << action << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << action << ": " << r.out;
    }
}

TEST_F(DroppedConnectionCli, ARequestWithoutReplyIsDoneOnlyOnceThePrinterTookIt) {
    // Without the late connect the printer's close may come in before the
    // request is written or while it is on its way; either way the printer
    // never read it (it answers the bytes with a reset), and the action is
    // not reported as done. The runs repeat because the order varies.
    DroppingPrinter printer(false);
    for (int run = 0; run < 6; ++run) {
        for (const char* action : {"learn", "factory-reset"}) {
            const auto r =
                cli({"--yes", "--model", "ZR-B400", "--port", printer.port, "action", action});
            EXPECT_EQ(r.exitCode, 1) << action << " run " << run << ": " << r.err;
            EXPECT_EQ(firstLine(r.err).rfind(text("_Err_WriteData") + ":", 0), 0u)
                << action << " run " << run << ": " << r.err;
            EXPECT_TRUE(r.out.empty()) << action << ": " << r.out;
        }
    }
}

// The emulated printer on TCP, in this process.
class SimCli : public CliFixture {
  protected:
    void SetUp() override {
        CliFixture::SetUp();
        sim = std::make_unique<vexa::sim::Simulator>(vexa::sim::Profile::keyValueLabel());
        port = "NET,127.0.0.1:" + std::to_string(sim->listenTcp("127.0.0.1", 0));
        sim->start();
    }
    ProgramResult device(std::vector<std::string> args) {
        args.insert(args.begin(), {"--model", "KD-200", "--port", port});
        return cli(args);
    }
    std::unique_ptr<vexa::sim::Simulator> sim;
    std::string port;
};

TEST_F(SimCli, AVersionReplyCutShortOrInTwoPartsIsAReadFailure) {
    const std::string version = *sim->value("version");
    auto whole = device({"info"});
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_NE(whole.out.find(version), std::string::npos) << whole.out;
    for (const char* fault : {"drop:5@getval:version", "split@getval:version"}) {
        sim->clearFaults();
        sim->injectFault(vexa::sim::Fault::parse(fault));
        const auto r = device({"info"});
        EXPECT_EQ(r.exitCode, 1) << fault << ": " << r.out;
        EXPECT_EQ(r.out.find("V1.0"), std::string::npos) << fault << ": " << r.out;
        EXPECT_NE(r.out.find(text("_Err_ReadData")), std::string::npos) << fault << ": " << r.out;
    }
}

TEST_F(SimCli, BlockFilesThatAreNoFileOrNoBlockAreRefusedBeforeAnythingIsSent) {
    const std::string fifo = dir.path() + "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string noMarker;
    for (int i = 0; i < 256; ++i)
        noMarker += "00 ";
    struct Case {
        std::string file;
        const char* says;
    } cases[] = {
        {"/dev/zero", "not a regular file"},
        {fifo, "not a regular file"},
        {dir.write("big.bin", std::string(64 * 1024, 'x')), "too large for a block file"},
        {dir.write("nomarker.txt", noMarker), "byte 0 is 00, not 78"},
        {dir.path() + "missing.bin", "No such file or directory"},
    };
    const int before = sim->connectionCount();
    for (const Case& c : cases) {
        const auto r = device({"param-block", "write", c.file});
        EXPECT_EQ(r.exitCode, 1) << c.file << ": " << r.err;
        EXPECT_EQ(firstLine(r.err).rfind(c.file + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_EQ(sim->connectionCount(), before);  // no port was even opened
}

// Runs vexa-cli with its standard output on a pseudo-terminal, as a user
// at a terminal would; returns what the terminal received.
std::string onTerminal(const std::vector<std::string>& args,
                       const std::map<std::string, std::optional<std::string>>& env) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return "(no pseudo-terminal)";
    const std::string slave = ::ptsname(master);
    std::vector<std::string> argStrings{kCli};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e)
        envStrings.emplace_back(*e);
    for (const auto& [k, v] : env)
        if (v)
            envStrings.push_back(k + "=" + *v);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int s = ::open(slave.c_str(), O_RDWR);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(s, STDOUT_FILENO);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDERR_FILENO);
        std::vector<char*> argv, envp;
        for (auto& a : argStrings)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : envStrings)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        ::execve(kCli.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    std::string out;
    int status = 0;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 200) > 0) {
            char buf[512];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) {
                out.append(buf, static_cast<std::size_t>(n));
                continue;
            }
        }
        if (::waitpid(pid, &status, WNOHANG) == pid)
            break;
    }
    ::close(master);
    return out;
}

TEST_F(SimCli, AValueFullOfControlBytesIsShownEscapedOnATerminal) {
    sim->setValue("bt_name",
                  "VEXA\x1B[2J\x07"
                  "7");
    const std::vector<std::string> args = {"--files", files(),  "--lang", "1033",
                                           "--model", "KD-200", "--port", port,
                                           "kv",      "get",    "bt_name"};
    // The terminal turns the line end into CR LF.
    EXPECT_EQ(onTerminal(args, env()), "VEXA\\x1B[2J\\x077\r\n");
    // A script gets the value as it is; --hex shows every byte.
    auto r = device({"kv", "get", "bt_name"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "VEXA\x1B[2J\x07"
              "7\n");
    r = device({"kv", "get", "--hex", "bt_name"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "56 45 58 41 1B 5B 32 4A 07 37\n");
}

}  // namespace
