/*
 * Wires the main window's device-action buttons to its function launcher and turns each click into
 * a device job. The constructor walks the action table, finds each button among the function
 * buttons or else anywhere below the main window, connects it and marks its function available;
 * the status button is wired on its own. startAction hands the launcher two closures: check runs
 * the action on a transport, and finish reads the result, either asking a question and starting
 * the action again with the answer, or showing notices and, for the information outcome, returning
 * a window to open.
 */
#include "functions/device_actions_controller.h"

#include <QPushButton>

#include "app/device_worker.h"
#include "functions/printer_information_window.h"
#include "functions/printer_status_window.h"
#include "main/function_launcher.h"
#include "main/main_window.h"

namespace vexa::gui {

namespace {
// The printer-status button's object name.
constexpr const char* kStatusButton = "Button4";
}  // namespace

DeviceActionsController::DeviceActionsController(app::Context& ctx, device::Transport& transport,
                                                 DeviceWorker& worker, MainWindow& main)
    : QObject(&main), ctx_(ctx), transport_(transport), worker_(worker), main_(main) {
    setObjectName("DeviceActionsController");
    for (const auto& a : functions::deviceActions()) {
        // The sensor-graph button sits below the grid, outside the function buttons.
        QPushButton* b = main.functionButton(a.button);
        // A button found by neither lookup is skipped, so its function is never marked available.
        if (!b)
            b = main.findChild<QPushButton*>(a.button);
        if (!b)
            continue;
        // The lambda keeps its own copy of the action rather than referring to the loop element.
        const functions::DeviceAction action = a.action;
        connect(b, &QPushButton::clicked, this, [this, action] { runDeviceAction(action); });
        main.setFunctionAvailable(a.button, true);
    }
    // The status button is looked up only among the function buttons; if it is absent it stays
    // unconnected and unavailable.
    if (QPushButton* b = main.functionButton(kStatusButton)) {
        connect(b, &QPushButton::clicked, this, &DeviceActionsController::openPrinterStatus);
        main.setFunctionAvailable(kStatusButton, true);
    }
}

void DeviceActionsController::runDeviceAction(functions::DeviceAction action) {
    // A first run has no earlier printer row and no answers yet.
    startAction(nullptr, action, {});
}

void DeviceActionsController::startAction(const device::PrinterRow* again,
                                          functions::DeviceAction action,
                                          functions::ActionAnswers answers) {
    // Captured by value, so each run, first or repeated, carries its own answers into the action.
    auto check = [action, answers](device::Transport& t, const device::PrinterRow& row,
                                   const device::UsbTextLister& lister) {
        return functions::runDeviceAction(t, row, action, answers, lister);
    };
    auto finish = [this, action](const device::PrinterRow& row,
                                 functions::ActionResult result) -> FunctionLauncher::OpenWindow {
        if (result.outcome == functions::ActionOutcome::NeedsAnswer) {
            // The job is over and its port closed; nothing else starts
            // while the user answers, and OK runs the action again.
            functions::ActionAnswers answered;
            // The box's choice is stored either way, so a repeated run always carries a definite
            // answer.
            answered.confirmed = ctx_.ui().askOkCancel(result.question);
            if (*answered.confirmed) {
                // OK repeats the action on the same row with the answer; the empty window returned
                // means nothing opens for this job.
                startAction(&row, action, answered);
                return {};
            }
            // Cancel becomes a Cancelled outcome, so its notices are shown and actionFinished is
            // emitted as for any other finished action.
            result.outcome = functions::ActionOutcome::Cancelled;
        }
        app::showNotices(ctx_.ui(), result.notices);
        emit actionFinished(result);
        if (result.outcome != functions::ActionOutcome::ShowInformation)
            return {};
        // Shown after this job is over, so that the window's own reads are
        // not counted as part of the click.
        return [this] {
            PrinterInformationWindow form(ctx_, transport_, worker_, &main_);
            form.exec();
        };
    };
    FunctionLauncher& launcher = main_.launcher();
    // A repeated run is given the row the question was asked about, through launchAgain.
    if (again)
        launcher.launchAgain(*again, check, finish, ctx_.text("_Busy_Working"));
    else
        launcher.launch(check, finish, ctx_.text("_Busy_Working"));
}

void DeviceActionsController::openPrinterStatus() {
    main_.launcher().open([this] {
        PrinterStatusWindow form(ctx_, transport_, worker_, &main_);
        form.exec();
    });
}

}  // namespace vexa::gui
