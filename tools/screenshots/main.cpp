// Takes screenshots of the desktop program's windows for the documentation:
// the main window with a printer of each port type and the printer dialog.
// Run it through tools/take_screenshots.sh (under Xvfb).
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPixmap>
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

    // A private copy of the data set with one printer of each port type.
    const fs::path work = fs::temp_directory_path() / "vexa-screenshots";
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy(data, work / "files", fs::copy_options::recursive);
    std::ofstream(work / "files" / "PrinterList.txt", std::ios::binary)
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
    const int rows = main->findChild<QTreeWidget*>("lvPrinterList")->topLevelItemCount();
    for (int row = 0; row < rows; ++row) {
        main->loadPrinterList(row);
        app.worker().waitIdle();
        grab(main, QString("main-window-row%1").arg(row + 1));
    }
    auto* dialog = main->printerDialog();
    QTimer::singleShot(300, [&] {
        grab(dialog, "printer-dialog");
        dialog->reject();
    });
    dialog->showAdd();
    return 0;
}
