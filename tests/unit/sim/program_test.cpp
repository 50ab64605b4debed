// The vexa-sim program: its start-up lines, serving, faults from the
// command line, the status switch and a clean end on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "sim_clients.h"
#include "test_support.h"

namespace vexa::sim::test {
namespace {

// Runs vexa-sim from the build folder as a child process, with its standard output and error on
// two pipes; the destructor kills and reaps the child unless wait() has already done so.
class Program {
  public:
    explicit Program(std::vector<std::string> args) {
        int out[2];
        int err[2];
        // Both pipes must exist before the fork, because the child writes into one end of each and
        // the parent reads from the other.
        if (::pipe(out) != 0 || ::pipe(err) != 0) {
            throw std::runtime_error("pipe");
        }
        pid_ = ::fork();
        // The child redirects its standard output and error into the pipes; if execv returns, the
        // child leaves with 127, which wait() reports like any other exit code.
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::close(out[0]);
            ::close(err[0]);
            std::vector<char*> argv;
            static std::string program = vexa::test::binDir() + "vexa-sim";
            argv.push_back(program.data());
            for (auto& a : args) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        // The parent closes its write ends first, so reads here reach end of file once the child
        // has exited.
        out_ = ::fdopen(out[0], "r");
        errFd_ = err[0];
    }
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_) {
            std::fclose(out_);
        }
        ::close(errFd_);
    }

    // The next line of standard output (empty at its end).
    std::string line() {
        char buf[512];
        // fgets stops after 511 bytes, so a longer line comes back in pieces over several calls.
        if (!std::fgets(buf, sizeof buf, out_)) {
            return {};
        }
        std::string s(buf);
        if (!s.empty() && s.back() == '\n') {
            s.pop_back();
        }
        return s;
    }
    std::string errors() {
        std::string all;
        char buf[512];
        ssize_t n = 0;
        // Reads until end of file, so this blocks until the child closes its standard error,
        // normally by exiting.
        while ((n = ::read(errFd_, buf, sizeof buf)) > 0) {
            all.append(buf, static_cast<std::size_t>(n));
        }
        return all;
    }
    int signalAndWait(int sig) {
        ::kill(pid_, sig);
        return wait();
    }
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        // An exit gives its own code, and death by a signal gives 128 plus the signal number: a
        // process killed by SIGTERM reads 143, while one that handles it and exits reads its own
        // code. Clearing pid_ stops the destructor from signalling a process that has already been
        // reaped.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

  private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
    int errFd_ = -1;
};

class SimProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        // A missing binary makes the tests skip rather than fail.
        if (!std::filesystem::exists(vexa::test::binDir() + "vexa-sim")) {
            GTEST_SKIP() << "vexa-sim is not built";
        }
    }
};

TEST_F(SimProgram, ServesTcpAndATerminalAndEndsCleanlyOnSigterm) {
    vexa::test::TempDir dir;
    // Port 0 lets the system pick a free port, which the start-up lines report. --status-bits 2012
    // shows up as bytes 0x20 and 0x12 at offsets 17 and 18 of the status block, and the fault cuts
    // the first get_version reply short.
    Program p({"--profile", vexa::test::sourceDir() + "data/sim/kv-label.ini", "--listen",
               "127.0.0.1:0", "--pty", "--baud", "19200", "--spool", dir.path() + "spool", "--log",
               dir.path() + "sim.log", "--status-bits", "2012", "--fault", "short:1@get_version"});
    EXPECT_EQ(p.line(), "model: KD-200 (key/value protocol)");
    const std::string tcp = p.line();
    // The streamed p.errors() runs only when the assertion fails.
    ASSERT_EQ(tcp.rfind("tcp: 127.0.0.1:", 0), 0u) << tcp << p.errors();
    const auto port = static_cast<std::uint16_t>(std::stoi(tcp.substr(15)));
    const std::string pty = p.line();
    ASSERT_EQ(pty.rfind("pty: /dev/", 0), 0u) << pty;

    {
        TcpClient c(port);
        const Bytes status = c.request(getval("printer_status"), 20);
        ASSERT_EQ(status.size(), 20u);
        EXPECT_EQ(status[17], 0x20);
        EXPECT_EQ(status[18], 0x12);
        c.send(bytes("ZZZGETVERSION\r\n"));
        // Because of the fault, the first version reply is a single byte; the next request is
        // answered in full, four bytes for this profile.
        EXPECT_EQ(c.readFor(kSilence), (Bytes{0x01})) << "the command-line fault";
        EXPECT_EQ(c.request(bytes("ZZZGETVERSION\r\n"), 4).size(), 4u);
    }
    {
        // substr(5) drops "pty: " and leaves the device path.
        PtyClient serial(pty.substr(5));
        EXPECT_EQ(serial.speed(), B19200);
        EXPECT_EQ(serial.request({0x1B, 0x1B, 0x08}, 1), (Bytes{0x01}));
        serial.send(bytes("CLS\r\nPRINT 1\r\n"));
        // The pause gives the simulator time to take in the print data before SIGTERM arrives.
        std::this_thread::sleep_for(100ms);
    }
    // Exit code 0 means SIGTERM was handled; by then the log and the single spooled job must
    // already be on disk.
    EXPECT_EQ(p.signalAndWait(SIGTERM), 0);
    EXPECT_NE(vexa::test::readFile(dir.path() + "sim.log").find("< protocol_query"),
              std::string::npos);
    const auto spool = dir.path() + "spool";
    ASSERT_TRUE(std::filesystem::exists(spool));
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(spool)) {
        files.push_back(e.path().string());
    }
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(vexa::test::readFile(files[0]), "CLS\r\nPRINT 1\r\n");
}

