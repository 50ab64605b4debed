// MarkerLog: a small service object with its own developer log (written
// whenever the fixed-path marker exists, independent of developer mode and of
// writeLog's lock), the IPv4 check and an occurrence count.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app/debug_log.h"

namespace vexa::app {

class MarkerLog {
  public:
    // developerDir: where the base folder lies (empty: the marker folder).
    MarkerLog(std::filesystem::path exeDir, const std::filesystem::path& systemRoot,
              const std::filesystem::path& developerDir = {}, Clock& clock = systemClock());

    bool markerFlag() const { return marker_; }
    const std::filesystem::path& exeDir() const { return exeDir_; }
    const std::filesystem::path& baseFolder() const { return baseFolder_; }
    static constexpr const char* kPathSeparator = "\\";
    static constexpr const char* kLineBreak = "\r\n";

    // A line in the log of the base folder "Base_Mobile_…" of the marker folder.
    bool writeLog(std::string_view text);

    // Exactly three "." and accepted by the system's dotted-address parser.
    static bool isIPv4(std::string_view text);
    static int countOccurrences(std::string_view needle, std::string_view text);

  private:
    std::filesystem::path exeDir_;
    bool marker_ = false;
    std::filesystem::path baseFolder_;
    DebugLog log_;
};

}  // namespace vexa::app
