// Event-loop stalls of the desktop program while printers keep it waiting:
//  1. connection tests against a silent printer: a loopback port whose listen
//     queue is full, so that a connect gets no answer until the transport's
//     own connect timeout;
//  2. the parameter window of a slow emulated printer (vexa-sim in this
//     process, answering the block read 700 ms late): the button's dispatch,
//     the window's read and the window closing again;
//  3. the dual-protocol parameter window (T_frmParaSet_KT) of an emulated
//     printer that answers each of its named values 100 ms late, its status
//     line naming every value as it is read.
// A 5 ms timer on the GUI thread records the longest gap between its ticks
// while each part runs. Prints the longest gaps (goals: no stall longer than
// 50 ms; 16 ms for the dual-protocol window). Arguments: [connection tests]
// [parameter-window reads] [dual-protocol window reads].
//
//   bench_gui_stall transfer   instead: a font download (200 KB) and a picture
//                              download (a 50 KB printer bitmap) through their
//                              windows, against the emulated printer on loopback
//   bench_gui_stall firmware [MB]
//                              instead: a firmware image by OTA and a firmware
//                              package (10 MB each unless MB says otherwise)
//                              through their windows, with the printer's restart
//                              and its final verdict waited for (goal: <= 16 ms)
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "app/device_worker.h"
#include "app/fs_utils.h"
#include "app/ui.h"
#include "app/vexa_app.h"
#include "downloads/firmware_package_window.h"
#include "downloads/font_download_window.h"
#include "downloads/ota_firmware_window.h"
#include "downloads/stored_pictures_window.h"
#include "main/main_window.h"
#include "parameters/parameter_window.h"
#include "sim/simulator.h"

namespace fs = std::filesystem;

namespace {

// A listener that never accepts, its queue filled by connections of our own.
struct SilentPort {
    int listener = -1;
    std::vector<int> fillers;
    std::uint16_t port = 0;

    SilentPort() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener, 0);
        socklen_t len = sizeof a;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        for (int i = 0; i < 4; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fillers.push_back(fd);
        }
    }
    ~SilentPort() {
        for (int fd : fillers)
            ::close(fd);
        ::close(listener);
    }
};

// The longest gap between the ticks of a 5 ms timer on the GUI thread.
class GapMeter {
  public:
    GapMeter() {
        ticker_.setInterval(5);
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void start() {
        longest_ = 0;
        last_ = 0;
        clock_.start();
        ticker_.start();
    }
    void stop() { ticker_.stop(); }
    qint64 longest() const { return longest_; }
    qint64 elapsed() const { return clock_.elapsed(); }

  private:
    QTimer ticker_;
    QElapsedTimer clock_;
    qint64 last_ = 0, longest_ = 0;
};

}  // namespace

// The longest gap between the ticks of a 5 ms timer while `work` runs; work
// returns true once it is over (it is asked between event-loop turns).
qint64 longestGap(const std::function<void()>& start, const std::function<bool()>& over) {
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    ticker.start();
    start();
    while (!over())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ticker.stop();
    return longest;
}

