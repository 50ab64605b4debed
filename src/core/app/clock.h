// Time source: pauses, a millisecond tick and the wall clock. Unit tests use
// FakeClock so that they never sleep for real.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace vexa::app {

class Clock {
  public:
    virtual ~Clock() = default;
    virtual void sleepMs(int ms) = 0;
    virtual std::uint64_t tickMs() = 0;
    virtual std::chrono::system_clock::time_point now() = 0;
};

class SystemClock final : public Clock {
  public:
    void sleepMs(int ms) override;
    std::uint64_t tickMs() override;
    std::chrono::system_clock::time_point now() override;
};

// Advances only when slept on; records the total time slept.
class FakeClock final : public Clock {
  public:
    explicit FakeClock(std::chrono::system_clock::time_point start = {});
    void sleepMs(int ms) override;
    std::uint64_t tickMs() override;
    std::chrono::system_clock::time_point now() override;
    void advance(std::chrono::milliseconds d);
    std::uint64_t sleptMs() const { return slept_; }

  private:
    std::mutex mutex_;
    std::chrono::system_clock::time_point now_;
    std::uint64_t tick_ = 0;
    std::uint64_t slept_ = 0;
};

SystemClock& systemClock();

}  // namespace vexa::app
