// The main window's firmware buttons: btnDFU (the firmware button) and
// btnDFU2 (straight to the OTA window). A click asks the core for the route
// on the device worker (the pre-check, and for some models the printer's
// update method); questions are asked once that job is over and the port
// closed — the update-method dialog, or the file for an update program that
// takes one — and the route is asked again with the answer. Then the
// general download window or the OTA window opens, or the outside update
// program starts (the window does not wait for it).
#pragma once

#include <QObject>

#include <optional>

#include "app/context.h"
#include "device/selection.h"
#include "device/transport.h"
#include "downloads/firmware_route.h"

namespace vexa::gui {

class DeviceWorker;
class MainWindow;

class FirmwareButtonsController final : public QObject {
    Q_OBJECT
  public:
    // Connects the two buttons and marks them as available; owned by the main window.
    FirmwareButtonsController(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                              MainWindow& main);

    void btnDFUClick();
    void btnDFU2Click();

  signals:
    // A route was decided (and its window closed again, or its program started).
    void routeFinished(downloads::FirmwareRoute route);

  private:
    // Checks the selected printer (or `again`, the row of a question just
    // answered) on the worker through the main window's function launcher.
    void route(downloads::FirmwareButton button, downloads::FirmwareAnswers answers,
               const std::optional<device::PrinterRow>& again);
    void routed(downloads::FirmwareButton button, downloads::FirmwareAnswers answers,
                const device::PrinterRow& row, const downloads::FirmwareRouteResult& result);
    void startProgram(const downloads::FirmwareRouteResult& result);

    app::Context& ctx_;
    device::Transport& transport_;
    DeviceWorker& worker_;
    MainWindow& main_;
};

}  // namespace vexa::gui
