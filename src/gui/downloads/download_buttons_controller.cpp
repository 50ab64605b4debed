/*
 * Connects three of the main window's function buttons, found by object name, to device actions,
 * and opens the matching window once the printer check allows it. The constructor connects each
 * button named in kButtons that the main window has. A click hands the main window's function
 * launcher two steps: a check that runs the device action on the worker, and a finish step that
 * reports the result. The finish step returns a deferred opener only when the outcome is
 * OpenWindow. The launcher then runs that opener, and showWindow picks the window class for the
 * action.
 */
#include "downloads/download_buttons_controller.h"

#include <QPushButton>

#include "app/device_worker.h"
#include "downloads/font_download_window.h"
#include "downloads/font_library_window.h"
#include "downloads/stored_files.h"
#include "downloads/stored_pictures_position_window.h"
#include "downloads/stored_pictures_window.h"
#include "main/function_launcher.h"
#include "main/main_window.h"

namespace vexa::gui {

namespace {

struct DownloadButton {
    const char* button;  // object name
    functions::DeviceAction action;
};
// The object names map to actions in table order. A name the main window does not have is skipped,
// so its action cannot be reached.
constexpr DownloadButton kButtons[] = {
    {"Button1", functions::DeviceAction::FontDownload},
    {"Button2", functions::DeviceAction::FileManagement},
    {"Button3", functions::DeviceAction::FontManagement},
};

}  // namespace

DownloadButtonsController::DownloadButtonsController(app::Context& ctx,
                                                     device::Transport& transport,
                                                     DeviceWorker& worker, MainWindow& main)
    : QObject(&main), ctx_(ctx), transport_(transport), worker_(worker), main_(main) {
    setObjectName("DownloadButtonsController");
    for (const DownloadButton& b : kButtons) {
        QPushButton* button = main.functionButton(b.button);
        // A missing button is neither connected nor marked available.
        if (!button)
            continue;
        // The action is captured by value, so each button's connection opens its own action.
        const functions::DeviceAction action = b.action;
        connect(button, &QPushButton::clicked, this,
                [this, action] { openDownloadWindow(action); });
        main.setFunctionAvailable(b.button, true);
    }
}

void DownloadButtonsController::openDownloadWindow(functions::DeviceAction action) {
    main_.launcher().launch(
        [action](device::Transport& t, const device::PrinterRow& row,
                 const device::UsbTextLister& lister) {
            // The launcher supplies the transport, the printer row and the USB lister; the action
            // itself is fixed when the button was clicked.
            return functions::runDeviceAction(t, row, action, {}, lister);
        },
        [this, action](const device::PrinterRow&,
                       const functions::ActionResult& result) -> FunctionLauncher::OpenWindow {
            // Notices are shown and checkFinished is emitted for every outcome, before deciding
            // whether a window opens.
            app::showNotices(ctx_.ui(), result.notices);
            emit checkFinished(result);
            // Any outcome other than OpenWindow returns an empty opener, so the launcher opens
            // nothing.
            if (result.outcome != functions::ActionOutcome::OpenWindow)
                return {};
            return [this, action] { showWindow(action); };
        },
        ctx_.text("_Busy_Working"));
}

void DownloadButtonsController::showWindow(functions::DeviceAction action) {
    switch (action) {
        case functions::DeviceAction::FontDownload: {
            // Each window is a local object run with exec(), so it is modal and is destroyed as
            // soon as it closes.
            FontDownloadWindow form(ctx_, transport_, worker_, &main_);
            form.exec();
            break;
        }
        case functions::DeviceAction::FileManagement: {
            // usesPrintPosition decides which of the two stored-pictures windows the
            // FileManagement action gets.
            if (downloads::usesPrintPosition(ctx_)) {
                StoredPicturesPositionWindow form(ctx_, transport_, worker_, &main_);
                form.exec();
            } else {
                StoredPicturesWindow form(ctx_, transport_, worker_, &main_);
                form.exec();
            }
            break;
        }
        case functions::DeviceAction::FontManagement: {
            FontLibraryWindow form(ctx_, transport_, worker_, &main_);
            form.exec();
            break;
        }
        // Actions outside these three open no window.
        default:
            break;
    }
}

}  // namespace vexa::gui
