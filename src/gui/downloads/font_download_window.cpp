/*
 * Runs font downloads. The constructor builds the encoding choice, the file row, the progress bar
 * and the buttons in a grid. A start reads the path and encoding, resets the shared control and
 * hands downloadFont to the device worker; finishDownload takes the result back on the GUI side.
 * state_, transferring_ and control_ tie the button, the poller and the job together: a stop only
 * cancels through the control and goes idle, while transferring_ stays set until the job's result
 * arrives. Closing cancels through the control and closes at once, without waiting for the job.
 */
#include "downloads/font_download_window.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "app/device_worker.h"
#include "app/ui_font.h"
#include "downloads/download_support.h"
#include "downloads/notice.h"
#include "downloads/transport_io.h"

namespace vexa::gui {

FontDownloadWindow::FontDownloadWindow(app::Context& ctx, device::Transport& transport,
                                       DeviceWorker& worker, QWidget* parent)
    : QDialog(parent),
      ctx_(ctx),
      transport_(transport),
      worker_(worker),
      control_(std::make_shared<downloads::TransferControl>()) {
    setObjectName("TfrmDLUF");
    lblFontID = new QLabel(this);
    lblFontID->setObjectName("lblFontID");
    cmbFontID = new QComboBox(this);
    cmbFontID->setObjectName("cmbFontID");
    // The items follow the order of fontEncodingNames; startDownload maps the current text back
    // through fontEncodingFromName.
    for (std::string_view name : downloads::fontEncodingNames())
        cmbFontID->addItem(QString::fromLatin1(name.data(), static_cast<int>(name.size())));
    lblSelectFile = new QLabel(this);
    lblSelectFile->setObjectName("lblSelectFile");
    txtFileName = new QLineEdit(this);
    txtFileName->setObjectName("txtFileName");
    txtFileName->setMinimumWidth(320);
    chooseFileButton_ = new QPushButton("...", this);
    chooseFileButton_->setObjectName("Button2");
    chooseFileButton_->setFixedWidth(36);
    proDLFont = new QProgressBar(this);
    proDLFont->setObjectName("proDLFont");
    proDLFont->setTextVisible(false);
    lblProgressInfo = new QLabel(this);
    lblProgressInfo->setObjectName("lblProgressInfo");
    btnDownload = new QPushButton(this);
    btnDownload->setObjectName("btnDownload");
    btnClose = new QPushButton(this);
    btnClose->setObjectName("btnClose");

    // Row 0 holds the encoding, row 1 the file and its chooser; rows 2 and 3 span all three
    // columns for the bar and the line; row 4 holds the buttons, pushed right by a stretch.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    grid->addWidget(lblFontID, 0, 0);
    grid->addWidget(cmbFontID, 0, 1, 1, 2, Qt::AlignLeft);
    grid->addWidget(lblSelectFile, 1, 0);
    grid->addWidget(txtFileName, 1, 1);
    grid->addWidget(chooseFileButton_, 1, 2);
    grid->addWidget(proDLFont, 2, 0, 1, 3);
    grid->addWidget(lblProgressInfo, 3, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnDownload);
    buttons->addWidget(btnClose);
    grid->addLayout(buttons, 4, 0, 1, 3);

    // The poller reads the same control the job is given and reports through showProgress;
    // startDownload starts it and finishDownload stops it.
    poller_ = new TransferProgressPoller(
        control_, [this](const downloads::TransferProgress& p) { showProgress(p); }, this);
    connect(chooseFileButton_, &QPushButton::clicked, this, &FontDownloadWindow::chooseFileClicked);
    connect(btnDownload, &QPushButton::clicked, this, &FontDownloadWindow::btnDownloadClick);
    connect(btnClose, &QPushButton::clicked, this, &FontDownloadWindow::btnCloseClick);
}

FontDownloadWindow::~FontDownloadWindow() {
    // A transfer still running ends at the next packet and closes its port.
    control_->requestCancel();
}

void FontDownloadWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    applyWindowIcon(this, ctx_);
    loadTexts();
    // Every show goes back to the first encoding, so a choice made earlier is not kept from one
    // showing to the next.
    cmbFontID->setCurrentIndex(0);
}

void FontDownloadWindow::loadTexts() {
    // The printer the window talks to is in its title.
    setWindowTitle(
        titleWithPrinter(formText(ctx_, "FormDownloadFont_Caption"), printerLabel(ctx_)));
    lblSelectFile->setText(formText(ctx_, "FormDownloadFont_lblSelectFile"));
    lblFontID->setText(formText(ctx_, "FormParaSet_MRW_lblLanguage"));
    startText_ = formText(ctx_, "FormDownloadFont_btnDownload");
    stopText_ = formText(ctx_, "FormDownloadFont_btnDownload1");
    // The template is kept so that fontProgressText can fill it on each progress report.
    progressTemplate_ = formText(ctx_, "FormDownloadFont_lblProgressInfo").toStdString();
    // The caption follows state_, so loading the texts again while running or halted keeps the
    // stop text.
    btnDownload->setText(state_ == downloads::DownloadState::Idle ? startText_ : stopText_);
    btnClose->setText(loadedText(ctx_, "_Close"));
    applyUiFont(this, ctx_);
}

