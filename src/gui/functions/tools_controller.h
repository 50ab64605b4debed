// The main window's buttons of the test texts and the diagnostic tools:
// btnPrintText (one of the three test-text windows, chosen after the
// printer's command language is known), btnCommandTest, btnScanTest (its
// port must open first) and btnRfidSet. A click checks the printer on the
// device worker through the main window's function launcher; then the
// window opens modally.
#pragma once

#include <QObject>

#include "app/context.h"
#include "device/selection.h"
#include "device/transport.h"
#include "functions/device_actions.h"

namespace vexa::gui {

class DeviceWorker;
class MainWindow;

class ToolsController final : public QObject {
    Q_OBJECT
  public:
    // Connects the buttons and marks them as available; owned by the main window.
    ToolsController(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                    MainWindow& main);

    // A click of one of the four buttons by its object name.
    void openToolWindow(const std::string& button);

  signals:
    // The printer check ended; OpenWindow: the window opens next.
    void checkFinished(functions::ActionResult result);
    // The window of the last click closed.
    void windowClosed();

  private:
    void showWindow(const std::string& button, const functions::ActionResult& check);

    app::Context& ctx_;
    device::Transport& transport_;
    DeviceWorker& worker_;
    MainWindow& main_;
};

}  // namespace vexa::gui
