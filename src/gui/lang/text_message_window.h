// A small modal message window: a read-only memo on top and two buttons
// centred at the bottom, 64 pixels apart.
#pragma once

#include <QDialog>

#include "app/context.h"

class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace vexa::gui {

class TextMessageWindow final : public QDialog {
    Q_OBJECT
  public:
    TextMessageWindow(const app::Context& ctx, const QString& text, QWidget* parent = nullptr);

    static constexpr int kGap = 64;
    QPushButton* firstButton() const { return btn1_; }
    QPushButton* secondButton() const { return btn2_; }

    // Shows a text modally (the service object's message window).
    static void showText(const app::Context& ctx, const QString& text, QWidget* parent = nullptr);

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    QPlainTextEdit* memo_;
    QWidget* panel_;
    QPushButton* btn1_;
    QPushButton* btn2_;
};

}  // namespace vexa::gui
