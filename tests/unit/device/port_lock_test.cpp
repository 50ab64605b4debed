// One program at a time per printer: the lock files of the ports, a second
// program that waits and then gives up naming the holder, the lock shared
// inside one program, a killed holder that blocks nobody, and a port session
// that does not touch a port another program holds. Two transports in one
// process stand for two programs: their locks are separate open files, as
// two processes' are.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/clock.h"
#include "app/context.h"
#include "app/ui.h"
#include "device/port_lock.h"
#include "device/port_session.h"
#include "device/transport.h"
#include "scripted_port.h"
#include "test_support.h"

namespace vexa::device {
namespace {

using namespace std::chrono_literals;

// One program: its context, its transport over a scripted line, and lock
// folders of the test's own.
struct Program {
    Program(const test::TempDir& dir, std::string name)
        : ctx(dir.path(), dir.path(), ui, clock),
          line(std::make_shared<test::ScriptedLine>()),
          t(ctx, test::scriptedFactory(line)) {
        ctx.printer.currentPort = "NET,192.0.2.10";
        ctx.printer.sdkModelName = "ZR-B400";
        ctx.texts = {{"_Err_OpenPort", "open failed"},
                     {"_Err_Cause_InUse", "in use by {0}, pid {1}"},
                     {"_Busy_PrinterInUse", "in use by {0}, pid {1}; waiting {2} s"}};
        t.portLocks().setProgram(std::move(name));
        t.portLocks().setFolders({dir.path() + "run/", dir.path() + "lock/"});
        std::filesystem::create_directories(dir.path() + "lock");
    }
    app::RecordingUi ui;
    app::FakeClock clock;
    app::Context ctx;
    std::shared_ptr<test::ScriptedLine> line;
    Transport t;
};

TEST(PortLockFile, EveryPortStringNamesAFileInsideItsLockFolder) {
    const PortLockFolders folders{"/run/user/7/vexa-utility/", "/run/lock/"};
    struct Case {
        const char* port;
        const char* file;  // "" when only the rules below are checked
    };
    const Case cases[] = {
        {"NET,192.168.1.100", ""},
        {"USB", "/run/user/7/vexa-utility/USB.lock"},
        // Any USB string may name the printer "USB" finds first.
        {"USB,VID_5E10&PID_0A01,SN42", "/run/user/7/vexa-utility/USB.lock"},
        {"USB,VID_5E10&PID_0A01,../../../etc/passwd", "/run/user/7/vexa-utility/USB.lock"},
        {"USB,1-4.2", "/run/user/7/vexa-utility/USB.lock"},
        {"/dev/ttyUSB0,BAUDRATE_115200", "/run/lock/LCK..ttyUSB0"},
        {"COM1", ""},
        {"/dev/pts/5,BAUDRATE_9600", "/run/lock/LCK..pts_5"},
        {"/dev/../etc/shadow,BAUDRATE_9600", ""},
        {"/dev/lp0", ""},
        {"NET,[fe80::1]:9100", ""},
        {"NET,../../x:9100", ""},
        {"NET,a/b\\c d:9100", ""},
        {"../../../../tmp/x", ""},
        {"no such port at all", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        const std::string file = portLockFile(folders, c.port);
        if (*c.file) {
            EXPECT_EQ(file, c.file);
        }
        const bool inUser = file.rfind(folders.user, 0) == 0;
        const bool inSerial = file.rfind(folders.serial, 0) == 0;
        ASSERT_TRUE(inUser || inSerial) << file;
        const std::string name = file.substr(inUser ? folders.user.size() : folders.serial.size());
        EXPECT_EQ(name.find('/'), std::string::npos) << name;
        EXPECT_NE(name, "..");
        EXPECT_LE(name.size(), 200u);
    }
    // One printer, one file, however its port is written; two printers, two.
    EXPECT_EQ(portLockFile(folders, "NET,192.168.1.100"),
              portLockFile(folders, "NET,192.168.1.100:9100"));
    EXPECT_EQ(portLockFile(folders, "NET,Printer.Example"),
              portLockFile(folders, "NET,printer.example:9100"));
    EXPECT_NE(portLockFile(folders, "NET,192.168.1.100:9100"),
              portLockFile(folders, "NET,192.168.1.100:9101"));
    EXPECT_NE(portLockFile(folders, "NET,a/b:9100"), portLockFile(folders, "NET,a_b:9100"));
    // A device outside /dev never goes to the shared lock folder.
    EXPECT_EQ(portLockFile(folders, "/dev/../etc/shadow,BAUDRATE_9600").rfind(folders.user, 0), 0u);
}

TEST(PortLock, ASecondProgramWaitsForTheFirstThenHasThePrinter) {
    test::TempDir dir;
    Program cli(dir, "vexa-cli"), gui(dir, "vexa-utility");
    auto first = std::make_unique<PortLock>(cli.t);
    ASSERT_TRUE(first->held()) << first->failure().systemText;
    const std::string file = first->file();
    char pid[16];
    std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
    EXPECT_EQ(test::readFile(file), std::string(pid) + "vexa-cli\n");

    std::atomic<int> told{0};
    PortHolder toldHolder;
    gui.t.portLocks().setWaitNotice([&](const PortHolder& h, int waitMs) {
        ++told;
        toldHolder = h;
        EXPECT_EQ(waitMs, kPortLockWaitMs);
    });
    std::thread letGo([&] {
        std::this_thread::sleep_for(150ms);
        first.reset();
    });
    const PortLock second(gui.t);
    letGo.join();
    EXPECT_TRUE(second.held());
    EXPECT_EQ(told, 1);  // once, however long it waited
    EXPECT_EQ(toldHolder.program, "vexa-cli");
    EXPECT_EQ(toldHolder.pid, ::getpid());
    EXPECT_EQ(test::readFile(file).substr(11), "vexa-utility\n");
}

TEST(PortLock, ASecondProgramGivesUpAfterTheWaitAndNamesTheHolder) {
    test::TempDir dir;
    Program cli(dir, "vexa-cli"), gui(dir, "vexa-utility");
    const PortLock first(cli.t);
    ASSERT_TRUE(first.held());
    gui.t.portLocks().setWaitMs(200);
    int told = 0;
    gui.t.portLocks().setWaitNotice([&](const PortHolder&, int waitMs) {
        ++told;
        EXPECT_EQ(waitMs, 200);
    });
    const auto start = std::chrono::steady_clock::now();
    const PortLock second(gui.t);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_EQ(second.status(), PortLockStatus::InUse);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(second.holder().program, "vexa-cli");
    EXPECT_EQ(second.resultCode(), kPortInUse);
    const app::Notice n = second.errorNotice(gui.ctx);
    EXPECT_EQ(n.key, "_Err_OpenPort");
    EXPECT_EQ(n.text, "open failed:-15\nin use by vexa-cli, pid " + std::to_string(::getpid()));
    EXPECT_EQ(portWaitText(gui.ctx, second.holder(), 10000),
              "in use by vexa-cli, pid " + std::to_string(::getpid()) + "; waiting 10 s");

    // The transport's stop flag ends a wait at once.
    gui.t.portLocks().setWaitMs(60000);
    gui.t.setStopRequested(true);
    const PortLock stopped(gui.t);
    EXPECT_EQ(stopped.status(), PortLockStatus::Cancelled);
    EXPECT_EQ(stopped.resultCode(), kCancelled);
}

TEST(PortLock, OneProgramSharesItsLockAndTheLastScopeRemovesTheFile) {
    test::TempDir dir;
    Program cli(dir, "vexa-cli"), other(dir, "vexa-utility");
    other.t.portLocks().setWaitMs(0);
    std::string file;
    {
        const PortLock outer(cli.t);
        ASSERT_TRUE(outer.held());
        file = outer.file();
        {
            const PortLock inner(cli.t, "NET,192.0.2.10:9100");  // the same printer
            EXPECT_TRUE(inner.held());
            EXPECT_TRUE(cli.t.portLocks().holds("NET,192.0.2.10"));
        }
        // The inner scope's end leaves the outer one's lock in place.
        EXPECT_TRUE(cli.t.portLocks().holds("NET,192.0.2.10"));
        EXPECT_EQ(PortLock(other.t).status(), PortLockStatus::InUse);
        // Another printer is another lock.
        EXPECT_TRUE(PortLock(other.t, "NET,192.0.2.11").held());
    }
    EXPECT_FALSE(cli.t.portLocks().holds("NET,192.0.2.10"));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(PortLock(other.t).held());
}

TEST(PortLock, AKilledHolderBlocksNobody) {
    test::TempDir dir;
    Program gui(dir, "vexa-utility");
    const std::string file = portLockFile(gui.t.portLocks().folders(), "NET,192.0.2.10");
    std::filesystem::create_directories(dir.path() + "run");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Takes the lock as a program does, then is killed holding it.
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0644);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            ::_exit(1);
        const char text[] = "        77\nvexa-cli\n";
        (void)!::write(fd, text, sizeof text - 1);
        (void)!::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    gui.t.portLocks().setWaitMs(100);
    EXPECT_EQ(PortLock(gui.t).status(), PortLockStatus::InUse);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // Its file is still there; its lock went with it.
    EXPECT_TRUE(std::filesystem::exists(file));
    gui.t.portLocks().setWaitMs(0);
    EXPECT_TRUE(PortLock(gui.t).held());
}

TEST(PortLock, ASerialProgramsLiveLockFileHoldsThePortToo) {
    test::TempDir dir;
    Program gui(dir, "vexa-utility");
    gui.t.portLocks().setWaitMs(0);
    const std::string port = "/dev/ttyS9,BAUDRATE_9600";
    const std::string file = portLockFile(gui.t.portLocks().folders(), port);
    ASSERT_EQ(file, dir.path() + "lock/LCK..ttyS9");
    // The parent of this test is alive and none of ours: a serial program
    // that writes its process id and takes no flock.
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getppid()));
    dir.write("lock/LCK..ttyS9", text);
    const PortLock held(gui.t, port);
    EXPECT_EQ(held.status(), PortLockStatus::InUse);
    EXPECT_EQ(held.holder().pid, ::getppid());
    EXPECT_FALSE(held.holder().program.empty());  // from /proc
    // A process that has ended holds nothing: its file is taken over.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(child));
    dir.write("lock/LCK..ttyS9", text);
    const PortLock taken(gui.t, port);
    EXPECT_TRUE(taken.held());
    EXPECT_EQ(test::readFile(file).substr(10), "\nvexa-utility\n");
}

