// Reading one text from the language file: served from the parsed-file cache
// versus parsing the file again. Prints the ratio of the two (goal: >= 50).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "app/fs_utils.h"
#include "app/profile.h"
#include "test_support.h"

namespace {

// Uses the shipped file when present. Otherwise it writes two sections of 3000 keys each into a
// static TempDir, which outlives the call so the path stays valid.
std::string languageFile() {
    const std::string shipped = vexa::test::sourceDir() + "data/files/UtilityForLabelLanguage.ini";
    if (vexa::app::fileExists(shipped))
        return shipped;
    // No language file in the tree yet: a generated one of the same shape.
    static vexa::test::TempDir dir;
    std::string text = "[LanguageCollect]\r\nList=2052,1033\r\n";
    for (const char* section : {"2052", "1033"}) {
        text += std::string("[") + section + "]\r\n";
        for (int i = 0; i < 3000; ++i)
            text += "FormSample_Label_btnKey" + std::to_string(i) + "=Some caption text " +
                    std::to_string(i) + "\r\n";
    }
    return dir.write("UtilityForLabelLanguage.ini", text);
}

// The static holds the path, so the fallback file is generated at most once per process.
const std::string& file() {
    static const std::string f = languageFile();
    return f;
}

void BM_ParseAgain(benchmark::State& state) {
    for (auto _ : state) {
        // Clearing the cache each iteration makes every iniRead parse the whole file again.
        vexa::app::clearProfileCache();
        benchmark::DoNotOptimize(vexa::app::iniRead(file(), "1033", "_MSG_Title_Error"));
    }
}

void BM_CachedRead(benchmark::State& state) {
    // This untimed read fills the cache, so every timed read is a cache hit.
    vexa::app::iniRead(file(), "1033", "_MSG_Title_Error");
    for (auto _ : state)
        benchmark::DoNotOptimize(vexa::app::iniRead(file(), "1033", "_MSG_Title_Error"));
}

BENCHMARK(BM_ParseAgain);
BENCHMARK(BM_CachedRead);

// Notes each benchmark's adjusted real time by name as its runs are reported, then passes the runs
// on to the usual console output.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            if (r.benchmark_name() == "BM_ParseAgain")
                parse = r.GetAdjustedRealTime();
            if (r.benchmark_name() == "BM_CachedRead")
                cached = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double parse = 0, cached = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The guard skips the ratio when BM_CachedRead did not run, for example when it was filtered
    // out, which avoids dividing by zero.
    if (reporter.cached > 0)
        std::printf("cache speed-up: %.1fx (goal >= 50x) on %s\n", reporter.parse / reporter.cached,
                    file().c_str());
    benchmark::Shutdown();
    return 0;
}
