#include "app/device_worker.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace vexa::gui {

DeviceWorker::DeviceWorker(QObject* parent) : QObject(parent), context_(new QObject) {
    thread_.setObjectName("device-worker");
    context_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
    thread_.start();
}

DeviceWorker::~DeviceWorker() {
    shutdown(true);
}

void DeviceWorker::post(std::function<void()> job, std::function<void()> done, std::string what) {
    if (stopping_)
        return;
    const bool wasBusy = busy();
    queue_.push_back({std::move(job), std::move(done), std::move(what)});
    if (!wasBusy)
        emit busyChanged(true);
    if (!running_)
        startNext();
}

void DeviceWorker::startNext() {
    Job job = std::move(queue_.front());
    queue_.pop_front();
    running_ = true;
    task_ = job.what;
    emit taskChanged(QString::fromStdString(task_));
    release();
    QMetaObject::invokeMethod(
        context_,
        [this, work = std::move(job.work), done = std::move(job.done)]() mutable {
            acquire();
            if (work)
                work();
            release();
            QMetaObject::invokeMethod(
                this,
                [this, done = std::move(done)]() mutable {
                    acquire();
                    finished(std::move(done));
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void DeviceWorker::finished(std::function<void()> done) {
    if (stopping_)
        return;
    if (done)
        done();
    running_ = false;
    task_.clear();
    if (!queue_.empty() && !stopping_) {
        startNext();
        return;
    }
    emit taskChanged(QString());
    emit busyChanged(false);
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
    if (wait)
        thread_.wait();
}

}  // namespace vexa::gui
