// Start-up probe for the desktop program's benchmarks. Run as
//   vexa-startup-probe bare|utility
// it shows a bare Qt Widgets main window (one label) or the desktop program's main window
// (with the full data set beside the program), and on the first paint of that
// window prints "painted <ms since process start>"; after half a second of
// idling it prints "rss <kB>" and exits.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>
#include <ctime>

#include "app/vexa_app.h"
#include "main/main_window.h"

namespace {

double msSinceProcessStart() {
    // Field 22 of /proc/self/stat: start time in clock ticks since boot.
    std::ifstream stat("/proc/self/stat");
    std::string token;
    for (int i = 0; i < 22 && stat >> token; ++i) {
    }
    const double startTicks = std::stod(token);
    const double ticksPerSecond = static_cast<double>(::sysconf(_SC_CLK_TCK));
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs =
        static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
    return nowMs - startTicks * 1000.0 / ticksPerSecond;
}

long rssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

class FirstPaint final : public QObject {
  public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && !done_) {
            done_ = true;
            std::printf("painted %.1f\n", msSinceProcessStart());
            std::fflush(stdout);
            // VEXA_PROBE_HOLD_MS keeps the process a while longer (to inspect it).
            const char* hold = std::getenv("VEXA_PROBE_HOLD_MS");
            QTimer::singleShot(hold ? std::atoi(hold) : 500, [] {
                std::printf("rss %ld\n", rssKb());
                std::fflush(stdout);
                QApplication::quit();
            });
        }
        return QObject::eventFilter(o, e);
    }

  private:
    bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "bare";
    FirstPaint probe;
    std::unique_ptr<QMainWindow> bare;
    std::unique_ptr<vexa::gui::VexaApp> app;
    if (mode == "bare") {
        // A bare window that shows one line of text, as every program does.
        bare = std::make_unique<QMainWindow>();
        bare->setCentralWidget(new QLabel("Vexa Label Utility"));
        bare->resize(584, 480);
        bare->installEventFilter(&probe);
        bare->show();
    } else {
        app = std::make_unique<vexa::gui::VexaApp>(std::vector<std::string>{argv[0]});
        app->start();
        app->mainWindow()->installEventFilter(&probe);
        app->mainWindow()->update();
    }
    return QApplication::exec();
}
