// The desktop program's side of the Ui seam: message boxes, questions and
// input shown on the GUI thread. Called from the device worker, a box is
// handed to the GUI thread and the worker waits for the answer. Once the
// program begins to end, every box still to come is dropped and every
// question is answered Cancel, also one whose box is on the screen, so that
// the worker can finish and be joined.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/context.h"
#include "app/ui.h"

class QDialog;

namespace vexa::gui {

class GuiUi final : public QObject, public app::Ui {
    Q_OBJECT
  public:
    explicit GuiUi(QObject* parent = nullptr);
    ~GuiUi() override;

    // Titles and button words come from the loaded texts of the context.
    void setContext(const app::Context* ctx) { ctx_ = ctx; }
    // The window boxes are centred on.
    void setOwner(QWidget* owner) { owner_ = owner; }

    void showInfo(const std::string& text) override;
    void showError(const std::string& text) override;
    void showWarning(const std::string& text, bool errorIcon) override;
    bool askOkCancel(const std::string& text) override;
    bool inputBox(const std::string& title, const std::string& prompt, std::string& value) override;

    // From the GUI thread, when the program begins to end.
    void beginShutdown();
    bool shuttingDown() const;

  private:
    struct Request;
    // Shows the boxes the worker asked for (on the GUI thread).
    Q_INVOKABLE void serveRequests();
    // Runs `show` on the GUI thread (it returns the answer) and waits for it;
    // false at once once the program is ending.
    bool onGuiThread(std::function<bool()> show);
    bool runModal(QDialog& box);
    QString text(const char* key, const char* fallback) const;

    const app::Context* ctx_ = nullptr;
    QPointer<QWidget> owner_;
    mutable std::mutex mutex_;
    bool shuttingDown_ = false;
    std::vector<std::shared_ptr<Request>> pending_;  // waiting for an answer
    std::vector<std::shared_ptr<Request>> toShow_;   // not shown yet
    QPointer<QDialog> activeBox_;
};

}  // namespace vexa::gui
