/*
 * Prints the general test text: typed lines, an optional code page, and a printable height and row
 * height chosen from editable lists, sent by printTestText as TestTextWindow::General on the
 * device worker. showEvent applies the model's facts, which show or hide the two height rows, and
 * then reloads the texts and the code-page list. In developer mode the text starts with a sample
 * in several scripts and Print first asks for a model name and a program type. printing_ and job_
 * track the one job that may run; closing or destroying the dialog while it runs cancels it.
 */
#include "functions/print_text_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui_font.h"
#include "app/window_fit.h"
#include "app/work_status.h"
#include "functions/worker_job.h"
#include "lang/language.h"

namespace vexa::gui {

namespace {

constexpr int kDesignWidth = 420;
constexpr int kDesignHeight = 340;

// Latin, Chinese and Cyrillic in one text: what a developer prints to see
// the code pages at work.
constexpr const char* kDeveloperSample = "Vexa 123\n汉字测试\nТест печати";

// Editable, so a value outside the list may be typed; btnPrintClick checks it before use.
QComboBox* numberCombo(QWidget* parent, const char* name, const QStringList& items,
                       const QString& chosen) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(true);
    c->addItems(items);
    c->setCurrentText(chosen);
    return c;
}

}  // namespace

PrintTextWindow::PrintTextWindow(app::Context& ctx, device::Transport& transport,
                                 DeviceWorker& worker, QWidget* parent)
    : QDialog(parent), ctx_(ctx), transport_(transport), worker_(worker) {
    setObjectName("T_frmPrintText");
    lblContent = new QLabel(this);
    lblContent->setObjectName("lblContent");
    txtPrintText = new QPlainTextEdit(this);
    txtPrintText->setObjectName("txtPrintText");
    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName("CheckBox1");
    lblLanguage = new QLabel(this);
    lblLanguage->setObjectName("lblLanguage");
    cmbInternationalCharacter = new QComboBox(this);
    cmbInternationalCharacter->setObjectName("cmbInternationalCharacter");
    cmbInternationalCharacter->setEnabled(false);
    lblPrintableHeight = new QLabel(this);
    lblPrintableHeight->setObjectName("lblPrintableHeight");
    // The printable-height list offers 80 and 160 and starts at 160.
    cmbPrintableHeight = numberCombo(this, "cmbPrintableHeight", {"80", "160"}, "160");
    lblRowHeight = new QLabel(this);
    lblRowHeight->setObjectName("lblRowHeight");
    cmbRowHeight = numberCombo(this, "cmbRowHeight", {"30"}, "30");
    status_ = new WorkStatusLine(ctx_, worker_, this);
    btnPrint = new QPushButton(this);
    btnPrint->setObjectName("btnPrint");
    btnClose = new QPushButton(this);
    btnClose->setObjectName("btnClose");
    for (QPushButton* b : {btnPrint, btnClose})
        b->setMinimumSize(100, 30);

    // The rows: a hidden row takes no room.
    auto* rows = new QGridLayout;
    rows->addWidget(CheckBox1, 0, 0, 1, 2);
    rows->addWidget(lblLanguage, 1, 0);
    rows->addWidget(cmbInternationalCharacter, 1, 1);
    rows->addWidget(lblPrintableHeight, 2, 0);
    rows->addWidget(cmbPrintableHeight, 2, 1, Qt::AlignLeft);
    rows->addWidget(lblRowHeight, 3, 0);
    rows->addWidget(cmbRowHeight, 3, 1, Qt::AlignLeft);
    rows->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(status_, 1);
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnClose);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(16, 16, 16, 16);
    page->addWidget(lblContent);
    page->addWidget(txtPrintText, 1);
    page->addLayout(rows);
    page->addLayout(buttons);

    // Ticking the box enables the list and picks the first entry if none is chosen, so a ticked
    // box has a code page to send.
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        cmbInternationalCharacter->setEnabled(on);
        if (on && cmbInternationalCharacter->currentIndex() < 0 &&
            cmbInternationalCharacter->count() > 0)
            cmbInternationalCharacter->setCurrentIndex(0);
    });
    connect(btnPrint, &QPushButton::clicked, this, &PrintTextWindow::btnPrintClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // A job the status line drops re-enables Print without waiting for the result callback.
    connect(status_, &WorkStatusLine::jobDropped, this, [this] {
        printing_ = false;
        btnPrint->setEnabled(true);
    });
    // The sample is set only once, at construction; the user's edits replace it.
    if (ctx_.developer.on())
        txtPrintText->setPlainText(QString::fromUtf8(kDeveloperSample));
    resize(kDesignWidth, kDesignHeight);
}

PrintTextWindow::~PrintTextWindow() {
    // The same cancel as in done(), for a window destroyed while still printing.
    if (printing_)
        worker_.cancel(job_);
}

void PrintTextWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    applyWindowIcon(this, ctx_);
    // applyModel runs before loadTexts, so the height rows are shown or hidden before the window
    // is fitted.
    applyModel();
    loadTexts();
}

