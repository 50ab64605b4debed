// How long vexa-cli's device commands take against vexa-sim over TCP,
// measured against the pauses the protocol mandates. Each figure is the
// wall time of a whole vexa-cli run (process start included) divided by
// the sum of the command's fixed pauses:
//   param-block read   200 ms before the read + 50 ms after it   = 250 ms
//   kv get             50 ms between request and reply             =  50 ms
//   send --read 64     100 ms before the read (the printer sends 1) = 100 ms
// A read that waited for bytes that never come would show as a ratio far
// above 1. Two figures put the ratio in context:
//   ratio_io   subtracts "connect" (no pause at all: process start, set-up
//              and printer selection alone);
//   bare_ratio is the same request, pause and read done by a bare program
//              (vexa-bench-bare-client: no data files, no libraries), as
//              many times — about the best ratio any process reaches on
//              this machine; own_ms is how much longer vexa-cli takes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace {

const std::string kBin = vexa::test::binDir();

pid_t spawn(const std::vector<std::string>& args, int stdoutFd) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&fa, stdoutFd, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0].c_str(), &fa, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// vexa-sim on an ephemeral port, for the whole benchmark run.
struct Sim {
    Sim() {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid =
            spawn({kBin + "vexa-sim", "--profile", "kv-label", "--listen", "127.0.0.1:0"}, fds[1]);
        ::close(fds[1]);
        std::string out;
        char c;
        while (out.find('\n', out.find("tcp:")) == std::string::npos && ::read(fds[0], &c, 1) == 1)
            out += c;
        ::close(fds[0]);
        const auto at = out.find("tcp: ");
        if (at != std::string::npos) {
            port = "NET," + out.substr(at + 5, out.find('\n', at) - at - 5);
        }
    }
    ~Sim() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    pid_t pid = -1;
    std::string port;
};

Sim& sim() {
    static Sim s;
    return s;
}

double runArgs(const std::vector<std::string>& args, bool& ok) {
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = spawn(args, -1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ok = pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double runCli(const std::vector<std::string>& command, bool& ok) {
    std::vector<std::string> args = {kBin + "vexa-cli", "--lang", "1033",    "--model",
                                     "KD-200",          "--port", sim().port};
    args.insert(args.end(), command.begin(), command.end());
    return runArgs(args, ok);
}

// The bare program's mean time for one request and the pauses, over as many
// runs as vexa-cli gets; -1 when it failed.
double bareSeconds(const std::string& requestHex, double pausesMs, int runs) {
    const std::string target = sim().port.substr(sim().port.find(',') + 1);
    double total = 0;
    for (int i = 0; i < runs; ++i) {
        bool ok = false;
        total += runArgs({kBin + "vexa-bench-bare-client", target,
                          std::to_string(static_cast<int>(pausesMs)), requestHex},
                         ok);
        if (!ok)
            return -1;
    }
    return total / runs;
}

double startupSeconds() {
    static double s = [] {
        double best = 1e9;
        bool ok = false;
        for (int i = 0; i < 5; ++i)
            best = std::min(best, runCli({"connect"}, ok));
        return best;
    }();
    return s;
}

void measure(benchmark::State& state, const std::vector<std::string>& command, double pausesMs,
             const std::string& requestHex) {
    if (sim().port.empty()) {
        state.SkipWithError("vexa-sim did not start");
        return;
    }
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        bool ok = false;
        const double s = runCli(command, ok);
        if (!ok) {
            state.SkipWithError("vexa-cli failed");
            return;
        }
        state.SetIterationTime(s);
        total += s;
        ++runs;
    }
    const double mean = total / runs;
    const double pauses = pausesMs / 1000.0;
    state.counters["pauses_ms"] = pausesMs;
    state.counters["ratio"] = mean / pauses;
    state.counters["ratio_io"] = (mean - startupSeconds()) / pauses;
    state.counters["start_ms"] = startupSeconds() * 1000.0;
    const double bare = bareSeconds(requestHex, pausesMs, runs);
    if (bare > 0) {
        state.counters["bare_ratio"] = bare / pauses;
        state.counters["own_ms"] = (mean - bare) * 1000.0;
    }
}

void BM_ParamBlockRead(benchmark::State& s) {
    measure(s, {"param-block", "read"}, 250, "5A 5A 5A 43 52 0A");
}
void BM_KvGet(benchmark::State& s) {
    // ESC FS & SP V1 SP getval "version" CR LF
    measure(s, {"kv", "get", "version"}, 50,
            "1B 1C 26 20 56 31 20 67 65 74 76 61 6C 20 22 76 65 72 73 69 6F 6E 22 0D 0A");
}
void BM_ShortRead(benchmark::State& s) {
    measure(s, {"send", "1B 1B 08", "--read", "64"}, 100, "1B 1B 08");
}

BENCHMARK(BM_ParamBlockRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_KvGet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ShortRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
