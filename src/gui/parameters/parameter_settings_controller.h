// The main window's parameter-setting button: the dispatch on the device
// worker (through the main window's function launcher), then the parameter
// window it chose, shown modally on the GUI thread once the worker is free
// again.
#pragma once

#include <QObject>
#include <QString>

#include "app/context.h"
#include "device/transport.h"
#include "parameters/parameter_actions.h"

namespace vexa::gui {

class DeviceWorker;
class MainWindow;

class ParameterSettingsController final : public QObject {
    Q_OBJECT
  public:
    // Connects btnParameterSetting and marks the function as available;
    // owned by the main window.
    ParameterSettingsController(app::Context& ctx, device::Transport& transport,
                                DeviceWorker& worker, MainWindow& main);

    // The button: the dispatch for the selected printer, then its window.
    void openParameterWindow();

  signals:
    // The dispatch is over (before its window, if any, opens).
    void dispatched(parameters::DispatchOutcome outcome, QString form);

  private:
    void showWindow(parameters::Dispatch& dispatch);

    app::Context& ctx_;
    device::Transport& transport_;
    DeviceWorker& worker_;
    MainWindow& main_;
};

}  // namespace vexa::gui
