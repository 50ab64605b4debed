// Start-up time and idle memory of the desktop program against a bare Qt
// Widgets window started the same way (both as whole processes, under the
// same Qt platform). Prints the medians and their ratios; goals: start-up
// within 1.3x, resident memory within 1.2x of the bare window.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

struct Sample {
    double paintedMs = -1;
    long rssKb = -1;
};

Sample runProbe(const std::string& mode) {
    const std::string cmd = vexa::test::binDir() + "vexa-startup-probe " + mode + " 2>/dev/null";
    Sample s;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return s;
    std::array<char, 256> line{};
    while (std::fgets(line.data(), line.size(), p)) {
        std::sscanf(line.data(), "painted %lf", &s.paintedMs);
        std::sscanf(line.data(), "rss %ld", &s.rssKb);
    }
    ::pclose(p);
    return s;
}

template <typename T>
T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? T{} : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 11;
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<double> bareMs, appMs;
    std::vector<long> bareKb, appKb;
    runProbe("bare");  // warm the file cache
    runProbe("utility");
    for (int i = 0; i < runs; ++i) {
        const Sample b = runProbe("bare");
        const Sample a = runProbe("utility");
        if (b.paintedMs < 0 || a.paintedMs < 0) {
            std::fprintf(stderr, "a probe did not paint\n");
            return 1;
        }
        bareMs.push_back(b.paintedMs);
        appMs.push_back(a.paintedMs);
        bareKb.push_back(b.rssKb);
        appKb.push_back(a.rssKb);
    }
    const double tb = median(bareMs), ta = median(appMs);
    const long mb = median(bareKb), ma = median(appKb);
    std::printf("platform %s, %d runs each (medians)\n", std::getenv("QT_QPA_PLATFORM"), runs);
    std::printf(
        "start-up to first paint: bare %.1f ms, vexa-utility %.1f ms, ratio %.2f (goal <= 1.30)\n",
        tb, ta, ta / tb);
    std::printf(
        "idle resident memory:    bare %ld kB, vexa-utility %ld kB, ratio %.2f (goal <= 1.20)\n",
        mb, ma, static_cast<double>(ma) / static_cast<double>(mb));
    return 0;
}
