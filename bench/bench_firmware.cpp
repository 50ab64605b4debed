// Wall time of the two firmware transfers against the emulated printer on
// loopback: a 10 MB image by OTA and a 10 MB firmware package, each through
// the core function the windows and the command line call, over the real
// transport.
//
// The goal: wall time <= 1.02 x (the pauses the protocol mandates + the
// emulator's reply time), so that our own work per frame is near zero.
//   OTA: the reconnect pause after "enter_ota" (one second per try), 50 ms
//     before the chunk size is read, 10 ms after every frame; the emulator's
//     time is its restart (Profile::otaRestart, counted from the moment it
//     drops the connection) and the mean round trip of a frame from a bare
//     client, times the frames.
//   Package: 100 ms before each header's verdict, the payload chunks at one
//     per 10 ms; the emulator's time is the round trip of a header and its
//     final verdict's pause (Options::jobIdle).
// The pauses are also counted by the clock the transfer sleeps on, with how
// much longer the system really slept (on a loaded machine it wakes late).
//
//   build/bin/bench_firmware            # 10 MB each (about two and a half minutes)
//   build/bin/bench_firmware --quick    # 256 KB each, a check that it works
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "app/context.h"
#include "app/ui.h"
#include "device/transport.h"
#include "downloads/firmware_package.h"
#include "downloads/firmware_update.h"
#include "downloads/ota_frame.h"
#include "downloads/transport_io.h"
#include "sim/simulator.h"
#include "test_support.h"

namespace {

using namespace vexa;
using namespace std::chrono_literals;
using Seconds = std::chrono::duration<double>;

// The system clock, counting what the transfer is told to sleep.
class CountingClock final : public app::Clock {
  public:
    void sleepMs(int ms) override {
        slept += ms;
        const auto start = std::chrono::steady_clock::now();
        app::systemClock().sleepMs(ms);
        sleptReally += Seconds(std::chrono::steady_clock::now() - start).count();
    }
    std::uint64_t tickMs() override { return app::systemClock().tickMs(); }
    std::chrono::system_clock::time_point now() override { return app::systemClock().now(); }
    void reset() {
        slept = 0;
        sleptReally = 0;
    }
    long long slept = 0;
    double sleptReally = 0;
};

int connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool readN(int fd, std::size_t n) {
    std::uint8_t buf[64];
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, buf, std::min(sizeof buf, n - got));
        if (r <= 0)
            return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

bool writeAll(int fd, const Bytes& b) {
    std::size_t done = 0;
    while (done < b.size()) {
        const ssize_t w = ::write(fd, b.data() + done, b.size() - done);
        if (w <= 0)
            return false;
        done += static_cast<std::size_t>(w);
    }
    return true;
}

// The mean round trip of one OTA frame of `chunk` bytes from a bare client.
double otaRoundTrip(std::uint16_t port, int chunk, int frames) {
    const int fd = connectTo(port);
    if (fd < 0)
        return -1;
    const Bytes data(static_cast<std::size_t>(chunk), 0x5A);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        writeAll(fd, downloads::encodeOtaFrame(static_cast<std::uint32_t>(i * chunk), data));
        readN(fd, downloads::kOtaReplySize);
    }
    const double total = Seconds(std::chrono::steady_clock::now() - start).count();
    ::close(fd);
    return total / frames;
}

// The mean round trip of a section header and its verdict from a bare client.
double headerRoundTrip(std::uint16_t port, int headers) {
    const int fd = connectTo(port);
    if (fd < 0)
        return -1;
    const std::string dfu = "\x1B\x1C& V1 do \"dfu\"\r\n";
    writeAll(fd, Bytes(dfu.begin(), dfu.end()));
    Bytes header(downloads::kSectionHeaderSize, ' ');
    std::fill(header.begin() + 4, header.begin() + 12, 0);  // no payload, type 0
    header[12] = 'x';
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < headers; ++i) {
        writeAll(fd, header);
        readN(fd, 1);
    }
    const double total = Seconds(std::chrono::steady_clock::now() - start).count();
    ::close(fd);
    return total / headers;
}

struct Run {
    const char* what;
    double wall = 0;
    double mandated = 0;   // the protocol's pauses, from the plan
    double emulator = 0;   // the emulator's reply time
    double slept = 0;      // what the transfer asked to sleep
    double oversleep = 0;  // how much longer the system slept
    long long frames = 0;
    bool whole = false;
    bool paced = false;  // the pauses keep a rate: a late wake-up is made up for
};

void report(const Run& r) {
    const double target = r.mandated + r.emulator;
    std::printf(
        "%-8s frames %6lld  wall %8.3f s  pauses %8.3f s  emulator %6.3f s  ratio %.4f "
        "(goal <= 1.02)%s\n",
        r.what, r.frames, r.wall, r.mandated, r.emulator, r.wall / target,
        r.whole ? "" : "  NOT WHOLE");
    if (r.paced) {
        std::printf("%-8s slept %.3f s as asked, %.3f s more by the system (made up for)\n", r.what,
                    r.slept, r.oversleep);
        return;
    }
    std::printf(
        "%-8s slept %.3f s as asked, %.3f s more by the system; without that: ratio %.4f, "
        "our own work %.3f ms per frame\n",
        r.what, r.slept, r.oversleep, (r.wall - r.oversleep) / target,
        (r.wall - r.oversleep - target) * 1000.0 / static_cast<double>(r.frames));
}