TEST_F(SimProgram, WrongUsageAndBadProfilesExitTwoWithAMessage) {
    vexa::test::TempDir dir;
    const std::string bad = dir.write("bad.ini", "[printer]\njourney = far\n");
    // The literal is split so that the \x7f escape does not absorb the hex letters after it, and
    // the explicit length of 21 keeps the embedded zero bytes.
    const std::string garbage =
        dir.write("garbage.ini", std::string("\x7f"
                                             "ELF\x02\x01\x01\x00\x00\x00\x00[values]\x00\x03",
                                             21));
    const std::string open = dir.write("open.ini", "[printer\nmodel = X\n");
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    };
    const std::vector<Case> cases{
        {{"--profile", bad}, "journey"},
        {{"--profile", garbage}, "binary data"},
        {{"--profile", dir.path()}, "a folder"},
        {{"--profile", open}, "line 1: section header without \"]\""},
        {{"--profile", dir.path() + "missing.ini"}, "no such file"},
        {{"--frob"}, "--frob"},
        {{"--baud", "99999999999"}, "--baud"},
        {{"--baud", "12345"}, "--baud"},
        {{"--baud", "300"},
         "(1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600)"},
        {{"--fault", "explode"}, "explode"},
        {{"--fault", "drop@nosuch"}, "unknown request \"nosuch\""},
        {{"--listen", "nowhere"}, "--listen"},
        {{"--listen"}, "--listen"},
        {{"--status-bits", "zz"}, "--status-bits"},
        {{"--idle-timeout", "-1"}, "--idle-timeout"},
        {{"--job-idle", "5"}, "--job-idle"},
        {{"--listen", "none"}, "nothing to serve"},
    };
    for (const Case& c : cases) {
        Program p(c.args);
        // wait() comes first, so errors() reads standard error to its end after the child has
        // exited.
        EXPECT_EQ(p.wait(), 2) << c.args[0] << " " << c.mentions;
        const std::string errors = p.errors();
        EXPECT_NE(errors.find(c.mentions), std::string::npos) << errors;
    }
    Program help({"--help"});
    EXPECT_NE(help.line().find("vexa-sim"), std::string::npos);
    EXPECT_EQ(help.wait(), 0);
}

TEST_F(SimProgram, AnIdleClientGivesWayAfterTheTimeoutGivenOnTheCommandLine) {
    // Without --profile, the program reports the model ZR-B400.
    Program p({"--listen", "127.0.0.1:0", "--idle-timeout", "200"});
    EXPECT_EQ(p.line(), "model: ZR-B400 (key/value protocol)");
    const std::string tcp = p.line();
    ASSERT_EQ(tcp.rfind("tcp: 127.0.0.1:", 0), 0u) << tcp << p.errors();
    const auto port = static_cast<std::uint16_t>(std::stoi(tcp.substr(15)));
    TcpClient idle(port);
    // The sleep makes sure the idle client is accepted before the second one connects.
    std::this_thread::sleep_for(50ms);  // accepted first
    TcpClient next(port);
    EXPECT_EQ(next.request(bytes("ZZZGETVERSION\r\n"), 3).size(), 3u);
    idle.readFor(kSilence);
    EXPECT_TRUE(idle.peerClosed());
    // SIGINT ends the program with 0, as SIGTERM does.
    EXPECT_EQ(p.signalAndWait(SIGINT), 0);
}

}  // namespace
}  // namespace vexa::sim::test