TEST(PortLock, APortSessionLeavesAPrinterAnotherProgramHoldsUntouched) {
    test::TempDir dir;
    Program cli(dir, "vexa-cli"), gui(dir, "vexa-utility");
    gui.t.portLocks().setWaitMs(50);
    cli.t.portLocks().setWaitMs(0);
    {
        const PortLock held(cli.t);
        const PortSession port(gui.t);
        EXPECT_FALSE(port.opened());
        EXPECT_EQ(port.result(), kPortInUse);
        EXPECT_EQ(port.failure().cause, FailureCause::InUse);
        EXPECT_EQ(port.failure().where, "vexa-cli");
        EXPECT_EQ(port.openErrorText(),
                  "open failed:-15\nin use by vexa-cli, pid " + std::to_string(::getpid()));
        EXPECT_EQ(gui.line->opens, 0);  // nothing reached the port
    }
    // The session holds the lock while it is open, and lets go when it closes.
    {
        const PortSession port(gui.t);
        EXPECT_TRUE(port.opened());
        EXPECT_TRUE(gui.t.portLocks().holds("NET,192.0.2.10"));
        EXPECT_EQ(PortLock(cli.t).status(), PortLockStatus::InUse);
    }
    EXPECT_FALSE(gui.t.portLocks().holds("NET,192.0.2.10"));
    EXPECT_EQ(gui.line->opens, 1);
}

TEST(PortLock, AFolderThatIsNotTheUsersOwnIsRefused) {
    test::TempDir dir;
    Program gui(dir, "vexa-utility");
    std::filesystem::create_directories(dir.path() + "open");
    ::chmod((dir.path() + "open").c_str(), 0777);
    gui.t.portLocks().setFolders({dir.path() + "open/", ""});
    const PortLock lock(gui.t);
    EXPECT_EQ(lock.status(), PortLockStatus::Failed);
    EXPECT_EQ(lock.resultCode(), kOpenFailed);
    EXPECT_EQ(lock.failure().where, dir.path() + "open");
    // A link planted where the lock file goes is not followed.
    gui.t.portLocks().setFolders({dir.path() + "run/", ""});
    std::filesystem::create_directories(dir.path() + "run");
    ::chmod((dir.path() + "run").c_str(), 0700);
    const std::string file = portLockFile(gui.t.portLocks().folders(), "NET,192.0.2.10");
    std::filesystem::create_symlink(dir.path() + "victim", file);
    EXPECT_EQ(PortLock(gui.t).status(), PortLockStatus::Failed);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "victim"));
}

}  // namespace
}  // namespace vexa::device
