// Takes screenshots of the desktop program's windows for the documentation:
// main-window-<LANG>.png (the first printer selected), the main window with
// each printer of the list selected (main-window-row<N>-<LANG>.png) and the
// printer dialog (printer-dialog-<LANG>.png).
//   vexa-screenshots DATA_DIR OUT_DIR [-EN|-CN|-JP|-RU…] [--printers FILE] [--main-only]
// --printers takes the printer list from FILE (tools/take_screenshots.sh
// points it at emulated printers); --main-only takes main-window-<LANG>.png
// alone. Run it through tools/take_screenshots.sh (under Xvfb).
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
        std::fprintf(stderr,
                     "usage: vexa-screenshots DATA_DIR OUT_DIR [LANG_SWITCH] [--printers FILE] "
                     "[--main-only]\n");
        return 2;
    }
    QApplication application(argc, argv);
    const std::string data = argv[1];
    const QString out = argv[2];
    std::vector<std::string> args = {argv[0]};
    std::string suffix = "EN";
    std::string printers;
    bool mainOnly = false;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--printers" && i + 1 < argc) {
            printers = argv[++i];
        } else if (a == "--main-only") {
            mainOnly = true;
        } else if (a.size() > 1 && a[0] == '-') {
            args.push_back(a);
            suffix = a.substr(1);
        }
    }

    // A private copy of the data set with one printer of each port type.
    const fs::path work = fs::temp_directory_path() / "vexa-screenshots";
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy(data, work / "files", fs::copy_options::recursive);
    if (!printers.empty()) {
        fs::copy_file(printers, work / "files" / "PrinterList.txt",
                      fs::copy_options::overwrite_existing);
    } else {
        std::ofstream(work / "files" / "PrinterList.txt", std::ios::binary)
            << "ZR-B400|USB|USB|Packing line 1\r\n"
            << "LN-J63S|COM|/dev/ttyUSB0,BAUDRATE_115200|Service bench\r\n"
            << "P47|LPT|/dev/usb/lp0|\r\n"
            << "Orvix 3|NET|NET,192.168.1.100|Shipping desk\r\n";
    }
    ::setenv("LOCALAPPDATA", (work / "user").c_str(), 1);

    vexa::gui::VexaApp app(args, vexa::app::executableDir(), (work / "files").string());
    app.start();
    auto* main = app.mainWindow();
    QDir().mkpath(out);
    auto grab = [&](QWidget* w, const QString& name) {
        QApplication::processEvents();
        w->grab().save(out + "/" + name + "-" + QString::fromStdString(suffix) + ".png");
    };
    main->loadPrinterList(0);
    app.worker().waitIdle();
    grab(main, "main-window");
    if (mainOnly)
        return 0;
    const int rows = main->findChild<QTreeWidget*>("lvPrinterList")->topLevelItemCount();
    for (int row = 0; row < rows; ++row) {
        main->loadPrinterList(row);
        app.worker().waitIdle();
        grab(main, QString("main-window-row%1").arg(row + 1));
    }
    auto* dialog = main->printerDialog();
    // The USB panel with two printers of one kind (this machine may have none).
    dialog->setUsbLister([] {
        std::vector<vexa::device::UsbDeviceInfo> devices(2);
        const char* serials[] = {"A1B2C3", "A1B2C4"};
        for (int i = 0; i < 2; ++i) {
            devices[i].vendorId = 0x5E10;
            devices[i].productId = 0x0A01;
            devices[i].bus = 1;
            devices[i].portPath = "1-" + std::to_string(i + 2);
            devices[i].serial = serials[i];
            devices[i].interfaces = {{0, 0, vexa::device::kUsbPrinterClass, {{0x01, true, 64}}}};
        }
        return devices;
    });
    QTimer::singleShot(300, [&] {
        app.worker().waitIdle();
        // The second printer chosen: its entry and the port string it gives.
        if (auto* usb = dialog->findChild<QComboBox*>("cmbUSBPrinter"); usb && usb->count() > 2)
            usb->setCurrentIndex(2);
        grab(dialog, "printer-dialog");
        dialog->reject();
    });
    dialog->showAdd();
    return 0;
}
