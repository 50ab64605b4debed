/*
 * Builds the font-library window on top of StoredFilesWindow. The base provides the storage
 * choice, the file and progress rows, the stored list, the space line and the delete buttons, set
 * up by the kFontLibraries table; this class lays them out together with its own test-print
 * controls. On show, one printer job loads the stored list and the free space. A download is
 * prepared here as a job closure that the base runs, and haltsOn tells the base which outcomes
 * halt it. The test print sends the selected stored font with the test text and the clamped sizes.
 * The printer's command language decides which controls are shown and offered.
 */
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
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "app/device_worker.h"
#include "app/ui_font.h"
#include "downloads/font_library.h"
#include "downloads/notice.h"
#include "lang/language.h"

namespace vexa::gui {

namespace {

// The values are positional, so their order must match StoredFilesKind's members; the filter names
// .ttf and .prtf files.
const StoredFilesKind kFontLibraries = {
    downloads::StoredKind::Fonts,
    "TfrmDLF",
    "txtFilePath_F",
    "Button2",
    "btnDLFont",
    "proDLFont",
    "lblSpace_Font",
    "cmbFontID",
    "btnDeleteCurFont",
    "btnDeleteAllFont",
    "*.ttf,*.prtf (*.ttf *.prtf)",
    QSize(300, 200),
    false,  // a stop leaves the progress line
    false,  // "delete" without a selection does nothing
    "FormDLF_MSGDelCurFont",
    "FormDLF_MSGDelAllFont",
};

// Creates a widget under the given Qt parent, which deletes it along with itself, and gives it its
// object name.
template <typename W>
W* make(QWidget* parent, const char* name) {
    auto* w = new W(parent);
    w->setObjectName(name);
    return w;
}

}  // namespace

FontLibraryWindow::FontLibraryWindow(app::Context& ctx, device::Transport& transport,
                                     DeviceWorker& worker, QWidget* parent)
    : StoredFilesWindow(kFontLibraries, ctx, transport, worker, parent) {
    lblFontID = make<QLabel>(this, "lblFontID");
    lblSelectFont = make<QLabel>(this, "lblSelectFont");
    lblTestTextF = make<QLabel>(this, "lblTestTextF");
    rtTestText = make<QPlainTextEdit>(this, "rtTestText");
    rtTestText->setMaximumHeight(70);
    lblPrintableWidth = make<QLabel>(this, "lblPrintableWidth");
    txtPrintableWidth = make<QLineEdit>(this, "txtPrintableWidth");
    // Both size fields start at 30.
    txtPrintableWidth->setText("30");
    txtPrintableWidth->setMaximumWidth(60);
    lblMultiple1 = make<QLabel>(this, "lblMultiple1");
    lblPrintableHeight = make<QLabel>(this, "lblPrintableHeight");
    txtPrintableHeigh = make<QLineEdit>(this, "txtPrintableHeigh");
    txtPrintableHeigh->setText("30");
    txtPrintableHeigh->setMaximumWidth(60);
    heightRange_ = make<QLabel>(this, "Label3");
    // The height range text is fixed, while the width range in lblMultiple1 is built from
    // maxWidth_ in adaptToCommandLanguage.
    heightRange_->setText("(10-210)mm");
    gpbLanguage = make<QGroupBox>(this, "gpbLanguage");
    cbxLanguage = make<QCheckBox>(gpbLanguage, "cbxLanguage");
    lblInternationalCharacter = make<QLabel>(gpbLanguage, "lblInternationalCharacter");
    cmbInternationalCharacter = make<QComboBox>(gpbLanguage, "cmbInternationalCharacter");
    // UTF-8 is the only item; index -1 leaves nothing selected until encodingTicked picks it.
    cmbInternationalCharacter->addItem("UTF-8");
    cmbInternationalCharacter->setCurrentIndex(-1);
    cmbInternationalCharacter->setEnabled(false);
    btnTestFont = make<QPushButton>(this, "btnTestFont");

    auto* lang = new QHBoxLayout(gpbLanguage);
    lang->addWidget(cbxLanguage);
    lang->addWidget(lblInternationalCharacter);
    lang->addWidget(cmbInternationalCharacter, 1);

    // Four columns with labels in column 0: rows 0 to 5 hold the base's widgets, rows 6 to 10 the
    // test-print controls, and the test button sits alone in column 3.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setVerticalSpacing(8);
    grid->addWidget(lblFontID, 0, 0);
    grid->addWidget(storage_, 0, 1, Qt::AlignLeft);
    grid->addWidget(lblSelectFont, 1, 0);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(filePath_, 1);
    fileRow->addWidget(chooseFileButton_);
    fileRow->addWidget(downloadButton_);
    grid->addLayout(fileRow, 1, 1, 1, 3);
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(progressCaption_);
    progressRow->addWidget(progressBar_, 1);
    progressRow->addWidget(packetsSent_);
    progressRow->addWidget(packetCount_);
    grid->addLayout(progressRow, 2, 0, 1, 4);
    grid->addWidget(spaceLine_, 3, 0, 1, 4);
    grid->addWidget(storedList_, 4, 0, 1, 4);
    auto* deleteRow = new QHBoxLayout;
    deleteRow->addStretch();
    deleteRow->addWidget(deleteOneButton_);
    deleteRow->addWidget(deleteAllButton_);
    grid->addLayout(deleteRow, 5, 0, 1, 4);
    grid->addWidget(lblTestTextF, 6, 0);
    grid->addWidget(rtTestText, 6, 1, 1, 3);
    grid->addWidget(lblPrintableWidth, 7, 0);
    grid->addWidget(txtPrintableWidth, 7, 1);
    grid->addWidget(lblMultiple1, 7, 2);
    grid->addWidget(lblPrintableHeight, 8, 0);
    grid->addWidget(txtPrintableHeigh, 8, 1);
    grid->addWidget(heightRange_, 8, 2);
    grid->addWidget(gpbLanguage, 9, 0, 1, 4);
    grid->addWidget(btnTestFont, 10, 3);

    connect(btnTestFont, &QPushButton::clicked, this, &FontLibraryWindow::printTestText);
    // A click in the list turns the test button on when a test is offered and nothing is running.
    connect(storedList_, &QTreeWidget::itemClicked, this, &FontLibraryWindow::fontChosenInList);
    connect(cbxLanguage, &QCheckBox::clicked, this, &FontLibraryWindow::encodingTicked);
    // Each size field has its keys checked by eventFilter and is clamped when editing ends, on
    // Enter or when it loses focus.
    for (QLineEdit* field : {txtPrintableWidth, txtPrintableHeigh}) {
        field->installEventFilter(this);
        connect(field, &QLineEdit::editingFinished, this, [this, field] { clampSizeField(field); });
    }
    connect(rtTestText, &QPlainTextEdit::textChanged, this, [this] {
        // The test text holds at most 255 characters.
        const QString text = rtTestText->toPlainText();
        if (text.size() > downloads::kTestTextMax) {
            // Cutting the text sets it again, which fires textChanged once more; that second pass
            // finds the text within the limit and stops. The cursor goes to the end so typing
            // carries on after the kept text.
            rtTestText->setPlainText(text.left(downloads::kTestTextMax));
            rtTestText->moveCursor(QTextCursor::End);
        }
    });
}

void FontLibraryWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    applyWindowIcon(this, ctx_);
    loadTexts();
    // The list and the space, asked in one connection.
    storage_->setCurrentIndex(static_cast<int>(downloads::Storage::Flash));
    app::Context* ctx = &ctx_;
    // The separator is read on the GUI thread and passed into the job.
    const char separator = localeThousandsSeparator();
    runOnPrinter(
        [ctx, separator](downloads::TransportIo& io) {
            return downloads::loadFontManager(*ctx, io, separator);
        },
        [this](downloads::FontManagerView view) {
            // Without entries the previous list stays; the space and the notices are shown either
            // way.
            if (view.entries)
                showList(*view.entries);
            showSpace(view.space);
            showNotices(view.notices);
        });
}

