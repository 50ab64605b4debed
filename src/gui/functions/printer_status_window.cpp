#include "functions/printer_status_window.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

#include <memory>

#include "app/device_worker.h"
#include "app/ui_font.h"

namespace vexa::gui {

namespace {

constexpr int kMargin = 16;
constexpr int kWidth = 380;
constexpr int kListHeight = 220;

}  // namespace

PrinterStatusWindow::PrinterStatusWindow(app::Context& ctx, device::Transport& transport,
                                         DeviceWorker& worker, QWidget* parent)
    : QDialog(parent), ctx_(ctx), transport_(transport), worker_(worker) {
    setObjectName("T_frmPrinterStatus");
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    lblPrinterStatus = new QLabel(this);
    lblPrinterStatus->setObjectName("lblPrinterStatus");
    lblPrinterStatus->move(kMargin, kMargin);
    statusText_ = new QTextEdit(this);
    statusText_->setObjectName("RichEdit1");
    statusText_->setReadOnly(true);
    statusText_->setAcceptRichText(false);
    statusText_->setGeometry(kMargin, kMargin + 24, kWidth - 2 * kMargin, kListHeight);
    const int buttonTop = statusText_->geometry().bottom() + 1 + 12;
    btnRefresh = new QPushButton(this);
    btnRefresh->setObjectName("btnRefresh");
    btnRefresh->setGeometry(kWidth - kMargin - 2 * 100 - 8, buttonTop, 100, 30);
    btnClose = new QPushButton(this);
    btnClose->setObjectName("btnClose");
    btnClose->setGeometry(kWidth - kMargin - 100, buttonTop, 100, 30);
    connect(btnRefresh, &QPushButton::clicked, this, &PrinterStatusWindow::btnRefreshClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    setFixedSize(kWidth, buttonTop + 30 + kMargin);
}

void PrinterStatusWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    applyWindowIcon(this, ctx_);
    loadTexts();
    btnRefreshClick();
}

void PrinterStatusWindow::loadTexts() {
    setWindowTitle(formText(ctx_, "FormPrinterStatus_Caption"));
    lblPrinterStatus->setText(formText(ctx_, "FormPrinterStatus_lblPrinterStatus"));
    btnRefresh->setText(formText(ctx_, "FormPrinterStatus_btnRefresh"));
    btnClose->setText(loadedText(ctx_, "_Close"));
    applyUiFont(this, ctx_);
}

void PrinterStatusWindow::btnRefreshClick() {
    if (reading_)
        return;
    reading_ = true;
    btnRefresh->setEnabled(false);
    auto status = std::make_shared<functions::PrinterStatus>();
    QPointer<PrinterStatusWindow> self(this);
    device::Transport* t = &transport_;
    worker_.post([t, status] { *status = functions::readPrinterStatus(*t); },
                 [self, status] {
                     // The window may have been closed while the printer answered.
                     if (!self)
                         return;
                     self->showStatus(*status);
                 },
                 ctx_.text("_Busy_Status"));
}

void PrinterStatusWindow::showStatus(const functions::PrinterStatus& status) {
    reading_ = false;
    ++readsDone_;
    btnRefresh->setEnabled(true);
    // A port that did not open leaves the list as it was.
    if (status.opened)
        statusText_->setPlainText(QString::fromStdString(status.text));
    emit readFinished();
}

}  // namespace vexa::gui
