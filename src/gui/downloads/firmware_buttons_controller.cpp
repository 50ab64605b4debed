#include "downloads/firmware_buttons_controller.h"

#include <QPointer>
#include <QPushButton>

#include <cstring>
#include <memory>

#include "app/device_worker.h"
#include "downloads/download_support.h"
#include "downloads/firmware_method_dialog.h"
#include "downloads/firmware_package_window.h"
#include "downloads/notice.h"
#include "downloads/ota_firmware_window.h"
#include "downloads/update_program.h"
#include "main/main_window.h"

namespace vexa::gui {

FirmwareButtonsController::FirmwareButtonsController(app::Context& ctx,
                                                     device::Transport& transport,
                                                     DeviceWorker& worker, MainWindow& main)
    : QObject(&main),
      ctx_(ctx),
      transport_(transport),
      worker_(worker),
      main_(main),
      usbLister_(device::systemUsbTextLister()) {
    setObjectName("FirmwareButtonsController");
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
    route(downloads::FirmwareButton::Update, {});
}

void FirmwareButtonsController::btnDFU2Click() {
    route(downloads::FirmwareButton::Ota, {});
}

void FirmwareButtonsController::route(downloads::FirmwareButton button,
                                      downloads::FirmwareAnswers answers) {
    if (running_ || worker_.busy())
        return;
    const std::optional<device::PrinterRow> selected = main_.selectedPrinterRow();
    if (!selected)
        return;
    running_ = true;
    auto result = std::make_shared<downloads::FirmwareRouteResult>();
    device::Transport* t = &transport_;
    const device::PrinterRow row = *selected;
    const device::UsbTextLister lister = usbLister_;
    QPointer<FirmwareButtonsController> self(this);
    worker_.post([t, row, button, answers, lister,
                  result] { *result = downloads::routeFirmware(*t, row, button, answers, lister); },
                 [self, button, answers, result] {
                     if (!self)
                         return;
                     self->running_ = false;
                     // Questions and windows come once this job is over, so that
                     // their own device work can run.
                     QMetaObject::invokeMethod(
                         self.data(),
                         [self, button, answers, result] {
                             if (self)
                                 self->routed(button, answers, *result);
                         },
                         Qt::QueuedConnection);
                 },
                 ctx_.text("_Busy_Working"));
}

void FirmwareButtonsController::routed(downloads::FirmwareButton button,
                                       downloads::FirmwareAnswers answers,
                                       const downloads::FirmwareRouteResult& result) {
    app::showNotices(ctx_.ui(), result.notices);
    switch (result.route) {
        case downloads::FirmwareRoute::Stopped:
        case downloads::FirmwareRoute::Cancelled:
            break;
        case downloads::FirmwareRoute::NeedsMethod: {
            FirmwareMethodDialog dialog(ctx_, &main_);
            if (result.preset)
                dialog.preset(*result.preset, result.locked);
            dialog.exec();
            if (!dialog.confirmed())
                break;
            answers.method = dialog.chosenMethod();
            route(button, answers);
            return;
        }
        case downloads::FirmwareRoute::NeedsFile: {
            const QString file = chooseOpenFile(&main_, QString());
            if (file.isEmpty())
                break;
            answers.file = file.toStdString();
            route(button, answers);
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
    emit routeFinished(result.route);
}

void FirmwareButtonsController::startProgram(const downloads::FirmwareRouteResult& result) {
    // Started directly, in a session of its own; the window does not wait.
    const downloads::StartedProgram started =
        downloads::startProgram(result.program.path, result.arguments, true);
    if (!started.ok()) {
        app::Notice n = downloads::noUpdateProgramNotice(ctx_, result.program);
        n.text += " (" + std::string(std::strerror(started.error)) + ")";
        app::showNotices(ctx_.ui(), {n});
        return;
    }
    downloads::releaseProgram(started.pid);
}

}  // namespace vexa::gui