void FontLibraryWindow::loadTexts() {
    auto t = [this](const char* key) { return formText(ctx_, key); };
    // The printer the window talks to is in its title.
    setWindowTitle(titleWithPrinter(t("FormDLF_Caption"), printer()));
    lblFontID->setText(t("FormDLFile_lblCarPosi"));
    loadSharedTexts();
    lblSelectFont->setText(t("FormDLF_lblSelectFont"));
    // Column headers name the listed values: a language without them shows English.
    auto column = [this](const char* key) {
        return QString::fromStdString(lang::dataText(ctx_, key));
    };
    storedList_->setHeaderLabels({column("FormDLF_lvFontsItem0"), column("FormDLF_lvFontsItem1")});
    lblTestTextF->setText(t("FormDLF_lblTestTextF"));
    deleteOneButton_->setText(t("FormDLF_btnDeleteCurFont"));
    deleteAllButton_->setText(t("FormDLF_btnDeleteAllFont"));
    btnTestFont->setText(t("FormDLF_btnTestFont"));
    lblPrintableWidth->setText(t("FormPrintTextLabel_lblPrintableWidth"));
    lblPrintableHeight->setText(t("FormPrintTextLabel_lblPrintableHeight"));
    gpbLanguage->setTitle("     " + t("FormDLF_gpbLanguage"));
    lblInternationalCharacter->setText(t("FormDLF_lblInternationalCharacter"));
    // Runs on every text load, so visibility and limits are worked out again each time the window
    // is shown.
    adaptToCommandLanguage();
    applyUiFont(this, ctx_);
}

