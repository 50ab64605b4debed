#include "parameters/parameter_settings_controller.h"

#include <QPointer>
#include <QPushButton>

#include <memory>

#include "app/device_worker.h"
#include "lang/language.h"
#include "main/main_window.h"
#include "parameters/parameter_window.h"

namespace vexa::gui {

namespace {
constexpr const char* kButton = "btnParameterSetting";
}

ParameterSettingsController::ParameterSettingsController(app::Context& ctx,
                                                         device::Transport& transport,
                                                         DeviceWorker& worker, MainWindow& main)
    : QObject(&main),
      ctx_(ctx),
      transport_(transport),
      worker_(worker),
      main_(main),
      usbLister_(device::systemUsbTextLister()) {
    setObjectName("ParameterSettingsController");
    if (QPushButton* b = main.functionButton(kButton)) {
        connect(b, &QPushButton::clicked, this,
                &ParameterSettingsController::btnParameterSettingClick);
        main.setFunctionAvailable(kButton, true);
    }
}

void ParameterSettingsController::btnParameterSettingClick() {
    // One click at a time; nothing starts while the printer is busy.
    if (running_ || worker_.busy())
        return;
    const std::optional<device::PrinterRow> selected = main_.selectedPrinterRow();
    if (!selected)
        return;
    const device::PrinterRow row = *selected;
    running_ = true;
    auto result = std::make_shared<parameters::Dispatch>();
    device::Transport* t = &transport_;
    const device::UsbTextLister lister = usbLister_;
    worker_.post([t, row, lister,
                  result] { *result = parameters::dispatchParameterWindow(*t, row, lister); },
                 [self = QPointer<ParameterSettingsController>(this), result] {
                     if (!self)
                         return;
                     self->running_ = false;
                     app::showNotices(self->ctx_.ui(), result->notices);
                     emit self->dispatched(result->outcome, QString::fromStdString(result->form));
                     if (result->outcome == parameters::DispatchOutcome::Window) {
                         // Opened after this job is over, so that the worker is free
                         // for the window's own read.
                         QMetaObject::invokeMethod(
                             self.data(),
                             [self, result] {
                                 if (self)
                                     self->openWindow(result);
                             },
                             Qt::QueuedConnection);
                     }
                 },
                 ctx_.text("_Busy_Working"));
}

void ParameterSettingsController::openWindow(std::shared_ptr<parameters::Dispatch> dispatch) {
    ParameterWindow form(ctx_, transport_, worker_, std::move(*dispatch), &main_);
    form.exec();
}

}  // namespace vexa::gui
