// Wall time of the downloads against the emulated printer on loopback: a
// 3 MB font (the file chooser's limit, 3,133,440 bytes) and a 1 MB picture
// (a 1248 x 6720-dot printer bitmap, 1,048,324 bytes), each through the core
// function the window and the command line call, over the real transport.
//
// The goal: wall time <= 1.02 x (the pauses the protocol mandates + the
// emulator's acknowledgement time), so that our own work per packet is near
// zero. The pauses are counted by the clock the transfer sleeps on (every
// mandated pause goes through it); the acknowledgement time is the mean round
// trip of a packet to the same emulator with no pause (a bare client),
// times the number of packets.
//
//   build/bin/bench_transfer            # both transfers (about five minutes)
//   build/bin/bench_transfer --quick    # small files, a check that it works
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QImage>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/checksums.h"
#include "app/context.h"
#include "app/ui.h"
#include "device/transport.h"
#include "downloads/font_download.h"
#include "downloads/packet.h"
#include "downloads/picture_download.h"
#include "downloads/transport_io.h"
#include "imaging/picture_reader.h"
#include "sim/simulator.h"
#include "test_support.h"

namespace {

using namespace vexa;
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
    long long slept = 0;     // ms the transfer asked for
    double sleptReally = 0;  // seconds the system took for them
};

// The mean round trip of one download packet to the emulator, measured with
// a plain socket: the packet written, its 12-byte acknowledgement read.
double ackSeconds(std::uint16_t port, int packets) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        return -1;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto readN = [&](std::size_t n) {
        std::uint8_t buf[64];
        std::size_t got = 0;
        while (got < n) {
            const ssize_t r = ::read(fd, buf, n - got);
            if (r <= 0)
                return false;
            got += static_cast<std::size_t>(r);
        }
        return true;
    };
    const std::string announce = "\x1B\x1C& V1 do \"download\" \"fonts\" \"E_probe.ttf\"\r\n";
    ::write(fd, announce.data(), announce.size());
    readN(2);
    const Bytes data(1024, 0x5A);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < packets; ++i) {
        const Bytes packet = downloads::encodePacket(static_cast<std::uint32_t>(i), data);
        ::write(fd, packet.data(), packet.size());
        readN(downloads::kAckSize);
    }
    const double total = Seconds(std::chrono::steady_clock::now() - start).count();
    ::close(fd);
    return total / packets;
}

struct Run {
    const char* what;
    double wall = 0;
    double pauses = 0;
    double oversleep = 0;  // how much longer the system slept than asked
    double acks = 0;
    long long packets = 0;
    bool done = false;
};

void report(const Run& r) {
    const double target = r.pauses + r.acks;
    std::printf(
        "%-8s packets %5lld  wall %8.3f s  pauses %8.3f s  acks %6.3f s  "
        "ratio %.4f (goal <= 1.02)%s\n",
        r.what, r.packets, r.wall, r.pauses, r.acks, r.wall / target, r.done ? "" : "  NOT DONE");
    std::printf(
        "%-8s the system overslept the pauses by %.3f s; without that: ratio %.4f, "
        "our own work %.3f ms per packet\n",
        r.what, r.oversleep, (r.wall - r.oversleep) / target,
        (r.wall - r.oversleep - target) * 1000.0 / static_cast<double>(r.packets));
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const long long fontSize = quick ? 40 * 1024 : 3133440;
    const int pictureRows = quick ? 64 : 6720;

    sim::Profile profile = sim::Profile::keyValueLabel();
    profile.values["dpi"] = "300";  // 1248 dots wide
    profile.values["remain_capacity"] = "16777216";
    sim::Simulator printer(profile);
    const std::uint16_t port = printer.listenTcp("127.0.0.1", 0);
    printer.start();

    vexa::test::TempDir dir;
    app::RecordingUi ui;
    CountingClock clock;
    app::Context ctx(vexa::test::binDir(), vexa::test::binDir() + "files/", ui, clock);
    ctx.languageId = "1033";
    ctx.textSource = [](const std::string& key) { return key; };
    ctx.printer.currentModel = ctx.printer.sdkModelName = "KD-200";
    ctx.printer.currentPort = "NET,127.0.0.1:" + std::to_string(port);
    ctx.printer.portType = "NET";
    ctx.printer.currentSdk = app::kTspl;
    if (std::getenv("VEXA_BENCH_TRACE"))
        ctx.wireTrace = [](const std::string& line) {
            std::fprintf(stderr, "%s\n", line.substr(0, 60).c_str());
        };
    device::Transport t(ctx);
    downloads::TransportIo io(t);
    const double ack = ackSeconds(port, quick ? 50 : 500);
    std::printf("emulator acknowledgement: %.1f us per packet (loopback)\n", ack * 1e6);

    {  // the font
        const std::string path =
            dir.write("font.bin", std::string(static_cast<std::size_t>(fontSize), 'F'));
        downloads::TransferControl control;
        clock.reset();
        const auto start = std::chrono::steady_clock::now();
        const downloads::FontDownloadResult r =
            downloads::downloadFont(ctx, io, path, downloads::FontEncoding::Gbk, control);
        Run run{"font"};
        run.wall = Seconds(std::chrono::steady_clock::now() - start).count();
        run.pauses = static_cast<double>(clock.slept) / 1000.0;
        run.oversleep = clock.sleptReally - run.pauses;
        run.packets = r.packetsSent;
        run.acks = ack * static_cast<double>(r.packetsSent);
        run.done = r.outcome == downloads::FontDownloadOutcome::Done;
        report(run);
    }
    {  // the picture
        QImage img(1248, pictureRows, QImage::Format_Grayscale8);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.scanLine(y)[x] = static_cast<uchar>((x ^ y) & 0xFF);
        const std::string path = dir.file("big.png");
        img.save(QString::fromStdString(path));
        imaging::QtPictureReader reader;
        downloads::PictureDownloadRequest request;
        request.path = path;
        request.remainingCapacity = 16777216;
        downloads::TransferControl control;
        clock.reset();
        const auto start = std::chrono::steady_clock::now();
        const downloads::StoredDownloadResult r =
            downloads::downloadPicture(ctx, io, reader, request, control);
        Run run{"picture"};
        run.wall = Seconds(std::chrono::steady_clock::now() - start).count();
        run.pauses = static_cast<double>(clock.slept) / 1000.0;
        run.oversleep = clock.sleptReally - run.pauses;
        run.packets = r.packetsSent;
        run.acks = ack * static_cast<double>(r.packetsSent);
        run.done = r.outcome == downloads::StoredDownloadOutcome::Done;
        std::printf("picture: %lld bytes of printer bitmap\n", r.dataSize);
        report(run);
    }
    return 0;
}
