#include "downloads/font_library_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/device_worker.h"
#include "app/ui_font.h"
#include "downloads/download_support.h"
#include "downloads/font_library.h"
#include "downloads/shared_steps.h"
#include "downloads/transport_io.h"
#include "lang/language.h"

namespace vexa::gui {

namespace {

template <typename W>
W* make(QWidget* parent, const char* name) {
    auto* w = new W(parent);
    w->setObjectName(name);
    return w;
}

}  // namespace

FontLibraryWindow::FontLibraryWindow(app::Context& ctx, device::Transport& transport,
                                     DeviceWorker& worker, QWidget* parent)
    : QDialog(parent),
      ctx_(ctx),
      transport_(transport),
      worker_(worker),
      control_(std::make_shared<downloads::TransferControl>()),
      jobs_(
          this, worker, [this] { updateEnabled(); }, [this] { emit actionFinished(); }) {
    setObjectName("TfrmDLF");
    lblFontID = make<QLabel>(this, "lblFontID");
    cmbFontID = make<QComboBox>(this, "cmbFontID");
    cmbFontID->setEnabled(false);
    lblSelectFont = make<QLabel>(this, "lblSelectFont");
    txtFilePath_F = make<QLineEdit>(this, "txtFilePath_F");
    txtFilePath_F->setReadOnly(true);
    txtFilePath_F->setMinimumWidth(300);
    Button2 = make<QPushButton>(this, "Button2");
    Button2->setText("...");
    Button2->setFixedWidth(36);
    btnDLFont = make<QPushButton>(this, "btnDLFont");
    proDLFont = make<QProgressBar>(this, "proDLFont");
    proDLFont->setTextVisible(false);
    lblProgressInfo_F = make<QLabel>(this, "lblProgressInfo_F");
    Label1 = make<QLabel>(this, "Label1");
    Label2 = make<QLabel>(this, "Label2");
    lblSpace_Font = make<QLabel>(this, "lblSpace_Font");
    lblSpace_Font->hide();
    lvFonts = make<QTreeWidget>(this, "lvFonts");
    lvFonts->setColumnCount(2);
    lvFonts->setRootIsDecorated(false);
    lvFonts->setMinimumSize(300, 200);
    btnDeleteCurFont = make<QPushButton>(this, "btnDeleteCurFont");
    btnDeleteAllFont = make<QPushButton>(this, "btnDeleteAllFont");
    lblTestTextF = make<QLabel>(this, "lblTestTextF");
    rtTestText = make<QPlainTextEdit>(this, "rtTestText");
    rtTestText->setMaximumHeight(70);
    lblPrintableWidth = make<QLabel>(this, "lblPrintableWidth");
    txtPrintableWidth = make<QLineEdit>(this, "txtPrintableWidth");
    txtPrintableWidth->setText("30");
    txtPrintableWidth->setMaximumWidth(60);
    lblMultiple1 = make<QLabel>(this, "lblMultiple1");
    lblPrintableHeight = make<QLabel>(this, "lblPrintableHeight");
    txtPrintableHeigh = make<QLineEdit>(this, "txtPrintableHeigh");
    txtPrintableHeigh->setText("30");
    txtPrintableHeigh->setMaximumWidth(60);
    Label3 = make<QLabel>(this, "Label3");
    Label3->setText("(10-210)mm");
    gpbLanguage = make<QGroupBox>(this, "gpbLanguage");
    cbxLanguage = make<QCheckBox>(gpbLanguage, "cbxLanguage");
    lblInternationalCharacter = make<QLabel>(gpbLanguage, "lblInternationalCharacter");
    cmbInternationalCharacter = make<QComboBox>(gpbLanguage, "cmbInternationalCharacter");
    cmbInternationalCharacter->addItem("UTF-8");
    cmbInternationalCharacter->setCurrentIndex(-1);
    cmbInternationalCharacter->setEnabled(false);
    btnTestFont = make<QPushButton>(this, "btnTestFont");

    auto* lang = new QHBoxLayout(gpbLanguage);
    lang->addWidget(cbxLanguage);
    lang->addWidget(lblInternationalCharacter);
    lang->addWidget(cmbInternationalCharacter, 1);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setVerticalSpacing(8);
    grid->addWidget(lblFontID, 0, 0);
    grid->addWidget(cmbFontID, 0, 1, Qt::AlignLeft);
    grid->addWidget(lblSelectFont, 1, 0);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(txtFilePath_F, 1);
    fileRow->addWidget(Button2);
    fileRow->addWidget(btnDLFont);
    grid->addLayout(fileRow, 1, 1, 1, 3);
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(lblProgressInfo_F);
    progressRow->addWidget(proDLFont, 1);
    progressRow->addWidget(Label1);
    progressRow->addWidget(Label2);
    grid->addLayout(progressRow, 2, 0, 1, 4);
    grid->addWidget(lblSpace_Font, 3, 0, 1, 4);
    grid->addWidget(lvFonts, 4, 0, 1, 4);
    auto* deleteRow = new QHBoxLayout;
    deleteRow->addStretch();
    deleteRow->addWidget(btnDeleteCurFont);
    deleteRow->addWidget(btnDeleteAllFont);
    grid->addLayout(deleteRow, 5, 0, 1, 4);
    grid->addWidget(lblTestTextF, 6, 0);
    grid->addWidget(rtTestText, 6, 1, 1, 3);
    grid->addWidget(lblPrintableWidth, 7, 0);
    grid->addWidget(txtPrintableWidth, 7, 1);
    grid->addWidget(lblMultiple1, 7, 2);
    grid->addWidget(lblPrintableHeight, 8, 0);
    grid->addWidget(txtPrintableHeigh, 8, 1);
    grid->addWidget(Label3, 8, 2);
    grid->addWidget(gpbLanguage, 9, 0, 1, 4);
    grid->addWidget(btnTestFont, 10, 3);
    setProgressVisible(false);

    poller_ = new TransferProgressPoller(
        control_, [this](const downloads::TransferProgress& p) { showProgress(p); }, this);
    connect(Button2, &QPushButton::clicked, this, &FontLibraryWindow::Button2Click);
    connect(btnDLFont, &QPushButton::clicked, this, &FontLibraryWindow::btnDLFontClick);
    for (QPushButton* b : {btnDeleteCurFont, btnDeleteAllFont})
        connect(b, &QPushButton::clicked, this, [this, b] { btnDeleteCurFontClick(b); });
    connect(btnTestFont, &QPushButton::clicked, this, &FontLibraryWindow::btnTestFontClick);
    connect(lvFonts, &QTreeWidget::itemClicked, this, &FontLibraryWindow::lvFontsClick);
    connect(cbxLanguage, &QCheckBox::clicked, this, &FontLibraryWindow::cbxLanguageClick);
    for (QLineEdit* field : {txtPrintableWidth, txtPrintableHeigh}) {
        field->installEventFilter(this);
        connect(field, &QLineEdit::editingFinished, this, [this, field] { CheckValue(field); });
    }
    connect(rtTestText, &QPlainTextEdit::textChanged, this, [this] {
        // The test text holds at most 255 characters.
        const QString text = rtTestText->toPlainText();
        if (text.size() > downloads::kTestTextMax) {
            rtTestText->setPlainText(text.left(downloads::kTestTextMax));
            rtTestText->moveCursor(QTextCursor::End);
        }
    });
    connect(&worker_, &DeviceWorker::busyChanged, this, &FontLibraryWindow::updateEnabled);
}

FontLibraryWindow::~FontLibraryWindow() {
    control_->requestCancel();
}

bool FontLibraryWindow::downloadCaptionIsCancel() const {
    return cancelCaption_;
}

void FontLibraryWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    applyWindowIcon(this, ctx_);
    loadTexts();
    // The list and the space, asked in one connection.
    cmbFontID->setCurrentIndex(static_cast<int>(downloads::Storage::Flash));
    auto view = std::make_shared<downloads::FontManagerView>();
    device::Transport* t = &transport_;
    app::Context* ctx = &ctx_;
    const char separator = localeThousandsSeparator();
    post(
        [=] {
            downloads::TransportIo io(*t);
            *view = downloads::loadFontManager(*ctx, io, separator);
        },
        [this, view] {
            if (view->entries)
                showList(*view->entries);
            showSpace(view->space);
            downloads::showNotices(ctx_.ui(), view->notices);
        });
}

