/*
 * Connects the main window's parameter-setting button to a two-stage flow. The launcher first runs
 * dispatchParameterWindow on the device worker for the selected printer row. A GUI-thread callback
 * then shows the dispatch's notices, reports the outcome through the dispatched signal and, only
 * for a Window outcome, returns a closure that opens the chosen parameter window modally. The
 * controller's parent is the main window, so it lives as long as that window.
 */
#include "parameters/parameter_settings_controller.h"

#include <QPushButton>

#include "app/device_worker.h"
#include "lang/language.h"
#include "main/function_launcher.h"
#include "main/main_window.h"
#include "parameters/parameter_window.h"

namespace vexa::gui {

namespace {
constexpr const char* kButton = "btnParameterSetting";
}

ParameterSettingsController::ParameterSettingsController(app::Context& ctx,
                                                         device::Transport& transport,
                                                         DeviceWorker& worker, MainWindow& main)
    : QObject(&main), ctx_(ctx), transport_(transport), worker_(worker), main_(main) {
    setObjectName("ParameterSettingsController");
    // If the main window has no button of that name, nothing is connected and the function is not
    // marked available.
    if (QPushButton* b = main.functionButton(kButton)) {
        connect(b, &QPushButton::clicked, this, &ParameterSettingsController::openParameterWindow);
        main.setFunctionAvailable(kButton, true);
    }
}

void ParameterSettingsController::openParameterWindow() {
    main_.launcher().launch(
        [](device::Transport& t, const device::PrinterRow& row,
           const device::UsbTextLister& lister) {
            return parameters::dispatchParameterWindow(t, row, lister);
        },
        [this](const device::PrinterRow&,
               parameters::Dispatch dispatch) -> FunctionLauncher::OpenWindow {
            app::showNotices(ctx_.ui(), dispatch.notices);
            emit dispatched(dispatch.outcome, QString::fromStdString(dispatch.form));
            // Any other outcome returns an empty OpenWindow, so no window opens after the job.
            if (dispatch.outcome != parameters::DispatchOutcome::Window)
                return {};
            // The window's read needs the worker: it opens once this job is over.
            return [this, chosen = std::move(dispatch)]() mutable { showWindow(chosen); };
        },
        ctx_.text("_Busy_Working"));
}

void ParameterSettingsController::showWindow(parameters::Dispatch& dispatch) {
    // The dispatch is moved into the window; exec blocks until the window closes, and the window
    // is destroyed when this returns.
    ParameterWindow form(ctx_, transport_, worker_, std::move(dispatch), &main_);
    form.exec();
}

}  // namespace vexa::gui
