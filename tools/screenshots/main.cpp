// Takes screenshots of every window of the desktop program for the
// documentation, against the demo's emulated printers: the main window (its
// function page for both demo printers, its system page), the printer dialog
// for each port type, the information and status windows and the program's
// message boxes, and three parameter windows of different arrangements of the
// parameter block, read from emulated printers in this process, the download
// windows and the firmware windows (in every language). Every window
// is also checked for texts it does not show whole; each one found is printed
// and makes the exit status 1.
// Run it through tools/take_screenshots.sh (under Xvfb).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/device_worker.h"
#include "app/fs_utils.h"
#include "app/text_fit.h"
#include "app/vexa_app.h"
#include "device/printer_dialog.h"
#include "downloads/firmware_method_dialog.h"
#include "downloads/firmware_package_window.h"
#include "downloads/ota_firmware_window.h"
#include "downloads/stored_pictures_window.h"
#include "functions/command_test_window.h"
#include "functions/printer_information_window.h"
#include "functions/printer_status_window.h"
#include "main/main_window.h"
#include "parameters/parameter_window.h"
#include "sim/simulator.h"

namespace fs = std::filesystem;
using vexa::gui::VexaApp;

namespace {

// A loopback TCP port where nobody listens (a printer that is switched off).
int closedTcpPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Runs the event loop until `done` holds (at most limitMs).
bool waitUntil(const std::function<bool()>& done, int limitMs = 15000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class Shooter {
  public:
    Shooter(QString out, QString suffix) : out_(std::move(out)), suffix_(std::move(suffix)) {}

    // Saves the window as <name>-<LANG>.png and checks its texts.
    void grab(QWidget* w, const QString& name) {
        QApplication::processEvents();
        const QString file = out_ + "/" + name + "-" + suffix_ + ".png";
        // Written by the core's one writer, as every file of ours is.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        const vexa::app::FileWrite written =
            w->grab().save(&buffer, "PNG")
                ? vexa::app::replaceFile(
                      QFile::encodeName(file).toStdString(),
                      std::string_view(png.constData(), static_cast<std::size_t>(png.size())))
                : vexa::app::FileWrite{};
        if (!written) {
            std::fprintf(
                stderr, "cannot write %s: %s\n", qPrintable(file),
                written.path.empty() ? "the picture could not be made" : written.text().c_str());
            ++problems_;
        }
        for (const std::string& cut : vexa::gui::findCutTexts(w)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(name + "-" + suffix_), cut.c_str());
            ++problems_;
        }
    }

    // Runs `open` (it shows a modal window of type W), grabs that window with
    // `prepare` run first, then closes it.
    template <typename W>
    void grabModal(const QString& name, const std::function<void()>& open,
                   const std::function<void(W*)>& prepare = {}) {
        bool shot = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
            if (!w || !w->isVisible() || shot)
                return;
            shot = true;
            if (prepare)
                prepare(w);
            grab(w, name);
            w->close();
        });
        poll.start(50);
        open();
        if (!waitUntil([&] { return shot; })) {
            std::fprintf(stderr, "%s: the window did not show\n", qPrintable(name));
            ++problems_;
        }
    }

    int problems() const { return problems_; }

  private:
    QString out_;
    QString suffix_;
    int problems_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: vexa-screenshots DATA_DIR OUT_DIR TSPL_PORT KV_PORT [LANG_SWITCH]\n"
                     "  TSPL_PORT, KV_PORT: the TCP ports of the demo's two emulators\n");
        return 2;
    }
    QApplication application(argc, argv);
    const std::string data = argv[1];
    const QString out = argv[2];
    const std::string tsplPort = argv[3];
    const std::string kvPort = argv[4];
    std::vector<std::string> args = {argv[0]};
    if (argc > 5)
        args.push_back(argv[5]);
    const std::string suffix = argc > 5 ? std::string(argv[5]).substr(1) : "EN";

    // Emulated printers for the parameter windows: a label printer, a T25
    // and a receipt printer (three arrangements of the block), and the
    // windows that keep no block (named values, numbered keys).
    struct ParamPrinter {
        const char* model;
        const char* sample;
        const char* file;
    };
    const ParamPrinter paramPrinters[] = {
        {"MRW219", "tspl-label", "parameters-label"}, {"T25", "t25", "parameters-t25"},
        {"U52", "p47", "parameters-receipt"},         {"KT-550", "kt-label", "parameters-kt"},
        {"KD-200", "kv-label", "parameters-kd"},      {"P36B", "p36", "parameters-p36"},
        {"U52P", "u52p", "parameters-u52p"},
    };
    std::vector<std::unique_ptr<vexa::sim::Simulator>> sims;
    std::vector<std::string> simPorts;
    auto startSim = [&](const char* sample) {
        sims.push_back(std::make_unique<vexa::sim::Simulator>(vexa::sim::Profile::sample(sample)));
        simPorts.push_back("NET,127.0.0.1:" +
                           std::to_string(sims.back()->listenTcp("127.0.0.1", 0)));
        sims.back()->start();
    };
    for (const auto& p : paramPrinters)
        startSim(p.sample);
    // The scan test's and the RFID window's printers.
    startSim("s9-scanner");
    startSim("zr-v340");
    constexpr int kFirstParamRow = 6;
    // After them: a model with the font download button and one whose stored
    // pictures window has a print position, on the demo's two emulators.
    constexpr int kFirstDownloadRow = kFirstParamRow + static_cast<int>(std::size(paramPrinters));

    // A private copy of the data set: the demo's printers, one that is
    // switched off, one on each other port type, and the parameter windows'
    // printers.
    const fs::path work = fs::temp_directory_path() / ("vexa-screenshots-" + suffix);
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy(data, work / "files", fs::copy_options::recursive);
    std::ofstream(work / "files" / "PrinterList.txt", std::ios::binary)
        << "ZR-B400|NET|NET,127.0.0.1:" << tsplPort << "|Emulated TSPL label printer\r\n"
        << "KD-200|NET|NET,127.0.0.1:" << kvPort << "|Emulated key/value label printer\r\n"
        << "ZR-B400|NET|NET,127.0.0.1:" << closedTcpPort() << "|Switched off\r\n"
        << "LN-J63S|COM|/dev/ttyUSB0,BAUDRATE_115200|Service bench\r\n"
        << "P47|LPT|/dev/usb/lp0|\r\n"
        << "Orvix 3|USB|USB|Packing line 1\r\n";
    {
        std::ofstream list(work / "files" / "PrinterList.txt", std::ios::binary | std::ios::app);
        for (std::size_t i = 0; i < std::size(paramPrinters); ++i)
            list << paramPrinters[i].model << "|NET|" << simPorts[i] << "|\r\n";
        list << "WQ330|NET|NET,127.0.0.1:" << tsplPort << "|\r\n"
             << "KT-550|NET|NET,127.0.0.1:" << kvPort << "|\r\n";
        // The windows of the test texts and the diagnostic tools.
        list << "CP-200|NET|NET,127.0.0.1:" << tsplPort << "|\r\n"
             << "S9|NET|" << simPorts[std::size(paramPrinters)] << "|\r\n"
             << "WQ336|NET|NET,127.0.0.1:" << tsplPort << "|\r\n"
             << "ZR-V340|NET|" << simPorts[std::size(paramPrinters) + 1] << "|\r\n";
    }
    ::setenv("LOCALAPPDATA", (work / "user").c_str(), 1);

    VexaApp app(args, vexa::app::executableDir(), (work / "files").string());
    app.start();
    auto* main = app.mainWindow();
    auto settle = [&] {
        QApplication::processEvents();
        app.worker().waitIdle();
        QApplication::processEvents();
    };
    settle();
    QDir().mkpath(out);
    Shooter shoot(out, QString::fromStdString(suffix));

    // The main window: both demo printers' functions, the system page.
    main->loadPrinterList(0);
    settle();
    shoot.grab(main, "main-window");  // the README's picture, in every language

    // The firmware windows, in every language: the update-method dialog with
    // the printer's answer locking BIN, the OTA window and the general
    // download window with a package of two sections chosen.
    {
        vexa::gui::FirmwareMethodDialog method(app.context(), main);
        method.preset(vexa::downloads::UpdateMethod::Bin, true);
        method.show();
        shoot.grab(&method, "firmware-method");
        method.close();
        vexa::gui::OtaFirmwareWindow ota(app.context(), app.transport(), app.worker(), main);
        ota.show();
        std::ofstream(work / "u52p-1.4.2.bin", std::ios::binary) << std::string(300000, 'x');
        ota.chooseFile(QString::fromStdString((work / "u52p-1.4.2.bin").string()));
        shoot.grab(&ota, "firmware-ota");
        ota.close();
        std::string package;
        for (const char* name : {"bootloader.bin", "application.bin"}) {
            std::string header(76, ' ');
            header.replace(4, 4, std::string("\x00\x10\0\0", 4));
            header.replace(8, 4,
                           std::string(name[0] == 'b' ? "\x01" : "\x02", 1) + std::string(3, '\0'));
            header.replace(12, std::string(name).size(), name);
            header.replace(44, 5, "2.3.0");
            package += header + std::string(4096, 'x');
        }
        std::ofstream(work / "kd200-2.3.0.pkg", std::ios::binary) << package;
        vexa::gui::FirmwarePackageWindow gdl(app.context(), app.transport(), app.worker(), main);
        gdl.show();
        gdl.chooseFile(QString::fromStdString((work / "kd200-2.3.0.pkg").string()));
        shoot.grab(&gdl, "firmware-package");
        gdl.close();
        settle();
    }
    // The windows of the test texts and the diagnostic tools, opened by their
    // buttons, in every language.
    constexpr int kFirstToolRow = kFirstDownloadRow + 2;
    struct ToolShot {
        int row;
        const char* button;
        const char* file;
        std::function<void(QDialog*)> prepare;
    };
    auto click = [](QDialog* w, const char* name) {
        w->findChild<QPushButton*>(name)->click();
        waitUntil([] { return false; }, 300);
    };
    const ToolShot toolShots[] = {
        {0, "btnPrintText", "test-text-label",
         [](QDialog* w) {
             w->findChild<QPlainTextEdit*>("txtPrintText")->setPlainText("Vexa 123\nLabel test");
             w->findChild<QCheckBox*>("cbxLanguage")->setChecked(true);
         }},
        {kFirstToolRow, "btnPrintText", "test-text-general",
         [](QDialog* w) {
             w->findChild<QPlainTextEdit*>("txtPrintText")->setPlainText("Vexa 123\nReceipt test");
         }},
        {kFirstToolRow + 1, "btnScanTest", "scan-test",
         [&](QDialog* w) {
             click(w, "btnScanTest");
             waitUntil([&] { return !app.worker().busy(); });
         }},
        {kFirstToolRow + 2, "btnCommandTest", "command-test",
         [&](QDialog* w) {
             waitUntil([&] { return !app.worker().busy(); });
             w->findChild<QPlainTextEdit*>("RE1")->setPlainText("1B 1B 08");
             w->findChild<QCheckBox*>("chkSendAndRead")->setChecked(true);
             click(w, "btnSend");
             waitUntil([&] { return !app.worker().busy(); });
         }},
        {kFirstToolRow + 3, "btnRfidSet", "rfid-settings",
         [&](QDialog* w) {
             click(w, "btnReadPara");
             waitUntil([&] { return !app.worker().busy(); });
             w->findChild<QLineEdit*>("edtRfidW")->setText("E2801170AB12");
         }},
    };
    for (const ToolShot& t : toolShots) {
        main->loadPrinterList(t.row);
        settle();
        shoot.grabModal<QDialog>(
            t.file, [&] { main->findChild<QPushButton*>(t.button)->click(); }, t.prepare);
        settle();
    }
    main->loadPrinterList(0);
    settle();
    // Languages the README shows with their main window only stop here.
    if (const char* only = std::getenv("VEXA_SCREENSHOTS_MAIN_ONLY"); only && *only) {
        if (shoot.problems() > 0)
            std::fprintf(stderr, "%d texts not shown whole (%s)\n", shoot.problems(),
                         suffix.c_str());
        return shoot.problems() > 0 ? 1 : 0;
    }
    shoot.grab(main, "main-window-functions-zr-b400");
    main->loadPrinterList(1);
    settle();
    shoot.grab(main, "main-window-functions-kd-200");
    main->findChild<QToolButton*>("sbtnSysPara")->click();
    shoot.grab(main, "main-window-system");
    main->findChild<QToolButton*>("sbtnFunction")->click();

    // The printer dialog for each port type. A box about the ports of this
    // machine ("no ports present !") is closed as it comes.
    auto* dialog = main->printerDialog();
    QTimer boxCloser;
    QObject::connect(&boxCloser, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->close();
    });
    boxCloser.start(20);
    for (const char* type : {"USB", "COM", "LPT", "NET"}) {
        shoot.grabModal<vexa::gui::PrinterDialog>(
            QString("printer-dialog-%1").arg(QString(type).toLower()), [&] { dialog->showAdd(); },
            [&](vexa::gui::PrinterDialog* d) {
                d->findChild<QComboBox*>("cmbPortType")->setCurrentText(type);
                QApplication::processEvents();
            });
    }
    boxCloser.stop();

    // The information and status windows with the values the demo printers give.
    auto readWindow = [&](auto* w, const QString& name) {
        w->show();
        waitUntil([&] { return w->readsDone() > 0; });
        shoot.grab(w, name);
        w->close();
        settle();
    };
    for (int row = 0; row < 2; ++row) {
        main->loadPrinterList(row);
        settle();
        vexa::gui::PrinterInformationWindow info(app.context(), app.transport(), app.worker(),
                                                 main);
        readWindow(&info, row == 0 ? "printer-information-zr-b400" : "printer-information-kd-200");
    }
    main->loadPrinterList(0);
    settle();
    {
        vexa::gui::PrinterStatusWindow status(app.context(), app.transport(), app.worker(), main);
        readWindow(&status, "printer-status");
    }

    // The program's message boxes: a connection that works, one that is
    // refused (with its cause), and the question before a printer is deleted.
    auto* test = main->findChild<QPushButton*>("btnConnectTest");
    shoot.grabModal<QMessageBox>("message-box-connected", [&] { test->click(); });
    settle();
    main->loadPrinterList(2);
    settle();
    shoot.grabModal<QMessageBox>("message-box-refused", [&] { test->click(); });
    settle();
    shoot.grabModal<QMessageBox>("message-box-question", [&] {
        main->findChild<QPushButton*>("btnDeletePrinter")->click();
    });
    settle();

    // The parameter windows, opened by their button and grabbed once they
    // show the block the printer holds.
    for (std::size_t i = 0; i < std::size(paramPrinters); ++i) {
        main->loadPrinterList(kFirstParamRow + static_cast<int>(i));
        settle();
        shoot.grabModal<vexa::gui::ParameterWindow>(
            paramPrinters[i].file,
            [&] { main->findChild<QPushButton*>("btnParameterSetting")->click(); },
            [](vexa::gui::ParameterWindow* w) {
                waitUntil([w] { return !w->reading() && w->readsDone() > 0; });
            });
        settle();
    }

    // The download windows, opened by their buttons once the printer check
    // is over, grabbed when what they read on opening is shown.
    struct DownloadShot {
        int row;
        const char* button;
        const char* file;
    };
    const DownloadShot downloadShots[] = {
        {kFirstDownloadRow, "Button1", "font-download"},
        {0, "Button2", "stored-pictures"},
        {kFirstDownloadRow + 1, "Button2", "stored-pictures-position"},
        {0, "Button3", "font-libraries"},
    };
    for (const DownloadShot& d : downloadShots) {
        main->loadPrinterList(d.row);
        settle();
        shoot.grabModal<QDialog>(
            d.file, [&] { main->findChild<QPushButton*>(d.button)->click(); },
            [&](QDialog*) { waitUntil([&] { return !app.worker().busy(); }); });
        settle();
    }

    // A download with an empty file box says that no file was chosen.
    main->loadPrinterList(0);
    settle();
    {
        vexa::gui::StoredPicturesWindow pictures(app.context(), app.transport(), app.worker(),
                                                 main);
        pictures.show();
        settle();
        shoot.grabModal<QMessageBox>(
            "message-box-no-file", [&] { pictures.findChild<QPushButton*>("btnDLFile")->click(); });
        settle();
    }

    if (shoot.problems() > 0)
        std::fprintf(stderr, "%d texts not shown whole (%s)\n", shoot.problems(), suffix.c_str());
    return shoot.problems() > 0 ? 1 : 0;
}
