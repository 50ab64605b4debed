/*
 * Cuts a job's waits into 20 ms slices and reports status texts, dropping any text equal to the
 * last one reported.
 */
#include "device/job_waits.h"

#include <algorithm>

#include "app/text_utils.h"

namespace vexa::device {

namespace {
// A stop is noticed within one slice.
constexpr int kSliceMs = 20;
}  // namespace

JobWaits::JobWaits(Transport& t, Report report) : t_(t), report_(std::move(report)) {}

void JobWaits::say(const std::string& text) {
    if (!report_ || text.empty() || text == said_)
        return;
    said_ = text;
    report_(text);
}

bool JobWaits::pause(int ms, const std::string& text) {
    app::Clock& clock = t_.ctx().clock();
    const bool counts = text.find("{0}") != std::string::npos;
    if (!counts)
        say(text);
    int left = std::max(ms, 0);
    while (left > 0) {
        if (stopped())
            return false;
        if (counts)
            say(app::fillPlaceholder(text, "{0}", std::to_string((left + 999) / 1000)));
        const int slice = std::min(left, kSliceMs);
        clock.sleepMs(slice);
        left -= slice;
    }
    // A stop that arrives during the final slice still makes the pause return false.
    return !stopped();
}

}  // namespace vexa::device
