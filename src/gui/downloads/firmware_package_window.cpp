/*
 * Runs the firmware-package download window. It lays out a file row, a four-column list of package
 * sections, a progress bar and label, and the download and close buttons. Choosing a file reads
 * the file and parses it into layout_, which the list then shows. transfer() returns a job that
 * reads and parses the file again on the worker before sending, so a file changed after it was
 * chosen is still checked. transferStarting sizes the progress bar from layout_.steps.
 * progressText fills the template loaded by loadTexts.
 */
#include "downloads/firmware_package_window.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/ui_font.h"
#include "downloads/notice.h"

namespace vexa::gui {

FirmwarePackageWindow::FirmwarePackageWindow(app::Context& ctx, device::Transport& transport,
                                             DeviceWorker& worker, QWidget* parent)
    : FirmwareWindow(ctx, transport, worker, parent, "TfrmGDL") {
    gpbSelectFile = new QGroupBox(this);
    gpbSelectFile->setObjectName("gpbSelectFile");
    lvDetails = new QTreeWidget(this);
    lvDetails->setObjectName("lvDetails");
    // The four columns are name, size, version and type, in the order showSections fills them.
    lvDetails->setColumnCount(4);
    lvDetails->setRootIsDecorated(false);
    lvDetails->setMinimumHeight(110);
    lvDetails->header()->setStretchLastSection(false);
    lvDetails->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Column 0 takes the spare width, and the other columns fit their contents.
    lvDetails->header()->setSectionResizeMode(0, QHeaderView::Stretch);

    auto* files = new QGridLayout(gpbSelectFile);
    files->setHorizontalSpacing(8);
    files->addWidget(lblSelectFile, 0, 0);
    files->addWidget(txtFileName, 0, 1);
    files->addWidget(Button2, 0, 2);
    // The section list spans all three columns of the second row.
    files->addWidget(lvDetails, 1, 0, 1, 3);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(gpbSelectFile);
    column->addWidget(proDLFont);
    column->addWidget(lblProgressInfo);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnDownload);
    buttons->addWidget(btnClose);
    column->addLayout(buttons);
    // Shown once a download starts.
    proDLFont->hide();
    lblProgressInfo->hide();
}

void FirmwarePackageWindow::loadTexts() {
    setWindowTitle(formText(ctx_, "FormDownloadFile_TSPL_Cpation"));
    gpbSelectFile->setTitle(formText(ctx_, "FormGDL_gpbSelectFile"));
    lblSelectFile->setText(formText(ctx_, "FormDownloadFile_TSPL_lblImagesList"));
    // The start and stop captions are only stored here, in startText_ and stopText_, not set on a
    // button.
    startText_ = formText(ctx_, "FormDownloadFile_TSPL_btnDownload");
    stopText_ = formText(ctx_, "FormDownloadFile_TSPL_btnDownload1");
    // The template is kept as a std::string because packageProgressText fills it in the core.
    progressTemplate_ = formText(ctx_, "FormGDL_lblProgressInfo").toStdString();
    lvDetails->setHeaderLabels(
        {formText(ctx_, "FormGDL_lvDetails_Col1"), formText(ctx_, "FormGDL_lvDetails_Col2"),
         formText(ctx_, "FormGDL_lvDetails_Col3"), formText(ctx_, "FormGDL_lvDetails_Col4")});
}

void FirmwarePackageWindow::showSections(const downloads::PackageLayout& layout) {
    // Clearing first makes a new file's sections replace the old ones.
    lvDetails->clear();
    for (const downloads::PackageSection& s : layout.sections) {
        auto* row = new QTreeWidgetItem(lvDetails);
        row->setText(0, QString::fromStdString(s.name));
        row->setText(1, QString::number(s.size));
        row->setText(2, QString::fromStdString(s.version));
        row->setText(3, QString::number(s.type));
        // The size and type columns hold numbers, so they are right-aligned.
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        row->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    }
}

void FirmwarePackageWindow::chooseFile(const QString& path) {
    // The base class handles the chosen path first; the package-specific reading follows.
    FirmwareWindow::chooseFile(path);
    Bytes data;
    // layout_ is reset before reading, so a file that cannot be read leaves an empty layout
    // behind.
    layout_ = {};
    if (const auto notice = downloads::readFirmwareFile(ctx_, path.toStdString(), data)) {
        // On a read failure the old sections are removed and only the notice is shown.
        lvDetails->clear();
        downloads::showNotices(ctx_.ui(), {*notice});
        return;
    }
    layout_ = downloads::readPackageLayout(data);
    showSections(layout_);
    proDLFont->hide();
    lblProgressInfo->hide();
    // A layout that is not ok still has its sections listed; the notice explains what is wrong
    // with them.
    if (!layout_.ok())
        downloads::showNotices(ctx_.ui(),
                               {downloads::packageNotice(ctx_, path.toStdString(), layout_)});
}

FirmwareWindow::Transfer FirmwarePackageWindow::transfer(const std::string& path) {
    // The file as it is now: read whole and walked again.
    return
        [path](app::Context& ctx, downloads::PrinterIo& io, downloads::TransferControl& control) {
            // Every failure before sending returns FileRefused together with the notice that
            // explains it.
            downloads::FirmwareResult refused;
            refused.outcome = downloads::FirmwareOutcome::FileRefused;
            Bytes data;
            if (const auto notice = downloads::readFirmwareFile(ctx, path, data)) {
                refused.notices.push_back(*notice);
                return refused;
            }
            const downloads::PackageLayout layout = downloads::readPackageLayout(data);
            if (!layout.ok()) {
                refused.notices.push_back(downloads::packageNotice(ctx, path, layout));
                return refused;
            }
            // The bytes are moved into the send, so the whole file is not copied again.
            return downloads::sendFirmwarePackage(ctx, io, std::move(data), layout, control);
        };
}

void FirmwarePackageWindow::transferStarting() {
    // A step count of 0 becomes a maximum of 1, because a 0..0 range makes QProgressBar show a
    // busy indicator instead of progress.
    proDLFont->setMaximum(static_cast<int>(std::max<long long>(layout_.steps, 1)));
    proDLFont->show();
    downloads::TransferProgress none;
    // The first text shows the total packet count, with every other counter at its default value.
    none.packetCount = layout_.steps;
    lblProgressInfo->setText(progressText(none));
    lblProgressInfo->show();
}

QString FirmwarePackageWindow::progressText(const downloads::TransferProgress& p) const {
    // packageProgressText fills the template loaded by loadTexts with p's counters.
    return QString::fromStdString(downloads::packageProgressText(progressTemplate_, p));
}

}  // namespace vexa::gui
