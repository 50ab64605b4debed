// Event-loop stalls of the desktop program during connection tests against a
// silent printer: a loopback port whose listen queue is full, so that a
// connect gets no answer until the transport's own connect timeout. A 5 ms
// timer on the GUI thread records the longest gap between its ticks while the
// tests run. Prints the longest gap (goal: no stall longer than 50 ms).
#include <QApplication>
#include <QElapsedTimer>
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
#include <vector>

#include "app/device_worker.h"
#include "app/fs_utils.h"
#include "app/ui.h"
#include "app/vexa_app.h"
#include "main/main_window.h"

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

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int tests = argc > 1 ? std::atoi(argv[1]) : 2;
    SilentPort silent;

    const fs::path work = fs::temp_directory_path() / "vexa-stall-probe";
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy(vexa::app::executableDir() + "files", work / "files", fs::copy_options::recursive);
    std::ofstream(work / "files" / "PrinterList.txt", std::ios::binary)
        << "ZR-B400|NET|NET,127.0.0.1:" << silent.port << "|silent\r\n";
    ::setenv("LOCALAPPDATA", (work / "user").c_str(), 1);

    vexa::app::RecordingUi ui;  // boxes are answered at once and recorded
    vexa::gui::VexaApp app({argv[0]}, vexa::app::executableDir(), (work / "files").string());
    app.setUi(ui);
    app.start();
    app.worker().waitIdle();

    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    auto* button = app.mainWindow()->findChild<QPushButton*>("btnConnectTest");
    clock.start();
    ticker.start();
    for (int i = 0; i < tests; ++i) {
        button->click();
        QApplication::processEvents();
        app.worker().waitIdle();  // runs the event loop while the worker waits
    }
    ticker.stop();
    std::printf("connection tests: %d in %lld ms, longest event-loop gap %lld ms (goal <= 50)\n",
                tests, static_cast<long long>(clock.elapsed()), static_cast<long long>(longest));
    for (const auto& box : ui.boxes)
        std::printf("  %s: %s\n", box.kind.c_str(), box.text.c_str());
    return 0;
}