void FontLibraryWindow::loadTexts() {
    auto t = [this](const char* key) { return formText(ctx_, key); };
    setWindowTitle(t("FormDLF_Caption"));
    lblFontID->setText(t("FormDLFile_lblCarPosi"));
    ramCaption_ = t("FormDLFile_cmbLakeBoart1");
    flashCaption_ = t("FormDLFile_cmbLakeBoart2");
    cmbFontID->clear();
    cmbFontID->addItems({ramCaption_, flashCaption_});
    lblSelectFont->setText(t("FormDLF_lblSelectFont"));
    // Column headers name the listed values: a language without them shows English.
    auto column = [this](const char* key) {
        return QString::fromStdString(lang::dataText(ctx_, key));
    };
    lvFonts->setHeaderLabels({column("FormDLF_lvFontsItem0"), column("FormDLF_lvFontsItem1")});
    lblTestTextF->setText(t("FormDLF_lblTestTextF"));
    btnDeleteCurFont->setText(t("FormDLF_btnDeleteCurFont"));
    btnDeleteAllFont->setText(t("FormDLF_btnDeleteAllFont"));
    btnTestFont->setText(t("FormDLF_btnTestFont"));
    lblProgressInfo_F->setText(t("FormDLF_ProgressInfo"));
    lblPrintableWidth->setText(t("FormPrintTextLabel_lblPrintableWidth"));
    lblPrintableHeight->setText(t("FormPrintTextLabel_lblPrintableHeight"));
    gpbLanguage->setTitle("     " + t("FormDLF_gpbLanguage"));
    lblInternationalCharacter->setText(t("FormDLF_lblInternationalCharacter"));
    msgDL_ = t("msgDL");
    msgCC_ = t("msgCC");
    totalTemplate_ = t("FormDLF_DLI2").toStdString();
    btnDLFont->setText(cancelCaption_ ? msgCC_ : msgDL_);
    LanguageIni();
    applyUiFont(this, ctx_);
}

