/*
 * Builds the update-method dialog: two read-only label edits around a combo of the method texts
 * from downloads::updateMethodTexts, plus OK and Cancel. The support line under the combo follows
 * the combo's current text, mapped through updateMethodOfText and updateMethodSupportLine, on
 * every index change. preset selects a method by its text and can disable the combo. OK maps the
 * current text back to a method. Only when that succeeds does it record chosen_ and confirmed_ and
 * accept. Callers read confirmed() and chosenMethod() after exec().
 */
#include "downloads/firmware_method_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/ui_font.h"

namespace vexa::gui {

namespace {

// A read-only edit that looks like a label (its text can be selected).
QLineEdit* labelEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setFrame(false);
    // NoFocus keeps Tab from stopping on these read-only fields.
    e->setFocusPolicy(Qt::NoFocus);
    QPalette p = e->palette();
    // A transparent base with no frame lets the edit blend into the dialog background.
    p.setColor(QPalette::Base, Qt::transparent);
    e->setPalette(p);
    return e;
}

}  // namespace

FirmwareMethodDialog::FirmwareMethodDialog(app::Context& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx) {
    setObjectName("TfrmDownFirmwareSelType");
    edtLbl_DFirmwareType = labelEdit(this, "edtLbl_DFirmwareType");
    cmbDownFirmwareType = new QComboBox(this);
    cmbDownFirmwareType->setObjectName("cmbDownFirmwareType");
    cmbDownFirmwareType->setEditable(false);
    edtSupport_DFirmwareType = labelEdit(this, "edtSupport_DFirmwareType");
    btnOk = new QPushButton(this);
    btnOk->setObjectName("btnOk");
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName("btnCancel");

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(edtLbl_DFirmwareType);
    column->addWidget(cmbDownFirmwareType);
    column->addWidget(edtSupport_DFirmwareType);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    column->addLayout(buttons);

    // The texts are set when the dialog is made; no method is chosen yet.
    setWindowTitle(loadedText(ctx_, "Lang_All_00210020_11"));
    btnOk->setText(loadedText(ctx_, "Lang_All_00010007_11"));
    btnCancel->setText(loadedText(ctx_, "Lang_All_00010008_11"));
    edtLbl_DFirmwareType->setText(loadedText(ctx_, "Lang_All_00210018_11"));
    for (const std::string& t : downloads::updateMethodTexts(ctx_))
        cmbDownFirmwareType->addItem(QString::fromStdString(t));
    // Index -1 leaves the combo with no selection and an empty current text, so the first support
    // line is the one for that empty text.
    cmbDownFirmwareType->setCurrentIndex(-1);
    refreshSupportLine();
    applyUiFont(this, ctx_);
    applyWindowIcon(this, ctx_);
    // Wide enough for the support line of every choice, not only the first.
    int widest = 0;
    // The support lines are measured for no method, Dfu and Bin.
    for (const std::optional<downloads::UpdateMethod> m :
         {std::optional<downloads::UpdateMethod>(), std::optional(downloads::UpdateMethod::Dfu),
          std::optional(downloads::UpdateMethod::Bin)})
        widest = std::max(widest,
                          edtSupport_DFirmwareType->fontMetrics().horizontalAdvance(
                              QString::fromStdString(downloads::updateMethodSupportLine(ctx_, m))));
    // The widest line plus 16 pixels becomes the minimum width, so changing the choice never clips
    // the text or resizes the dialog.
    edtSupport_DFirmwareType->setMinimumWidth(widest + 16);

    // This is connected only after the initial fill and the -1 index, which is why the support
    // line was refreshed by hand above.
    connect(cmbDownFirmwareType, &QComboBox::currentIndexChanged, this,
            [this] { refreshSupportLine(); });
    connect(btnOk, &QPushButton::clicked, this, &FirmwareMethodDialog::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &FirmwareMethodDialog::btnCancelClick);
}

void FirmwareMethodDialog::preset(downloads::UpdateMethod method, bool lock) {
    // The text is taken from index 0 for Dfu and index 1 for any other method, so it relies on the
    // order of updateMethodTexts.
    const QString text = QString::fromStdString(
        downloads::updateMethodTexts(ctx_)[method == downloads::UpdateMethod::Dfu ? 0 : 1]);
    const int at = cmbDownFirmwareType->findText(text);
    // If findText finds nothing it returns -1, which clears the selection. The lock is then
    // skipped, so the user can still choose.
    cmbDownFirmwareType->setCurrentIndex(at);
    if (at >= 0 && lock)
        cmbDownFirmwareType->setEnabled(false);
    // currentIndexChanged fires only when the index actually changes, so the line is refreshed
    // here for a preset that matches the current index.
    refreshSupportLine();
}

std::string FirmwareMethodDialog::chosenName() const {
    // The name is empty until OK has stored a method.
    return chosen_ ? std::string(downloads::updateMethodInfo(*chosen_).name) : std::string();
}

void FirmwareMethodDialog::refreshSupportLine() {
    const auto method =
        downloads::updateMethodOfText(ctx_, cmbDownFirmwareType->currentText().toStdString());
    edtSupport_DFirmwareType->setText(
        QString::fromStdString(downloads::updateMethodSupportLine(ctx_, method)));
    // Moving the cursor to 0 shows the start of a line longer than the field.
    edtSupport_DFirmwareType->setCursorPosition(0);
}

void FirmwareMethodDialog::btnOkClick() {
    const auto method =
        downloads::updateMethodOfText(ctx_, cmbDownFirmwareType->currentText().toStdString());
    // With no method, only the notice appears; the dialog stays open and chosen_ and confirmed_
    // keep their values.
    if (!method) {
        app::showNotices(ctx_.ui(), {downloads::missingUpdateMethodNotice(ctx_)});
        return;
    }
    chosen_ = method;
    confirmed_ = true;
    accept();
}

void FirmwareMethodDialog::btnCancelClick() {
    // chosen_ is left as it was; callers check confirmed() first.
    confirmed_ = false;
    reject();
}

}  // namespace vexa::gui
