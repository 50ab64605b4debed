/*
 * Connects the main window's four tool buttons to openToolWindow. That method checks the printer
 * through the main window's function launcher and, only when the check says OpenWindow, hands back
 * a callback that opens the matching modal window. btnPrintText runs runDeviceAction, whose result
 * names which test-text window to open; the other buttons run prepareToolWindow. After any window
 * closes, windowClosed is emitted.
 */
#include "functions/tools_controller.h"

#include <QPushButton>

#include "app/device_worker.h"
#include "functions/command_test_window.h"
#include "functions/print_text_label_window.h"
#include "functions/print_text_window.h"
#include "functions/rfid_settings_window.h"
#include "functions/scan_test_window.h"
#include "functions/worker_job.h"
#include "main/function_launcher.h"
#include "main/main_window.h"

namespace vexa::gui {

namespace {
// These object names are looked up in the main window; a name with no button there is skipped and
// is never marked available.
constexpr const char* kButtons[] = {"btnPrintText", "btnCommandTest", "btnScanTest", "btnRfidSet"};
}  // namespace

ToolsController::ToolsController(app::Context& ctx, device::Transport& transport,
                                 DeviceWorker& worker, MainWindow& main)
    : QObject(&main), ctx_(ctx), transport_(transport), worker_(worker), main_(main) {
    setObjectName("ToolsController");
    for (const char* name : kButtons) {
        QPushButton* b = main.functionButton(name);
        if (!b)
            continue;
        const std::string button = name;
        // The name is captured as a std::string so the click handler knows which button it came
        // from.
        connect(b, &QPushButton::clicked, this, [this, button] { openToolWindow(button); });
        main.setFunctionAvailable(name, true);
    }
}

void ToolsController::openToolWindow(const std::string& button) {
    // One click at a time; nothing starts while the printer is busy.
    main_.launcher().launch(
        [button](device::Transport& t, const device::PrinterRow& row,
                 const device::UsbTextLister& lister) {
            if (button == "btnPrintText")
                return functions::runDeviceAction(t, row, functions::DeviceAction::PrintText, {},
                                                  lister);
            // Any name other than the command test and scan test maps to RfidSettings, which given
            // the list above can only be btnRfidSet.
            const functions::ToolWindow window =
                button == "btnCommandTest" ? functions::ToolWindow::CommandTest
                : button == "btnScanTest"  ? functions::ToolWindow::ScanTest
                                           : functions::ToolWindow::RfidSettings;
            return functions::prepareToolWindow(t, row, window, lister);
        },
        [this, button](const device::PrinterRow&,
                       const functions::ActionResult& r) -> FunctionLauncher::OpenWindow {
            // Notices and checkFinished go out for every outcome; returning an empty OpenWindow
            // means nothing opens.
            app::showNotices(ctx_.ui(), r.notices);
            emit checkFinished(r);
            if (r.outcome != functions::ActionOutcome::OpenWindow)
                return {};
            // The check result is captured by value because showWindow runs later, after this done
            // part has returned.
            return [this, button, r] { showWindow(button, r); };
        },
        ctx_.text("_Busy_Working"));
}

// Each window is a stack object opened with exec(), so this call blocks until the window closes
// and the window is destroyed on return.
void ToolsController::showWindow(const std::string& button, const functions::ActionResult& check) {
    if (button == "btnPrintText") {
        // Only the General and LabelCpcl names are matched; any other window name opens the plain
        // Label kind.
        if (check.window == functions::testTextWindowName(functions::TestTextWindow::General)) {
            PrintTextWindow form(ctx_, transport_, worker_, &main_);
            form.exec();
        } else {
            const auto kind =
                check.window == functions::testTextWindowName(functions::TestTextWindow::LabelCpcl)
                    ? functions::TestTextWindow::LabelCpcl
                    : functions::TestTextWindow::Label;
            PrintTextLabelWindow form(ctx_, transport_, worker_, kind, &main_);
            form.exec();
        }
    } else if (button == "btnCommandTest") {
        {
            // The inner scope destroys the command test window before the TSPL printer re-creation
            // is queued.
            CommandTestWindow form(ctx_, transport_, worker_, &main_);
            form.exec();
        }
        // The TSPL printer object is made again for the selected printer.
        device::Transport* t = &transport_;
        // The re-creation's notices are shown whatever the cancelled flag says, since the done
        // part ignores it.
        runOnWorker<app::Notices>(
            worker_, this, [t] { return functions::recreateTsplPrinter(*t); },
            [this](app::Notices& notices, bool) { app::showNotices(ctx_.ui(), notices); },
            ctx_.text("_Busy_Working"));
    } else if (button == "btnScanTest") {
        ScanTestWindow form(ctx_, transport_, worker_, &main_);
        form.exec();
    } else {
        RfidSettingsWindow form(ctx_, transport_, worker_, &main_);
        form.exec();
    }
    emit windowClosed();
}

}  // namespace vexa::gui
