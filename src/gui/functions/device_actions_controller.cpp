#include "functions/device_actions_controller.h"

#include <QPointer>
#include <QPushButton>

#include <memory>

#include "app/device_worker.h"
#include "functions/printer_information_window.h"
#include "functions/printer_status_window.h"
#include "main/main_window.h"

namespace vexa::gui {

DeviceActionsController::DeviceActionsController(app::Context& ctx, device::Transport& transport,
                                                 DeviceWorker& worker, MainWindow& main)
    : QObject(&main),
      ctx_(ctx),
      transport_(transport),
      worker_(worker),
      main_(main),
      usbLister_(device::systemUsbTextLister()) {
    setObjectName("DeviceActionsController");
    for (const auto& a : functions::deviceActions()) {
        // The sensor-graph button sits below the grid, outside the function buttons.
        QPushButton* b = main.functionButton(a.button);
        if (!b)
            b = main.findChild<QPushButton*>(a.button);
        if (!b)
            continue;
        const functions::DeviceAction action = a.action;
        connect(b, &QPushButton::clicked, this, [this, action] { runDeviceAction(action); });
        main.setFunctionAvailable(a.button, true);
    }
    if (QPushButton* b = main.functionButton("Button4")) {
        connect(b, &QPushButton::clicked, this, &DeviceActionsController::openPrinterStatus);
        main.setFunctionAvailable("Button4", true);
    }
}

void DeviceActionsController::runDeviceAction(functions::DeviceAction action) {
    // One action at a time: a second click while the printer works is ignored.
    if (running_ || worker_.busy())
        return;
    const std::optional<device::PrinterRow> selected = main_.selectedPrinterRow();
    if (!selected)
        return;
    startAction(*selected, action, {});
}

void DeviceActionsController::startAction(const device::PrinterRow& row,
                                          functions::DeviceAction action,
                                          functions::ActionAnswers answers) {
    running_ = true;
    auto result = std::make_shared<functions::ActionResult>();
    device::Transport* t = &transport_;
    const device::UsbTextLister lister = usbLister_;
    worker_.post(
        [t, row, action, answers, lister, result] {
            *result = functions::runDeviceAction(*t, row, action, answers, lister);
        },
        [self = QPointer<DeviceActionsController>(this), result, row, action] {
            if (!self)
                return;
            self->running_ = false;
            if (result->outcome == functions::ActionOutcome::NeedsAnswer) {
                // The job is over and its port closed; nothing else starts
                // while the user answers, and OK runs the action again.
                functions::ActionAnswers answers;
                answers.confirmed = self->ctx_.ui().askOkCancel(result->question);
                if (*answers.confirmed) {
                    self->startAction(row, action, answers);
                    return;
                }
                result->outcome = functions::ActionOutcome::Cancelled;
            }
            app::showNotices(self->ctx_.ui(), result->notices);
            emit self->actionFinished(*result);
            if (result->outcome == functions::ActionOutcome::ShowInformation) {
                // Shown after this job is over, so that the window's own
                // reads are not counted as part of the click.
                QMetaObject::invokeMethod(self.data(), &DeviceActionsController::showInformation,
                                          Qt::QueuedConnection);
            }
        },
        ctx_.text("_Busy_Working"));
}

void DeviceActionsController::showInformation() {
    PrinterInformationWindow form(ctx_, transport_, worker_, &main_);
    form.exec();
}

void DeviceActionsController::openPrinterStatus() {
    PrinterStatusWindow form(ctx_, transport_, worker_, &main_);
    form.exec();
}

}  // namespace vexa::gui
