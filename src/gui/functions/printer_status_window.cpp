#include "functions/printer_status_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>

#include "app/ui_font.h"
#include "app/window_fit.h"
#include "app/work_status.h"

namespace vexa::gui {

namespace {

// The window as designed: the caption, a list of 220 pixels, the buttons.
constexpr int kDesignWidth = 380;
constexpr int kDesignHeight = 318;
constexpr int kMargin = 16;

}  // namespace

QSize PrinterStatusWindow::designSize() {
    return {kDesignWidth, kDesignHeight};
}

PrinterStatusWindow::PrinterStatusWindow(app::Context& ctx, device::Transport& transport,
                                         DeviceWorker& worker, QWidget* parent)
    : QDialog(parent), ctx_(ctx), transport_(transport), worker_(worker) {
    setObjectName("T_frmPrinterStatus");
    lblPrinterStatus = new QLabel(this);
    lblPrinterStatus->setObjectName("lblPrinterStatus");
    statusText_ = new QTextEdit(this);
    statusText_->setObjectName("RichEdit1");
    statusText_->setReadOnly(true);
    statusText_->setAcceptRichText(false);
    statusText_->setMinimumHeight(120);
    status_ = new WorkStatusLine(ctx_, worker_, this);
    btnRefresh = new QPushButton(this);
    btnRefresh->setObjectName("btnRefresh");
    btnClose = new QPushButton(this);
    btnClose->setObjectName("btnClose");
    for (QPushButton* b : {btnRefresh, btnClose})
        b->setMinimumSize(100, 30);
    connect(btnRefresh, &QPushButton::clicked, this, &PrinterStatusWindow::btnRefreshClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(status_, &WorkStatusLine::jobDropped, this, [this] { showStatus({}, true); });

    // The list takes every pixel the window grows by.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(status_, 1);
    buttons->addWidget(btnRefresh);
    buttons->addWidget(btnClose);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    page->addWidget(lblPrinterStatus);
    page->addWidget(statusText_, 1);
    page->addLayout(buttons);
    resize(designSize());
}

PrinterStatusWindow::~PrinterStatusWindow() {
    if (reading_)
        worker_.cancel(status_->offeredJob());
}

void PrinterStatusWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    applyWindowIcon(this, ctx_);
    loadTexts();
    btnRefreshClick();
}

void PrinterStatusWindow::done(int result) {
    // Closed while reading: the printer is let go and the answer dropped.
    if (reading_)
        worker_.cancel(status_->offeredJob());
    QDialog::done(result);
}

void PrinterStatusWindow::cancelRead() {
    if (reading_)
        status_->cancelOffered();
}

void PrinterStatusWindow::loadTexts() {
    setWindowTitle(formText(ctx_, "FormPrinterStatus_Caption"));
    lblPrinterStatus->setText(formText(ctx_, "FormPrinterStatus_lblPrinterStatus"));
    btnRefresh->setText(formText(ctx_, "FormPrinterStatus_btnRefresh"));
    btnClose->setText(loadedText(ctx_, "_Close"));
    status_->loadTexts();
    applyUiFont(this, ctx_);
    fitToContent(this, designSize());
}

void PrinterStatusWindow::btnRefreshClick() {
    if (reading_)
        return;
    reading_ = true;
    btnRefresh->setEnabled(false);
    auto status = std::make_shared<functions::PrinterStatus>();
    QPointer<PrinterStatusWindow> self(this);
    device::Transport* t = &transport_;
    DeviceWorker* worker = &worker_;
    const DeviceWorker::JobId job =
        worker_.post([t, status] { *status = functions::readPrinterStatus(*t); },
                     [self, status, worker] {
                         // The window may have been closed while the printer answered.
                         if (!self)
                             return;
                         self->showStatus(*status, worker->cancelRequested());
                     },
                     ctx_.text("_Busy_Status"));
    status_->offerCancel(job);
}

void PrinterStatusWindow::showStatus(const functions::PrinterStatus& status, bool cancelled) {
    reading_ = false;
    ++readsDone_;
    status_->offerCancel(0);
    btnRefresh->setEnabled(true);
    if (!cancelled)
        app::showNotices(ctx_.ui(), status.notices);
    // A port that did not open, or a read the user cancelled, leaves the
    // list as it was.
    if (status.opened && !cancelled)
        statusText_->setPlainText(QString::fromStdString(status.text));
    emit readFinished();
}

}  // namespace vexa::gui