void FontLibraryWindow::adaptToCommandLanguage() {
    // The printer's command language as its button's check found it.
    const bool sizes = downloads::showsPrintableSize(ctx_);
    // The six size widgets are shown or hidden together.
    for (QWidget* w :
         std::initializer_list<QWidget*>{lblPrintableWidth, txtPrintableWidth, lblMultiple1,
                                         lblPrintableHeight, txtPrintableHeigh, heightRange_})
        w->setVisible(sizes);
    // Kept so that fontChosenInList and enableOwnControls can read it later.
    testOffered_ = downloads::offersFontTest(ctx_);
    rtTestText->setEnabled(testOffered_);
    // The width limit is both the clamp's maximum and the range text; for example, a limit of 104
    // shows (10-104)mm.
    maxWidth_ = downloads::maxPrintableWidth(ctx_);
    lblMultiple1->setText(QString("(10-%1)mm").arg(maxWidth_));
    updateEnabled();
}

std::optional<StoredFilesWindow::DownloadJob> FontLibraryWindow::prepareDownload() {
    // An empty path shows the notice and returns no job, so nothing starts.
    if (filePath_->text().isEmpty()) {
        showNotices({downloads::unusableFileNotice(ctx_, {})});
        return std::nullopt;
    }
    // The request is filled on the GUI thread from the path, the storage, the base's remaining
    // capacity and the separator, so the job reads no widgets.
    downloads::FontLibraryRequest request;
    request.path = filePath_->text().toStdString();
    // The combo index is cast back to Storage, which relies on the same order as in showEvent.
    request.storage = static_cast<downloads::Storage>(storage_->currentIndex());
    request.remainingCapacity = remainingCapacity();
    request.thousandsSeparator = localeThousandsSeparator();
    app::Context* ctx = &ctx_;
    return [ctx, request](downloads::TransportIo& io, downloads::TransferControl& control) {
        return downloads::downloadFontLibrary(*ctx, io, request, control);
    };
}

