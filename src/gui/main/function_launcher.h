// The one way a function button of the main window starts its work on the
// selected printer: nothing starts while the device worker is busy or no
// printer row is selected; the button's check (the pre-check, the dispatch,
// the action itself) runs on the worker for the selected row; its result
// comes back on the GUI thread once the printer's port is closed again, to
// the button's finish step, which shows what there is to show and names
// the window to open; that window opens modally once the worker is free.
#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "app/context.h"
#include "app/device_worker.h"
#include "device/selection.h"
#include "device/transport.h"

namespace vexa::gui {

class MainWindow;

class FunctionLauncher final : public QObject {
    Q_OBJECT
  public:
    // Owned by the main window.
    FunctionLauncher(device::Transport& transport, DeviceWorker& worker, MainWindow& main);

    // A window to open (modally) once the check's job is over; empty: none.
    using OpenWindow = std::function<void()>;

    // Runs check(transport, row, usbLister) on the worker for the selected
    // printer; then finish(row, result) on the GUI thread, whose answer is
    // the window to open. False when nothing started (busy, no row).
    template <typename Check, typename Finish>
    bool launch(Check check, Finish finish, std::string what);
    // The same for a row given by a finish step (a question answered OK):
    // queued behind the job whose finish step calls it.
    template <typename Check, typename Finish>
    void launchAgain(const device::PrinterRow& row, Check check, Finish finish, std::string what);
    // A button whose window does its own reading: opens it for the selected
    // printer at once. False when nothing opened (busy, no row).
    bool open(const OpenWindow& window);

    // True from a launch until its finish step is over.
    bool running() const { return running_; }

  private:
    // The selected printer's row when nothing runs.
    std::optional<device::PrinterRow> readyRow() const;
    // The USB device list of the pre-checks: the main window's.
    device::UsbTextLister usbLister() const;
    void openWhenFree(OpenWindow window);

    device::Transport& transport_;
    DeviceWorker& worker_;
    MainWindow& main_;
    bool running_ = false;
};

template <typename Check, typename Finish>
bool FunctionLauncher::launch(Check check, Finish finish, std::string what) {
    const std::optional<device::PrinterRow> row = readyRow();
    if (!row)
        return false;
    launchAgain(*row, std::move(check), std::move(finish), std::move(what));
    return true;
}

template <typename Check, typename Finish>
void FunctionLauncher::launchAgain(const device::PrinterRow& row, Check check, Finish finish,
                                   std::string what) {
    using Result = std::invoke_result_t<Check&, device::Transport&, const device::PrinterRow&,
                                        const device::UsbTextLister&>;
    running_ = true;
    worker_.run(
        this,
        [t = &transport_, row, lister = usbLister(), check = std::move(check)]() mutable {
            return check(*t, row, lister);
        },
        [this, row, finish = std::move(finish)](Result result) mutable {
            running_ = false;
            openWhenFree(finish(row, std::move(result)));
        },
        std::move(what));
}

}  // namespace vexa::gui
