/*
 * Shows a modal, read-only message. OK and Cancel both call accept(), so exec() gives the same
 * result for either button. The buttons are not in the layout; resizeEvent places them by hand
 * inside the fixed-height bottom panel.
 */
#include "lang/text_message_window.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/ui_font.h"

namespace vexa::gui {

TextMessageWindow::TextMessageWindow(const app::Context& ctx, const QString& text, QWidget* parent)
    : QDialog(parent) {
    setObjectName("TfrmFormMsgBox");
    setWindowTitle(loadedText(ctx, "_MSG_Title_Message"));
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName("mmoMsg");
    memo_->setReadOnly(true);
    memo_->setPlainText(text);
    panel_ = new QWidget(this);
    panel_->setObjectName("pnlBottom");
    panel_->setFixedHeight(36);
    btn1_ = new QPushButton(loadedText(ctx, "_OK"), panel_);
    btn1_->setObjectName("btnOK");
    btn2_ = new QPushButton(loadedText(ctx, "_Cancel"), panel_);
    btn2_->setObjectName("btnCancel");
    for (QPushButton* b : {btn1_, btn2_}) {
        // This fixed 75x25 size is the button width and height that resizeEvent centres with.
        b->resize(75, 25);
        connect(b, &QPushButton::clicked, this, &QDialog::accept);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(memo_);
    layout->addWidget(panel_);
    // The starting height is 75 plus the 36-pixel panel, which gives 111.
    resize(380, 75 + panel_->height());
    applyWindowIcon(this, ctx);
    applyUiFont(this, ctx);
}

void TextMessageWindow::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    const int w = btn1_->width();
    // Example at width 380: left is (380 - 150 - 64) / 2 = 83, the second button starts at 83 + 75
    // + 64 = 222, and top is (36 - 25) / 2 = 5.
    const int left = (width() - 2 * w - kGap) / 2;
    const int top = (panel_->height() - btn1_->height()) / 2;
    btn1_->move(left, top);
    btn2_->move(left + w + kGap, top);
}

void TextMessageWindow::showText(const app::Context& ctx, const QString& text, QWidget* parent) {
    TextMessageWindow box(ctx, text, parent);
    box.exec();
}

}  // namespace vexa::gui
