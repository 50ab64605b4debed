/*
 * Builds the printer-information dialog: three caption and value label pairs in a grid, with the
 * status line and Close below. Each time the window is shown, showEvent reloads the texts, which
 * also blanks the old values. It then hands a readPrinterInformation job to the base class's
 * startRead, which runs it on the device worker and calls showValues once the read is over or
 * abandoned. showValues shows notices only for a read that was not cancelled, and fills the values
 * only when the port opened. The window is refitted from the design size after every change of
 * texts.
 */
#include "functions/printer_information_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui_font.h"
#include "app/window_fit.h"
#include "app/work_status.h"
#include "lang/language.h"

namespace vexa::gui {

namespace {

// The window as designed: three rows of caption and value, Close below.
constexpr int kDesignWidth = 430;
constexpr int kDesignHeight = 182;

// Gives each widget its designer name as object name; the Qt parent owns the label and deletes it
// with the window.
QLabel* label(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    return l;
}

}  // namespace

// Used both for the first resize and as the size fitToContent starts from.
QSize PrinterInformationWindow::designSize() {
    return {kDesignWidth, kDesignHeight};
}

PrinterInformationWindow::PrinterInformationWindow(app::Context& ctx, device::Transport& transport,
                                                   DeviceWorker& worker, QWidget* parent)
    : PrinterReadWindow(ctx, transport, worker, parent) {
    setObjectName("T_frmPrinterInformation");
    lblProduceDate = label(this, "lblProduceDate");
    lblProduceDateV = label(this, "lblProduceDateV");
    lblPrintLength = label(this, "lblPrintLength");
    lblPrintLengthV = label(this, "lblPrintLengthV");
    lblFirmwareVer = label(this, "lblFirmwareVer");
    lblFirmwareVerV = label(this, "lblFirmwareVerV");
    // Values can be selected with the mouse, so a firmware version or date can be copied out.
    for (QLabel* v : {lblProduceDateV, lblPrintLengthV, lblFirmwareVerV})
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnClose = new QPushButton(this);
    btnClose->setObjectName("btnClose");
    btnClose->setMinimumSize(100, 30);
    // Close goes through accept and so through the base class's done(), which cancels a read still
    // running.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    // Captions left, values right of them; a line of a value the model does
    // not have takes no room. Extra room goes to the values and below them.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    grid->addWidget(lblProduceDate, 0, 0);
    grid->addWidget(lblProduceDateV, 0, 1);
    grid->addWidget(lblPrintLength, 1, 0);
    grid->addWidget(lblPrintLengthV, 1, 1);
    grid->addWidget(lblFirmwareVer, 2, 0);
    grid->addWidget(lblFirmwareVerV, 2, 1);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    // The status line takes the row's spare width, so Close keeps its size at the right edge.
    buttons->addWidget(statusLine(), 1);
    buttons->addWidget(btnClose);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(24, 20, 24, 16);
    page->addLayout(grid);
    // The stretch sits between grid and buttons, so extra height opens a gap above the buttons.
    page->addStretch(1);
    page->addLayout(buttons);
    resize(designSize());
}

// startRead refuses while a read runs, so showing the window again during a read starts no second
// one; its return value is ignored here.
void PrinterInformationWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Texts come first because loadTexts clears the values: a new read shows blanks until it ends.
    loadTexts();
    startRead([](device::Transport& t) { return functions::readPrinterInformation(t); },
              [this](const functions::PrinterInformation& info, bool cancelled) {
                  showValues(info, cancelled);
              },
              ctx_.text("_Busy_Information"));
}

void PrinterInformationWindow::loadTexts() {
    // The printer the window talks to is in its title.
    setWindowTitle(
        titleWithPrinter(formText(ctx_, "FormPrinterInformation_Caption"), printerLabel(ctx_)));
    // The captions name the values: a language without them shows English.
    const auto caption = [this](const char* key) {
        return QString::fromStdString(lang::dataText(ctx_, key));
    };
    lblProduceDate->setText(caption("FormPrinterInformation_lblProduceDate"));
    lblPrintLength->setText(caption("FormPrinterInformation_lblPrintLength"));
    // The firmware caption comes from a functions helper, not from the data text table used for
    // the other two captions.
    lblFirmwareVer->setText(QString::fromStdString(functions::firmwareVersionCaption(ctx_)));
    btnClose->setText(loadedText(ctx_, "_Close"));
    statusLine()->loadTexts();
    applyWindowIcon(this, ctx_);
    applyUiFont(this, ctx_);
    for (QLabel* v : {lblProduceDateV, lblPrintLengthV, lblFirmwareVerV})
        v->clear();
    fitToContent(this, designSize());
}

void PrinterInformationWindow::showValues(const functions::PrinterInformation& info,
                                          bool cancelled) {
    // A cancelled read, including one dropped before it ran with a default result, shows no
    // notices.
    if (!cancelled)
        app::showNotices(ctx_.ui(), info.notices);
    // A cancelled read shows nothing of what it may have read.
    if (info.opened && !cancelled) {
        // Only the production-date row can be hidden; the other two rows keep whatever visibility
        // they had.
        const bool date = info.produceDate.visible;
        lblProduceDate->setVisible(date);
        lblProduceDateV->setVisible(date);
        lblProduceDateV->setText(QString::fromStdString(info.produceDate.text));
        lblPrintLengthV->setText(QString::fromStdString(info.printLength.text));
        lblFirmwareVerV->setText(QString::fromStdString(info.firmwareVersion.text));
        // Value lengths change the needed width, so the window is fitted again.
        fitToContent(this, designSize());
    }
}

}  // namespace vexa::gui