bool FontLibraryWindow::haltsOn(downloads::StoredDownloadOutcome outcome) const {
    using downloads::StoredDownloadOutcome;
    // These five outcomes return true, so the base treats them as halting; every other outcome,
    // success included, returns false.
    switch (outcome) {
        case StoredDownloadOutcome::OpenFailed:
        case StoredDownloadOutcome::NoSpace:
        case StoredDownloadOutcome::NoSpaceAnswer:
        case StoredDownloadOutcome::NoDownloadOk:
        case StoredDownloadOutcome::Failed:
            return true;
        default:
            return false;
    }
}

void FontLibraryWindow::printTestText() {
    // Does nothing while working() reports a job of this window.
    if (working())
        return;
    const int row = selectedRow();
    if (row < 0) {
        // The test text is printed in a stored font: say which is missing.
        showNotices({downloads::makeNotice(ctx_, downloads::NoticeKind::Reminder,
                                           "FormDLF_MSGSelectFont")});
        return;
    }
    // Both sizes are clamped before they are read, so a value typed without finishing the edit is
    // brought within its limits too.
    clampSizeField(txtPrintableWidth);
    clampSizeField(txtPrintableHeigh);
    // The entry is copied, and the job gets a pointer to its own copy instead of to an element of
    // entries().
    const downloads::StoredEntry font = entries()[static_cast<std::size_t>(row)];
    downloads::FontTestRequest request;
    request.text = rtTestText->toPlainText().toStdString();
    // The clamp above has just written a number into each field, so toInt reads that number.
    request.widthMm = txtPrintableWidth->text().toInt();
    request.heightMm = txtPrintableHeigh->text().toInt();
    // UTF-8 is sent only when the box is ticked and an item is selected; the starting index -1
    // counts as none.
    request.utf8 = cbxLanguage->isChecked() && cmbInternationalCharacter->currentIndex() >= 0;
    app::Context* ctx = &ctx_;
    runOnPrinter(
        [ctx, font, request](downloads::TransportIo& io) {
            return downloads::printFontTest(*ctx, io, &font, request);
        },
        [this](downloads::FontTestResult r) { showNotices(r.notices); });
}

bool FontLibraryWindow::eventFilter(QObject* watched, QEvent* event) {
    // The size fields take digits, backspace, Enter and Delete.
    if ((watched == txtPrintableWidth || watched == txtPrintableHeigh) &&
        event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Single ASCII characters go through sizeFieldAccepts, and a single non-ASCII character is
        // always swallowed by returning true; keys whose text is not exactly one character reach
        // the field.
        if (text.size() == 1 && text.at(0).unicode() < 0x80 &&
            !downloads::sizeFieldAccepts(static_cast<char>(text.at(0).unicode())))
            return true;
        if (text.size() == 1 && text.at(0).unicode() >= 0x80)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void FontLibraryWindow::clampSizeField(QLineEdit* field) {
    // The width uses maxWidth_ from the command language, the height a fixed maximum, and both
    // share one minimum.
    const int max = field == txtPrintableWidth ? maxWidth_ : downloads::kMaxPrintableHeightMm;
    const int value =
        downloads::clampSizeField(field->text().toStdString(), downloads::kMinPrintableMm, max);
    // The field is rewritten with the clamped number, so text that was not a number is replaced as
    // well.
    field->setText(QString::number(value));
}

void FontLibraryWindow::fontChosenInList() {
    // Enabled only when a test is offered and neither this window nor the worker is busy.
    btnTestFont->setEnabled(testOffered_ && !working() && !worker_.busy());
}

void FontLibraryWindow::encodingTicked() {
    // Ticking enables the choice and selects UTF-8 if nothing was selected; unticking only
    // disables it and keeps the selection, which printTestText then ignores because it also checks
    // the box.
    cmbInternationalCharacter->setEnabled(cbxLanguage->isChecked());
    if (cbxLanguage->isChecked() && cmbInternationalCharacter->currentIndex() < 0)
        cmbInternationalCharacter->setCurrentIndex(0);
}

void FontLibraryWindow::enableOwnControls(bool idle) {
    // The test button is enabled only when idle is true and a test is offered.
    btnTestFont->setEnabled(idle && testOffered_);
}

}  // namespace vexa::gui
