// One worker thread for device work. Jobs run one at a time, in the order
// posted; each job's "done" part runs afterwards on the GUI thread, and the
// next job starts only after it. So while a job runs, only the worker
// touches the device and the selected printer's state, and the GUI reads
// that state only in done parts. The windows stay painted and responsive
// while a printer is slow or silent.
#pragma once

#include <QObject>
#include <QThread>

#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace vexa::gui {

class DeviceWorker;

namespace detail {
// Lives on the worker thread and runs the job handed to it.
class JobRunner final : public QObject {
    Q_OBJECT
  public:
    explicit JobRunner(DeviceWorker& owner) : owner_(owner) {}
    Q_INVOKABLE void runJob();

  private:
    DeviceWorker& owner_;
};
}  // namespace detail

class DeviceWorker final : public QObject {
    Q_OBJECT
  public:
    explicit DeviceWorker(QObject* parent = nullptr);
    ~DeviceWorker() override;

    // From the GUI thread. `what` says in a few words what the job does (the
    // window shows it while the job runs). Ignored once shutdown began.
    void post(std::function<void()> job, std::function<void()> done = {}, std::string what = {});
    // A job is queued or running, or its done part has yet to run.
    bool busy() const { return running_ || !queue_.empty(); }
    // What the running job does ("" when idle or not said).
    const std::string& currentTask() const { return task_; }
    // Runs the GUI event loop until every posted job and its done part ran.
    void waitIdle();
    // The program is ending: queued jobs are dropped, and so is every done
    // part still to come; the running job ends on its own (its questions are
    // answered Cancel); then the thread ends. With wait, returns once it has.
    void shutdown(bool wait = true);

  signals:
    void busyChanged(bool busy);
    // A job started (what it does) or the worker became idle ("").
    void taskChanged(const QString& what);

  private:
    friend class detail::JobRunner;
    Q_INVOKABLE void jobFinished();
    void startNext();

    struct Job {
        std::function<void()> work;
        std::function<void()> done;
        std::string what;
    };

    QThread thread_;
    detail::JobRunner* runner_;  // lives on the worker thread
    // GUI thread only.
    std::deque<Job> queue_;
    bool running_ = false;
    bool stopping_ = false;
    std::string task_;
    // The job in hand: given to the worker, then its done part given back.
    // The lock (not Qt's event queue) is what orders the two threads' use of
    // it, so the thread sanitizer sees the order as well.
    std::mutex handMutex_;
    std::function<void()> handWork_;
    std::function<void()> handDone_;
    bool handFinished_ = false;
};

}  // namespace vexa::gui
