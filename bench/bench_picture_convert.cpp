// Converting a 24-megapixel photograph (6000 x 4000 JPEG) to an 864-dot
// printer bitmap and writing it as a 1-bit PNG, as `vexa-cli pictures
// convert` does, beside ImageMagick doing the same job:
//   convert FILE -resize 864x -monochrome OUT.png
// The JPEG is made once per run (a smooth picture with fine noise, so the
// decoder has real work). When ImageMagick ("convert", or "magick") is on
// the PATH, BM_ImageMagick times it on the same file in the same run and
// the figure to compare is ratio = ours / ImageMagick (target: <= 1.0).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/fs_utils.h"
#include "downloads/picture_download.h"
#include "imaging/picture_reader.h"
#include "test_support.h"

extern char** environ;

namespace {

using namespace vexa;

// Builds the test JPEG once. Each pixel starts from the mean of a horizontal and a vertical ramp:
// at x=3000, y=2000 that is (127+127)/2 = 127. Jitter of ±24 is added and clamped to 0..255. The
// blue channel takes the low byte of x^y for fine detail. The fixed seed 42 gives the same file on
// every run, and quality 90 keeps it large.
struct Photo {
    Photo() {
        QImage img(6000, 4000, QImage::Format_RGB32);
        std::mt19937 noise(42);
        std::uniform_int_distribution<int> jitter(-24, 24);
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                const int base = (x * 255 / 6000 + y * 255 / 4000) / 2;
                const int v = std::clamp(base + jitter(noise), 0, 255);
                line[x] = qRgb(v, std::clamp(255 - v + jitter(noise), 0, 255), (x ^ y) & 0xFF);
            }
        }
        path = dir.file("photo.jpg");
        img.save(QString::fromStdString(path), "JPEG", 90);
    }
    vexa::test::TempDir dir;
    std::string path;
};

// The function-local static builds the photograph on first use and keeps it, and its temporary
// folder, for the rest of the process.
Photo& photo() {
    static Photo p;
    return p;
}

double oursSeconds = 0, magickSeconds = 0;

// state.range(0) selects the MonoMode, so Threshold and Dither each run as their own benchmark.
// Each iteration converts, encodes the PNG and writes it. Any failure skips the benchmark.
void BM_Vexa(benchmark::State& state) {
    imaging::QtPictureReader reader;
    downloads::ConversionOptions options;
    options.fitWidth = 864;
    options.mode = static_cast<downloads::MonoMode>(state.range(0));
    // This call comes before the loop, so the first call to photo(), which makes the JPEG, is
    // never counted in the timed total.
    const std::string out = photo().dir.file("ours.png");
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const downloads::Conversion c = downloads::convertPicture(reader, photo().path, options);
        std::string png, error;
        if (c.status != downloads::ConversionStatus::Ok ||
            !imaging::encodeBitmapPng(c.bitmap, png, error) || !app::replaceFile(out, png)) {
            state.SkipWithError("conversion failed");
            return;
        }
        // Only conversion, encoding and the file write fall between the two clock reads. This
        // total feeds the ratio with ImageMagick.
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(c.bitmap.rows.data());
    }
    // Only the Threshold mean is kept for the ratio, so a Dither run never overwrites it.
    if (options.mode == downloads::MonoMode::Threshold)
        oursSeconds = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Vexa)
    ->Arg(static_cast<int>(downloads::MonoMode::Threshold))
    ->Arg(static_cast<int>(downloads::MonoMode::Dither))
    ->Unit(benchmark::kMillisecond);

// Tries each name in order across every PATH entry, so "magick" anywhere wins over "convert". With
// PATH "/a:/b", the scan reads [0,2) and then [3,5), then stops at 6 > 5. An empty entry gives
// "/name".
std::string findOnPath(const std::vector<std::string>& names) {
    const char* path = std::getenv("PATH");
    if (!path)
        return {};
    for (const auto& name : names) {
        std::string dirs = path;
        for (std::size_t at = 0; at <= dirs.size();) {
            const std::size_t end = std::min(dirs.find(':', at), dirs.size());
            const std::string candidate = dirs.substr(at, end - at) + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
            at = end + 1;
        }
    }
    return {};
}

// Runs a program to its end, its output into a file (or nowhere).
int runProgram(const std::vector<std::string>& args, const std::string& output = "/dev/null") {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The output file is created or truncated with mode 0600. Stdin stays inherited.
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, args[0].c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // Gives -1 when the spawn fails or the child ends by a signal, and the exit status otherwise.
    if (spawned != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A program named "convert" may be something else, so its -version output must mention ImageMagick
// before it is timed.
void BM_ImageMagick(benchmark::State& state) {
    const std::string program = findOnPath({"magick", "convert"});
    const std::string version = photo().dir.file("version.txt");
    if (program.empty() || runProgram({program, "-version"}, version) != 0 ||
        vexa::test::readFile(version).find("ImageMagick") == std::string::npos) {
        state.SkipWithError("ImageMagick is not installed (magick / convert)");
        return;
    }
    const std::string out = photo().dir.file("magick.png");
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (runProgram({program, photo().path, "-resize", "864x", "-monochrome", out}) != 0) {
            state.SkipWithError("ImageMagick failed");
            return;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    magickSeconds = total / static_cast<double>(state.iterations());
    // The ratio needs BM_Vexa's Threshold run to have finished earlier in the same process. If
    // that run was filtered out or failed, oursSeconds stays 0 and no ratio is set.
    if (oursSeconds > 0)
        state.counters["ratio"] = oursSeconds / magickSeconds;
}
BENCHMARK(BM_ImageMagick)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
