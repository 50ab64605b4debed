#include "functions/printer_read_window.h"

#include "app/work_status.h"

namespace vexa::gui {

PrinterReadWindow::PrinterReadWindow(app::Context& ctx, device::Transport& transport,
                                     DeviceWorker& worker, QWidget* parent)
    : QDialog(parent), ctx_(ctx), transport_(transport), worker_(worker) {
    status_ = new WorkStatusLine(ctx_, worker_, this);
    connect(status_, &WorkStatusLine::jobDropped, this, [this] {
        if (showDropped_)
            showDropped_();
    });
}

PrinterReadWindow::~PrinterReadWindow() {
    // Gone while reading: the printer is let go, the values are dropped.
    if (reading_)
        worker_.cancel(status_->offeredJob());
}

void PrinterReadWindow::done(int result) {
    // Closed while reading (Close, the title bar): the printer is let go and
    // the values are dropped. Esc while reading is the Cancel button's.
    if (reading_)
        worker_.cancel(status_->offeredJob());
    QDialog::done(result);
}

void PrinterReadWindow::cancelRead() {
    if (reading_)
        status_->cancelOffered();
}

void PrinterReadWindow::offerCancel(DeviceWorker::JobId job) {
    status_->offerCancel(job);
}

void PrinterReadWindow::readEnded() {
    reading_ = false;
    ++readsDone_;
    status_->offerCancel(0);
}

void PrinterReadWindow::readShown() {
    emit readFinished();
}

}  // namespace vexa::gui
