/*
 * Provides a real clock built on the standard library and a test clock that moves only when slept
 * on or advanced. The fake clock keeps a tick, a wall time and a total of time slept under one
 * mutex, so a sleep on one thread and a read on another see the same values.
 */
#include "app/clock.h"

#include <thread>

namespace vexa::app {

void SystemClock::sleepMs(int ms) {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::uint64_t SystemClock::tickMs() {
    // steady_clock is used rather than the wall clock, so differences between ticks never jump
    // when the system time is changed.
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

std::chrono::system_clock::time_point SystemClock::now() {
    return std::chrono::system_clock::now();
}

FakeClock::FakeClock(std::chrono::system_clock::time_point start) : now_(start) {}

void FakeClock::sleepMs(int ms) {
    if (ms <= 0)
        return;
    std::lock_guard lock(mutex_);
    slept_ += static_cast<std::uint64_t>(ms);
    // A sleep moves the tick and the wall time together. For example, sleepMs(250) starting from
    // tick 0 leaves the tick at 250 and adds 250 to sleptMs.
    tick_ += static_cast<std::uint64_t>(ms);
    now_ += std::chrono::milliseconds(ms);
}

std::uint64_t FakeClock::tickMs() {
    std::lock_guard lock(mutex_);
    return tick_;
}

std::chrono::system_clock::time_point FakeClock::now() {
    std::lock_guard lock(mutex_);
    return now_;
}

void FakeClock::advance(std::chrono::milliseconds d) {
    std::lock_guard lock(mutex_);
    // advance moves time without counting it as slept, so sleptMs still shows only what the code
    // under test slept.
    tick_ += static_cast<std::uint64_t>(d.count());
    now_ += d;
}

SystemClock& systemClock() {
    static SystemClock clock;
    return clock;
}

}  // namespace vexa::app
