/*
 * Builds and drives the stored-pictures window on top of StoredFilesWindow. It has a download
 * group with magnification, mono mode and storage, a picture pane with the stored list and its
 * list, print and delete buttons, and two template panes whose buttons are never enabled. Showing
 * the window reloads the texts, selects flash storage and queries its space. A download turns the
 * chosen options into a PictureDownloadRequest and returns a job that reads and sends the picture.
 * A print sends the selected name with the position a subclass may supply. Only a Failed outcome
 * keeps the stop caption.
 */
#include "downloads/stored_pictures_window.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/ui_font.h"
#include "downloads/picture_download.h"
#include "downloads/shared_steps.h"
#include "imaging/picture_reader.h"
#include "lang/language.h"

namespace vexa::gui {

namespace {

// The fields follow StoredFilesKind's order: the object names, the file filter, the smallest list
// size, the two rules, then the two question keys.
const StoredFilesKind kPictures = {
    downloads::StoredKind::Pictures,
    "TfrmDLFile",
    "txtFilePath",
    "Button7",
    "btnDLFile",
    "ProgressBar2",
    "lblSpace_File",
    "ComboBox1",
    "btnDelCurImage",
    "btnDelAllImage",
    "*.bmp;*.jpg;*.gif;*.png (*.bmp *.jpg *.gif *.png)",
    QSize(260, 180),
    true,  // a stop hides the progress line
    true,  // "delete" without a selection: the reminder
    "FormDLFile_MSGDelCurImage",
    "FormDLFile_MSGDelAllImage",
};

QLabel* makeLabel(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    return l;
}

QPushButton* makeButton(QWidget* parent, const char* name) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    return b;
}

QComboBox* makeCombo(QWidget* parent, const char* name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    return c;
}

}  // namespace

StoredPicturesWindow::StoredPicturesWindow(app::Context& ctx, device::Transport& transport,
                                           DeviceWorker& worker, QWidget* parent)
    : StoredPicturesWindow(ctx, transport, worker, parent, "TfrmDLFile") {}

// This constructor lets a subclass reuse the whole window under its own object name, which
// replaces the kind's window name.
StoredPicturesWindow::StoredPicturesWindow(app::Context& ctx, device::Transport& transport,
                                           DeviceWorker& worker, QWidget* parent,
                                           const char* objectName)
    : StoredFilesWindow(kPictures, ctx, transport, worker, parent) {
    setObjectName(objectName);
    build();
}