std::string lastSpooled(sim::Simulator& s, const std::string& kind) {
    for (auto files = s.spooledFiles(); !files.empty(); files.pop_back())
        if (files.back().find("-" + kind + ".bin") != std::string::npos)
            return vexa::test::readFile(files.back());
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const std::size_t size = quick ? 256 * 1024 : 10 * 1024 * 1024;
    vexa::test::TempDir dir;

    sim::Profile profile = sim::Profile::keyValueLabel();
    profile.otaRestart = 500ms;
    profile.limits.file = 64u << 20;
    sim::Options options;
    options.spoolDir = dir.path() + "spool";
    options.jobIdle = 100ms;
    sim::Simulator printer(profile, options);
    const std::uint16_t port = printer.listenTcp("127.0.0.1", 0);
    printer.start();

    app::RecordingUi ui;
    CountingClock clock;
    app::Context ctx(vexa::test::binDir(), vexa::test::binDir() + "files/", ui, clock);
    ctx.languageId = "1033";
    ctx.textSource = [](const std::string& key) { return key; };
    ctx.printer.sdkModelName = "P36";
    ctx.printer.currentPort = "NET,127.0.0.1:" + std::to_string(port);
    ctx.printer.portType = "NET";
    ctx.printer.currentSdk = app::kTspl;
    device::Transport t(ctx);
    downloads::TransportIo io(t);

    constexpr int kChunk = 4096;  // the emulator's pack_length
    const double frameTrip = otaRoundTrip(port, kChunk, quick ? 50 : 500);
    const double headerTrip = headerRoundTrip(port, quick ? 20 : 200);
    std::printf("emulator: %.1f us per OTA frame of %d bytes, %.1f us per section header\n",
                frameTrip * 1e6, kChunk, headerTrip * 1e6);
    std::this_thread::sleep_for(200ms);  // the bare clients' package ends

    Bytes image(size);
    for (std::size_t i = 0; i < size; ++i)
        image[i] = static_cast<std::uint8_t>((i * 131 + i / 4093) & 0xFF);

    {  // by OTA: a P36 ("enter_ota", then the port again)
        ctx.printer.currentModel = "P36";
        downloads::TransferControl control;
        clock.reset();
        const auto start = std::chrono::steady_clock::now();
        const downloads::FirmwareResult r = downloads::updateByOta(ctx, io, image, control);
        Run run{"OTA"};
        run.wall = Seconds(std::chrono::steady_clock::now() - start).count();
        run.frames = r.framesSent;
        // One reconnect second (the emulator is back after 500 ms), 50 ms
        // before the chunk size, 10 ms after each frame.
        run.mandated = (1000 + 50 + 10 * static_cast<double>(r.framesSent)) / 1000.0;
        run.emulator = frameTrip * static_cast<double>(r.framesSent);
        run.slept = static_cast<double>(clock.slept) / 1000.0;
        run.oversleep = clock.sleptReally - run.slept;
        printer.waitUntilServed(5s);
        run.whole = r.outcome == downloads::FirmwareOutcome::Done &&
                    lastSpooled(printer, "ota") == std::string(image.begin(), image.end());
        report(run);
    }
    {  // as a package of two sections: a 1 MB boot part and the rest
        ctx.printer.currentModel = "KD-200";
        Bytes file;
        const std::int32_t sizes[] = {static_cast<std::int32_t>(size / 10),
                                      static_cast<std::int32_t>(size - size / 10)};
        std::size_t at = 0;
        for (std::int32_t s : sizes) {
            Bytes h(downloads::kSectionHeaderSize, ' ');
            for (int i = 0; i < 4; ++i)
                h[4 + static_cast<std::size_t>(i)] =
                    static_cast<std::uint8_t>(static_cast<std::uint32_t>(s) >> (8 * i));
            std::fill(h.begin() + 8, h.begin() + 12, 0);
            h[12] = 'p';
            h[13] = static_cast<std::uint8_t>('0' + file.size() % 7);
            file.insert(file.end(), h.begin(), h.end());
            file.insert(file.end(), image.begin() + static_cast<long>(at),
                        image.begin() + static_cast<long>(at) + s);
            at += static_cast<std::size_t>(s);
        }
        const downloads::PackageLayout layout = downloads::readPackageLayout(file);
        downloads::TransferControl control;
        clock.reset();
        const auto start = std::chrono::steady_clock::now();
        const downloads::FirmwareResult r =
            downloads::sendFirmwarePackage(ctx, io, file, layout, control);
        Run run{"package"};
        run.wall = Seconds(std::chrono::steady_clock::now() - start).count();
        run.frames = r.framesSent;
        const auto sections = static_cast<double>(layout.sections.size());
        const double chunks = static_cast<double>(r.framesSent) - sections;
        run.mandated = (100 * sections + 10 * (chunks - sections)) / 1000.0;
        run.emulator = headerTrip * sections + static_cast<double>(options.jobIdle.count()) / 1000;
        run.slept = static_cast<double>(clock.slept) / 1000.0;
        run.oversleep = clock.sleptReally - run.slept;
        run.paced = true;
        printer.waitUntilServed(5s);
        run.whole = r.outcome == downloads::FirmwareOutcome::Done &&
                    lastSpooled(printer, "firmware") == std::string(file.begin(), file.end());
        report(run);
    }
    for (const auto& box : ui.boxes)
        std::printf("  %s: %s\n", box.kind.c_str(), box.text.c_str());
    return 0;
}
