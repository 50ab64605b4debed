/*
 * MarkerLog decides once, at construction, whether the fixed-path marker exists, and from that
 * which base folder its DebugLog writes into. Without the marker, writeLog does nothing and
 * returns false.
 */
#include "app/marker_log.h"

#include <arpa/inet.h>

#include "app/developer.h"
#include "app/text_utils.h"

namespace vexa::app {

MarkerLog::MarkerLog(std::filesystem::path exeDir, const std::filesystem::path& systemRoot,
                     const std::filesystem::path& developerDir, Clock& clock)
    : exeDir_(std::move(exeDir)), log_(clock) {
    marker_ = fixedMarkerExists(systemRoot);
    // Without the marker the placeholder folder is only recorded: the log gets no folder. With it,
    // an empty developerDir means the base folder of the system root.
    baseFolder_ = !marker_               ? std::filesystem::path(kPlaceholderFolder)
                  : developerDir.empty() ? developerBaseFolder(systemRoot, false)
                                         : developerBaseFolderIn(developerDir, false);
    if (marker_)
        log_.setFolder(baseFolder_);
}

bool MarkerLog::writeLog(std::string_view text) {
    return marker_ && log_.write(text);
}

bool MarkerLog::isIPv4(std::string_view text) {
    // "1.2.3" fails here before the parser is asked, as does any text with more than three dots.
    if (app::countOccurrences(".", text) != 3)
        return false;
    const std::string s(text);
    in_addr addr{};
    return ::inet_pton(AF_INET, s.c_str(), &addr) == 1;
}

int MarkerLog::countOccurrences(std::string_view needle, std::string_view text) {
    return app::countOccurrences(needle, text);
}

}  // namespace vexa::app