void FontDownloadWindow::chooseFileClicked() {
    const QString path = chooseOpenFile(this, QString());
    if (!path.isEmpty())
        chooseFile(path);
}

void FontDownloadWindow::chooseFile(const QString& path) {
    // A notice means the file is refused: it is shown and the field keeps its previous path.
    if (const auto notice = downloads::checkChosenFontFile(ctx_, path.toStdString())) {
        downloads::showNotices(ctx_.ui(), {*notice});
        return;
    }
    txtFileName->setText(path);
}

void FontDownloadWindow::btnDownloadClick() {
    // The caption is the state: the stop text stops a running download
    // (between two packets) or leaves a halted one.
    if (state_ != downloads::DownloadState::Idle) {
        // Only a running job needs cancelling; in Halted the job has already ended.
        if (state_ == downloads::DownloadState::Running)
            control_->requestCancel();
        setIdle();
        return;
    }
    // A start is refused while the previous job is still waiting for its packet after a stop.
    if (transferring_)
        return;
    if (txtFileName->text().isEmpty()) {
        // An empty field shows the unusable-file notice and starts nothing.
        downloads::showNotices(ctx_.ui(), {downloads::unusableFileNotice(ctx_, {})});
        return;
    }
    startDownload();
}

void FontDownloadWindow::startDownload() {
    // The path and encoding are read here on the GUI thread, so the job reads no widgets.
    const std::string path = txtFileName->text().toStdString();
    // A combo text that matches no encoding falls back to Gbk.
    const auto encoding = downloads::fontEncodingFromName(cmbFontID->currentText().toStdString())
                              .value_or(downloads::FontEncoding::Gbk);
    // Resetting first clears a cancel left by an earlier stop or close, which would otherwise
    // carry over into this download.
    control_->reset();
    state_ = downloads::DownloadState::Running;
    transferring_ = true;
    btnDownload->setText(stopText_);
    proDLFont->setValue(0);
    poller_->start();
    // The job keeps the control: the window may go before the transfer
    // ends, and the transfer then stops at its next packet and closes its
    // port. Every message is shown once the port is closed again.
    worker_.run(
        this,
        [ctx = &ctx_, t = &transport_, control = control_, path, encoding] {
            downloads::TransportIo io(*t);
            return downloads::downloadFont(*ctx, io, path, encoding, *control);
        },
        [this](const downloads::FontDownloadResult& result) { finishDownload(result); },
        ctx_.text("_Busy_Working"));
}

void FontDownloadWindow::finishDownload(const downloads::FontDownloadResult& result) {
    poller_->stop();
    transferring_ = false;
    // The button is enabled again because setIdle, called by a stop, disabled it while the packet
    // in flight was pending.
    btnDownload->setEnabled(true);
    switch (result.outcome) {
        // A failure after the user pressed stop finds state_ already Idle and leaves it there.
        case downloads::FontDownloadOutcome::Failed:
            // Halted until the button is pressed, unless it already was.
            if (state_ == downloads::DownloadState::Running)
                state_ = downloads::DownloadState::Halted;
            break;
        // Any outcome other than Failed returns to Idle.
        default:
            setIdle();
            break;
    }
    // The count and the signal come before the notices, so listeners learn of the finished
    // transfer before any message is shown.
    ++transfersDone_;
    emit transferFinished();
    downloads::showNotices(ctx_.ui(), result.notices);
}

void FontDownloadWindow::showProgress(const downloads::TransferProgress& p) {
    // A packet count of 0 still gives a maximum of 1; sent is capped at the count, so 7 sent of 5
    // shows 5 of 5.
    proDLFont->setMaximum(static_cast<int>(std::max<long long>(p.packetCount, 1)));
    proDLFont->setValue(static_cast<int>(std::min(p.packetsSent, p.packetCount)));
    lblProgressInfo->setText(
        QString::fromStdString(downloads::fontProgressText(progressTemplate_, p)));
}

void FontDownloadWindow::setIdle() {
    // Reached from a stop, where transferring_ is still true, and from a download that ended,
    // where it is already false.
    state_ = downloads::DownloadState::Idle;
    btnDownload->setText(startText_);
    // After a stop the packet in flight is still answered; a new start waits.
    btnDownload->setEnabled(!transferring_);
}

void FontDownloadWindow::btnCloseClick() {
    // Nothing is asked: any running job is cancelled and the window closes at once; the job keeps
    // the control and stops at its next packet.
    control_->requestCancel();
    accept();
}

void FontDownloadWindow::reject() {
    // Esc and the title bar's close come here through QDialog: cancel, then close without waiting.
    control_->requestCancel();
    QDialog::reject();
}

}  // namespace vexa::gui
