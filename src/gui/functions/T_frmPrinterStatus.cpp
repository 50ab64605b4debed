/*
 * A fixed-size dialog that reads the printer's status on the device worker and shows the returned
 * text in a read-only box. Each show of the dialog and each Refresh click posts one read. The
 * worker fills a shared PrinterStatus, and the GUI-side callback hands it to showStatus, which
 * re-enables Refresh, counts the read and emits readFinished. The reading_ flag keeps a second
 * read from being posted while one is still outstanding.
 */
#include "functions/T_frmPrinterStatus.h"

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

T_frmPrinterStatus::T_frmPrinterStatus(app::Context& ctx, device::Transport& transport,
                                       DeviceWorker& worker, QWidget* parent)
    : QDialog(parent), ctx_(ctx), transport_(transport), worker_(worker) {
    setObjectName("T_frmPrinterStatus");
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    lblPrinterStatus = new QLabel(this);
    lblPrinterStatus->setObjectName("lblPrinterStatus");
    lblPrinterStatus->move(kMargin, kMargin);
    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName("RichEdit1");
    RichEdit1->setReadOnly(true);
    RichEdit1->setAcceptRichText(false);
    RichEdit1->setGeometry(kMargin, kMargin + 24, kWidth - 2 * kMargin, kListHeight);
    // geometry().bottom() is the last pixel row, hence the +1, then a 12 px gap: the box spans
    // 40..259, so the buttons start at 272 and the dialog is 272 + 30 + 16 = 318 high.
    const int buttonTop = RichEdit1->geometry().bottom() + 1 + 12;
    btnRefresh = new QPushButton(this);
    btnRefresh->setObjectName("btnRefresh");
    // Refresh sits left of Close with 8 px between them: 380 - 16 - 200 - 8 = 156.
    btnRefresh->setGeometry(kWidth - kMargin - 2 * 100 - 8, buttonTop, 100, 30);
    btnClose = new QPushButton(this);
    btnClose->setObjectName("btnClose");
    btnClose->setGeometry(kWidth - kMargin - 100, buttonTop, 100, 30);
    connect(btnRefresh, &QPushButton::clicked, this, &T_frmPrinterStatus::btnRefreshClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    setFixedSize(kWidth, buttonTop + 30 + kMargin);
}

void T_frmPrinterStatus::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    applyWindowIcon(this, ctx_);
    loadTexts();
    // A read runs on every show, so the box is current each time the dialog opens.
    btnRefreshClick();
}

void T_frmPrinterStatus::loadTexts() {
    setWindowTitle(formText(ctx_, "FormPrinterStatus_Caption"));
    lblPrinterStatus->setText(formText(ctx_, "FormPrinterStatus_lblPrinterStatus"));
    btnRefresh->setText(formText(ctx_, "FormPrinterStatus_btnRefresh"));
    btnClose->setText(loadedText(ctx_, "_Close"));
    ApplyUiFont(this, ctx_);
}

void T_frmPrinterStatus::btnRefreshClick() {
    // Clicks while a read is outstanding are dropped; showStatus clears the flag again.
    if (reading_)
        return;
    reading_ = true;
    btnRefresh->setEnabled(false);
    // The status object is shared by the worker lambda and the GUI callback, so it lives until
    // both are done; the QPointer turns null if the dialog is destroyed first.
    auto status = std::make_shared<functions::PrinterStatus>();
    QPointer<T_frmPrinterStatus> self(this);
    device::Transport* t = &transport_;
    worker_.post([t, status] { *status = functions::ReadPrinterStatus(*t); },
                 [self, status] {
                     // The window may have been closed while the printer answered.
                     if (!self)
                         return;
                     self->showStatus(*status);
                 });
}

void T_frmPrinterStatus::showStatus(const functions::PrinterStatus& status) {
    reading_ = false;
    ++readsDone_;
    btnRefresh->setEnabled(true);
    // A port that did not open leaves the list as it was.
    if (status.opened)
        RichEdit1->setPlainText(QString::fromStdString(status.text));
    emit readFinished();
}

}  // namespace vexa::gui
