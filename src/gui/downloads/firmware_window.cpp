/*
 * Runs the part the firmware windows share: it builds the file row, progress bar and buttons, and
 * drives one transfer per start as a job on the device worker. The download button either starts a
 * transfer or, outside Idle, cancels and goes idle. start sets the state and flags, takes the
 * subclass's transfer function and hands it to the worker; the result comes back through finished.
 * state_, transferring_ and the shared control_ are read by start, finished, reject, mayEndProgram
 * and updateEnabled. A close or program end during a transfer only marks itself pending and
 * cancels; finished carries it out once the job's result arrives.
 */
#include "downloads/firmware_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "app/device_worker.h"
#include "app/end_guard.h"
#include "app/ui_font.h"
#include "downloads/download_support.h"
#include "downloads/notice.h"
#include "downloads/transport_io.h"

namespace vexa::gui {

// The control is held through a shared pointer because each job takes its own copy of it, so the
// job can still reach the control after the window is gone.
FirmwareWindow::FirmwareWindow(app::Context& ctx, device::Transport& transport,
                               DeviceWorker& worker, QWidget* parent, const char* objectName)
    : QDialog(parent),
      ctx_(ctx),
      transport_(transport),
      worker_(worker),
      control_(std::make_shared<downloads::TransferControl>()) {
    setObjectName(objectName);
    lblSelectFile = new QLabel(this);
    lblSelectFile->setObjectName("lblSelectFile");
    txtFileName = new QLineEdit(this);
    txtFileName->setObjectName("txtFileName");
    txtFileName->setMinimumWidth(320);
    Button2 = new QPushButton("...", this);
    Button2->setObjectName("Button2");
    Button2->setFixedWidth(36);
    proDLFont = new QProgressBar(this);
    proDLFont->setObjectName("proDLFont");
    proDLFont->setTextVisible(false);
    lblProgressInfo = new QLabel(this);
    lblProgressInfo->setObjectName("lblProgressInfo");
    btnDownload = new QPushButton(this);
    btnDownload->setObjectName("btnDownload");
    btnClose = new QPushButton(this);
    btnClose->setObjectName("btnClose");

    // The poller gets the same control the job is given and reports through showProgress; start
    // starts it and finished stops it.
    poller_ = new TransferProgressPoller(
        control_, [this](const downloads::TransferProgress& p) { showProgress(p); }, this);
    connect(Button2, &QPushButton::clicked, this, &FirmwareWindow::Button2Click);
    connect(btnDownload, &QPushButton::clicked, this, &FirmwareWindow::btnDownloadClick);
    connect(btnClose, &QPushButton::clicked, this, &FirmwareWindow::btnCloseClick);
    // In Idle, another job on the worker blocks a start, so enabling is worked out again whenever
    // the worker's busy state changes.
    connect(&worker_, &DeviceWorker::busyChanged, this, [this] { updateEnabled(); });
}

FirmwareWindow::~FirmwareWindow() {
    // Only the program's end takes a window away during a transfer: the
    // transfer stops at the next frame (the transport gives up its waits).
    control_->requestCancel();
}

void FirmwareWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    applyWindowIcon(this, ctx_);
    // Texts load on every show, so captions follow the current language; the button's caption then
    // follows state_, and a window shown again while halted keeps the stop text.
    loadTexts();
    btnDownload->setText(state_ == State::Idle ? startText_ : stopText_);
    btnClose->setText(loadedText(ctx_, "_Close"));
    applyUiFont(this, ctx_);
    updateEnabled();
}

void FirmwareWindow::Button2Click() {
    // A cancelled chooser gives an empty path, which leaves the chosen file as it was.
    const QString path = chooseOpenFile(this, QString());
    if (!path.isEmpty())
        chooseFile(path);
}

void FirmwareWindow::chooseFile(const QString& path) {
    // The base only fills the field; a subclass overrides this to look into the file as well.
    txtFileName->setText(path);
}

void FirmwareWindow::btnDownloadClick() {
    // The caption is the state: the stop text stops a running transfer
    // (between two frames) or leaves a failed one.
    if (state_ != State::Idle) {
        // Only a running job needs cancelling; from Halted the job has already ended, so going
        // idle only resets the caption.
        if (state_ == State::Running)
            control_->requestCancel();
        state_ = State::Idle;
        btnDownload->setText(startText_);
        updateEnabled();
        return;
    }
    // A click is ignored while the previous job is still waiting for its last frame after a stop,
    // or while any other job runs on the worker.
    if (transferring_ || worker_.busy())
        return;
    start();
}

