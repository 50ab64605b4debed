// A job with a result: run on the device worker, its result handed to the
// GUI thread afterwards, and dropped there when the window that asked for
// it is gone. The done part learns whether the user abandoned the job.
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <utility>

#include "app/device_worker.h"

namespace vexa::gui {

template <typename Result, typename Job, typename Done>
DeviceWorker::JobId runOnWorker(DeviceWorker& worker, QObject* owner, Job job, Done done,
                                std::string what) {
    auto result = std::make_shared<Result>();
    QPointer<QObject> guard(owner);
    DeviceWorker* w = &worker;
    return worker.post([result, job = std::move(job)]() mutable { *result = job(); },
                       [result, guard, w, done = std::move(done)]() mutable {
                           if (guard)
                               done(*result, w->cancelRequested());
                       },
                       std::move(what));
}

}  // namespace vexa::gui
