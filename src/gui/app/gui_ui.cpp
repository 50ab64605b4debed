/*
 * Shows message boxes and questions on the thread that owns this object and returns their answers
 * to the caller. A call from that thread shows its box at once. A call from another thread wraps
 * the box in a Request, queues it in pending_ and toShow_ under mutex_, posts serveRequests to the
 * owning thread, and blocks on the request's condition variable until complete gives it an answer.
 * beginShutdown answers each pending request false, drops the ones not yet shown and rejects the
 * box on the screen, so every waiting caller wakes.
 */
#include "app/gui_ui.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <algorithm>

namespace vexa::gui {

// One hand-over between a calling thread and the GUI thread: show builds and runs the box, and
// done and ok carry the answer back under the request's own mutex.
struct GuiUi::Request {
    std::function<bool()> show;
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    bool ok = false;

    // Only the first answer counts: a later call, such as serveRequests finishing a box after
    // beginShutdown has answered false, leaves ok as it was. Notifying after the lock is released
    // lets the woken waiter take the mutex at once.
    void complete(bool answer) {
        {
            std::lock_guard lock(mutex);
            if (done)
                return;
            done = true;
            ok = answer;
        }
        answered.notify_all();
    }
};

GuiUi::GuiUi(QObject* parent) : QObject(parent) {}

GuiUi::~GuiUi() {
    beginShutdown();
}

bool GuiUi::shuttingDown() const {
    std::lock_guard lock(mutex_);
    return shuttingDown_;
}

void GuiUi::beginShutdown() {
    // The requests are taken out under mutex_ but completed after it is released, so a woken
    // caller can lock mutex_ to erase its request without waiting on this thread.
    std::vector<std::shared_ptr<Request>> waiting;
    {
        std::lock_guard lock(mutex_);
        shuttingDown_ = true;
        waiting.swap(pending_);
        toShow_.clear();
    }
    for (const auto& r : waiting)
        r->complete(false);
    // The box on the screen closes as rejected; runModal and askOkCancel then see shuttingDown and
    // answer false.
    if (activeBox_)
        activeBox_->reject();
}

bool GuiUi::runModal(QDialog& box) {
    if (shuttingDown())
        return false;
    // activeBox_ lets beginShutdown reject the box while exec runs its own event loop.
    // shuttingDown is read again afterwards because the end may begin during that loop, and then
    // even an accepted box counts as false.
    activeBox_ = &box;
    const int result = box.exec();
    activeBox_ = nullptr;
    return !shuttingDown() && result == QDialog::Accepted;
}

bool GuiUi::onGuiThread(std::function<bool()> show) {
    // On the owning thread the box is shown directly, since waiting here would block the very
    // thread that must show it.
    if (QThread::currentThread() == thread())
        return shuttingDown() ? false : show();
    // The request travels through our own lock, not through Qt's event
    // queue, so the thread sanitizer sees the worker hand it over; the event
    // only says that there is something to show.
    auto request = std::make_shared<Request>();
    request->show = std::move(show);
    {
        std::lock_guard lock(mutex_);
        // Checked under the same lock that beginShutdown takes, so a request is either refused
        // here or queued where beginShutdown will answer it.
        if (shuttingDown_)
            return false;
        pending_.push_back(request);
        toShow_.push_back(request);
    }
    // There is one posted call per request, but each call empties toShow_, so a later call may
    // find nothing to do.
    QMetaObject::invokeMethod(this, "serveRequests", Qt::QueuedConnection);
    std::unique_lock lock(request->mutex);
    // The predicate covers spurious wake-ups and an answer given before the wait begins.
    request->answered.wait(lock, [&] { return request->done; });
    const bool ok = request->ok;
    lock.unlock();
    // The answered request leaves pending_; after beginShutdown has swapped the list out, this
    // finds nothing.
    std::lock_guard listLock(mutex_);
    pending_.erase(std::remove(pending_.begin(), pending_.end(), request), pending_.end());
    return ok;
}

void GuiUi::serveRequests() {
    for (;;) {
        std::shared_ptr<Request> next;
        {
            std::lock_guard lock(mutex_);
            if (toShow_.empty())
                return;
            next = toShow_.front();
            toShow_.erase(toShow_.begin());
        }
        // The request is taken off toShow_ under the lock but shown outside it: show runs a modal
        // loop, and during that loop other threads must still be able to queue requests and
        // beginShutdown must still be able to lock mutex_.
        next->complete(shuttingDown() ? false : next->show());
    }
}

QString GuiUi::text(const char* key, const char* fallback) const {
    // An empty text falls back to the given words, also when no context is set; for example, a
    // missing _OK key shows OK.
    const std::string t = ctx_ ? ctx_->text(key) : std::string();
    return QString::fromStdString(t.empty() ? fallback : t);
}

void GuiUi::showInfo(const std::string& message) {
    onGuiThread([this, message] {
        QMessageBox box(QMessageBox::Information, text("_MSG_Title_Message", "Message"),
                        QString::fromStdString(message), QMessageBox::Ok, owner_);
        box.button(QMessageBox::Ok)->setText(text("_OK", "OK"));
        box.setObjectName("messageBox");
        runModal(box);
        return true;
    });
}

void GuiUi::showError(const std::string& message) {
    onGuiThread([this, message] {
        QMessageBox box(QMessageBox::Critical, text("_MSG_Title_Error", "Error"),
                        QString::fromStdString(message), QMessageBox::Ok, owner_);
        box.button(QMessageBox::Ok)->setText(text("_OK", "OK"));
        box.setObjectName("messageBox");
        runModal(box);
        return true;
    });
}

void GuiUi::showWarning(const std::string& message, bool errorIcon) {
    onGuiThread([this, message, errorIcon] {
        QMessageBox box(errorIcon ? QMessageBox::Critical : QMessageBox::Information,
                        text("_MSG_Title_Warn", "Warning"), QString::fromStdString(message),
                        QMessageBox::Ok, owner_);
        box.button(QMessageBox::Ok)->setText(text("_OK", "OK"));
        box.setObjectName("messageBox");
        runModal(box);
        return true;
    });
}

bool GuiUi::askOkCancel(const std::string& message) {
    return onGuiThread([this, message] {
        QMessageBox box(QMessageBox::Question, text("_MSG_Title_Warn", "Warning"),
                        QString::fromStdString(message), QMessageBox::Ok | QMessageBox::Cancel,
                        owner_);
        box.setObjectName("messageBox");
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        box.button(QMessageBox::Ok)->setText(text("_OK", "OK"));
        box.button(QMessageBox::Cancel)->setText(text("_Cancel", "Cancel"));
        // Cancel is the default, so Enter answers no. The modal run is written out here because
        // the result is a button code compared with QMessageBox::Ok, not QDialog::Accepted.
        box.setDefaultButton(QMessageBox::Cancel);
        if (shuttingDown())
            return false;
        activeBox_ = &box;
        const int answer = box.exec();
        activeBox_ = nullptr;
        return !shuttingDown() && answer == QMessageBox::Ok;
    });
}

bool GuiUi::inputBox(const std::string& title, const std::string& prompt, std::string& value) {
    // The answer travels in a shared string: the worker may stop waiting
    // (the program is ending) before the box is gone.
    auto answer = std::make_shared<std::string>(value);
    const bool ok = onGuiThread([this, title, prompt, answer] {
        QInputDialog box(owner_);
        box.setObjectName("inputBox");
        box.setWindowTitle(QString::fromStdString(title));
        box.setLabelText(QString::fromStdString(prompt));
        box.setTextValue(QString::fromStdString(*answer));
        // A rejected or interrupted dialog leaves answer, and so the caller's value, unchanged.
        if (!runModal(box))
            return false;
        *answer = box.textValue().toStdString();
        return true;
    });
    if (ok)
        value = *answer;
    return ok;
}

}  // namespace vexa::gui
