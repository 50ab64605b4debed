/*
 * Prints typed test text on a label printer: the user enters lines, a label width and height and
 * optionally a code page, and Print runs printTestText for this window's kind on the device
 * worker. showEvent applies the model's facts, hiding the size rows or hiding or disabling the
 * language group, and then loads the texts, so facts_ and languages_ are filled before the boxes
 * are checked or a code page is picked. Width and height are checked when their box loses focus
 * and again before printing. printing_ and job_ track the single job that may run, which is
 * cancelled when the dialog is closed or destroyed while printing.
 */
#include "functions/print_text_label_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/ui_font.h"
#include "app/window_fit.h"
#include "app/work_status.h"
#include "functions/worker_job.h"
#include "lang/language.h"

namespace vexa::gui {

namespace {

// The design size is the first resize and the size handed to fitToContent after each text load.
constexpr int kDesignWidth = 420;
constexpr int kDesignHeight = 380;

// Builds one of the two size boxes, starting at 30.
QLineEdit* sizeBox(QWidget* parent, const char* name) {
    auto* e = new QLineEdit("30", parent);
    e->setObjectName(name);
    // Digits only, at most three.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), e));
    e->setMaxLength(3);
    e->setMaximumWidth(80);
    return e;
}

}  // namespace

PrintTextLabelWindow::PrintTextLabelWindow(app::Context& ctx, device::Transport& transport,
                                           DeviceWorker& worker, functions::TestTextWindow kind,
                                           QWidget* parent)
    : QDialog(parent), ctx_(ctx), transport_(transport), worker_(worker), kind_(kind) {
    setObjectName(functions::testTextWindowName(kind));
    lblContent = new QLabel(this);
    lblContent->setObjectName("lblContent");
    txtPrintText = new QPlainTextEdit(this);
    txtPrintText->setObjectName("txtPrintText");
    lblPrintableWidth = new QLabel(this);
    lblPrintableWidth->setObjectName("lblPrintableWidth");
    txtPrintableWidth = sizeBox(this, "txtPrintableWidth");
    lblMultiple1 = new QLabel(this);
    lblMultiple1->setObjectName("lblMultiple1");
    lblPrintableHeight = new QLabel(this);
    lblPrintableHeight->setObjectName("lblPrintableHeight");
    txtPrintableHeigh = sizeBox(this, "txtPrintableHeigh");
    Label2 = new QLabel("(10-210)mm", this);
    Label2->setObjectName("Label2");
    gpbLanguage = new QGroupBox(this);
    gpbLanguage->setObjectName("gpbLanguage");
    cbxLanguage = new QCheckBox(gpbLanguage);
    cbxLanguage->setObjectName("cbxLanguage");
    lblLanguage = new QLabel(gpbLanguage);
    lblLanguage->setObjectName("lblLanguage");
    cmbInternationalCharacter = new QComboBox(gpbLanguage);
    cmbInternationalCharacter->setObjectName("cmbInternationalCharacter");
    // The code-page list starts disabled and afterwards follows the checkbox.
    cmbInternationalCharacter->setEnabled(false);
    status_ = new WorkStatusLine(ctx_, worker_, this);
    btnPrint = new QPushButton(this);
    btnPrint->setObjectName("btnPrint");
    btnClose = new QPushButton(this);
    btnClose->setObjectName("btnClose");
    for (QPushButton* b : {btnPrint, btnClose})
        b->setMinimumSize(100, 30);

    auto* sizes = new QGridLayout;
    sizes->addWidget(lblPrintableWidth, 0, 0);
    sizes->addWidget(txtPrintableWidth, 0, 1);
    sizes->addWidget(lblMultiple1, 0, 2);
    sizes->addWidget(lblPrintableHeight, 1, 0);
    sizes->addWidget(txtPrintableHeigh, 1, 1);
    sizes->addWidget(Label2, 1, 2);
    // Column 3 takes the spare width, so the boxes and their range labels keep their natural width
    // on the left.
    sizes->setColumnStretch(3, 1);
    auto* language = new QGridLayout(gpbLanguage);
    language->addWidget(cbxLanguage, 0, 0, 1, 2);
    language->addWidget(lblLanguage, 1, 0);
    language->addWidget(cmbInternationalCharacter, 1, 1);
    language->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(status_, 1);
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnClose);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(16, 16, 16, 16);
    page->addWidget(lblContent);
    page->addWidget(txtPrintText, 1);
    page->addLayout(sizes);
    page->addWidget(gpbLanguage);
    page->addLayout(buttons);

    connect(txtPrintableWidth, &QLineEdit::editingFinished, this,
            &PrintTextLabelWindow::checkWidth);
    connect(txtPrintableHeigh, &QLineEdit::editingFinished, this,
            &PrintTextLabelWindow::checkHeight);
    // Ticking the box enables the list and, if nothing is chosen and the list has entries, picks
    // the first, so a ticked box has a code page to send; unticking only disables the list and
    // keeps its choice.
    connect(cbxLanguage, &QCheckBox::toggled, this, [this](bool on) {
        cmbInternationalCharacter->setEnabled(on);
        if (on && cmbInternationalCharacter->currentIndex() < 0 &&
            cmbInternationalCharacter->count() > 0)
            cmbInternationalCharacter->setCurrentIndex(0);
    });
    connect(btnPrint, &QPushButton::clicked, this, &PrintTextLabelWindow::btnPrintClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // A job the status line drops re-enables Print without waiting for the result callback.
    connect(status_, &WorkStatusLine::jobDropped, this, [this] {
        printing_ = false;
        btnPrint->setEnabled(true);
    });
    resize(kDesignWidth, kDesignHeight);
}

PrintTextLabelWindow::~PrintTextLabelWindow() {
    // The same cancel as in done(), for a window destroyed while still printing.
    if (printing_)
        worker_.cancel(job_);
}

void PrintTextLabelWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    applyWindowIcon(this, ctx_);
    // applyModel must come first: the width range label built in loadTexts reads
    // facts_.paperWidth.
    applyModel();
    loadTexts();
}