void PrintTextWindow::done(int result) {
    if (printing_)
        worker_.cancel(job_);
    QDialog::done(result);
}

void PrintTextWindow::applyModel() {
    facts_ = functions::testTextFactsOf(ctx_);
    lblPrintableHeight->setVisible(facts_.printableHeightRow);
    cmbPrintableHeight->setVisible(facts_.printableHeightRow);
    lblRowHeight->setVisible(facts_.rowHeightRow);
    cmbRowHeight->setVisible(facts_.rowHeightRow);
}

void PrintTextWindow::loadTexts() {
    // The printer the window talks to is in its title.
    setWindowTitle(titleWithPrinter(formText(ctx_, "FormPrintText_Caption"), printerLabel(ctx_)));
    lblContent->setText(formText(ctx_, "FormPrintText_lblContent"));
    CheckBox1->setText(formText(ctx_, "FormPrintText_chkLanguage"));
    lblLanguage->setText(formText(ctx_, "FormPrintText_lblLanguage"));
    lblPrintableHeight->setText(formText(ctx_, "FormPrintTextLabel_lblPrintableHeight"));
    lblRowHeight->setText(QString::fromStdString(lang::windowText(ctx_, "Lang_All_00210331_11")));
    const int chosen = cmbInternationalCharacter->currentIndex();
    languages_ = functions::testTextLanguages(ctx_);
    cmbInternationalCharacter->clear();
    for (const functions::LanguageItem& item : languages_)
        cmbInternationalCharacter->addItem(QString::fromStdString(item.text));
    // The old index is kept only if it still fits the rebuilt list, otherwise nothing is chosen.
    cmbInternationalCharacter->setCurrentIndex(chosen < cmbInternationalCharacter->count() ? chosen
                                                                                           : -1);
    btnPrint->setText(loadedText(ctx_, "_Print"));
    btnClose->setText(loadedText(ctx_, "_Close"));
    status_->loadTexts();
    applyUiFont(this, ctx_);
    fitToContent(this, {kDesignWidth, kDesignHeight});
    // Outside developer mode the window is as high as its visible rows.
    if (!ctx_.developer.on())
        resize(width(), sizeHint().height() > kDesignHeight ? sizeHint().height() : kDesignHeight);
}

void PrintTextWindow::btnPrintClick() {
    if (printing_)
        return;
    functions::TestTextChoices c;
    // A box that holds no number is set to its default, in the box as well.
    const functions::CheckedValue height =
        functions::checkPrintableHeight(cmbPrintableHeight->currentText().toStdString());
    const functions::CheckedValue row =
        functions::checkRowHeight(cmbRowHeight->currentText().toStdString());
    // Writing the checked values back shows the user exactly what is sent.
    cmbPrintableHeight->setCurrentText(QString::fromStdString(height.value));
    cmbRowHeight->setCurrentText(QString::fromStdString(row.value));
    c.printableHeight = height.value;
    c.rowHeight = row.value;
    const int item = cmbInternationalCharacter->currentIndex();
    // Only the checkbox and the index range are tested here; this window has no language group to
    // disable or hide.
    if (CheckBox1->isChecked() && item >= 0 && item < static_cast<int>(languages_.size()))
        c.codePage = languages_[static_cast<std::size_t>(item)].codePage;
    const std::vector<std::string> lines =
        functions::splitTestTextLines(txtPrintText->toPlainText().toStdString());

    // Developers may change the model name and the program type; asked
    // before the printer is reached.
    functions::TestTextAnswers answers;
    if (ctx_.developer.on()) {
        std::string model = ctx_.printer.sdkModelName;
        // The box starts with the current SDK model name; only OK sets printerModel, Cancel leaves
        // it unset.
        if (ctx_.ui().inputBox("set PrinterModel", "PrinterModel", model))
            answers.printerModel = model;
        std::string type;
        long long n = 0;
        // A type is kept only when the box is confirmed and the trimmed text parses to 1 through
        // 6, e.g. " 4 " gives 4, while "7" or "x" leave programType unset.
        if (ctx_.ui().inputBox("PrintTextType:", "Title:Test - PrintTextType", type) &&
            app::parseInt(app::trimBlanks(type), n) && n >= 1 && n <= 6)
            answers.programType = static_cast<int>(n);
    }

    printing_ = true;
    btnPrint->setEnabled(false);
    device::Transport* t = &transport_;
    // The worker closure holds a transport pointer and copies of the choices, lines and answers,
    // not the window.
    job_ = runOnWorker<functions::TestTextResult>(
        worker_, this,
        [t, c, lines, answers] {
            return functions::printTestText(*t, functions::TestTextWindow::General, c, lines,
                                            answers);
        },
        [this](functions::TestTextResult& r, bool cancelled) {
            printing_ = false;
            ++printsDone_;
            btnPrint->setEnabled(true);
            status_->offerCancel(0);
            last_ = r;
            if (!cancelled)
                app::showNotices(ctx_.ui(), r.notices);
            emit printFinished();
        },
        ctx_.text("_Busy_PrintText"));
    status_->offerCancel(job_);
}

}  // namespace vexa::gui