void StoredPicturesWindow::build() {
    // ---- the download group
    auto* gpbDLFiles = new QWidget(this);
    gpbDLFiles->setObjectName("gpbDLFiles");
    lblFT_File = makeLabel(gpbDLFiles, "lblFT_File");
    cmbFileType = makeCombo(gpbDLFiles, "cmbFileType");
    // Shown but disabled; showEvent resets its index to 0.
    cmbFileType->setEnabled(false);
    lblPPL_File = makeLabel(gpbDLFiles, "lblPPL_File");
    cmbPPL = makeCombo(gpbDLFiles, "cmbPPL");
    // The PPL caption and combo stay hidden, yet they remain in the tab chain below.
    lblPPL_File->hide();
    cmbPPL->hide();
    lblImageTimes = makeLabel(gpbDLFiles, "lblImageTimes");
    cmbImageTimes = makeCombo(gpbDLFiles, "cmbImageTimes");
    // The items come from magnificationItems as Latin-1 text; prepareDownload maps the chosen text
    // back with magnificationFromText.
    for (std::string_view item : downloads::magnificationItems())
        cmbImageTimes->addItem(QString::fromLatin1(item.data(), static_cast<int>(item.size())));
    lblMonoMode = makeLabel(gpbDLFiles, "lblMonoMode");
    cmbMonoMode = makeCombo(gpbDLFiles, "cmbMonoMode");
    lblFN_File = makeLabel(gpbDLFiles, "lblFN_File");
    storageCaption_ = makeLabel(gpbDLFiles, "Label3");

    auto* dl = new QGridLayout(gpbDLFiles);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->addWidget(lblFT_File, 0, 0);
    dl->addWidget(cmbFileType, 0, 1);
    dl->addWidget(lblPPL_File, 0, 2);
    dl->addWidget(cmbPPL, 0, 3);
    dl->addWidget(lblImageTimes, 1, 0);
    dl->addWidget(cmbImageTimes, 1, 1);
    dl->addWidget(lblMonoMode, 1, 2);
    dl->addWidget(cmbMonoMode, 1, 3);
    dl->addWidget(storageCaption_, 2, 0);
    // storage_ and the other shared controls were made by the base with the window as their
    // parent; adding them to this layout moves them into the group widget.
    dl->addWidget(storage_, 2, 1);
    dl->addWidget(lblFN_File, 3, 0);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(filePath_, 1);
    fileRow->addWidget(chooseFileButton_);
    fileRow->addWidget(downloadButton_);
    dl->addLayout(fileRow, 3, 1, 1, 3);
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(progressCaption_);
    progressRow->addWidget(progressBar_, 1);
    progressRow->addWidget(packetsSent_);
    progressRow->addWidget(packetCount_);
    dl->addLayout(progressRow, 4, 0, 1, 4);
    dl->addWidget(spaceLine_, 5, 0, 1, 4);

    // ---- the picture pane
    auto* pictures = new QWidget(this);
    lblImage_File = makeLabel(pictures, "lblImage_File");
    btnGetAllImage = makeButton(pictures, "btnGetAllImage");
    btnPrintImage = makeButton(pictures, "btnPrintImage");
    // Kept as a member so that addPictureRow can append rows below the delete buttons.
    pictureRows_ = new QGridLayout(pictures);
    pictureRows_->setContentsMargins(0, 0, 0, 0);
    pictureRows_->addWidget(lblImage_File, 0, 0, 1, 2);
    pictureRows_->addWidget(storedList_, 1, 0, 1, 2);
    pictureRows_->addWidget(btnGetAllImage, 2, 0);
    pictureRows_->addWidget(btnPrintImage, 2, 1);
    pictureRows_->addWidget(deleteOneButton_, 3, 0);
    pictureRows_->addWidget(deleteAllButton_, 3, 1);

    // ---- the template panes: present, never enabled
    auto* templates = new QWidget(this);
    lblTemplate_File = makeLabel(templates, "lblTemplate_File");
    templateList_ = new QTreeWidget(templates);
    templateList_->setObjectName("ListView1");
    templateList_->setColumnCount(2);
    templateList_->setRootIsDecorated(false);
    templateList_->setSelectionMode(QAbstractItemView::SingleSelection);
    templateList_->setMinimumSize(kPictures.listSize);
    auto* tl = new QGridLayout(templates);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(lblTemplate_File, 0, 0, 1, 2);
    tl->addWidget(templateList_, 1, 0, 1, 2);
    auto* autos = new QWidget(this);
    lblAutoTmp_File = makeLabel(autos, "lblAutoTmp_File");
    lsbAutoTmp = new QListWidget(autos);
    lsbAutoTmp->setObjectName("lsbAutoTmp");
    lsbAutoTmp->setMinimumSize(200, 180);
    auto* al = new QGridLayout(autos);
    al->setContentsMargins(0, 0, 0, 0);
    al->addWidget(lblAutoTmp_File, 0, 0, 1, 2);
    al->addWidget(lsbAutoTmp, 1, 0, 1, 2);
    const char* templateNames[] = {"btnGetAllTmp",     "btnPrintTmp",      "btnDelCurTmp",
                                   "btnDelAllTmp",     "btnGetAutoTmp",    "btnPrintAutoTmp",
                                   "btnDeleteAutoTmp", "btnSwitchAutoform"};
    // Buttons 0–3 go to the template pane and 4–7 to the auto pane, filling rows 2 and 3 two to a
    // row. Example: i = 6 goes to autos at row 2 + (6 % 4) / 2 = 3, column 0.
    for (int i = 0; i < 8; ++i) {
        QWidget* pane = i < 4 ? templates : autos;
        QPushButton* b = makeButton(pane, templateNames[i]);
        b->setEnabled(false);
        templateButtons_.push_back(b);
        // The cast holds because both panes were given a QGridLayout above.
        auto* grid = static_cast<QGridLayout*>(pane->layout());
        grid->addWidget(b, 2 + (i % 4) / 2, i % 2);
    }

    auto* panes = new QHBoxLayout;
    panes->addWidget(pictures, 1);
    panes->addWidget(templates, 1);
    panes->addWidget(autos, 1);
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(16, 16, 16, 16);
    all->setSpacing(14);
    all->addWidget(gpbDLFiles);
    all->addLayout(panes);

    // The keyboard goes through the window as it reads.
    QWidget* chain[] = {
        cmbFileType,       cmbPPL,           cmbImageTimes,    cmbMonoMode,   filePath_,
        chooseFileButton_, storage_,         downloadButton_,  storedList_,   btnGetAllImage,
        btnPrintImage,     deleteOneButton_, deleteAllButton_, templateList_, lsbAutoTmp};
    // Each step links one widget to the next, so Tab follows the array's order.
    for (std::size_t i = 1; i < std::size(chain); ++i)
        setTabOrder(chain[i - 1], chain[i]);
    // The template buttons follow the auto list in creation order; while disabled, Qt skips them
    // on Tab.
    for (std::size_t i = 0; i < templateButtons_.size(); ++i)
        setTabOrder(i == 0 ? static_cast<QWidget*>(lsbAutoTmp) : templateButtons_[i - 1],
                    templateButtons_[i]);

    connect(btnGetAllImage, &QPushButton::clicked, this, &StoredPicturesWindow::listStoredFiles);
    connect(btnPrintImage, &QPushButton::clicked, this, &StoredPicturesWindow::printSelected);
}