void PrintTextLabelWindow::done(int result) {
    // Closed while printing: the job ends at once and its port is closed.
    if (printing_)
        worker_.cancel(job_);
    QDialog::done(result);
}

void PrintTextLabelWindow::applyModel() {
    facts_ = functions::testTextFactsOf(ctx_);
    const bool sizes = !facts_.sizesHidden;
    for (QWidget* w :
         std::initializer_list<QWidget*>{lblPrintableWidth, txtPrintableWidth, lblPrintableHeight,
                                         txtPrintableHeigh, lblMultiple1, Label2})
        w->setVisible(sizes);
    // Disabled and hidden are set separately; choices() sends a code page only when the group is
    // both enabled and visible.
    gpbLanguage->setEnabled(!facts_.languageDisabled);
    gpbLanguage->setVisible(!facts_.languageHidden);
}

void PrintTextLabelWindow::loadTexts() {
    // The printer the window talks to is in its title.
    setWindowTitle(
        titleWithPrinter(formText(ctx_, "FormPrintTextLabel_Caption"), printerLabel(ctx_)));
    lblContent->setText(formText(ctx_, "FormPrintTextLabel_lblContent"));
    lblPrintableWidth->setText(formText(ctx_, "FormPrintTextLabel_lblPrintableWidth"));
    lblPrintableHeight->setText(formText(ctx_, "FormPrintTextLabel_lblPrintableHeight"));
    // The upper width bound is the model's paper width, e.g. a paperWidth of "80" shows
    // "(10-80)mm".
    lblMultiple1->setText(QString("(10-%1)mm").arg(QString::fromStdString(facts_.paperWidth)));
    gpbLanguage->setTitle("     " +
                          QString::fromStdString(lang::windowText(ctx_, "Lang_All_00210325_11")));
    cbxLanguage->setText(formText(ctx_, "FormPrintText_chkLanguage"));
    lblLanguage->setText(QString::fromStdString(lang::windowText(ctx_, "Lang_All_00210326_11")));
    // The list is rebuilt on every show; the old index is kept only if it still fits, e.g. index 3
    // with a new list of two entries becomes -1, nothing chosen.
    const int chosen = cmbInternationalCharacter->currentIndex();
    languages_ = functions::testTextLanguages(ctx_);
    cmbInternationalCharacter->clear();
    for (const functions::LanguageItem& item : languages_)
        cmbInternationalCharacter->addItem(QString::fromStdString(item.text));
    cmbInternationalCharacter->setCurrentIndex(chosen < cmbInternationalCharacter->count() ? chosen
                                                                                           : -1);
    btnPrint->setText(loadedText(ctx_, "_Print"));
    btnClose->setText(loadedText(ctx_, "_Close"));
    status_->loadTexts();
    applyUiFont(this, ctx_);
    fitToContent(this, {kDesignWidth, kDesignHeight});
}

void PrintTextLabelWindow::checkWidth() {
    // The box is replaced by what checkLabelWidth returns for the typed text and the model's paper
    // width.
    txtPrintableWidth->setText(QString::fromStdString(
        functions::checkLabelWidth(txtPrintableWidth->text().toStdString(), facts_.paperWidth)
            .value));
}

void PrintTextLabelWindow::checkHeight() {
    // Height is checked without a model bound, unlike width.
    txtPrintableHeigh->setText(QString::fromStdString(
        functions::checkLabelHeight(txtPrintableHeigh->text().toStdString()).value));
}

functions::TestTextChoices PrintTextLabelWindow::choices() const {
    // Collects what Print sends; codePage is left at its default unless every condition below
    // holds.
    functions::TestTextChoices c;
    c.width = txtPrintableWidth->text().toStdString();
    c.height = txtPrintableHeigh->text().toStdString();
    const int item = cmbInternationalCharacter->currentIndex();
    // isVisibleTo(this) tests whether applyModel hid the group, whether or not the dialog itself
    // is on screen; the index must also lie inside languages_.
    if (cbxLanguage->isChecked() && gpbLanguage->isEnabled() && gpbLanguage->isVisibleTo(this) &&
        item >= 0 && item < static_cast<int>(languages_.size()))
        c.codePage = languages_[static_cast<std::size_t>(item)].codePage;
    return c;
}

void PrintTextLabelWindow::btnPrintClick() {
    // A second click while a job runs is ignored; Print is also disabled then.
    if (printing_)
        return;
    // The boxes are checked as on leaving them.
    checkWidth();
    checkHeight();
    const std::vector<std::string> lines =
        functions::splitTestTextLines(txtPrintText->toPlainText().toStdString());
    const functions::TestTextChoices c = choices();
    printing_ = true;
    btnPrint->setEnabled(false);
    // The worker closure captures a transport pointer and copies of the kind, choices and lines,
    // not the window.
    device::Transport* t = &transport_;
    const functions::TestTextWindow kind = kind_;
    job_ = runOnWorker<functions::TestTextResult>(
        worker_, this, [t, kind, c, lines] { return functions::printTestText(*t, kind, c, lines); },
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
    // The cancel offer needs the job id, so it follows runOnWorker.
    status_->offerCancel(job_);
}

}  // namespace vexa::gui
