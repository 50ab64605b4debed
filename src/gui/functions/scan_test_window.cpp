/*
 * Runs a printer scan test from a dialog: the width and height boxes are checked by
 * checkScanLabel, and functions::runScanTest then runs as one job on the device worker through
 * runOnWorker. scanning_ blocks a second start and tells the destructor and done() to cancel the
 * running job_. finish is the single end point, reached from the job's done part or when the
 * status line drops the job. It clears the busy state, counts the scan, keeps the result, and
 * (unless cancelled) shows the scanned text or the nothing-scanned message along with the notices,
 * then emits scanFinished.
 */
#include "functions/scan_test_window.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/codepage.h"
#include "app/ui_font.h"
#include "app/window_fit.h"
#include "app/work_status.h"
#include "functions/worker_job.h"
#include "lang/language.h"

namespace vexa::gui {

namespace {
// The design size is the first size set by resize() and the base size that fitToContent works
// from.
constexpr int kDesignWidth = 320;
constexpr int kDesignHeight = 220;
}  // namespace

ScanTestWindow::ScanTestWindow(app::Context& ctx, device::Transport& transport,
                               DeviceWorker& worker, QWidget* parent)
    : QDialog(parent), ctx_(ctx), transport_(transport), worker_(worker) {
    setObjectName("T_frmScanTest");
    grpTestParam = new QGroupBox(this);
    grpTestParam->setObjectName("grpTestParam");
    lblPrintWidth = new QLabel(grpTestParam);
    lblPrintWidth->setObjectName("lblPrintWidth");
    edtPrintWidth = new QLineEdit("50", grpTestParam);
    edtPrintWidth->setObjectName("edtPrintWidth");
    lblPrintWidthUnit = new QLabel("(<=108mm)", grpTestParam);
    lblPrintWidthUnit->setObjectName("lblPrintWidthUnit");
    lblPrintHeight = new QLabel(grpTestParam);
    lblPrintHeight->setObjectName("lblPrintHeight");
    edtPrintHeight = new QLineEdit("30", grpTestParam);
    edtPrintHeight->setObjectName("edtPrintHeight");
    lblPrintHeightUnit = new QLabel("mm", grpTestParam);
    lblPrintHeightUnit->setObjectName("lblPrintHeightUnit");
    for (QLineEdit* e : {edtPrintWidth, edtPrintHeight})
        e->setMaximumWidth(90);
    lblScanResult = new QLabel(this);
    lblScanResult->setObjectName("lblScanResult");
    lblScanResult->setWordWrap(true);
    lblScanResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The status line shares the worker, which lets it show the job's task texts and offer to
    // cancel the job.
    status_ = new WorkStatusLine(ctx_, worker_, this);
    btnScanTest = new QPushButton(this);
    btnScanTest->setObjectName("btnScanTest");
    btnScanTest->setMinimumSize(100, 30);

    auto* sizes = new QGridLayout(grpTestParam);
    sizes->addWidget(lblPrintWidth, 0, 0);
    sizes->addWidget(edtPrintWidth, 0, 1);
    sizes->addWidget(lblPrintWidthUnit, 0, 2);
    sizes->addWidget(lblPrintHeight, 1, 0);
    sizes->addWidget(edtPrintHeight, 1, 1);
    sizes->addWidget(lblPrintHeightUnit, 1, 2);
    sizes->setColumnStretch(3, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status_, 1);
    bottom->addWidget(btnScanTest);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(16, 16, 16, 16);
    page->addWidget(grpTestParam);
    page->addWidget(lblScanResult, 1);
    page->addLayout(bottom);

    connect(btnScanTest, &QPushButton::clicked, this, &ScanTestWindow::btnScanTestClick);
    // A dropped job ends like a cancelled one: finish gets an empty result marked cancelled, so
    // the button comes back and no text or notices are shown.
    connect(status_, &WorkStatusLine::jobDropped, this, [this] { finish({}, true); });
    resize(kDesignWidth, kDesignHeight);
}

// done() already cancels when the dialog closes; this also cancels if the window is destroyed
// without done() while a scan still runs.
ScanTestWindow::~ScanTestWindow() {
    if (scanning_)
        worker_.cancel(job_);
}

void ScanTestWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    applyWindowIcon(this, ctx_);
    loadTexts();
}

