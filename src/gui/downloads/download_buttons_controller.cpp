#include "downloads/download_buttons_controller.h"

#include <QPointer>
#include <QPushButton>

#include <memory>

#include "app/device_worker.h"
#include "downloads/font_download_window.h"
#include "downloads/font_library_window.h"
#include "downloads/stored_files.h"
#include "downloads/stored_pictures_position_window.h"
#include "downloads/stored_pictures_window.h"
#include "main/main_window.h"

namespace vexa::gui {

namespace {

struct DownloadButton {
    const char* button;
    functions::DeviceAction action;
};
constexpr DownloadButton kButtons[] = {
    {"Button1", functions::DeviceAction::FontDownload},
    {"Button2", functions::DeviceAction::FileManagement},
    {"Button3", functions::DeviceAction::FontManagement},
};

}  // namespace

DownloadButtonsController::DownloadButtonsController(app::Context& ctx,
                                                     device::Transport& transport,
                                                     DeviceWorker& worker, MainWindow& main)
    : QObject(&main),
      ctx_(ctx),
      transport_(transport),
      worker_(worker),
      main_(main),
      usbLister_(device::systemUsbTextLister()) {
    setObjectName("DownloadButtonsController");
    for (const DownloadButton& b : kButtons) {
        QPushButton* button = main.functionButton(b.button);
        if (!button)
            continue;
        const functions::DeviceAction action = b.action;
        connect(button, &QPushButton::clicked, this,
                [this, action] { openDownloadWindow(action); });
        main.setFunctionAvailable(b.button, true);
    }
}

void DownloadButtonsController::openDownloadWindow(functions::DeviceAction action) {
    if (running_ || worker_.busy())
        return;
    const std::optional<device::PrinterRow> selected = main_.selectedPrinterRow();
    if (!selected)
        return;
    const device::PrinterRow row = *selected;
    running_ = true;
    auto result = std::make_shared<functions::ActionResult>();
    device::Transport* t = &transport_;
    const device::UsbTextLister lister = usbLister_;
    worker_.post([t, row, action, lister,
                  result] { *result = functions::runDeviceAction(*t, row, action, {}, lister); },
                 [self = QPointer<DownloadButtonsController>(this), result, action] {
                     if (!self)
                         return;
                     self->running_ = false;
                     app::showNotices(self->ctx_.ui(), result->notices);
                     emit self->checkFinished(*result);
                     if (result->outcome != functions::ActionOutcome::OpenWindow)
                         return;
                     // Opened once this job is over, so that the window's
                     // own device work can run meanwhile.
                     QMetaObject::invokeMethod(
                         self.data(),
                         [self, action] {
                             if (self)
                                 self->showWindow(action);
                         },
                         Qt::QueuedConnection);
                 },
                 ctx_.text("_Busy_Working"));
}

void DownloadButtonsController::showWindow(functions::DeviceAction action) {
    switch (action) {
        case functions::DeviceAction::FontDownload: {
            FontDownloadWindow form(ctx_, transport_, worker_, &main_);
            form.exec();
            break;
        }
        case functions::DeviceAction::FileManagement: {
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
        default:
            break;
    }
}

}  // namespace vexa::gui
