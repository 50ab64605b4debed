// The main window's device-action buttons: the shared click handler of the
// action buttons (configuration page, learning, front learning, sensor
// graph, module test, factory settings), the printer-information button and
// the printer-status button (Button4). They start through the main window's
// function launcher; the information and status windows are shown modally
// on the GUI thread.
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

    // Runs an action; one with a question asks it before the printer is
    // connected (no port is open while the box is shown), then runs again
    // with the answer.
    void runDeviceAction(functions::DeviceAction action);
    void openPrinterStatus();

  signals:
    // An action's device work is over (before its window, if any, opens).
    void actionFinished(functions::ActionResult result);

  private:
    void startAction(const device::PrinterRow* again, functions::DeviceAction action,
                     functions::ActionAnswers answers);

    app::Context& ctx_;
    device::Transport& transport_;
    DeviceWorker& worker_;
    MainWindow& main_;
};

}  // namespace vexa::gui