void FirmwareWindow::start() {
    // control_ is reset before the poller starts and before the job takes it, so a cancel left
    // from an earlier transfer does not stop this one.
    control_->reset();
    state_ = State::Running;
    transferring_ = true;
    btnDownload->setText(stopText_);
    proDLFont->setValue(0);
    // The subclass hook runs before transfer() builds the job below.
    transferStarting();
    poller_->start();
    // The guard holds mayEndProgram until finished resets it.
    guard_ = std::make_unique<EndGuard>([this] { return mayEndProgram(); });
    updateEnabled();

    // The job takes pointers to the context and transport and a copy of the control, not this; the
    // path is read here on the GUI thread.
    app::Context* ctx = &ctx_;
    device::Transport* t = &transport_;
    worker_.run(
        this,
        [ctx, t, control = control_, run = transfer(txtFileName->text().toStdString())] {
            downloads::TransportIo io(*t);
            return run(*ctx, io, *control);
        },
        [this](downloads::FirmwareResult&& result) { finished(result); },
        ctx_.text("_Busy_Working"));
}

void FirmwareWindow::finished(const downloads::FirmwareResult& result) {
    poller_->stop();
    transferring_ = false;
    guard_.reset();
    last_ = result;
    ++transfersDone_;
    // A frame that failed halts the window until its button is pressed; the
    // port is closed already. A refused file leaves it ready for another.
    if (result.outcome == downloads::FirmwareOutcome::Failed && state_ == State::Running) {
        state_ = State::Halted;
    } else {
        state_ = State::Idle;
        btnDownload->setText(startText_);
    }
    updateEnabled();
    emit transferFinished();
    downloads::showNotices(ctx_.ui(), result.notices);
    // A pending end or close set by mayEndProgram or reject is carried out only now that the job
    // has ended; its flag is cleared first.
    if (endAfterStop_) {
        endAfterStop_ = false;
        EndGuard::endProgram();
    } else if (closeAfterStop_) {
        closeAfterStop_ = false;
        QDialog::reject();
    }
}

void FirmwareWindow::showProgress(const downloads::TransferProgress& p) {
    // A packet count of 0 still gives a maximum of 1; sent is capped at the count, so 12 sent of
    // 10 shows 10 of 10.
    proDLFont->setMaximum(static_cast<int>(std::max<long long>(p.packetCount, 1)));
    proDLFont->setValue(static_cast<int>(std::min(p.packetsSent, p.packetCount)));
    lblProgressInfo->setText(progressText(p));
}

bool FirmwareWindow::askToStop() {
    return ctx_.ui().askOkCancel(downloads::downloadText(ctx_, "_Ask_StopFirmware"));
}

void FirmwareWindow::btnCloseClick() {
    reject();
}

void FirmwareWindow::reject() {
    // Outside a transfer the window closes at once.
    if (!transferring_) {
        QDialog::reject();
        return;
    }
    // While a close is already pending, or when the question is answered Cancel, nothing happens.
    if (closeAfterStop_ || !askToStop())
        return;
    if (!transferring_) {  // it ended while the question was open
        QDialog::reject();
        return;
    }
    // The window stays open; finished closes it once the cancelled job has returned.
    closeAfterStop_ = true;
    control_->requestCancel();
}

bool FirmwareWindow::mayEndProgram() {
    if (!transferring_)
        return true;
    if (endAfterStop_ || !askToStop())
        return false;
    if (!transferring_)
        return true;
    // Returning false holds the end back; finished ends the program after the stop.
    endAfterStop_ = true;
    control_->requestCancel();
    return false;
}

void FirmwareWindow::updateEnabled() {
    const bool idle = !transferring_;
    txtFileName->setEnabled(idle);
    Button2->setEnabled(idle);
    // In Running or Halted the button stays enabled so it can stop or leave; in Idle it needs no
    // job of this window left and a free worker.
    btnDownload->setEnabled(state_ != State::Idle ? true : idle && !worker_.busy());
}

}  // namespace vexa::gui
