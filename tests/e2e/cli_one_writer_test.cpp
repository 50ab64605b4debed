// Nothing lost, nothing replaced: two vexa-cli writing one emulated printer
// at once (over real TCP) never lose a change, a second program waits for
// the first and then says who holds the printer, and no file the program
// writes for the user replaces a folder, a pipe, a socket or a device.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/context.h"
#include "app/profile.h"
#include "app/ui.h"
#include "device/port_lock.h"
#include "device/transport.h"
#include "run_program.h"
#include "sim/simulator.h"
#include "test_support.h"

using nlohmann::json;
using vexa::test::ProgramResult;
using vexa::test::TempDir;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

const std::string kCli = vexa::test::binDir() + "vexa-cli";

std::string text(const std::string& key) {
    return vexa::app::iniRead(vexa::test::binDir() + "files/UtilityForLabelLanguage.ini", "1033",
                              key);
}

std::string filled(std::string pattern, const std::vector<std::string>& values) {
    for (std::size_t i = 0; i < values.size(); ++i)
        pattern = vexa::app::fillPlaceholder(pattern, "{" + std::to_string(i) + "}", values[i]);
    return pattern;
}

int count(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (auto at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

// An emulated label printer on loopback, and vexa-cli runs with a home and a
// runtime folder of their own (where the printer locks are).
class OneWriter : public ::testing::Test {
  protected:
    OneWriter() : sim(vexa::sim::Profile::sample("tspl-label")) {
        port = "NET,127.0.0.1:" + std::to_string(sim.listenTcp("127.0.0.1", 0));
        sim.start();
        fs::create_directories(runtime());
        fs::permissions(runtime(), fs::perms::owner_all);
    }
    std::string runtime() const { return home.path() + "xdg"; }
    ProgramResult cli(std::vector<std::string> args, int timeoutMs = 30000) {
        std::vector<std::string> all = {"--lang", "1033", "--model", "MRW219", "--port", port};
        all.insert(all.end(), args.begin(), args.end());
        return vexa::test::runProgram(kCli, all,
                                      {{"LOCALAPPDATA", home.path()},
                                       {"VEXA_SYSTEM_ROOT", home.path()},
                                       {"XDG_RUNTIME_DIR", runtime()},
                                       {"LANG", "en_US.UTF-8"}},
                                      timeoutMs);
    }
    json fields() {
        const ProgramResult r = cli({"--json", "params"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0 ? json::parse(r.out)["fields"] : json::object();
    }

    TempDir home;
    vexa::sim::Simulator sim;
    std::string port;
};

TEST_F(OneWriter, TwoParamsSetAtOnceKeepBothChangesOrTheSecondSaysThePrinterIsInUse) {
    const std::string inUse = filled(text("_Err_Cause_InUse"), {"vexa-cli", ""});
    // "; waiting up to": the part of the waiting text no other text has.
    const std::string pattern = text("_Busy_PrinterInUse");
    const std::string waiting =
        pattern.substr(pattern.find("{1}") + 3, pattern.find("{2}") - pattern.find("{1}") - 3);
    ASSERT_FALSE(waiting.empty());
    int bothWritten = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string density = round % 2 ? "6" : "10";
        const std::string length = std::to_string(150 + round);
        auto first = std::async(std::launch::async, [&] {
            return cli({"params", "set", "cmbDensity=" + density});
        });
        auto second = std::async(std::launch::async, [&] {
            return cli({"params", "set", "txtLabelMaxLength=" + length});
        });
        const ProgramResult a = first.get();
        const ProgramResult b = second.get();
        sim.waitUntilServed(5s);
        const json now = fields();
        for (const auto* r : {&a, &b}) {
            // Success only for a change that is there; a failure only because
            // the other held the printer all the while.
            if (r->exitCode == 1) {
                EXPECT_NE(r->err.find(inUse.substr(0, inUse.find(", pid"))), std::string::npos)
                    << r->err;
            } else {
                EXPECT_EQ(r->exitCode, 0) << r->err;
            }
            EXPECT_LE(count(r->err, waiting), 1) << "the wait is said once: " << r->err;
        }
        if (a.exitCode == 0) {
            EXPECT_EQ(now["cmbDensity"], density) << "a change reported as set was lost";
        }
        if (b.exitCode == 0) {
            EXPECT_EQ(now["txtLabelMaxLength"], length) << "a change reported as set was lost";
        }
        bothWritten += a.exitCode == 0 && b.exitCode == 0;
    }
    // Each run holds the printer for well under the wait: both always get it.
    EXPECT_EQ(bothWritten, 6);
}

// The desktop program (this process, as far as the lock goes) holds the
// printer; vexa-cli waits for it and says so once on standard error.
TEST_F(OneWriter, ASecondProgramWaitsAndThenSaysWhoHoldsThePrinter) {
    vexa::app::RecordingUi ui;
    vexa::app::Context ctx(home.path(), home.path(), ui);
    ctx.printer.currentPort = port;
    vexa::device::Transport desktop(ctx);
    desktop.portLocks().setProgram("vexa-utility");
    desktop.portLocks().setFolders({runtime() + "/vexa-utility/", ""});
    const std::string holder = "vexa-utility, pid " + std::to_string(::getpid());
    const std::string waitText =
        filled(text("_Busy_PrinterInUse"), {"vexa-utility", std::to_string(::getpid()), "10"});

    // Let go after a second: the command then runs.
    auto lock = std::make_unique<vexa::device::PortLock>(desktop);
    ASSERT_TRUE(lock->held()) << lock->failure().systemText;
    std::thread letGo([&] {
        std::this_thread::sleep_for(1s);
        lock.reset();
    });
    ProgramResult r = cli({"connect"});
    letGo.join();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(count(r.err, waitText), 1) << r.err;

    // Held for longer than the wait: nothing is sent, exit 1 naming the holder.
    sim.waitUntilServed(5s);
    const int connections = sim.connectionCount();
    const vexa::device::PortLock kept(desktop);
    ASSERT_TRUE(kept.held());
    const auto start = std::chrono::steady_clock::now();
    r = cli({"params", "set", "cmbDensity=6"}, 60000);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(count(r.err, waitText), 1) << r.err;
    EXPECT_NE(
        r.err.find(filled(text("_Err_Cause_InUse"), {"vexa-utility", std::to_string(::getpid())})),
        std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(sim.connectionCount(), connections);
}

// Binds a socket at path and leaves it there.
bool makeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof addr.sun_path)
        return false;
    std::copy(path.begin(), path.end(), addr.sun_path);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

mode_t typeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// A 2 x 2 BMP, white and black.
std::string smallBmp() {
    std::string out(54 + 16, '\0');
    const unsigned char header[] = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                                    0,   0,   0,  2, 0, 0, 0, 2, 0, 0, 0,  1, 0, 24, 0};
    std::copy(std::begin(header), std::end(header), out.begin());
    for (int i = 0; i < 6; ++i)
        out[54 + static_cast<std::size_t>(i)] = static_cast<char>(0xFF);
    return out;
}

TEST_F(OneWriter, NothingTheProgramWritesReplacesAFolderAPipeASocketOrADevice) {
    const std::string picture = home.write("in.bmp", smallBmp());
    struct Target {
        const char* what;
        std::function<std::string()> make;  // "" when it cannot be made here
        const char* key;
    };
    const Target targets[] = {
        {"a folder",
         [&] {
             fs::create_directory(home.file("folder"));
             return home.file("folder");
         },
         "_Err_NotAFile_Folder"},
        {"a FIFO",
         [&] {
             ::mkfifo(home.file("fifo").c_str(), 0600);
             return home.file("fifo");
         },
         "_Err_NotAFile_Fifo"},
        {"a link to a FIFO",
         [&] {
             fs::create_symlink(home.file("fifo"), home.file("to-fifo"));
             return home.file("to-fifo");
         },
         "_Err_NotAFile_Fifo"},
        {"a socket", [&] { return makeSocket(home.file("sock")) ? home.file("sock") : ""; },
         "_Err_NotAFile_Socket"},
        {"a device like /dev/null",
         [&] {
             const std::string f = home.file("null");
             return ::mknod(f.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0 ? f : "";
         },
         "_Err_NotAFile_Device"},
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(t.what);
        const std::string target = t.make();
        if (target.empty())
            continue;
        const mode_t type = typeOf(target);
        const std::string message = filled(text(t.key), {target});
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"pictures", "convert", picture, target},
              std::vector<std::string>{"params", "backup", target}}) {
            SCOPED_TRACE(args[0] + " " + args[1]);
            const ProgramResult r = cli(args);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err, message + "\n");
            EXPECT_EQ(typeOf(target), type) << "it is still what it was";
        }
    }
    // The backup is refused before the printer is asked.
    sim.waitUntilServed(5s);
    EXPECT_EQ(sim.connectionCount(), 0);

    // A file is replaced, with its rights.
    const std::string png = home.write("out.png", "old");
    ::chmod(png.c_str(), 0640);
    ProgramResult r = cli({"pictures", "convert", picture, png});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(vexa::test::readFile(png).substr(1, 3), "PNG");
    struct stat st {};
    ASSERT_EQ(::stat(png.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A file the program reads that is none says what it is.
    struct Read {
        std::vector<std::string> args;
        std::string message;
    };
    const Read reads[] = {
        {{"pictures", "convert", home.file("folder"), home.file("a.png")},
         filled(text("_Err_NotAFile_Folder"), {home.file("folder")})},
        {{"pictures", "convert", "/dev/zero", home.file("a.png")},
         filled(text("_Err_NotAFile_Device"), {"/dev/zero"})},
        {{"params", "restore", "/dev/zero"}, filled(text("_Err_NotAFile_Device"), {"/dev/zero"})},
        {{"params", "restore", home.file("fifo")},
         filled(text("_Err_NotAFile_Fifo"), {home.file("fifo")})},
        {{"pictures", "download", home.file("fifo")},
         filled(text("_Err_NotAFile_Fifo"), {home.file("fifo")})},
        {{"font-download", home.file("folder")},
         filled(text("_Err_NotAFile_Folder"), {home.file("folder")})},
    };
    for (const Read& c : reads) {
        std::string command;
        for (const std::string& a : c.args)
            command += (command.empty() ? "" : " ") + a;
        SCOPED_TRACE(command);
        r = cli(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(home.file("a.png")));
    }
    r = cli({"params", "backup", ""});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    sim.waitUntilServed(5s);
    EXPECT_EQ(sim.connectionCount(), 0);
}

}  // namespace
