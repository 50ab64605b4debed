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
    thread_.quit();
    thread_.wait();
}

void DeviceWorker::post(std::function<void()> job, std::function<void()> done) {
    if (pending_.fetch_add(1) == 0)
        emit busyChanged(true);
    QMetaObject::invokeMethod(
        context_,
        [this, job = std::move(job), done = std::move(done)]() mutable {
            if (job)
                job();
            QMetaObject::invokeMethod(
                this,
                [this, done = std::move(done)] {
                    if (done)
                        done();
                    if (pending_.fetch_sub(1) == 1)
                        emit busyChanged(false);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void DeviceWorker::waitIdle() {
    while (busy())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace vexa::gui
