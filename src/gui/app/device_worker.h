// One worker thread for device work. Jobs run one at a time, in the order
// posted; each job's "done" part runs afterwards on the GUI thread, and the
// next job starts only after it. So while a job runs, only the worker
// touches the device and the selected printer's state, and the GUI reads
// that state only in done parts. The windows stay painted and responsive
// while a printer is slow or silent.
#pragma once

#include <QObject>
#include <QThread>

#include <QPointer>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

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

    using JobId = std::uint64_t;

    // From the GUI thread. `what` says in a few words what the job does (the
    // window shows it while the job runs). Ignored (id 0) once shutdown began.
    JobId post(std::function<void()> job, std::function<void()> done = {}, std::string what = {});

    // A job with a typed result, the way windows use the worker: `job`
    // runs on the worker and returns the result (or nothing); afterwards,
    // on the GUI thread, `done` gets it, as done(result) or
    // done(result, cancelled) (cancelled: see cancelRequested()) — but only
    // while `receiver` exists, so a window closed meanwhile gets nothing.
    // The result goes from the job to `done` alone.
    template <typename Work, typename Done>
    JobId run(QObject* receiver, Work job, Done done, std::string what = {});

    // The user abandons a job (GUI thread). A queued job is dropped: it never
    // runs, nor does its done part (Dropped). A running job is asked to stop:
    // the stop hook is called with true, so the printer libraries give up
    // their waits at once; when the job has ended the hook is called with
    // false, then its done part runs with cancelRequested() true, so that it
    // drops the result (Stopping). NotFound: the job is over or unknown.
    enum class CancelResult { NotFound, Dropped, Stopping };
    CancelResult cancel(JobId id);
    // Inside a done part: the user cancelled this job.
    bool cancelRequested() const { return cancelRequested_; }
    // The job that runs now (0: none).
    JobId runningJob() const { return running_ ? runningId_ : 0; }
    // What stops and frees the device waits of a running job (the program
    // gives it the transport's stop flag).
    void setStopHook(std::function<void(bool stop)> hook) { stopHook_ = std::move(hook); }
    // A job is queued or running, or its done part has yet to run.
    bool busy() const { return running_ || !queue_.empty(); }
    // What the running job does ("" when idle or not said).
    const std::string& currentTask() const { return task_; }
    // From inside a job (on the worker thread): what it does or waits for
    // now ("Writing the tag … 3 s"). The status lines show it; a report
    // that arrives after its job ended is dropped.
    void reportTask(const std::string& what);
    // From the running job (any thread): what it waits for, shown as its
    // task until it ends ("The printer is in use by vexa-cli, pid 4242;
    // waiting up to 10 s …").
    void noteWhileRunning(std::string note);
    // From inside a job (on the worker thread): `onGui` runs on the GUI
    // thread, in order, while that job still runs and the receiver it was
    // started for (run()) exists; otherwise it is dropped. The job's
    // per-step results reach its window this way, handed over with the
    // worker's lock; `onGui` must not be touched by the worker afterwards.
    void progress(std::function<void()> onGui);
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
    template <typename Result, typename Done>
    static void deliver(Done& done, Result&& result, bool cancelled);
    template <typename Done>
    static void deliver(Done& done, bool cancelled);
    Q_INVOKABLE void jobFinished();
    Q_INVOKABLE void showNote();
    Q_INVOKABLE void showProgress();
    void startNext();
    JobId postFor(QObject* receiver, std::function<void()> job, std::function<void()> done,
                  std::string what);

    struct Job {
        JobId id = 0;
        std::function<void()> work;
        std::function<void()> done;
        std::string what;
        QPointer<QObject> receiver;
        bool hasReceiver = false;
    };

    QThread thread_;
    detail::JobRunner* runner_;  // lives on the worker thread
    // GUI thread only.
    std::deque<Job> queue_;
    bool running_ = false;
    bool stopping_ = false;
    std::string task_;
    JobId nextId_ = 1;
    JobId runningId_ = 0;
    QPointer<QObject> runningReceiver_;
    bool runningHasReceiver_ = false;
    bool cancelRequested_ = false;
    std::function<void(bool)> stopHook_;
    // The job in hand: given to the worker, then its done part given back.
    // The lock (not Qt's event queue) is what orders the two threads' use of
    // it, so the thread sanitizer sees the order as well.
    std::mutex handMutex_;
    std::function<void()> handWork_;
    std::function<void()> handDone_;
    JobId handId_ = 0;
    bool handFinished_ = false;
    // The job the worker thread runs now (0: none); read by reportTask.
    std::atomic<JobId> workerJob_{0};
    // A note from the worker, handed over like the job (under the lock).
    std::string handNote_;
    JobId handNoteJob_ = 0;  // the job a reported task belongs to; 0: any
    // Progress from the worker, handed over like the job (under the lock).
    std::deque<std::pair<JobId, std::function<void()>>> handProgress_;
};

template <typename Result, typename Done>
void DeviceWorker::deliver(Done& done, Result&& result, bool cancelled) {
    if constexpr (std::is_invocable_v<Done&, Result&&, bool>)
        done(std::forward<Result>(result), cancelled);
    else
        done(std::forward<Result>(result));
}

template <typename Done>
void DeviceWorker::deliver(Done& done, bool cancelled) {
    if constexpr (std::is_invocable_v<Done&, bool>)
        done(cancelled);
    else
        done();
}

template <typename Work, typename Done>
DeviceWorker::JobId DeviceWorker::run(QObject* receiver, Work job, Done done, std::string what) {
    using Result = std::invoke_result_t<Work&>;
    QPointer<QObject> guard(receiver);
    if constexpr (std::is_void_v<Result>) {
        return postFor(
            receiver, std::move(job),
            [this, guard, done = std::move(done)]() mutable {
                if (guard)
                    deliver(done, cancelRequested_);
            },
            std::move(what));
    } else {
        // Written by the job on the worker, read by the done part on the GUI
        // thread; the worker's hand-over orders the two.
        auto result = std::make_shared<std::optional<Result>>();
        return postFor(
            receiver, [result, job = std::move(job)]() mutable { result->emplace(job()); },
            [this, guard, result, done = std::move(done)]() mutable {
                if (guard && result->has_value())
                    deliver(done, std::move(**result), cancelRequested_);
            },
            std::move(what));
    }
}

}  // namespace vexa::gui