void FontLibraryWindow::LanguageIni() {
    // The printer's command language as its button's check found it.
    const bool sizes = downloads::showsPrintableSize(ctx_);
    for (QWidget* w :
         std::initializer_list<QWidget*>{lblPrintableWidth, txtPrintableWidth, lblMultiple1,
                                         lblPrintableHeight, txtPrintableHeigh, Label3})
        w->setVisible(sizes);
    testOffered_ = downloads::offersFontTest(ctx_);
    rtTestText->setEnabled(testOffered_);
    maxWidth_ = downloads::maxPrintableWidth(ctx_);
    lblMultiple1->setText(QString("(10-%1)mm").arg(maxWidth_));
    updateEnabled();
}

void FontLibraryWindow::post(std::function<void()> job, std::function<void()> done) {
    jobs_.post(std::move(job), std::move(done), ctx_.text("_Busy_Working"));
}

void FontLibraryWindow::GetAllFonts() {
    if (jobs_.pending() > 0)
        return;
    auto r = std::make_shared<downloads::StoredListResult>();
    device::Transport* t = &transport_;
    app::Context* ctx = &ctx_;
    post(
        [=] {
            downloads::TransportIo io(*t);
            *r = downloads::listStored(*ctx, io, downloads::StoredKind::Fonts);
        },
        [this, r] {
            if (r->entries)
                showList(*r->entries);
            downloads::showNotices(ctx_.ui(), r->notices);
        });
}

void FontLibraryWindow::showList(const std::vector<downloads::StoredEntry>& entries) {
    entries_ = entries;
    fillStoredList(lvFonts, entries_, ramCaption_, flashCaption_);
    updateEnabled();
}

void FontLibraryWindow::showSpace(const downloads::SpaceInfo& space) {
    if (!space.ok)
        return;
    remaining_ = space.remaining;
    lblSpace_Font->setText(QString::fromStdString(space.line));
    lblSpace_Font->show();
}

