// What the three download windows share: the locale's thousands separator,
// a poller that shows a running transfer's counters on the GUI thread, the
// list of stored files, and the file chooser.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/device_worker.h"
#include "downloads/stored_files.h"
#include "downloads/transfer.h"

class QTreeWidget;
class QWidget;

namespace vexa::gui {

// The separator the locale puts between groups of three digits, as the
// core's space line takes it (a space for separators that are no ASCII
// character, such as the narrow no-break space).
char localeThousandsSeparator();

// While a transfer runs on the device worker, shows its counters every 20 ms
// (they are atomics, safe to read here); stop() shows the last values once
// more.
class TransferProgressPoller final : public QObject {
    Q_OBJECT
  public:
    using Show = std::function<void(const downloads::TransferProgress&)>;
    TransferProgressPoller(std::shared_ptr<downloads::TransferControl> control, Show show,
                           QObject* parent);
    void start();
    void stop();
    bool active() const { return timer_.isActive(); }

  private:
    void tick();

    std::shared_ptr<downloads::TransferControl> control_;
    Show show_;
    QTimer timer_;
};

// Fills a two-column list (storage caption, name) with stored files; entry 0
// of the storage list (RAM) captions names reported with "R", entry 1 the others.
void fillStoredList(QTreeWidget* list, const std::vector<downloads::StoredEntry>& entries,
                    const QString& ramCaption, const QString& flashCaption);

// The open-file dialog; an empty text when cancelled.
QString chooseOpenFile(QWidget* parent, const QString& filter);

// The jobs a download window runs on the device worker, counted while they
// run. `changed` runs when the count goes up and after each done part, then
// `finished`; a done part runs only while the window still exists.
class WindowJobs {
  public:
    WindowJobs(QObject* window, DeviceWorker& worker, std::function<void()> changed,
               std::function<void()> finished)
        : window_(window),
          worker_(worker),
          changed_(std::move(changed)),
          finishedHook_(std::move(finished)) {}
    // `job` returns its result on the worker; `done(result)` shows it.
    template <typename Job, typename Done>
    void run(Job job, Done done, const std::string& busyText);
    int pending() const { return pending_; }
    int finished() const { return finished_; }

  private:
    QObject* window_;
    DeviceWorker& worker_;
    std::function<void()> changed_;
    std::function<void()> finishedHook_;
    int pending_ = 0;
    int finished_ = 0;
};

template <typename Job, typename Done>
void WindowJobs::run(Job job, Done done, const std::string& busyText) {
    using Result = std::invoke_result_t<Job&>;
    ++pending_;
    changed_();
    // The jobs live in the window: while it exists, so do they.
    worker_.run(
        window_, std::move(job),
        [this, done = std::move(done)](Result result) mutable {
            --pending_;
            done(std::move(result));
            ++finished_;
            changed_();
            finishedHook_();
        },
        busyText);
}

}  // namespace vexa::gui
