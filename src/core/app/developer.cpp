#include "app/developer.h"

#include "app/fs_utils.h"

namespace vexa::app {

std::string markerFolder(const std::string& systemRoot) {
    return withSlash(joinPath(systemRoot, std::string("xx") + kMarkerStamp1));
}

std::string fixedMarkerPath(const std::string& systemRoot) {
    return markerFolder(systemRoot) + "dfile" + kMarkerStamp1 + ".txt";
}

std::string exeMarkerPath(const std::string& exeDir) {
    return joinPath(exeDir, std::string("x") + kMarkerStamp2 + ".txt");
}

bool fixedMarkerExists(const std::string& systemRoot) {
    return fileExists(fixedMarkerPath(systemRoot));
}

bool exeMarkerExists(const std::string& exeDir) {
    return fileExists(exeMarkerPath(exeDir));
}

std::string developerBaseFolderIn(const std::string& folder, bool labelTool) {
    return withSlash(folder) + (labelTool ? kLabelBaseName : kMobileBaseName) + "/";
}

std::string developerBaseFolder(const std::string& systemRoot, bool labelTool) {
    return developerBaseFolderIn(markerFolder(systemRoot), labelTool);
}

std::string developerLogFolder(const std::string& systemRoot, bool labelTool) {
    return developerBaseFolder(systemRoot, labelTool) + "Log/DebugLog/";
}

std::string DeveloperMode::baseFolder(bool labelTool) const {
    return developerDir_.empty() ? developerBaseFolder(root_, labelTool)
                                 : developerBaseFolderIn(developerDir_, labelTool);
}

std::string DeveloperMode::logFolder(bool labelTool) const {
    return baseFolder(labelTool) + "Log/DebugLog/";
}

bool DeveloperMode::query() {
    if (!on_ && fixedMarkerExists(root_) && exeMarkerExists(exeDir_))
        on_ = true;
    return on_;
}

}  // namespace vexa::app
