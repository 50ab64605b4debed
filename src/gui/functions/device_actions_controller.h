// The main window's device-action buttons: the shared click handler of the
// action buttons (configuration page, learning, front learning, sensor
// graph, module test, factory settings), the printer-information button and
// the printer-status button. Device work runs on the device worker; the
// information and status windows are shown modally on the GUI thread.
#pragma once

#include <QObject>

#include "app/context.h"
#include "device/selection.h"
#include "device/transport.h"
#include "functions/device_actions.h"

namespace vexa::gui {

class DeviceWorker;
class MainWindow;

class DeviceActionsController final : public QObject {
    Q_OBJECT
  public:
    // Connects the buttons of the main window and marks their functions as
    // available; owned by the main window.
    DeviceActionsController(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                            MainWindow& main);

    // The USB device list of the pre-check (tests give their own).
    void setUsbLister(device::UsbTextLister lister) { usbLister_ = std::move(lister); }
    // True while an action runs on the worker.
    bool running() const { return running_; }

    // Runs an action; one with a question asks it before the printer is
    // connected (no port is open while the box is shown), then runs again
    // with the answer.
    void runDeviceAction(functions::DeviceAction action);
    void openPrinterStatus();

  signals:
    // An action's device work is over (before its window, if any, opens).
    void actionFinished(functions::ActionResult result);

  private:
    void showInformation();
    void startAction(const device::PrinterRow& row, functions::DeviceAction action,
                     functions::ActionAnswers answers);

    app::Context& ctx_;
    device::Transport& transport_;
    DeviceWorker& worker_;
    MainWindow& main_;
    device::UsbTextLister usbLister_;
    bool running_ = false;
};

}  // namespace vexa::gui
