#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>

#include <cstdlib>
#include <memory>

#include "app/vexa_app.h"

namespace {

// SIGTERM, SIGINT and SIGHUP end the program as its Quit button does: the
// handler only writes a byte; the event loop reads it and closes the windows.
int signalPipe[2] = {-1, -1};

void onEndSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

void catchEndSignals() {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Vexa Label Utility");
    QApplication::setQuitOnLastWindowClosed(true);
    std::vector<std::string> args(argv, argv + argc);
    // VEXA_FILES_DIR names another data folder (the demo uses one of its own).
    const char* files = std::getenv("VEXA_FILES_DIR");
    vexa::gui::VexaApp app(std::move(args), {}, files ? files : "");

    catchEndSignals();
    std::unique_ptr<QSocketNotifier> endSignal;
    if (signalPipe[0] >= 0)
        endSignal = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    if (endSignal)
        QObject::connect(endSignal.get(), &QSocketNotifier::activated, [] {
            char bytes[16];
            while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
            }
            // Open boxes and dialogs close, the main window's closing ends the
            // device work; then every event loop, nested ones too, ends.
            QApplication::closeAllWindows();
            QApplication::quit();
        });
    return app.exec();
}