void ScanTestWindow::done(int result) {
    // Closed while scanning: the scan ends at its next pause, its port closed.
    if (scanning_)
        worker_.cancel(job_);
    QDialog::done(result);
}

// Runs on every show, so the title follows the printer selected at that moment. The font is
// applied before fitToContent so the fitted size reflects the final font.
void ScanTestWindow::loadTexts() {
    // The printer the window talks to is in its title.
    setWindowTitle(titleWithPrinter(formText(ctx_, "FormScanTest_Caption"), printerLabel(ctx_)));
    grpTestParam->setTitle(formText(ctx_, "FormScanTest_grpTestParam"));
    lblPrintWidth->setText(formText(ctx_, "FormScanTest_lblPrintWidth"));
    lblPrintHeight->setText(formText(ctx_, "FormScanTest_lblPrintHeight"));
    btnScanTest->setText(formText(ctx_, "FormScanTest_btnScanTest"));
    status_->loadTexts();
    applyUiFont(this, ctx_);
    fitToContent(this, {kDesignWidth, kDesignHeight});
}

void ScanTestWindow::btnScanTestClick() {
    if (scanning_)
        return;
    // The box texts are copied into the label before the job starts, and the worker lambda
    // captures that copy by value.
    const functions::ScanLabel label{edtPrintWidth->text().toStdString(),
                                     edtPrintHeight->text().toStdString()};
    // A refusal is shown as a notice and nothing starts; scanning_ stays false and the button
    // stays enabled.
    if (const auto refusal = functions::checkScanLabel(ctx_, label)) {
        app::showNotices(ctx_.ui(), {*refusal});
        return;
    }
    // Marked busy before the job is queued, so a repeated click returns at the guard above.
    scanning_ = true;
    btnScanTest->setEnabled(false);
    lblScanResult->clear();
    // The lambda captures raw pointers to the transport and worker, not this, so the job body
    // running on the worker never touches the window.
    device::Transport* t = &transport_;
    DeviceWorker* worker = &worker_;
    // The returned id is kept in job_ for cancelling; the done part calls finish with the result
    // and the cancelled flag.
    job_ = runOnWorker<functions::ScanResult>(
        worker_, this,
        [t, worker, label] {
            // The job's waits pass their task texts to the worker's reportTask, which is what the
            // status line shows while waiting.
            device::JobWaits waits(*t, [worker](const std::string& s) { worker->reportTask(s); });
            return functions::runScanTest(waits, label);
        },
        [this](functions::ScanResult& r, bool cancelled) { finish(r, cancelled); },
        ctx_.text("_Busy_Working"));
    // Lets the status line offer to cancel this job; finish withdraws the offer with id 0.
    status_->offerCancel(job_);
}

void ScanTestWindow::finish(const functions::ScanResult& r, bool cancelled) {
    scanning_ = false;
    // Cancelled and dropped scans are counted too, and last_ then holds whatever result came in,
    // empty for a dropped job.
    ++scansDone_;
    btnScanTest->setEnabled(true);
    status_->offerCancel(0);
    last_ = r;
    if (!cancelled) {
        // Each returned line is converted from the printer's code page to UTF-8 and the lines are
        // joined with newlines, e.g. lines "A" and "B" show as two lines. For any other outcome
        // the label stays cleared.
        if (r.outcome == functions::ScanOutcome::Printed) {
            QStringList lines;
            for (const std::string& line : r.lines)
                lines << QString::fromStdString(
                    app::printerTextToUtf8(line, ctx_.options.printerCodePage));
            lblScanResult->setText(lines.join('\n'));
        } else if (r.outcome == functions::ScanOutcome::NothingScanned) {
            // No box: the status says it, where the scanned text would be.
            lblScanResult->setText(QString::fromStdString(
                app::fillPlaceholder(lang::loadedOrFormText(ctx_, "FormScanTest_MSGNothingScanned"),
                                     "{0}", std::to_string(functions::kScanAttempts))));
        }
        // Notices are shown for every outcome that was not cancelled, failures included.
        app::showNotices(ctx_.ui(), r.notices);
    }
    emit scanFinished();
}

}  // namespace vexa::gui
