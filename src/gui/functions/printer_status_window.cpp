/*
 * Builds the printer-status dialog: a caption, a read-only text list and a row with the status
 * line, Refresh and Close. Showing the window and clicking Refresh both go through
 * btnRefreshClick. That method asks the base class's startRead to run readPrinterStatus on the
 * device worker, and disables Refresh only when a read really started. showStatus re-enables
 * Refresh whatever the outcome. It then shows notices and replaces the list only for a read that
 * was not cancelled and whose port opened.
 */
#include "functions/printer_status_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/ui_font.h"
#include "app/window_fit.h"
#include "app/work_status.h"

namespace vexa::gui {

namespace {

// The window as designed: the caption, a list of 220 pixels, the buttons.
constexpr int kDesignWidth = 380;
constexpr int kDesignHeight = 318;
// The same margin on all four sides of the page.
constexpr int kMargin = 16;

}  // namespace

QSize PrinterStatusWindow::designSize() {
    return {kDesignWidth, kDesignHeight};
}

PrinterStatusWindow::PrinterStatusWindow(app::Context& ctx, device::Transport& transport,
                                         DeviceWorker& worker, QWidget* parent)
    : PrinterReadWindow(ctx, transport, worker, parent) {
    setObjectName("T_frmPrinterStatus");
    lblPrinterStatus = new QLabel(this);
    lblPrinterStatus->setObjectName("lblPrinterStatus");
    statusText_ = new QTextEdit(this);
    statusText_->setObjectName("RichEdit1");
    // The list is filled only by setPlainText from the read; the user cannot edit it.
    statusText_->setReadOnly(true);
    statusText_->setAcceptRichText(false);
    // Keeps the list readable when fitToContent or the user makes the window small.
    statusText_->setMinimumHeight(120);
    btnRefresh = new QPushButton(this);
    btnRefresh->setObjectName("btnRefresh");
    btnClose = new QPushButton(this);
    btnClose->setObjectName("btnClose");
    for (QPushButton* b : {btnRefresh, btnClose})
        b->setMinimumSize(100, 30);
    connect(btnRefresh, &QPushButton::clicked, this, &PrinterStatusWindow::btnRefreshClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    // The list takes every pixel the window grows by.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(statusLine(), 1);
    buttons->addWidget(btnRefresh);
    buttons->addWidget(btnClose);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    page->addWidget(lblPrinterStatus);
    page->addWidget(statusText_, 1);
    page->addLayout(buttons);
    resize(designSize());
}

// The icon and texts are applied on every show, then a read starts just as a Refresh click would.
void PrinterStatusWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    applyWindowIcon(this, ctx_);
    loadTexts();
    btnRefreshClick();
}

void PrinterStatusWindow::loadTexts() {
    // The printer the window talks to is in its title.
    setWindowTitle(
        titleWithPrinter(formText(ctx_, "FormPrinterStatus_Caption"), printerLabel(ctx_)));
    lblPrinterStatus->setText(formText(ctx_, "FormPrinterStatus_lblPrinterStatus"));
    btnRefresh->setText(formText(ctx_, "FormPrinterStatus_btnRefresh"));
    btnClose->setText(loadedText(ctx_, "_Close"));
    statusLine()->loadTexts();
    applyUiFont(this, ctx_);
    fitToContent(this, designSize());
}

void PrinterStatusWindow::btnRefreshClick() {
    // started is false when a read already runs; the button is then left as it is.
    const bool started =
        startRead([](device::Transport& t) { return functions::readPrinterStatus(t); },
                  [this](const functions::PrinterStatus& status, bool cancelled) {
                      showStatus(status, cancelled);
                  },
                  ctx_.text("_Busy_Status"));
    if (started)
        btnRefresh->setEnabled(false);
}

void PrinterStatusWindow::showStatus(const functions::PrinterStatus& status, bool cancelled) {
    // Enabled first, since cancelled and dropped reads also end here with cancelled set to true.
    btnRefresh->setEnabled(true);
    if (!cancelled)
        app::showNotices(ctx_.ui(), status.notices);
    // A port that did not open, or a read the user cancelled, leaves the
    // list as it was.
    if (status.opened && !cancelled)
        statusText_->setPlainText(QString::fromStdString(status.text));
}

}  // namespace vexa::gui
