// The main window's parameter-setting button: the dispatch on the device
// worker, then the parameter window it chose, shown modally on the GUI
// thread once the worker is free again.
#pragma once

#include <QObject>

#include "app/context.h"
#include "device/selection.h"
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

    // The USB device list of the pre-check (tests give their own).
    void setUsbLister(device::UsbTextLister lister) { usbLister_ = std::move(lister); }

    // btnParameterSettingClick.
    void btnParameterSettingClick();

  signals:
    // The dispatch is over (before its window, if any, opens).
    void dispatched(parameters::DispatchOutcome outcome, QString form);

  private:
    void openWindow(std::shared_ptr<parameters::Dispatch> dispatch);

    app::Context& ctx_;
    device::Transport& transport_;
    DeviceWorker& worker_;
    MainWindow& main_;
    device::UsbTextLister usbLister_;
    bool running_ = false;
};

}  // namespace vexa::gui
