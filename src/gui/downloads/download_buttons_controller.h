// The main window's three download buttons: Button1 (font download),
// Button2 (stored pictures: the window with a print position for the models
// in DLFile_KT) and Button3 (font libraries). A click checks the printer as
// every device action does (selection, port, command language) on the
// device worker; then the window opens modally.
#pragma once

#include <QObject>

#include "app/context.h"
#include "device/selection.h"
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

    void setUsbLister(device::UsbTextLister lister) { usbLister_ = std::move(lister); }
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
    device::UsbTextLister usbLister_;
    bool running_ = false;
};

}  // namespace vexa::gui
