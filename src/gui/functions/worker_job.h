// A job with a result: run on the device worker, its result handed to the
// GUI thread afterwards, and dropped there when the window that asked for
// it is gone. The done part learns whether the user abandoned the job.
#pragma once

#include <QObject>

#include <string>
#include <utility>

#include "app/device_worker.h"

namespace vexa::gui {

template <typename Result, typename Job, typename Done>
DeviceWorker::JobId runOnWorker(DeviceWorker& worker, QObject* owner, Job job, Done done,
                                std::string what) {
    // The worker's typed job, with a done part that takes the result by
    // reference (as the windows' done parts are written).
    return worker.run(
        owner, [job = std::move(job)]() mutable -> Result { return job(); },
        [done = std::move(done)](Result&& result, bool cancelled) mutable {
            done(result, cancelled);
        },
        std::move(what));
}

}  // namespace vexa::gui
