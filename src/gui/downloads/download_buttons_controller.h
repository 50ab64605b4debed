// The main window's three download buttons: font download (object name
// Button1), stored pictures (Button2; the window with a print position for
// the models in DLFile_KT) and font libraries (Button3). A click checks the
// printer as every device action does (selection, port, command language)
// through the main window's function launcher; then the window opens
// modally.
#pragma once

#include <QObject>

#include "app/context.h"
#include "device/transport.h"
#include "functions/device_actions.h"

namespace vexa::gui {

class DeviceWorker;
class MainWindow;

class DownloadButtonsController final : public QObject {
    Q_OBJECT
  public:
    // Connects the buttons and marks them as available; owned by the main window.
    DownloadButtonsController(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                              MainWindow& main);

    void openDownloadWindow(functions::DeviceAction action);

  signals:
    // The printer check ended; OpenWindow: the window opens next.
    void checkFinished(functions::ActionResult result);

  private:
    void showWindow(functions::DeviceAction action);

    app::Context& ctx_;
    device::Transport& transport_;
    DeviceWorker& worker_;
    MainWindow& main_;
};

}  // namespace vexa::gui
