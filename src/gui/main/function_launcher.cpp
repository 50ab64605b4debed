#include "main/function_launcher.h"

#include "main/main_window.h"

namespace vexa::gui {

FunctionLauncher::FunctionLauncher(device::Transport& transport, DeviceWorker& worker,
                                   MainWindow& main)
    : QObject(&main), transport_(transport), worker_(worker), main_(main) {
    setObjectName("FunctionLauncher");
}

std::optional<device::PrinterRow> FunctionLauncher::readyRow() const {
    // One function at a time: a click while the printer works is ignored.
    if (running_ || worker_.busy())
        return std::nullopt;
    return main_.selectedPrinterRow();
}

device::UsbTextLister FunctionLauncher::usbLister() const {
    return main_.usbLister();
}

bool FunctionLauncher::open(const OpenWindow& window) {
    if (!readyRow())
        return false;
    window();
    return true;
}

void FunctionLauncher::openWhenFree(OpenWindow window) {
    if (!window)
        return;
    // Opened once the check's job is over, so that the window's own device
    // work can run while it is open.
    QMetaObject::invokeMethod(this, std::move(window), Qt::QueuedConnection);
}

}  // namespace vexa::gui