void FontLibraryWindow::Button2Click() {
    const QString path = chooseOpenFile(this, "*.ttf,*.prtf (*.ttf *.prtf)");
    if (!path.isEmpty())
        chooseFile(path);
}

void FontLibraryWindow::chooseFile(const QString& path) {
    const downloads::NameCheck check =
        downloads::checkStoredName(downloads::fileNameOf(path.toStdString()));
    if (check != downloads::NameCheck::Ok) {
        downloads::showNotices(ctx_.ui(), {downloads::nameCheckNotice(ctx_, check)});
        return;
    }
    txtFilePath_F->setText(path);
}

void FontLibraryWindow::btnDLFontClick() {
    if (cancelCaption_) {
        // Cancel: the transfer stops before its next packet.
        control_->requestCancel();
        cancelCaption_ = false;
        btnDLFont->setText(msgDL_);
        updateEnabled();
        return;
    }
    if (jobs_.pending() > 0 || txtFilePath_F->text().isEmpty())
        return;
    downloads::FontLibraryRequest request;
    request.path = txtFilePath_F->text().toStdString();
    request.storage = static_cast<downloads::Storage>(cmbFontID->currentIndex());
    request.remainingCapacity = remaining_;
    request.thousandsSeparator = localeThousandsSeparator();
    control_->reset();
    cancelCaption_ = true;
    transferring_ = true;
    btnDLFont->setText(msgCC_);
    proDLFont->setValue(0);
    poller_->start();
    auto result = std::make_shared<downloads::StoredDownloadResult>();
    device::Transport* t = &transport_;
    app::Context* ctx = &ctx_;
    auto control = control_;
    post(
        [=] {
            downloads::TransportIo io(*t);
            *result = downloads::downloadFontLibrary(*ctx, io, request, *control);
        },
        [this, result] { downloadFinished(*result); });
}

void FontLibraryWindow::downloadFinished(const downloads::StoredDownloadResult& result) {
    poller_->stop();
    transferring_ = false;
    using downloads::StoredDownloadOutcome;
    switch (result.outcome) {
        case StoredDownloadOutcome::OpenFailed:
        case StoredDownloadOutcome::NoSpace:
        case StoredDownloadOutcome::NoDownloadOk:
        case StoredDownloadOutcome::Failed:
            // The caption stays on cancel until it is pressed once more.
            break;
        default:
            cancelCaption_ = false;
            btnDLFont->setText(msgDL_);
            break;
    }
    if (result.entries)
        showList(*result.entries);
    if (result.space)
        showSpace(*result.space);
    downloads::showNotices(ctx_.ui(), result.notices);
}

void FontLibraryWindow::showProgress(const downloads::TransferProgress& p) {
    if (p.packetCount <= 0)
        return;
    if (proDLFont->isHidden() && cancelCaption_) {
        setProgressVisible(true);
        Label2->setText(QString::fromStdString(
            downloads::fillPlaceholder(totalTemplate_, "{1}", std::to_string(p.packetCount))));
    }
    proDLFont->setMaximum(static_cast<int>(p.packetCount));
    proDLFont->setValue(static_cast<int>(std::min(p.packetsSent, p.packetCount)));
    Label1->setText(QString::number(p.packetsSent));
}

void FontLibraryWindow::setProgressVisible(bool visible) {
    for (QWidget* w : std::initializer_list<QWidget*>{proDLFont, lblProgressInfo_F, Label1, Label2})
        w->setVisible(visible);
}

int FontLibraryWindow::selectedRow() const {
    QTreeWidgetItem* item = lvFonts->currentItem();
    if (!item || !item->isSelected())
        return -1;
    const int row = lvFonts->indexOfTopLevelItem(item);
    return row >= 0 && row < static_cast<int>(entries_.size()) ? row : -1;
}

