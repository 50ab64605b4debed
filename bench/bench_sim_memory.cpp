// How much memory vexa-sim takes while large print jobs stream through it:
// eight jobs of 30 MB over TCP into a spool folder, each ended by a request.
// peak_rss_mb is the program's peak resident size (VmHWM) afterwards — it
// stays near its size at start, since jobs go to disk as they arrive;
// mb_per_s is the rate at which the jobs went through.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace {

// The program's peak resident size in MB, from /proc.
double peakRssMb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

bool sendAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void BM_EightLargeJobs(benchmark::State& state) {
    vexa::test::TempDir dir;
    int out[2];
    if (::pipe(out) != 0) {
        state.SkipWithError("pipe");
        return;
    }
    const std::string program = vexa::test::binDir() + "vexa-sim";
    const std::string spool = dir.path() + "spool";
    std::vector<std::string> args{program,       "--profile", "tspl-label", "--listen",
                                  "127.0.0.1:0", "--spool",   spool};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    pid_t pid = -1;
    posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    std::string text;
    char c;
    while (text.find('\n', text.find("tcp:")) == std::string::npos && ::read(out[0], &c, 1) == 1)
        text += c;
    ::close(out[0]);
    const auto at = text.find("tcp: ");
    if (pid <= 0 || at == std::string::npos) {
        state.SkipWithError("vexa-sim did not start");
        return;
    }
    const int port = std::stoi(text.substr(text.rfind(':') + 1));

    std::string line = "TEXT 10,10,\"0\",0,1,1,\"0123456789ABCDEF\"\r\n";
    std::string job;
    while (job.size() < 30u * 1000 * 1000)
        job += line;
    double seconds = 0;
    for (auto _ : state) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 8; ++i) {
            sendAll(fd, job);
            sendAll(fd, "ZZZGETVERSION\r\n");  // ends the job; its reply says it is in
            char reply[3];
            std::size_t got = 0;
            while (got < sizeof reply) {
                const ssize_t n = ::recv(fd, reply + got, sizeof reply - got, 0);
                if (n <= 0)
                    break;
                got += static_cast<std::size_t>(n);
            }
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ::close(fd);
    }
    state.counters["peak_rss_mb"] = peakRssMb(pid);
    state.counters["mb_per_s"] = 8.0 * static_cast<double>(job.size()) *
                                 static_cast<double>(state.iterations()) / 1e6 / seconds;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}
BENCHMARK(BM_EightLargeJobs)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
