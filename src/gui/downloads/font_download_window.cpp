#include "downloads/font_download_window.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include "app/device_worker.h"
#include "app/ui_font.h"
#include "downloads/download_support.h"
#include "downloads/transport_io.h"

namespace vexa::gui {

namespace {

// The download of one start: its connection to the printer and the state
// machine over it, shared by the worker's jobs and their done parts (never
// touched by both at once: the worker runs a done part only after its job).
struct FontJob {
    FontJob(app::Context& ctx, device::Transport& t, std::shared_ptr<downloads::TransferControl> c)
        : control(std::move(c)), io(t), download(ctx, io, *control) {}
    // Kept with the job: the window may go before the transfer ends.
    std::shared_ptr<downloads::TransferControl> control;
    downloads::TransportIo io;
    downloads::FontDownload download;
    std::size_t shown = 0;  // notices shown when the packets began
};

}  // namespace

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
    for (std::string_view name : downloads::fontEncodingNames())
        cmbFontID->addItem(QString::fromLatin1(name.data(), static_cast<int>(name.size())));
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

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    grid->addWidget(lblFontID, 0, 0);
    grid->addWidget(cmbFontID, 0, 1, 1, 2, Qt::AlignLeft);
    grid->addWidget(lblSelectFile, 1, 0);
    grid->addWidget(txtFileName, 1, 1);
    grid->addWidget(Button2, 1, 2);
    grid->addWidget(proDLFont, 2, 0, 1, 3);
    grid->addWidget(lblProgressInfo, 3, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnDownload);
    buttons->addWidget(btnClose);
    grid->addLayout(buttons, 4, 0, 1, 3);

    poller_ = new TransferProgressPoller(
        control_, [this](const downloads::TransferProgress& p) { showProgress(p); }, this);
    connect(Button2, &QPushButton::clicked, this, &FontDownloadWindow::Button2Click);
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
    cmbFontID->setCurrentIndex(0);
}

void FontDownloadWindow::loadTexts() {
    setWindowTitle(formText(ctx_, "FormDownloadFont_Caption"));
    lblSelectFile->setText(formText(ctx_, "FormDownloadFont_lblSelectFile"));
    lblFontID->setText(formText(ctx_, "FormParaSet_MRW_lblLanguage"));
    startText_ = formText(ctx_, "FormDownloadFont_btnDownload");
    stopText_ = formText(ctx_, "FormDownloadFont_btnDownload1");
    progressTemplate_ = formText(ctx_, "FormDownloadFont_lblProgressInfo").toStdString();
    btnDownload->setText(state_ == downloads::DownloadState::Idle ? startText_ : stopText_);
    btnClose->setText(loadedText(ctx_, "_Close"));
    applyUiFont(this, ctx_);
}

void FontDownloadWindow::Button2Click() {
    const QString path = chooseOpenFile(this, QString());
    if (!path.isEmpty())
        chooseFile(path);
}

void FontDownloadWindow::chooseFile(const QString& path) {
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
        if (state_ == downloads::DownloadState::Running)
            control_->requestCancel();
        setIdle();
        return;
    }
    if (transferring_ || txtFileName->text().isEmpty())
        return;
    startDownload();
}

void FontDownloadWindow::startDownload() {
    const std::string path = txtFileName->text().toStdString();
    const auto encoding = downloads::fontEncodingFromName(cmbFontID->currentText().toStdString())
                              .value_or(downloads::FontEncoding::Gbk);
    control_->reset();
    state_ = downloads::DownloadState::Running;
    transferring_ = true;
    btnDownload->setText(stopText_);
    proDLFont->setValue(0);
    poller_->start();
    auto job = std::make_shared<FontJob>(ctx_, transport_, control_);
    QPointer<FontDownloadWindow> self(this);
    DeviceWorker* worker = &worker_;
    const std::string what = ctx_.text("_Busy_Working");
    auto packetsDone = [self, job] {
        if (self)
            self->finishDownload(job->download, job->shown);
    };
    worker_.post([job, path, encoding] { job->download.start(path, encoding); },
                 [self, job, worker, what, packetsDone] {
                     if (job->download.outcome() != downloads::FontDownloadOutcome::Running) {
                         if (self)
                             self->finishDownload(job->download, 0);
                         return;
                     }
                     // The packets go out at once; the start's own messages
                     // ("_Err_CreatePrinter") are shown once this part is
                     // over, while they go. Should the window be gone, the
                     // packets' job sees the stop and closes the port.
                     const downloads::Notices startNotices = job->download.notices();
                     job->shown = startNotices.size();
                     worker->post([job] { job->download.run(); }, packetsDone, what);
                     if (self && !startNotices.empty()) {
                         QMetaObject::invokeMethod(
                             self.data(),
                             [self, startNotices] {
                                 if (self)
                                     downloads::showNotices(self->ctx_.ui(), startNotices);
                             },
                             Qt::QueuedConnection);
                     }
                 },
                 what);
}

void FontDownloadWindow::finishDownload(const downloads::FontDownload& download,
                                        std::size_t shown) {
    poller_->stop();
    transferring_ = false;
    btnDownload->setEnabled(true);
    switch (download.outcome()) {
        case downloads::FontDownloadOutcome::Failed:
            // Halted until the button is pressed, unless it already was.
            if (state_ == downloads::DownloadState::Running)
                state_ = downloads::DownloadState::Halted;
            break;
        default:
            setIdle();
            break;
    }
    const downloads::Notices& all = download.notices();
    const downloads::Notices rest(all.begin() + static_cast<long>(std::min(shown, all.size())),
                                  all.end());
    ++transfersDone_;
    emit transferFinished();
    downloads::showNotices(ctx_.ui(), rest);
}

void FontDownloadWindow::showProgress(const downloads::TransferProgress& p) {
    proDLFont->setMaximum(static_cast<int>(std::max<long long>(p.packetCount, 1)));
    proDLFont->setValue(static_cast<int>(std::min(p.packetsSent, p.packetCount)));
    lblProgressInfo->setText(
        QString::fromStdString(downloads::fontProgressText(progressTemplate_, p)));
}

void FontDownloadWindow::setIdle() {
    state_ = downloads::DownloadState::Idle;
    btnDownload->setText(startText_);
    // After a stop the packet in flight is still answered; a new start waits.
    btnDownload->setEnabled(!transferring_);
}

void FontDownloadWindow::btnCloseClick() {
    control_->requestCancel();
    accept();
}

void FontDownloadWindow::reject() {
    control_->requestCancel();
    QDialog::reject();
}

}  // namespace vexa::gui
