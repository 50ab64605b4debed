#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <cstring>
#include <memory>

#include "app/end_guard.h"
#include "app/vexa_app.h"

namespace {

// The help text; the manual page (vexa-utility.1) is made from it at build time.
constexpr const char* kHelp =
    R"(The Vexa Label Utility desktop program: look after Vexa thermal label printers.
Keep a list of Vexa thermal label printers on USB, serial, parallel and network ports, and look after the selected one: identity and status, maintenance actions, test texts, settings, downloads, raw commands and RFID options.
Usage: vexa-utility [LANGUAGE] [ROLE...] [Qt options]

Language (only the first argument is looked at):
  -CN                         Simplified Chinese (2052)
  -EN                         English (1033)
  -TW                         Traditional Chinese (1028)
  -JP                         Japanese (1041)
  -RU                         Russian (1049)
  -PT                         Portuguese (1046)
  -ES                         Spanish (1034)

Roles (any position, exact spelling):
  -SwitchDealer               dealer role (recorded)
  -SwitchTechnical            technician role (recorded)
  -SwitchCustomerServicePeople
                              customer-service role (recorded)
  -SwitchProgrammer           programmer role: two more models in one edition's model list

Options:
  -h,--help                   Print this help message and exit
  --version                   Display program version information and exit

Environment:
  VEXA_FILES_DIR              data folder to use instead of the default
  XDG_CONFIG_HOME             installed program: the data folder and settings are in $XDG_CONFIG_HOME/vexa-utility (default ~/.config/vexa-utility)
  XDG_STATE_HOME              installed program: results and logs are in $XDG_STATE_HOME/vexa-utility (default ~/.local/state/vexa-utility)
  XDG_CACHE_HOME              work files are in $XDG_CACHE_HOME/vexa-utility (default ~/.cache/vexa-utility)
  LOCALAPPDATA                per-user folder of editions with a product code
  VEXA_SYSTEM_ROOT            folder that stands for the system root when looking for the developer marker (default /)
  QT_QPA_PLATFORM             Qt platform, e.g. offscreen or xcb

Files:
  /usr/share/vexa-utility/files
                              the shipped data set: model lists, language file, Option.ini; copied into the data folder on first start and kept up to date where the user did not change a file
  ~/.config/vexa-utility/PrinterList.txt
                              the printer list (one printer per line: model|port type|port|notes)
  /usr/lib/udev/rules.d/70-vexa-utility.rules
                              gives the user at the seat access to Vexa USB printers

Run from a build folder, the program uses files/ beside it for its data and writes there.
)";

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
    // Before Qt: --help and --version need no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("vexa-utility %s\n", VEXA_VERSION);
            return 0;
        }
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName("Vexa Label Utility");
    // The desktop entry and icon of the installation (window managers match them).
    QGuiApplication::setDesktopFileName("com.vexa.LabelUtility");
    QApplication::setQuitOnLastWindowClosed(true);
    std::vector<std::string> args(argv, argv + argc);
    // The data folder: $VEXA_FILES_DIR, else the layout's (app/folders.h).
    vexa::gui::VexaApp app(std::move(args));

    catchEndSignals();
    std::unique_ptr<QSocketNotifier> endSignal;
    if (signalPipe[0] >= 0)
        endSignal = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    if (endSignal)
        QObject::connect(endSignal.get(), &QSocketNotifier::activated, [] {
            char bytes[16];
            while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
            }
            // A firmware transfer is asked first; it ends the program itself
            // once it has stopped.
            if (!vexa::gui::EndGuard::mayEnd())
                return;
            // Open boxes and dialogs close, the main window's closing ends the
            // device work; then every event loop, nested ones too, ends.
            vexa::gui::EndGuard::endProgram();
        });
    return app.exec();
}
