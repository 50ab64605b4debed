#include "app/device_worker.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace vexa::gui {

void detail::JobRunner::runJob() {
    std::function<void()> work;
    {
        std::lock_guard lock(owner_.handMutex_);
        work = std::move(owner_.handWork_);
        owner_.workerJob_.store(owner_.handId_);
    }
    if (work)
        work();
    // The job's captures end here, on the worker, before its done part is
    // handed back: what they shared with the done part then belongs to it.
    work = nullptr;
    owner_.workerJob_.store(0);
    // What the job wrote is handed back with the lock; the worker's last
    // look at its owner is inside it too.
    std::lock_guard lock(owner_.handMutex_);
    owner_.handFinished_ = true;
    QMetaObject::invokeMethod(&owner_, "jobFinished", Qt::QueuedConnection);
}

DeviceWorker::DeviceWorker(QObject* parent)
    : QObject(parent), runner_(new detail::JobRunner(*this)) {
    thread_.setObjectName("device-worker");
    runner_->moveToThread(&thread_);
    thread_.start();
}

DeviceWorker::~DeviceWorker() {
    shutdown(true);
}

DeviceWorker::JobId DeviceWorker::post(std::function<void()> job, std::function<void()> done,
                                       std::string what) {
    return postFor(nullptr, std::move(job), std::move(done), std::move(what));
}

DeviceWorker::JobId DeviceWorker::postFor(QObject* receiver, std::function<void()> job,
                                          std::function<void()> done, std::string what) {
    if (stopping_)
        return 0;
    const bool wasBusy = busy();
    const JobId id = nextId_++;
    queue_.push_back({id, std::move(job), std::move(done), std::move(what),
                      QPointer<QObject>(receiver), receiver != nullptr});
    if (!wasBusy)
        emit busyChanged(true);
    if (!running_)
        startNext();
    return id;
}

DeviceWorker::CancelResult DeviceWorker::cancel(JobId id) {
    if (id == 0 || stopping_)
        return CancelResult::NotFound;
    if (running_ && runningId_ == id) {
        if (!cancelRequested_) {
            cancelRequested_ = true;
            if (stopHook_)
                stopHook_(true);
        }
        return CancelResult::Stopping;
    }
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (it->id != id)
            continue;
        queue_.erase(it);
        if (!busy()) {
            emit taskChanged(QString());
            emit busyChanged(false);
        }
        return CancelResult::Dropped;
    }
    return CancelResult::NotFound;
}

void DeviceWorker::startNext() {
    Job job = std::move(queue_.front());
    queue_.pop_front();
    running_ = true;
    runningId_ = job.id;
    runningReceiver_ = job.receiver;
    runningHasReceiver_ = job.hasReceiver;
    cancelRequested_ = false;
    task_ = job.what;
    emit taskChanged(QString::fromStdString(task_));
    std::lock_guard lock(handMutex_);
    handWork_ = std::move(job.work);
    handDone_ = std::move(job.done);
    handId_ = job.id;
    QMetaObject::invokeMethod(runner_, "runJob", Qt::QueuedConnection);
}

void DeviceWorker::reportTask(const std::string& what) {
    const JobId job = workerJob_.load();
    if (job == 0)
        return;
    // Handed over with the lock, as a note; dropped when its job is over.
    {
        std::lock_guard lock(handMutex_);
        handNote_ = what;
        handNoteJob_ = job;
    }
    QMetaObject::invokeMethod(this, "showNote", Qt::QueuedConnection);
}

void DeviceWorker::jobFinished() {
    std::function<void()> done;
    {
        std::lock_guard lock(handMutex_);
        done = std::move(handDone_);
        handFinished_ = false;
    }
    if (stopping_)
        return;
    // A cancelled job is over: the printer libraries may wait again.
    if (cancelRequested_ && stopHook_)
        stopHook_(false);
    if (done)
        done();
    // The done part's captures end before the next job can start.
    done = nullptr;
    cancelRequested_ = false;
    running_ = false;
    runningId_ = 0;
    runningReceiver_.clear();
    runningHasReceiver_ = false;
    task_.clear();
    if (!queue_.empty() && !stopping_) {
        startNext();
        return;
    }
    emit taskChanged(QString());
    emit busyChanged(false);
}

void DeviceWorker::noteWhileRunning(std::string note) {
    {
        std::lock_guard lock(handMutex_);
        handNote_ = std::move(note);
        handNoteJob_ = 0;  // whichever job runs
    }
    QMetaObject::invokeMethod(this, "showNote", Qt::QueuedConnection);
}

void DeviceWorker::progress(std::function<void()> onGui) {
    const JobId job = workerJob_.load();
    if (job == 0 || !onGui)
        return;
    {
        std::lock_guard lock(handMutex_);
        handProgress_.emplace_back(job, std::move(onGui));
    }
    QMetaObject::invokeMethod(this, "showProgress", Qt::QueuedConnection);
}

void DeviceWorker::showProgress() {
    std::deque<std::pair<JobId, std::function<void()>>> steps;
    {
        std::lock_guard lock(handMutex_);
        steps.swap(handProgress_);
    }
    for (auto& [job, onGui] : steps) {
        // A step of a job that has ended, or whose window is gone, is dropped.
        if (!running_ || stopping_ || job != runningId_ ||
            (runningHasReceiver_ && !runningReceiver_))
            continue;
        onGui();
    }
}

void DeviceWorker::showNote() {
    std::string note;
    JobId job = 0;
    {
        std::lock_guard lock(handMutex_);
        note = std::move(handNote_);
        handNote_.clear();
        job = handNoteJob_;
    }
    // The job may have ended before its note came.
    if (!running_ || stopping_ || note.empty() || (job != 0 && job != runningId_))
        return;
    task_ = std::move(note);
    emit taskChanged(QString::fromStdString(task_));
}

void DeviceWorker::waitIdle() {
    while (busy() && !stopping_)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void DeviceWorker::shutdown(bool wait) {
    if (!stopping_) {
        stopping_ = true;
        queue_.clear();
        thread_.quit();  // after the running job
    }
    if (wait && runner_) {
        thread_.wait();
        // The worker's last step ended inside this lock; its runner goes
        // with the finished thread.
        const std::lock_guard lock(handMutex_);
        delete runner_;
        runner_ = nullptr;
    }
}

}  // namespace vexa::gui
