// MarkerLog: a small service object with its own developer log (written
// whenever the fixed-path marker exists, independent of developer mode and of
// writeLog's lock), the IPv4 check and an occurrence count.
#pragma once

#include <string>
#include <string_view>

#include "app/debug_log.h"

namespace vexa::app {

class MarkerLog {
  public:
    // developerDir: where the base folder lies (empty: the marker folder).
    MarkerLog(std::string exeDir, std::string systemRoot, std::string developerDir = {},
              Clock& clock = systemClock());

    bool markerFlag() const { return marker_; }
    const std::string& exeDir() const { return exeDir_; }
    const std::string& baseFolder() const { return baseFolder_; }
    static constexpr const char* kPathSeparator = "\\";
    static constexpr const char* kLineBreak = "\r\n";

    // A line in the log of the base folder "Base_Mobile_…" of the marker folder.
    bool writeLog(std::string_view text);

    // Exactly three "." and accepted by the system's dotted-address parser.
    static bool isIPv4(std::string_view text);
    static int countOccurrences(std::string_view needle, std::string_view text);

  private:
    std::string exeDir_;
    bool marker_ = false;
    std::string baseFolder_;
    DebugLog log_;
};

}  // namespace vexa::app