void StoredPicturesWindow::addPictureRow(QWidget* caption, QWidget* field) {
    // rowCount gives the next free row, so each call adds a row under the previous one.
    const int row = pictureRows_->rowCount();
    // The pair is moved into the picture pane, whatever parent it was created with.
    caption->setParent(pictureRows_->parentWidget());
    field->setParent(pictureRows_->parentWidget());
    pictureRows_->addWidget(caption, row, 0);
    pictureRows_->addWidget(field, row, 1);
}

void StoredPicturesWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    applyWindowIcon(this, ctx_);
    loadTexts();
    // Flash is selected before the space query, because querySpace reads the selector's index.
    storage_->setCurrentIndex(static_cast<int>(downloads::Storage::Flash));
    querySpace();
    cmbImageTimes->setCurrentIndex(0);
    cmbPPL->setCurrentIndex(0);
    cmbFileType->setCurrentIndex(0);
    cmbMonoMode->setCurrentIndex(0);
    updateEnabled();
}

void StoredPicturesWindow::loadTexts() {
    auto t = [this](const char* key) { return formText(ctx_, key); };
    // The printer the window talks to is in its title.
    setWindowTitle(titleWithPrinter(t("FormDLFile_Caption"), printer()));
    lblImageTimes->setText(t("FormDLFile_lblImageTimes"));
    lblPPL_File->setText(t("FormDLFile_lblPPL_File"));
    lblFT_File->setText(t("FormDLFile_lblDFUType"));
    lblFN_File->setText(t("FormDLFile_lblSelectFile"));
    storageCaption_->setText(t("FormDLFile_lblCarPosi"));
    lblMonoMode->setText(t("FormDLFile_lblMonoMode"));
    loadSharedTexts();
    // The mono-mode choice survives a reload: the index is saved before the items are cleared, and
    // the -1 of an empty combo becomes 0.
    const int mode = std::max(0, cmbMonoMode->currentIndex());
    cmbMonoMode->clear();
    cmbMonoMode->addItems({t("FormDLFile_cmbMonoMode_1"), t("FormDLFile_cmbMonoMode_2"),
                           t("FormDLFile_cmbMonoMode_3")});
    cmbMonoMode->setCurrentIndex(mode);
    cmbFileType->clear();
    cmbFileType->addItems({t("FormDLFile_cmbFileType_1"), t("FormDLFile_cmbFileType_2"),
                           t("FormDLFile_cmbFileType_3")});
    lblImage_File->setText(t("FormDLFile_cmbFileType_1"));
    lblTemplate_File->setText(t("FormDLFile_cmbFileType_2"));
    lblAutoTmp_File->setText(t("FormDLFile_cmbFileType_3"));
    btnGetAllImage->setText(t("FormDLFile_btnGetAllImage"));
    btnPrintImage->setText(t("FormDLFile_btnPrintImage"));
    deleteOneButton_->setText(t("FormDLFile_btnDelCurImage"));
    deleteAllButton_->setText(t("FormDLFile_btnDelAllImage"));
    for (QPushButton* b : templateButtons_)
        b->setText(t(("FormDLFile_" + b->objectName().toStdString()).c_str()));
    // Column headers name the listed values: a language without them shows English.
    auto column = [this](const char* key) {
        return QString::fromStdString(lang::dataText(ctx_, key));
    };
    storedList_->setHeaderLabels(
        {column("FormDLF_lvFontsItem0"), column("FormDLFile_lvImagesItem1")});
    templateList_->setHeaderLabels(
        {column("FormDLF_lvFontsItem0"), column("FormDLFile_lvModulItem1")});
    applyUiFont(this, ctx_);
}

