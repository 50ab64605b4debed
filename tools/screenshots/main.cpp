// Takes screenshots of the desktop program's windows for the documentation:
// the main window with a printer of each port type, the printer dialog and
// three parameter windows of different arrangements of the block, read from
// emulated printers in this process. Run it through tools/take_screenshots.sh
// (under Xvfb).
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/device_worker.h"
#include "app/fs_utils.h"
#include "app/vexa_app.h"
#include "device/printer_dialog.h"
#include "main/main_window.h"
#include "parameters/parameter_window.h"
#include "sim/simulator.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: vexa-screenshots DATA_DIR OUT_DIR [LANG_SWITCH]\n");
        return 2;
    }
    QApplication application(argc, argv);
    const std::string data = argv[1];
    const QString out = argv[2];
    std::vector<std::string> args = {argv[0]};
    if (argc > 3)
        args.push_back(argv[3]);
    const std::string suffix = argc > 3 ? std::string(argv[3]).substr(1) : "EN";

    // Emulated printers for the parameter windows: a label printer, a T25
    // and a receipt printer (three arrangements of the block).
    struct ParamPrinter {
        const char* model;
        const char* sample;
        const char* file;
    };
    const ParamPrinter paramPrinters[] = {
        {"MRW219", "tspl-label", "parameters-label"},
        {"T25", "t25", "parameters-t25"},
        {"U52", "p47", "parameters-receipt"},
    };
    std::vector<std::unique_ptr<vexa::sim::Simulator>> sims;
    std::vector<std::string> simPorts;
    for (const auto& p : paramPrinters) {
        sims.push_back(
            std::make_unique<vexa::sim::Simulator>(vexa::sim::Profile::sample(p.sample)));
        simPorts.push_back("NET,127.0.0.1:" +
                           std::to_string(sims.back()->listenTcp("127.0.0.1", 0)));
        sims.back()->start();
    }

    // A private copy of the data set with one printer of each port type.
    const fs::path work = fs::temp_directory_path() / "vexa-screenshots";
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy(data, work / "files", fs::copy_options::recursive);
    constexpr int kPortRows = 4;
    const fs::path listFile = work / "files" / "PrinterList.txt";
    std::ofstream(listFile, std::ios::binary)
        << "ZR-B400|USB|USB|Packing line 1\r\n"
        << "LN-J63S|COM|/dev/ttyUSB0,BAUDRATE_115200|Service bench\r\n"
        << "P47|LPT|/dev/usb/lp0|\r\n"
        << "Orvix 3|NET|NET,192.168.1.100|Shipping desk\r\n";
    ::setenv("LOCALAPPDATA", (work / "user").c_str(), 1);

    vexa::gui::VexaApp app(args, vexa::app::executableDir(), (work / "files").string());
    app.start();
    auto* main = app.mainWindow();
    QDir().mkpath(out);
    auto grab = [&](QWidget* w, const QString& name) {
        QApplication::processEvents();
        w->grab().save(out + "/" + name + "-" + QString::fromStdString(suffix) + ".png");
    };
    for (int row = 0; row < kPortRows; ++row) {
        main->loadPrinterList(row);
        app.worker().waitIdle();
        grab(main, QString("main-window-row%1").arg(row + 1));
    }
    // The parameter windows: opened by the button, grabbed once they show
    // the block the printer holds. Their printers join the list only now, so
    // the main window's pictures show the four port types alone.
    {
        std::ofstream list(listFile, std::ios::binary | std::ios::app);
        for (std::size_t i = 0; i < std::size(paramPrinters); ++i)
            list << paramPrinters[i].model << "|NET|" << simPorts[i] << "|\r\n";
    }
    for (std::size_t i = 0; i < std::size(paramPrinters); ++i) {
        main->loadPrinterList(kPortRows + static_cast<int>(i));
        app.worker().waitIdle();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* w = qobject_cast<vexa::gui::ParameterWindow*>(QApplication::activeModalWidget());
            if (!w || w->reading() || w->readsDone() == 0)
                return;
            poll.stop();
            grab(w, paramPrinters[i].file);
            w->reject();
            loop.quit();
        });
        poll.start(20);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        main->findChild<QPushButton*>("btnParameterSetting")->click();
        loop.exec();
    }

    auto* dialog = main->printerDialog();
    QTimer::singleShot(300, [&] {
        grab(dialog, "printer-dialog");
        dialog->reject();
    });
    dialog->showAdd();
    return 0;
}
