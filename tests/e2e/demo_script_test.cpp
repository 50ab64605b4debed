// The demo (scripts/run.sh --demo) leaves no emulated printer behind: not
// when the desktop program is told to quit, and not when the script itself
// is killed without a chance to clean up.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

using vexa::test::TempDir;

namespace {

using Clock = std::chrono::steady_clock;

struct ProcessInfo {
    pid_t pid = 0;
    pid_t parent = 0;
    char state = '?';
    std::string command;  // the command line, arguments separated by blanks
};

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every process of the machine, from /proc.
std::vector<ProcessInfo> processes() {
    std::vector<ProcessInfo> list;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return list;
    while (const dirent* entry = ::readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        ProcessInfo info;
        info.pid = static_cast<pid_t>(std::stol(name));
        const std::string stat = readAll("/proc/" + name + "/stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos || close + 4 >= stat.size())
            continue;
        info.state = stat[close + 2];
        info.parent = static_cast<pid_t>(std::atol(stat.c_str() + close + 4));
        info.command = readAll("/proc/" + name + "/cmdline");
        for (char& c : info.command)
            if (c == '\0')
                c = ' ';
        list.push_back(info);
    }
    ::closedir(proc);
    return list;
}

bool alive(const ProcessInfo& p) {
    return p.state != 'Z' && p.state != 'X';
}

// The live emulators of one demo (their spool folders are in its folder).
std::vector<pid_t> emulatorsOf(const std::string& demoDir) {
    std::vector<pid_t> found;
    for (const auto& p : processes())
        if (alive(p) && p.command.find("vexa-sim") != std::string::npos &&
            p.command.find(demoDir) != std::string::npos)
            found.push_back(p.pid);
    return found;
}

// The desktop program the script started.
// The process catches SIGTERM (its handler is installed): the caught-signal
// mask of /proc/PID/status has the signal's bit.
bool catchesTerm(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1U;
    return false;
}

pid_t programOf(pid_t script) {
    for (const auto& p : processes())
        if (alive(p) && p.parent == script && p.command.find("vexa-utility") != std::string::npos)
            return p.pid;
    return 0;
}

bool gone(pid_t pid) {
    for (const auto& p : processes())
        if (p.pid == pid)
            return !alive(p);
    return true;
}

template <typename Done>
bool waitFor(Done done, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// scripts/run.sh --demo --no-build, with the programs of this build on
// Qt's offscreen platform; its output goes to a file.
class DemoScript {
  public:
    explicit DemoScript(const TempDir& home) : demoDir_(home.path() + "demo") {
        const std::string out = home.path() + "script.out";
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::setenv("VEXA_BUILD_DIR", (vexa::test::binDir() + "..").c_str(), 1);
            ::setenv("VEXA_DEMO_DIR", demoDir_.c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("QT_LOGGING_RULES", "qt.qpa.*=false", 1);
            ::setenv("LOCALAPPDATA", (home.path() + "user").c_str(), 1);
            ::setenv("VEXA_SYSTEM_ROOT", home.path().c_str(), 1);
            ::setenv("LANG", "en_US.UTF-8", 1);
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            const std::string script = vexa::test::sourceDir() + "scripts/run.sh";
            ::execl("/bin/bash", "bash", script.c_str(), "--no-build", "--demo",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        output_ = out;
    }
    ~DemoScript() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    DemoScript(const DemoScript&) = delete;
    DemoScript& operator=(const DemoScript&) = delete;

    pid_t pid() const { return pid_; }
    const std::string& demoDir() const { return demoDir_; }
    std::string output() const { return readAll(output_); }

    // The exit status once the script has ended within the limit; -1 otherwise.
    int waitExit(std::chrono::seconds limit) {
        int status = 0;
        const bool ended =
            waitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
        if (!ended)
            return -1;
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

  private:
    std::string demoDir_;
    std::string output_;
    pid_t pid_ = -1;
    bool reaped_ = false;
};

}  // namespace

TEST(DemoScript, NoEmulatorOutlivesTheProgramOrTheScript) {
    // The program is told to quit (SIGTERM ends it as its Quit button does)
    // and the script cleans up; the script is interrupted (Ctrl+C, a closed
    // terminal) and ends the program and the emulators; the script is killed
    // outright and the emulators follow it by their parent-death signal.
    enum class End { ProgramQuits, ScriptInterrupted, ScriptKilled };
    for (const End end : {End::ProgramQuits, End::ScriptInterrupted, End::ScriptKilled}) {
        SCOPED_TRACE(end == End::ProgramQuits        ? "program quits"
                     : end == End::ScriptInterrupted ? "script interrupted"
                                                     : "script killed");
        TempDir home;
        DemoScript demo(home);
        ASSERT_TRUE(waitFor([&] { return emulatorsOf(demo.demoDir()).size() == 2; },
                            std::chrono::seconds(20)))
            << demo.output();
        pid_t program = 0;
        ASSERT_TRUE(waitFor([&] { return (program = programOf(demo.pid())) != 0; },
                            std::chrono::seconds(20)))
            << demo.output();
        // The program has set up its ending on SIGTERM (a slow start, as
        // under the sanitizers, takes longer than any fixed pause), then
        // shown its window and selected the first printer.
        ASSERT_TRUE(waitFor([&] { return catchesTerm(program); }, std::chrono::seconds(20)))
            << demo.output();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));

        if (end == End::ProgramQuits) {
            ASSERT_EQ(::kill(program, SIGTERM), 0);
            EXPECT_EQ(demo.waitExit(std::chrono::seconds(20)), 0) << demo.output();
        } else if (end == End::ScriptInterrupted) {
            ASSERT_EQ(::kill(demo.pid(), SIGTERM), 0);
            EXPECT_EQ(demo.waitExit(std::chrono::seconds(20)), 128 + SIGTERM) << demo.output();
        } else {
            ASSERT_EQ(::kill(demo.pid(), SIGKILL), 0);
            EXPECT_EQ(demo.waitExit(std::chrono::seconds(5)), 128 + SIGKILL);
            // The program, left behind by the killed script, is ended here.
            ::kill(program, SIGTERM);
            EXPECT_TRUE(waitFor([&] { return gone(program); }, std::chrono::seconds(20)));
        }
        EXPECT_TRUE(
            waitFor([&] { return emulatorsOf(demo.demoDir()).empty(); }, std::chrono::seconds(10)))
            << "emulators left: " << emulatorsOf(demo.demoDir()).size() << "\n"
            << demo.output();
        EXPECT_TRUE(gone(program));
    }
}