void FontLibraryWindow::btnDeleteCurFontClick(QPushButton* button) {
    if (jobs_.pending() > 0)
        return;
    device::Transport* t = &transport_;
    app::Context* ctx = &ctx_;
    const char separator = localeThousandsSeparator();
    auto r = std::make_shared<downloads::DeleteResult>();
    if (button == btnDeleteCurFont) {
        const int row = selectedRow();
        if (row < 0)
            return;  // nothing selected: nothing happens
        const downloads::StoredEntry entry = entries_[static_cast<std::size_t>(row)];
        post(
            [=] {
                downloads::TransportIo io(*t);
                *r = downloads::deleteStored(*ctx, io, downloads::StoredKind::Fonts, &entry,
                                             separator);
            },
            [this, r, row] {
                if (r->sent > 0 && row < static_cast<int>(entries_.size())) {
                    entries_.erase(entries_.begin() + row);
                    delete lvFonts->takeTopLevelItem(row);
                }
                if (r->space)
                    showSpace(*r->space);
                downloads::showNotices(ctx_.ui(), r->notices);
            });
        return;
    }
    const std::vector<downloads::StoredEntry> entries = entries_;
    post(
        [=] {
            downloads::TransportIo io(*t);
            *r = downloads::deleteAllStored(*ctx, io, downloads::StoredKind::Fonts, entries,
                                            separator);
        },
        [this, r] {
            if (r->opened)
                showList({});
            if (r->space)
                showSpace(*r->space);
            downloads::showNotices(ctx_.ui(), r->notices);
        });
}

void FontLibraryWindow::btnTestFontClick() {
    if (jobs_.pending() > 0)
        return;
    const int row = selectedRow();
    if (row < 0)
        return;
    CheckValue(txtPrintableWidth);
    CheckValue(txtPrintableHeigh);
    const downloads::StoredEntry font = entries_[static_cast<std::size_t>(row)];
    downloads::FontTestRequest request;
    request.text = rtTestText->toPlainText().toStdString();
    request.widthMm = txtPrintableWidth->text().toInt();
    request.heightMm = txtPrintableHeigh->text().toInt();
    request.utf8 = cbxLanguage->isChecked() && cmbInternationalCharacter->currentIndex() >= 0;
    device::Transport* t = &transport_;
    app::Context* ctx = &ctx_;
    auto r = std::make_shared<downloads::FontTestResult>();
    post(
        [=] {
            downloads::TransportIo io(*t);
            *r = downloads::printFontTest(*ctx, io, &font, request);
        },
        [this, r] { downloads::showNotices(ctx_.ui(), r->notices); });
}

bool FontLibraryWindow::eventFilter(QObject* watched, QEvent* event) {
    // The size fields take digits, backspace, Enter and Delete.
    if ((watched == txtPrintableWidth || watched == txtPrintableHeigh) &&
        event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (text.size() == 1 && text.at(0).unicode() < 0x80 &&
            !downloads::sizeFieldAccepts(static_cast<char>(text.at(0).unicode())))
            return true;
        if (text.size() == 1 && text.at(0).unicode() >= 0x80)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void FontLibraryWindow::CheckValue(QLineEdit* field) {
    const int max = field == txtPrintableWidth ? maxWidth_ : downloads::kMaxPrintableHeightMm;
    const int value =
        downloads::clampSizeField(field->text().toStdString(), downloads::kMinPrintableMm, max);
    field->setText(QString::number(value));
}

void FontLibraryWindow::lvFontsClick() {
    btnTestFont->setEnabled(testOffered_ && jobs_.pending() == 0 && !worker_.busy());
}

void FontLibraryWindow::cbxLanguageClick() {
    cmbInternationalCharacter->setEnabled(cbxLanguage->isChecked());
    if (cbxLanguage->isChecked() && cmbInternationalCharacter->currentIndex() < 0)
        cmbInternationalCharacter->setCurrentIndex(0);
}

void FontLibraryWindow::updateEnabled() {
    const bool idle = !worker_.busy() && jobs_.pending() == 0;
    btnDeleteCurFont->setEnabled(idle);
    btnDeleteAllFont->setEnabled(idle);
    btnTestFont->setEnabled(idle && testOffered_);
    const bool cancelling = transferring_ && !cancelCaption_;
    btnDLFont->setEnabled(cancelCaption_ || (idle && !cancelling));
}

void FontLibraryWindow::reject() {
    control_->requestCancel();
    QDialog::reject();
}

}  // namespace vexa::gui