int transfers(const vexa::app::RecordingUi& ui, vexa::gui::VexaApp& app, const fs::path& work) {
    auto& ctx = app.context();
    // The font: 200 KB, 200 packets 30 ms apart after the first second.
    const std::string font = (work / "font.bin").string();
    std::ofstream(font, std::ios::binary) << std::string(200 * 1024, 'F');
    vexa::gui::FontDownloadWindow fontWindow(ctx, app.transport(), app.worker());
    fontWindow.show();
    fontWindow.chooseFile(QString::fromStdString(font));
    QElapsedTimer took;
    took.start();
    const qint64 fontGap =
        longestGap([&] { fontWindow.findChild<QPushButton*>("btnDownload")->click(); },
                   [&] { return fontWindow.transfersDone() == 1; });
    std::printf("font download: 200 KB in %lld ms, longest event-loop gap %lld ms (goal <= 50)\n",
                static_cast<long long>(took.elapsed()), static_cast<long long>(fontGap));
    fontWindow.close();

    // The picture: 400 x 1000 dots, a 50,004-byte printer bitmap, 49 packets.
    QImage img(400, 1000, QImage::Format_Grayscale8);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.scanLine(y)[x] = static_cast<uchar>((x ^ y) & 0xFF);
    const std::string picture = (work / "picture.png").string();
    img.save(QString::fromStdString(picture));
    vexa::gui::StoredPicturesWindow pictureWindow(ctx, app.transport(), app.worker());
    pictureWindow.show();
    while (pictureWindow.actionsDone() < 1)  // the space query of the shown window
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    pictureWindow.chooseFile(QString::fromStdString(picture));
    took.restart();
    const qint64 pictureGap =
        longestGap([&] { pictureWindow.findChild<QPushButton*>("btnDLFile")->click(); },
                   [&] { return pictureWindow.actionsDone() == 2; });
    std::printf("picture download: 50 KB in %lld ms, longest event-loop gap %lld ms (goal <= 50)\n",
                static_cast<long long>(took.elapsed()), static_cast<long long>(pictureGap));
    for (const auto& box : ui.boxes)
        std::printf("  %s: %s\n", box.kind.c_str(), box.text.c_str());
    return 0;
}

