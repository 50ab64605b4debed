#include "downloads/stored_pictures_window.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/device_worker.h"
#include "app/ui_font.h"
#include "downloads/download_support.h"
#include "downloads/picture_download.h"
#include "downloads/shared_steps.h"
#include "downloads/transport_io.h"
#include "imaging/picture_reader.h"
#include "lang/language.h"

namespace vexa::gui {

namespace {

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

QTreeWidget* makeList(QWidget* parent, const char* name) {
    auto* l = new QTreeWidget(parent);
    l->setObjectName(name);
    l->setColumnCount(2);
    l->setRootIsDecorated(false);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setMinimumSize(260, 180);
    return l;
}

}  // namespace

StoredPicturesWindow::StoredPicturesWindow(app::Context& ctx, device::Transport& transport,
                                           DeviceWorker& worker, QWidget* parent)
    : StoredPicturesWindow(ctx, transport, worker, parent, "TfrmDLFile") {}

StoredPicturesWindow::StoredPicturesWindow(app::Context& ctx, device::Transport& transport,
                                           DeviceWorker& worker, QWidget* parent,
                                           const char* objectName)
    : QDialog(parent),
      ctx_(ctx),
      transport_(transport),
      worker_(worker),
      control_(std::make_shared<downloads::TransferControl>()),
      jobs_(
          this, worker, [this] { updateEnabled(); }, [this] { emit actionFinished(); }) {
    setObjectName(objectName);
    build();
    poller_ = new TransferProgressPoller(
        control_, [this](const downloads::TransferProgress& p) { showProgress(p); }, this);
    connect(&worker_, &DeviceWorker::busyChanged, this, &StoredPicturesWindow::updateEnabled);
}

StoredPicturesWindow::~StoredPicturesWindow() {
    control_->requestCancel();
}

void StoredPicturesWindow::build() {
    // ---- the download group
    gpbDLFiles = new QWidget(this);
    gpbDLFiles->setObjectName("gpbDLFiles");
    lblFT_File = makeLabel(gpbDLFiles, "lblFT_File");
    cmbFileType = makeCombo(gpbDLFiles, "cmbFileType");
    cmbFileType->setEnabled(false);
    lblPPL_File = makeLabel(gpbDLFiles, "lblPPL_File");
    cmbPPL = makeCombo(gpbDLFiles, "cmbPPL");
    lblPPL_File->hide();
    cmbPPL->hide();
    lblImageTimes = makeLabel(gpbDLFiles, "lblImageTimes");
    cmbImageTimes = makeCombo(gpbDLFiles, "cmbImageTimes");
    for (std::string_view item : downloads::magnificationItems())
        cmbImageTimes->addItem(QString::fromLatin1(item.data(), static_cast<int>(item.size())));
    lblMonoMode = makeLabel(gpbDLFiles, "lblMonoMode");
    cmbMonoMode = makeCombo(gpbDLFiles, "cmbMonoMode");
    lblFN_File = makeLabel(gpbDLFiles, "lblFN_File");
    txtFilePath = new QLineEdit(gpbDLFiles);
    txtFilePath->setObjectName("txtFilePath");
    txtFilePath->setReadOnly(true);
    txtFilePath->setMinimumWidth(300);
    Button7 = makeButton(gpbDLFiles, "Button7");
    Button7->setText("...");
    Button7->setFixedWidth(36);
    Label3 = makeLabel(gpbDLFiles, "Label3");
    ComboBox1 = makeCombo(gpbDLFiles, "ComboBox1");
    ComboBox1->setEnabled(false);
    btnDLFile = makeButton(gpbDLFiles, "btnDLFile");
    ProgressBar2 = new QProgressBar(gpbDLFiles);
    ProgressBar2->setObjectName("ProgressBar2");
    ProgressBar2->setTextVisible(false);
    lblProgressInfo_F = makeLabel(gpbDLFiles, "lblProgressInfo_F");
    Label1 = makeLabel(gpbDLFiles, "Label1");
    Label2 = makeLabel(gpbDLFiles, "Label2");
    lblSpace_File = makeLabel(gpbDLFiles, "lblSpace_File");
    setProgressVisible(false);
    lblSpace_File->hide();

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
    dl->addWidget(Label3, 2, 0);
    dl->addWidget(ComboBox1, 2, 1);
    dl->addWidget(lblFN_File, 3, 0);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(txtFilePath, 1);
    fileRow->addWidget(Button7);
    fileRow->addWidget(btnDLFile);
    dl->addLayout(fileRow, 3, 1, 1, 3);
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(lblProgressInfo_F);
    progressRow->addWidget(ProgressBar2, 1);
    progressRow->addWidget(Label1);
    progressRow->addWidget(Label2);
    dl->addLayout(progressRow, 4, 0, 1, 4);
    dl->addWidget(lblSpace_File, 5, 0, 1, 4);

    // ---- the picture pane
    auto* pictures = new QWidget(this);
    lblImage_File = makeLabel(pictures, "lblImage_File");
    lvFonts = makeList(pictures, "lvFonts");
    btnGetAllImage = makeButton(pictures, "btnGetAllImage");
    btnPrintImage = makeButton(pictures, "btnPrintImage");
    btnDelCurImage = makeButton(pictures, "btnDelCurImage");
    btnDelAllImage = makeButton(pictures, "btnDelAllImage");
    pictureRows_ = new QGridLayout(pictures);
    pictureRows_->setContentsMargins(0, 0, 0, 0);
    pictureRows_->addWidget(lblImage_File, 0, 0, 1, 2);
    pictureRows_->addWidget(lvFonts, 1, 0, 1, 2);
    pictureRows_->addWidget(btnGetAllImage, 2, 0);
    pictureRows_->addWidget(btnPrintImage, 2, 1);
    pictureRows_->addWidget(btnDelCurImage, 3, 0);
    pictureRows_->addWidget(btnDelAllImage, 3, 1);

    // ---- the template panes: present, never enabled
    auto* templates = new QWidget(this);
    lblTemplate_File = makeLabel(templates, "lblTemplate_File");
    ListView1 = makeList(templates, "ListView1");
    auto* tl = new QGridLayout(templates);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(lblTemplate_File, 0, 0, 1, 2);
    tl->addWidget(ListView1, 1, 0, 1, 2);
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
    for (int i = 0; i < 8; ++i) {
        QWidget* pane = i < 4 ? templates : autos;
        QPushButton* b = makeButton(pane, templateNames[i]);
        b->setEnabled(false);
        templateButtons_.push_back(b);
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

    connect(Button7, &QPushButton::clicked, this, &StoredPicturesWindow::Button7Click);
    connect(btnDLFile, &QPushButton::clicked, this, &StoredPicturesWindow::btnDLFileClick);
    for (QPushButton* b : {btnGetAllImage, btnPrintImage, btnDelCurImage, btnDelAllImage})
        connect(b, &QPushButton::clicked, this, [this, b] { DoActive_Bitmap(b); });
}

void StoredPicturesWindow::addPictureRow(QWidget* caption, QWidget* field) {
    const int row = pictureRows_->rowCount();
    caption->setParent(pictureRows_->parentWidget());
    field->setParent(pictureRows_->parentWidget());
    pictureRows_->addWidget(caption, row, 0);
    pictureRows_->addWidget(field, row, 1);
}

void StoredPicturesWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    applyWindowIcon(this, ctx_);
    loadTexts();
    ComboBox1->setCurrentIndex(static_cast<int>(downloads::Storage::Flash));
    GetSpace();
    cmbImageTimes->setCurrentIndex(0);
    cmbPPL->setCurrentIndex(0);
    cmbFileType->setCurrentIndex(0);
    cmbMonoMode->setCurrentIndex(0);
    updateEnabled();
}

void StoredPicturesWindow::loadTexts() {
    auto t = [this](const char* key) { return formText(ctx_, key); };
    setWindowTitle(t("FormDLFile_Caption"));
    lblImageTimes->setText(t("FormDLFile_lblImageTimes"));
    lblPPL_File->setText(t("FormDLFile_lblPPL_File"));
    lblFT_File->setText(t("FormDLFile_lblDFUType"));
    lblFN_File->setText(t("FormDLFile_lblSelectFile"));
    Label3->setText(t("FormDLFile_lblCarPosi"));
    lblMonoMode->setText(t("FormDLFile_lblMonoMode"));
    ramCaption_ = t("FormDLFile_cmbLakeBoart1");
    flashCaption_ = t("FormDLFile_cmbLakeBoart2");
    ComboBox1->clear();
    ComboBox1->addItems({ramCaption_, flashCaption_});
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
    btnDelCurImage->setText(t("FormDLFile_btnDelCurImage"));
    btnDelAllImage->setText(t("FormDLFile_btnDelAllImage"));
    for (QPushButton* b : templateButtons_)
        b->setText(t(("FormDLFile_" + b->objectName().toStdString()).c_str()));
    // Column headers name the listed values: a language without them shows English.
    auto column = [this](const char* key) {
        return QString::fromStdString(lang::dataText(ctx_, key));
    };
    lvFonts->setHeaderLabels({column("FormDLF_lvFontsItem0"), column("FormDLFile_lvImagesItem1")});
    ListView1->setHeaderLabels({column("FormDLF_lvFontsItem0"), column("FormDLFile_lvModulItem1")});
    lblProgressInfo_F->setText(t("FormDLF_ProgressInfo"));
    msgDL_ = t("msgDL");
    msgCC_ = t("msgCC");
    totalTemplate_ = t("FormDLF_DLI2").toStdString();
    btnDLFile->setText(state_ == DownloadState::Idle ? msgDL_ : msgCC_);
    applyUiFont(this, ctx_);
}

void StoredPicturesWindow::post(std::function<void()> job, std::function<void()> done) {
    jobs_.post(std::move(job), std::move(done), ctx_.text("_Busy_Working"));
}

void StoredPicturesWindow::GetSpace() {
    auto result = std::make_shared<downloads::SpaceResult>();
    device::Transport* t = &transport_;
    app::Context* ctx = &ctx_;
    const auto storage = static_cast<downloads::Storage>(ComboBox1->currentIndex());
    const char separator = localeThousandsSeparator();
    post(
        [=] {
            downloads::TransportIo io(*t);
            *result = downloads::showSpace(*ctx, io, storage, separator);
        },
        [this, result] {
            showSpace(result->space);
            downloads::showNotices(ctx_.ui(), result->notices);
        });
}

void StoredPicturesWindow::showSpace(const downloads::SpaceInfo& space) {
    if (!space.ok)
        return;
    remaining_ = space.remaining;
    lblSpace_File->setText(QString::fromStdString(space.line));
    lblSpace_File->show();
}

void StoredPicturesWindow::Button7Click() {
    const QString filter = "*.bmp;*.jpg;*.gif;*.png (*.bmp *.jpg *.gif *.png)";
    const QString path = chooseOpenFile(this, filter);
    if (!path.isEmpty())
        chooseFile(path);
}

void StoredPicturesWindow::chooseFile(const QString& path) {
    const downloads::NameCheck check =
        downloads::checkStoredName(downloads::fileNameOf(path.toStdString()));
    if (check != downloads::NameCheck::Ok) {
        downloads::showNotices(ctx_.ui(), {downloads::nameCheckNotice(ctx_, check)});
        return;
    }
    txtFilePath->setText(path);
}

void StoredPicturesWindow::btnDLFileClick() {
    if (state_ != DownloadState::Idle) {
        // Cancel: the transfer stops before its next packet; after a
        // failure the press only restores the caption.
        control_->requestCancel();
        state_ = DownloadState::Idle;
        btnDLFile->setText(msgDL_);
        if (transferring_)
            setProgressVisible(false);
        updateEnabled();
        return;
    }
    if (jobs_.pending() > 0)
        return;
    startDownload();
}

void StoredPicturesWindow::startDownload() {
    downloads::PictureDownloadRequest request;
    request.path = txtFilePath->text().toStdString();
    request.magnification =
        downloads::magnificationFromText(cmbImageTimes->currentText().toStdString())
            .value_or(downloads::Magnification{});
    request.storage = static_cast<downloads::Storage>(ComboBox1->currentIndex());
    const downloads::MonoMode modes[] = {downloads::MonoMode::Threshold, downloads::MonoMode::Plain,
                                         downloads::MonoMode::Dither};
    request.mode = modes[std::clamp(cmbMonoMode->currentIndex(), 0, 2)];
    request.remainingCapacity = remaining_;
    request.thousandsSeparator = localeThousandsSeparator();
    if (request.path.empty() || downloads::regularFileSize(request.path) < 0) {
        downloads::showNotices(ctx_.ui(), {downloads::makeNotice(ctx_, downloads::NoticeKind::Error,
                                                                 "_Err_FileNotExist")});
        return;
    }
    control_->reset();
    state_ = DownloadState::Running;
    transferring_ = true;
    btnDLFile->setText(msgCC_);
    ProgressBar2->setValue(0);
    poller_->start();
    auto result = std::make_shared<downloads::StoredDownloadResult>();
    device::Transport* t = &transport_;
    app::Context* ctx = &ctx_;
    auto control = control_;
    post(
        [=] {
            downloads::TransportIo io(*t);
            imaging::QtPictureReader reader;
            *result = downloads::downloadPicture(*ctx, io, reader, request, *control);
        },
        [this, result] { downloadFinished(*result); });
}

void StoredPicturesWindow::downloadFinished(const downloads::StoredDownloadResult& result) {
    poller_->stop();
    transferring_ = false;
    using downloads::StoredDownloadOutcome;
    if (result.outcome == StoredDownloadOutcome::Failed) {
        // The caption stays on cancel until it is pressed (unless it was).
        if (state_ == DownloadState::Running)
            state_ = DownloadState::Halted;
    } else {
        state_ = DownloadState::Idle;
        btnDLFile->setText(msgDL_);
    }
    if (result.entries)
        showList(*result.entries);
    if (result.space)
        showSpace(*result.space);
    downloads::showNotices(ctx_.ui(), result.notices);
}

void StoredPicturesWindow::showProgress(const downloads::TransferProgress& p) {
    if (p.packetCount <= 0)
        return;
    if (ProgressBar2->isHidden() && state_ == DownloadState::Running) {
        setProgressVisible(true);
        Label2->setText(QString::fromStdString(
            downloads::fillPlaceholder(totalTemplate_, "{1}", std::to_string(p.packetCount))));
    }
    ProgressBar2->setMaximum(static_cast<int>(p.packetCount));
    ProgressBar2->setValue(static_cast<int>(std::min(p.packetsSent, p.packetCount)));
    Label1->setText(QString::number(p.packetsSent));
}

void StoredPicturesWindow::setProgressVisible(bool visible) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{ProgressBar2, lblProgressInfo_F, Label1, Label2})
        w->setVisible(visible);
}

