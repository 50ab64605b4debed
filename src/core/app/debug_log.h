// Developer log: one line "yyyy-mm-dd hh:nn:ss.zzz:text" per call, appended to
// "logfile" + yyyymmdd + ".log" in its folder (one file per day). The file is
// opened, written and closed for every line inside the log's own lock.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "app/clock.h"

namespace vexa::app {

class DebugLog {
  public:
    explicit DebugLog(Clock& clock = systemClock()) : clock_(&clock) {}

    // Empty folder: the log is off and write does nothing.
    void setFolder(std::filesystem::path folder);
    const std::filesystem::path& folder() const { return folder_; }
    bool enabled() const { return !folder_.empty(); }

    // False when off or when the line could not be written.
    bool write(std::string_view text);

    std::filesystem::path fileFor(std::chrono::system_clock::time_point t) const;
    static std::string formatTime(std::chrono::system_clock::time_point t, char msSeparator = '.');
    static std::string formatDate(std::chrono::system_clock::time_point t);

  private:
    Clock* clock_;
    std::filesystem::path folder_;
    std::mutex mutex_;
};

}  // namespace vexa::app
