/*
 * Builds the paths of the developer marker files and developer folders, and keeps the
 * developer-mode flag. The marker folder is "xx" plus kMarkerStamp1 at the system root; the base
 * and log folders hang below it, or below developerDir when one is set. query() turns the mode on
 * once both markers exist.
 */
#include "app/developer.h"

#include "app/fs_utils.h"

namespace vexa::app {

namespace fs = std::filesystem;

fs::path markerFolder(const fs::path& systemRoot) {
    return systemRoot / (std::string("xx") + kMarkerStamp1) / "";
}

fs::path fixedMarkerPath(const fs::path& systemRoot) {
    return markerFolder(systemRoot) / (std::string("dfile") + kMarkerStamp1 + ".txt");
}

fs::path exeMarkerPath(const fs::path& exeDir) {
    return exeDir / (std::string("x") + kMarkerStamp2 + ".txt");
}

bool fixedMarkerExists(const fs::path& systemRoot) {
    return fileExists(fixedMarkerPath(systemRoot));
}

bool exeMarkerExists(const fs::path& exeDir) {
    return fileExists(exeMarkerPath(exeDir));
}

fs::path developerBaseFolderIn(const fs::path& folder, bool labelTool) {
    return folder / (labelTool ? kLabelBaseName : kMobileBaseName) / "";
}

fs::path developerBaseFolder(const fs::path& systemRoot, bool labelTool) {
    return developerBaseFolderIn(markerFolder(systemRoot), labelTool);
}

// Always below the system root, unlike DeveloperMode::logFolder, which honours developerDir.
fs::path developerLogFolder(const fs::path& systemRoot, bool labelTool) {
    return developerBaseFolder(systemRoot, labelTool) / "Log" / "DebugLog" / "";
}

fs::path DeveloperMode::baseFolder(bool labelTool) const {
    return developerDir_.empty() ? developerBaseFolder(root_, labelTool)
                                 : developerBaseFolderIn(developerDir_, labelTool);
}

fs::path DeveloperMode::logFolder(bool labelTool) const {
    return baseFolder(labelTool) / "Log" / "DebugLog" / "";
}

bool DeveloperMode::query() {
    // Markers are only checked while off; once on, a removed marker does not turn the mode off.
    if (!on_ && fixedMarkerExists(root_) && exeMarkerExists(exeDir_))
        on_ = true;
    return on_;
}

}  // namespace vexa::app