void StoredPicturesWindow::showList(const std::vector<downloads::StoredEntry>& entries) {
    entries_ = entries;
    fillStoredList(lvFonts, entries_, ramCaption_, flashCaption_);
}

int StoredPicturesWindow::selectedRow() const {
    QTreeWidgetItem* item = lvFonts->currentItem();
    if (!item || !item->isSelected())
        return -1;
    const int row = lvFonts->indexOfTopLevelItem(item);
    return row >= 0 && row < static_cast<int>(entries_.size()) ? row : -1;
}

void StoredPicturesWindow::DoActive_Bitmap(QPushButton* button) {
    if (jobs_.pending() > 0)
        return;
    device::Transport* t = &transport_;
    app::Context* ctx = &ctx_;
    if (button == btnGetAllImage) {
        auto r = std::make_shared<downloads::StoredListResult>();
        post(
            [=] {
                downloads::TransportIo io(*t);
                *r = downloads::listStored(*ctx, io, downloads::StoredKind::Pictures);
            },
            [this, r] {
                if (r->entries)
                    showList(*r->entries);
                downloads::showNotices(ctx_.ui(), r->notices);
            });
    } else if (button == btnPrintImage) {
        const int row = selectedRow();
        const std::string name = row >= 0 ? entries_[static_cast<std::size_t>(row)].name : "";
        const std::optional<std::string> position = printPosition();
        auto r = std::make_shared<downloads::PrintResult>();
        post(
            [=] {
                downloads::TransportIo io(*t);
                *r = downloads::printStoredPicture(*ctx, io, name, position);
            },
            [this, r] { downloads::showNotices(ctx_.ui(), r->notices); });
    } else if (button == btnDelCurImage) {
        const int row = selectedRow();
        const std::optional<downloads::StoredEntry> entry =
            row >= 0 ? std::optional(entries_[static_cast<std::size_t>(row)]) : std::nullopt;
        auto r = std::make_shared<downloads::DeleteResult>();
        post(
            [=] {
                downloads::TransportIo io(*t);
                *r = downloads::deleteStored(*ctx, io, downloads::StoredKind::Pictures,
                                             entry ? &*entry : nullptr);
            },
            [this, r, row] {
                if (r->sent > 0 && row < static_cast<int>(entries_.size())) {
                    entries_.erase(entries_.begin() + row);
                    delete lvFonts->takeTopLevelItem(row);
                }
                downloads::showNotices(ctx_.ui(), r->notices);
            });
    } else if (button == btnDelAllImage) {
        const std::vector<downloads::StoredEntry> entries = entries_;
        auto r = std::make_shared<downloads::DeleteResult>();
        post(
            [=] {
                downloads::TransportIo io(*t);
                *r = downloads::deleteAllStored(*ctx, io, downloads::StoredKind::Pictures, entries);
            },
            [this, r] {
                if (r->opened)
                    showList({});
                downloads::showNotices(ctx_.ui(), r->notices);
            });
    }
}

void StoredPicturesWindow::updateEnabled() {
    // One device action at a time: while the worker is busy only the
    // download button (as Cancel of this window's download) stays usable.
    const bool idle = !worker_.busy() && jobs_.pending() == 0;
    for (QPushButton* b : {btnGetAllImage, btnPrintImage, btnDelCurImage, btnDelAllImage})
        b->setEnabled(idle);
    const bool cancelling = transferring_ && state_ == DownloadState::Idle;
    btnDLFile->setEnabled(state_ != DownloadState::Idle || (idle && !cancelling));
}

void StoredPicturesWindow::reject() {
    control_->requestCancel();
    QDialog::reject();
}

}  // namespace vexa::gui
