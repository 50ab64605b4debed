/*
 * Turns the two firmware buttons into a chain of route checks. Each check runs
 * downloads::routeFirmware on the worker through the main window's function launcher. When the job
 * is over, routed() acts on the result. It may ask for the update method or a file and then route
 * again on the same printer row. It may also open the package or OTA window, or start the update
 * program. The answers build up in a FirmwareAnswers value copied into every lambda, so each new
 * check carries all earlier answers. routeFinished is emitted once, by the last routed() call of a
 * chain.
 */
#include "downloads/firmware_buttons_controller.h"

#include <QPushButton>

#include <cstring>

#include "app/device_worker.h"
#include "downloads/download_support.h"
#include "downloads/firmware_method_dialog.h"
#include "downloads/firmware_package_window.h"
#include "downloads/notice.h"
#include "downloads/ota_firmware_window.h"
#include "downloads/update_program.h"
#include "main/function_launcher.h"
#include "main/main_window.h"

namespace vexa::gui {

FirmwareButtonsController::FirmwareButtonsController(app::Context& ctx,
                                                     device::Transport& transport,
                                                     DeviceWorker& worker, MainWindow& main)
    : QObject(&main), ctx_(ctx), transport_(transport), worker_(worker), main_(main) {
    setObjectName("FirmwareButtonsController");
    // Each button is connected and marked available only if the main window has it.
    if (QPushButton* b = main.functionButton("btnDFU")) {
        connect(b, &QPushButton::clicked, this, &FirmwareButtonsController::btnDFUClick);
        main.setFunctionAvailable("btnDFU", true);
    }
    if (QPushButton* b = main.functionButton("btnDFU2")) {
        connect(b, &QPushButton::clicked, this, &FirmwareButtonsController::btnDFU2Click);
        main.setFunctionAvailable("btnDFU2", true);
    }
}

void FirmwareButtonsController::btnDFUClick() {
    // A click starts with no answers and no fixed row, so the launcher checks the printer that is
    // currently selected.
    route(downloads::FirmwareButton::Update, {}, std::nullopt);
}

void FirmwareButtonsController::btnDFU2Click() {
    route(downloads::FirmwareButton::Ota, {}, std::nullopt);
}

void FirmwareButtonsController::route(downloads::FirmwareButton button,
                                      downloads::FirmwareAnswers answers,
                                      const std::optional<device::PrinterRow>& again) {
    // The check copies button and answers, because it runs on the worker after route() has
    // returned.
    auto check = [button, answers](device::Transport& t, const device::PrinterRow& row,
                                   const device::UsbTextLister& lister) {
        return downloads::routeFirmware(t, row, button, answers, lister);
    };
    // Questions and windows come once this job is over, so that their own
    // device work can run.
    auto finish = [this, button, answers](
                      const device::PrinterRow& row,
                      downloads::FirmwareRouteResult result) -> FunctionLauncher::OpenWindow {
        // The finish step only wraps the result in an opener. routed() runs when the launcher
        // calls it, after the worker job has ended.
        return [this, button, answers, row, result = std::move(result)] {
            routed(button, answers, row, result);
        };
    };
    FunctionLauncher& launcher = main_.launcher();
    // After a question, launchAgain rechecks the row the question was asked about instead of the
    // current selection.
    if (again)
        launcher.launchAgain(*again, check, finish, ctx_.text("_Busy_Working"));
    else
        launcher.launch(check, finish, ctx_.text("_Busy_Working"));
}

void FirmwareButtonsController::routed(downloads::FirmwareButton button,
                                       downloads::FirmwareAnswers answers,
                                       const device::PrinterRow& row,
                                       const downloads::FirmwareRouteResult& result) {
    app::showNotices(ctx_.ui(), result.notices);
    switch (result.route) {
        case downloads::FirmwareRoute::Stopped:
        // These two routes open nothing, but routeFinished is still emitted below.
        case downloads::FirmwareRoute::Cancelled:
            break;
        case downloads::FirmwareRoute::NeedsMethod: {
            FirmwareMethodDialog dialog(ctx_, &main_);
            if (result.preset)
                dialog.preset(*result.preset, result.locked);
            dialog.exec();
            // Cancelling the method dialog ends the chain, and routeFinished reports NeedsMethod.
            if (!dialog.confirmed())
                break;
            answers.method = dialog.chosenMethod();
            // The answered method is added to the earlier answers, and the same row is checked
            // again.
            route(button, answers, row);
            // Returning here skips routeFinished; the next routed() call emits it.
            return;
        }
        case downloads::FirmwareRoute::NeedsFile: {
            const QString file = chooseOpenFile(&main_, QString());
            // A cancelled file chooser gives an empty path, which ends the chain with NeedsFile.
            if (file.isEmpty())
                break;
            answers.file = file.toStdString();
            route(button, answers, row);
            return;
        }
        case downloads::FirmwareRoute::PackageWindow: {
            FirmwarePackageWindow window(ctx_, transport_, worker_, &main_);
            window.exec();
            break;
        }
        case downloads::FirmwareRoute::OtaWindow: {
            OtaFirmwareWindow window(ctx_, transport_, worker_, &main_);
            window.exec();
            break;
        }
        case downloads::FirmwareRoute::StartProgram:
            startProgram(result);
            break;
    }
    // Reached by every route that does not start a new check, including the ones whose dialog was
    // cancelled.
    emit routeFinished(result.route);
}

void FirmwareButtonsController::startProgram(const downloads::FirmwareRouteResult& result) {
    // Started directly, in a session of its own; the window does not wait.
    const downloads::StartedProgram started =
        downloads::startProgram(result.program.path, result.arguments, true);
    // On failure, the missing-program notice gets the system message for started.error appended in
    // parentheses, and nothing is released.
    if (!started.ok()) {
        app::Notice n = downloads::noUpdateProgramNotice(ctx_, result.program);
        n.text += " (" + std::string(std::strerror(started.error)) + ")";
        app::showNotices(ctx_.ui(), {n});
        return;
    }
    // On success, the started process's id is passed to releaseProgram, and the controller returns
    // at once.
    downloads::releaseProgram(started.pid);
}

}  // namespace vexa::gui
