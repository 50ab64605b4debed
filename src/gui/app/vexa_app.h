// The desktop program: its start-up sequence, its windows and its exit order.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/context.h"
#include "app/marker_log.h"
#include "device/transport.h"

namespace vexa::gui {

class DeviceWorker;
class GuiUi;
class MainWindow;

class VexaApp {
  public:
    // args: the program's arguments, the program path first. exeDir empty:
    // the program's folder; filesDir empty: $VEXA_FILES_DIR, else the data
    // folder of the layout (app/folders.h).
    VexaApp(std::vector<std::string> args, std::filesystem::path exeDir = {},
            const std::filesystem::path& filesDir = {});
    ~VexaApp();

    // Runs the start-up up to the shown main window.
    void start();
    // Start-up, then the event loop until the main window closes.
    int exec();

    app::Context& context() { return *ctx_; }
    GuiUi& ui() { return *ui_; }
    DeviceWorker& worker() { return *worker_; }
    device::Transport& transport() { return *transport_; }
    MainWindow* mainWindow() { return main_.get(); }
    // Replaces the Ui (tests answer the boxes from a script).
    void setUi(app::Ui& ui);
    // The program begins to end (the main window closes): no more boxes,
    // questions answered Cancel, printer waits cut short, no new device work.
    void beginShutdown();

  private:
    std::vector<std::string> args_;
    std::unique_ptr<GuiUi> ui_;
    std::unique_ptr<app::Context> ctx_;
    std::unique_ptr<app::MarkerLog> markerLog_;
    std::unique_ptr<device::Transport> transport_;
    std::unique_ptr<DeviceWorker> worker_;
    std::unique_ptr<MainWindow> main_;
};

}  // namespace vexa::gui