void StoredPicturesWindow::querySpace() {
    app::Context* ctx = &ctx_;
    // The index is cast straight to downloads::Storage, so the selector's items must stay in the
    // enum's order.
    const auto storage = static_cast<downloads::Storage>(storage_->currentIndex());
    const char separator = localeThousandsSeparator();
    runOnPrinter(
        [ctx, storage, separator](downloads::TransportIo& io) {
            return downloads::showSpace(*ctx, io, storage, separator);
        },
        [this](downloads::SpaceResult r) {
            showSpace(r.space);
            showNotices(r.notices);
        });
}

std::optional<StoredFilesWindow::DownloadJob> StoredPicturesWindow::prepareDownload() {
    downloads::PictureDownloadRequest request;
    request.path = filePath_->text().toStdString();
    request.magnification =
        downloads::magnificationFromText(cmbImageTimes->currentText().toStdString())
            .value_or(downloads::Magnification{});
    request.storage = static_cast<downloads::Storage>(storage_->currentIndex());
    const downloads::MonoMode modes[] = {downloads::MonoMode::Threshold, downloads::MonoMode::Plain,
                                         downloads::MonoMode::Dither};
    // The index is clamped to 0–2, so -1 or a stray index still picks a mode; for example, -1
    // gives Threshold.
    request.mode = modes[std::clamp(cmbMonoMode->currentIndex(), 0, 2)];
    // The last space reading goes with the request; it is none if no query has answered or the
    // last one failed.
    request.remainingCapacity = remainingCapacity();
    request.thousandsSeparator = localeThousandsSeparator();
    // An empty path, or one whose size check gives a negative result, is refused here, before any
    // job is queued.
    if (request.path.empty() || downloads::regularFileSize(request.path) < 0) {
        showNotices({downloads::unusableFileNotice(ctx_, request.path.string())});
        return std::nullopt;
    }
    app::Context* ctx = &ctx_;
    // The request is copied into the job and the picture reader is created inside it, so the job
    // holds nothing of the window.
    return [ctx, request](downloads::TransportIo& io, downloads::TransferControl& control) {
        imaging::QtPictureReader reader;
        return downloads::downloadPicture(*ctx, io, reader, request, control);
    };
}

bool StoredPicturesWindow::haltsOn(downloads::StoredDownloadOutcome outcome) const {
    // Only a failure keeps the stop caption; every other outcome returns the button to the
    // download text.
    return outcome == downloads::StoredDownloadOutcome::Failed;
}

void StoredPicturesWindow::printSelected() {
    // Ignored while this window's device work is queued or running.
    if (working())
        return;
    const int row = selectedRow();
    // With no selection the name is empty, and the print job is still queued with that empty name.
    const std::string name = row >= 0 ? entries()[static_cast<std::size_t>(row)].name : "";
    const std::optional<std::string> position = printPosition();
    app::Context* ctx = &ctx_;
    runOnPrinter(
        [ctx, name, position](downloads::TransportIo& io) {
            return downloads::printStoredPicture(*ctx, io, name, position);
        },
        [this](downloads::PrintResult r) { showNotices(r.notices); });
}

void StoredPicturesWindow::enableOwnControls(bool idle) {
    // The template buttons are left out, so they stay disabled.
    btnGetAllImage->setEnabled(idle);
    btnPrintImage->setEnabled(idle);
}

}  // namespace vexa::gui
