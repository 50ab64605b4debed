#include "functions/printer_information_window.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <memory>

#include "app/device_worker.h"
#include "app/ui_font.h"

namespace vexa::gui {

namespace {

constexpr int kCaptionLeft = 24;
constexpr int kValueLeft = 190;
constexpr int kFirstRowTop = 24;
constexpr int kRowStep = 34;
constexpr int kWidth = 430;

QLabel* label(QWidget* parent, const char* name, int left, int top) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->move(left, top);
    return l;
}

}  // namespace

PrinterInformationWindow::PrinterInformationWindow(app::Context& ctx, device::Transport& transport,
                                                   DeviceWorker& worker, QWidget* parent)
    : QDialog(parent), ctx_(ctx), transport_(transport), worker_(worker) {
    setObjectName("T_frmPrinterInformation");
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    lblProduceDate = label(this, "lblProduceDate", kCaptionLeft, kFirstRowTop);
    lblProduceDateV = label(this, "lblProduceDateV", kValueLeft, kFirstRowTop);
    lblPrintLength = label(this, "lblPrintLength", kCaptionLeft, kFirstRowTop + kRowStep);
    lblPrintLengthV = label(this, "lblPrintLengthV", kValueLeft, kFirstRowTop + kRowStep);
    lblFirmwareVer = label(this, "lblFirmwareVer", kCaptionLeft, kFirstRowTop + 2 * kRowStep);
    lblFirmwareVerV = label(this, "lblFirmwareVerV", kValueLeft, kFirstRowTop + 2 * kRowStep);
    for (QLabel* v : {lblProduceDateV, lblPrintLengthV, lblFirmwareVerV}) {
        v->resize(kWidth - kValueLeft - kCaptionLeft, 22);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    const int buttonTop = kFirstRowTop + 3 * kRowStep + 10;
    btnClose = new QPushButton(this);
    btnClose->setObjectName("btnClose");
    btnClose->setGeometry(kWidth - kCaptionLeft - 100, buttonTop, 100, 30);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    setFixedSize(kWidth, buttonTop + 30 + 16);
}

void PrinterInformationWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    loadTexts();
    startRead();
}

void PrinterInformationWindow::loadTexts() {
    setWindowTitle(formText(ctx_, "FormPrinterInformation_Caption"));
    lblProduceDate->setText(formText(ctx_, "FormPrinterInformation_lblProduceDate"));
    lblPrintLength->setText(formText(ctx_, "FormPrinterInformation_lblPrintLength"));
    lblFirmwareVer->setText(loadedText(ctx_, "Lang_All_00210351_11") +
                            loadedText(ctx_, "Lang_All_00010002_11"));
    btnClose->setText(loadedText(ctx_, "_Close"));
    applyUiFont(this, ctx_);
    for (QLabel* v : {lblProduceDateV, lblPrintLengthV, lblFirmwareVerV})
        v->clear();
}

void PrinterInformationWindow::startRead() {
    if (reading_)
        return;
    reading_ = true;
    auto info = std::make_shared<functions::PrinterInformation>();
    QPointer<PrinterInformationWindow> self(this);
    device::Transport* t = &transport_;
    worker_.post([t, info] { *info = functions::readPrinterInformation(*t); },
                 [self, info] {
                     // The window may have been closed while the printer answered.
                     if (!self)
                         return;
                     self->showValues(*info);
                 },
                 ctx_.text("_Busy_Information"));
}

void PrinterInformationWindow::showValues(const functions::PrinterInformation& info) {
    reading_ = false;
    ++readsDone_;
    if (info.opened) {
        const bool date = info.produceDate.visible;
        lblProduceDate->setVisible(date);
        lblProduceDateV->setVisible(date);
        lblProduceDateV->setText(QString::fromStdString(info.produceDate.text));
        lblPrintLengthV->setText(QString::fromStdString(info.printLength.text));
        lblFirmwareVerV->setText(QString::fromStdString(info.firmwareVersion.text));
    }
    emit readFinished();
}

}  // namespace vexa::gui