// The firmware windows: an image by OTA (a P36: "enter_ota", the printer
// starts again, the port is opened again) and a package of two sections (a
// KD-200), each of `megabytes` MB.
int firmware(const vexa::app::RecordingUi& ui, vexa::gui::VexaApp& app, const fs::path& work,
             vexa::sim::Simulator& printer, int megabytes) {
    auto& ctx = app.context();
    const std::size_t size = static_cast<std::size_t>(megabytes) * 1024 * 1024;
    std::string image(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        image[i] = static_cast<char>((i * 131 + i / 4093) & 0xFF);
    auto lastSpooled = [&](const std::string& kind) {
        printer.waitUntilServed(std::chrono::seconds(5));
        for (auto files = printer.spooledFiles(); !files.empty(); files.pop_back())
            if (files.back().find("-" + kind + ".bin") != std::string::npos) {
                std::ifstream in(files.back(), std::ios::binary);
                return std::string(std::istreambuf_iterator<char>(in), {});
            }
        return std::string();
    };

    const std::string imagePath = (work / "image.bin").string();
    std::ofstream(imagePath, std::ios::binary) << image;
    app.mainWindow()->loadPrinterList(0);
    app.worker().waitIdle();
    vexa::gui::OtaFirmwareWindow ota(ctx, app.transport(), app.worker());
    ota.show();
    ota.chooseFile(QString::fromStdString(imagePath));
    QElapsedTimer took;
    took.start();
    const qint64 otaGap = longestGap([&] { ota.findChild<QPushButton*>("btnDownload")->click(); },
                                     [&] { return ota.transfersDone() == 1; });
    std::printf(
        "firmware by OTA: %d MB in %lld ms, longest event-loop gap %lld ms (goal < 16), "
        "arrived whole: %s\n",
        megabytes, static_cast<long long>(took.elapsed()), static_cast<long long>(otaGap),
        lastSpooled("ota") == image ? "yes" : "no");
    ota.close();

    std::string package;
    const std::size_t boot = size / 10;
    for (const auto& [name, from, length] :
         {std::tuple<std::string, std::size_t, std::size_t>{"boot.bin", 0, boot},
          {"app.bin", boot, size - boot}}) {
        std::string header(76, ' ');
        for (int i = 0; i < 4; ++i)
            header[4 + static_cast<std::size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
        header.replace(8, 4, std::string(4, '\0'));
        header.replace(12, name.size(), name);
        package += header + image.substr(from, length);
    }
    const std::string packagePath = (work / "package.bin").string();
    std::ofstream(packagePath, std::ios::binary) << package;
    app.mainWindow()->loadPrinterList(1);
    app.worker().waitIdle();
    vexa::gui::FirmwarePackageWindow gdl(ctx, app.transport(), app.worker());
    gdl.show();
    gdl.chooseFile(QString::fromStdString(packagePath));
    took.restart();
    const qint64 gdlGap = longestGap([&] { gdl.findChild<QPushButton*>("btnDownload")->click(); },
                                     [&] { return gdl.transfersDone() == 1; });
    std::printf(
        "firmware package: %d MB in %lld ms, longest event-loop gap %lld ms (goal < 16), "
        "arrived whole: %s\n",
        megabytes, static_cast<long long>(took.elapsed()), static_cast<long long>(gdlGap),
        lastSpooled("firmware") == package ? "yes" : "no");
    for (const auto& box : ui.boxes)
        std::printf("  %s: %s\n", box.kind.c_str(), box.text.c_str());
    return 0;
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "firmware") {
        vexa::sim::Profile profile = vexa::sim::Profile::keyValueLabel();
        profile.otaRestart = std::chrono::milliseconds(500);
        profile.limits.file = 64u << 20;
        const fs::path work = fs::temp_directory_path() / "vexa-stall-probe-firmware";
        fs::remove_all(work);
        fs::create_directories(work / "spool");
        vexa::sim::Options options;
        options.spoolDir = (work / "spool").string();
        options.jobIdle = std::chrono::milliseconds(100);
        vexa::sim::Simulator printer(profile, options);
        const std::uint16_t port = printer.listenTcp("127.0.0.1", 0);
        printer.start();
        fs::copy(vexa::app::executableDir() / "files", work / "files", fs::copy_options::recursive);
        std::ofstream(work / "files" / "PrinterList.txt", std::ios::binary)
            << "P36|NET|NET,127.0.0.1:" << port << "|sim\r\n"
            << "KD-200|NET|NET,127.0.0.1:" << port << "|sim\r\n";
        ::setenv("LOCALAPPDATA", (work / "user").c_str(), 1);
        vexa::app::RecordingUi ui;
        vexa::gui::VexaApp app({argv[0]}, vexa::app::executableDir(), (work / "files").string());
        app.setUi(ui);
        app.start();
        app.worker().waitIdle();
        const int status = firmware(ui, app, work, printer, argc > 2 ? std::atoi(argv[2]) : 10);
        fs::remove_all(work);
        return status;
    }
    if (argc > 1 && std::string(argv[1]) == "transfer") {
        vexa::sim::Simulator printer(vexa::sim::Profile::keyValueLabel());
        const std::uint16_t port = printer.listenTcp("127.0.0.1", 0);
        printer.start();
        const fs::path work = fs::temp_directory_path() / "vexa-stall-probe-transfer";
        fs::remove_all(work);
        fs::create_directories(work);
        fs::copy(vexa::app::executableDir() / "files", work / "files", fs::copy_options::recursive);
        std::ofstream(work / "files" / "PrinterList.txt", std::ios::binary)
            << "KD-200|NET|NET,127.0.0.1:" << port << "|sim\r\n";
        ::setenv("LOCALAPPDATA", (work / "user").c_str(), 1);
        vexa::app::RecordingUi ui;
        vexa::gui::VexaApp app({argv[0]}, vexa::app::executableDir(), (work / "files").string());
        app.setUi(ui);
        app.start();
        app.worker().waitIdle();
        const int status = transfers(ui, app, work);
        fs::remove_all(work);
        return status;
    }
    const int tests = argc > 1 ? std::atoi(argv[1]) : 2;
    const int reads = argc > 2 ? std::atoi(argv[2]) : 3;
    const int ktReads = argc > 3 ? std::atoi(argv[3]) : 2;
    SilentPort silent;
    // A printer that answers the parameter block 700 ms late.
    vexa::sim::Simulator slow(vexa::sim::Profile::sample("tspl-label"));
    const std::uint16_t slowPort = slow.listenTcp("127.0.0.1", 0);
    slow.injectFault(vexa::sim::Fault::parse("delay:700"));
    slow.start();
    // A KT-550 that answers every named value 100 ms late.
    vexa::sim::Simulator slowKt(vexa::sim::Profile::sample("kt-label"));
    const std::uint16_t slowKtPort = slowKt.listenTcp("127.0.0.1", 0);
    slowKt.injectFault(vexa::sim::Fault::parse("delay:100"));
    slowKt.start();

    const fs::path work = fs::temp_directory_path() / "vexa-stall-probe";
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy(vexa::app::executableDir() / "files", work / "files", fs::copy_options::recursive);
    std::ofstream(work / "files" / "PrinterList.txt", std::ios::binary)
        << "ZR-B400|NET|NET,127.0.0.1:" << silent.port << "|silent\r\n"
        << "ZR-B400|NET|NET,127.0.0.1:" << slowPort << "|slow\r\n"
        << "KT-550|NET|NET,127.0.0.1:" << slowKtPort << "|slow KT\r\n";
    ::setenv("LOCALAPPDATA", (work / "user").c_str(), 1);

    vexa::app::RecordingUi ui;  // boxes are answered at once and recorded
    vexa::gui::VexaApp app({argv[0]}, vexa::app::executableDir(), (work / "files").string());
    app.setUi(ui);
    app.start();
    app.worker().waitIdle();

    GapMeter meter;
    auto* button = app.mainWindow()->findChild<QPushButton*>("btnConnectTest");
    meter.start();
    for (int i = 0; i < tests; ++i) {
        button->click();
        QApplication::processEvents();
        app.worker().waitIdle();  // runs the event loop while the worker waits
    }
    meter.stop();
    std::printf("connection tests: %d in %lld ms, longest event-loop gap %lld ms (goal <= 50)\n",
                tests, static_cast<long long>(meter.elapsed()),
                static_cast<long long>(meter.longest()));

    app.mainWindow()->loadPrinterList(1);
    app.worker().waitIdle();
    auto* parameters = app.mainWindow()->findChild<QPushButton*>("btnParameterSetting");
    int readsOk = 0;
    meter.start();
    for (int i = 0; i < reads; ++i) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* w = qobject_cast<vexa::gui::ParameterWindow*>(QApplication::activeModalWidget());
            if (!w || w->reading() || w->readsDone() == 0)
                return;
            readsOk += w->form().hasBlock() ? 1 : 0;
            poll.stop();
            w->reject();
            loop.quit();
        });
        poll.start(5);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        parameters->click();
        loop.exec();
        app.worker().waitIdle();
    }
    meter.stop();
    std::printf(
        "parameter-window reads of a printer answering 700 ms late: %d (%d read) in "
        "%lld ms, longest event-loop gap %lld ms (goal <= 50)\n",
        reads, readsOk, static_cast<long long>(meter.elapsed()),
        static_cast<long long>(meter.longest()));

    app.mainWindow()->loadPrinterList(2);
    app.worker().waitIdle();
    int ktOk = 0, statusTexts = 0;
    meter.start();
    for (int i = 0; i < ktReads; ++i) {
        QEventLoop loop;
        QTimer poll;
        QString lastStatus;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* w = qobject_cast<vexa::gui::ParameterWindow*>(QApplication::activeModalWidget());
            if (!w)
                return;
            if (auto* status = w->findChild<QLabel*>("StatusBarA");
                status && w->reading() && status->text() != lastStatus) {
                lastStatus = status->text();
                ++statusTexts;
            }
            if (w->reading() || w->readsDone() == 0)
                return;
            ktOk += w->form().canSet() ? 1 : 0;
            poll.stop();
            w->reject();
            loop.quit();
        });
        poll.start(5);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        parameters->click();
        loop.exec();
        app.worker().waitIdle();
    }
    meter.stop();
    std::printf(
        "dual-protocol window reads of a printer answering each value 100 ms late: %d (%d read, "
        "%d status texts seen) in %lld ms, longest event-loop gap %lld ms (goal < 16)\n",
        ktReads, ktOk, statusTexts, static_cast<long long>(meter.elapsed()),
        static_cast<long long>(meter.longest()));
    for (const auto& box : ui.boxes)
        std::printf("  %s: %s\n", box.kind.c_str(), box.text.c_str());
    return 0;
}
