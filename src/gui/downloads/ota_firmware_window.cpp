/*
 * Lays out the OTA firmware window and supplies the three things its FirmwareWindow base asks for:
 * the texts, the transfer job for a chosen path, and the progress line. The transfer reads the
 * firmware file first. If reading yields a notice, it ends with a FileRefused result that carries
 * that notice, and nothing is sent. Otherwise it hands the image to the OTA update.
 */
#include "downloads/ota_firmware_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "app/ui_font.h"
#include "downloads/firmware_package.h"
#include "downloads/notice.h"

namespace vexa::gui {

OtaFirmwareWindow::OtaFirmwareWindow(app::Context& ctx, device::Transport& transport,
                                     DeviceWorker& worker, QWidget* parent)
    : FirmwareWindow(ctx, transport, worker, parent, "TfrmDFU_U52P") {
    // One grid holds everything: the file row on top, then the progress bar and the progress text
    // spanning all three columns, then the buttons pushed to the right by a stretch.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    grid->addWidget(lblSelectFile, 0, 0);
    grid->addWidget(txtFileName, 0, 1);
    grid->addWidget(Button2, 0, 2);
    grid->addWidget(proDLFont, 1, 0, 1, 3);
    grid->addWidget(lblProgressInfo, 2, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnDownload);
    buttons->addWidget(btnClose);
    grid->addLayout(buttons, 3, 0, 1, 3);
}

void OtaFirmwareWindow::loadTexts() {
    setWindowTitle(formText(ctx_, "FormDFU_U52P_Caption"));
    lblSelectFile->setText(formText(ctx_, "FormDFU_U52P_lblSelectFile"));
    // The two download-button captions come from the font-download texts, not from texts of this
    // window.
    startText_ = formText(ctx_, "FormDownloadFont_btnDownload");
    stopText_ = formText(ctx_, "FormDownloadFont_btnDownload1");
    progressTemplate_ = formText(ctx_, "FormDownloadFont_lblProgressInfo").toStdString();
}

FirmwareWindow::Transfer OtaFirmwareWindow::transfer(const std::string& path) {
    // The lambda captures only a copy of the path, so the job holds nothing of the window; the
    // file is read inside the job, not when the job is made.
    return
        [path](app::Context& ctx, downloads::PrinterIo& io, downloads::TransferControl& control) {
            Bytes image;
            if (const auto notice = downloads::readFirmwareFile(ctx, path, image)) {
                downloads::FirmwareResult refused;
                refused.outcome = downloads::FirmwareOutcome::FileRefused;
                refused.notices.push_back(*notice);
                return refused;
            }
            // The image is moved into the update rather than copied.
            return downloads::updateByOta(ctx, io, std::move(image), control);
        };
}

QString OtaFirmwareWindow::progressText(const downloads::TransferProgress& p) const {
    return QString::fromStdString(downloads::otaProgressText(progressTemplate_, p));
}

}  // namespace vexa::gui
