// The desktop program's side of the Ui seam: message boxes, questions and
// input shown on the GUI thread. Called from the device worker, a box is
// handed to the GUI thread and the worker waits for the answer.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "app/context.h"
#include "app/ui.h"

namespace vexa::gui {

class GuiUi final : public QObject, public app::Ui {
    Q_OBJECT
  public:
    explicit GuiUi(QObject* parent = nullptr);

    // Titles and button words come from the loaded texts of the context.
    void setContext(const app::Context* ctx) { ctx_ = ctx; }
    // The window boxes are centred on.
    void setOwner(QWidget* owner) { owner_ = owner; }

    void showInfo(const std::string& text) override;
    void showError(const std::string& text) override;
    bool askOkCancel(const std::string& text) override;
    bool inputBox(const std::string& title, const std::string& prompt, std::string& value) override;

  private:
    template <typename F>
    void onGuiThread(F&& f);
    QString text(const char* key, const char* fallback) const;

    const app::Context* ctx_ = nullptr;
    QPointer<QWidget> owner_;
};

}  // namespace vexa::gui
