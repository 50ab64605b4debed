// Developer markers, developer mode and the developer folders.
//
// Developer mode is on when two marker files exist: "dfile<stamp1>.txt" in
// the folder "xx<stamp1>" at the system root, and "x<stamp2>.txt" beside the
// program. It can also be switched on at start-up (fixed-path marker alone and
// the user agrees). The markers are looked at again on every query; once on,
// the mode stays on for the process.
#pragma once

#include <string>

namespace vexa::app {

inline constexpr const char* kMarkerStamp1 = "64752918361547";
inline constexpr const char* kMarkerStamp2 = "58426173925164";
inline constexpr const char* kLabelBaseName = "Base_Label_20200117_160501";
inline constexpr const char* kMobileBaseName = "Base_Mobile_20191114_181001";
// Folder names used while developer mode is off, where nothing is written.
inline constexpr const char* kPlaceholderFolder = "x/x\\x";

std::string markerFolder(const std::string& systemRoot);
std::string fixedMarkerPath(const std::string& systemRoot);
std::string exeMarkerPath(const std::string& exeDir);
bool fixedMarkerExists(const std::string& systemRoot);
bool exeMarkerExists(const std::string& exeDir);

// "<marker folder>/Base_Label_…/" for the label tool, "Base_Mobile_…" for the mobile tool.
std::string developerBaseFolder(const std::string& systemRoot, bool labelTool = true);
// "<base>/Log/DebugLog/".
std::string developerLogFolder(const std::string& systemRoot, bool labelTool = true);
// The same below another folder: "<folder>/Base_Label_…/".
std::string developerBaseFolderIn(const std::string& folder, bool labelTool = true);

class DeveloperMode {
  public:
    // exeMarkerDir: where the marker "beside the program" is looked for;
    // developerDir: the folder of the developer base folders (empty: the
    // marker folder at the system root; an installed program keeps them in
    // the user's state folder).
    DeveloperMode(std::string exeMarkerDir, std::string systemRoot, std::string developerDir = {})
        : exeDir_(std::move(exeMarkerDir)),
          root_(std::move(systemRoot)),
          developerDir_(std::move(developerDir)) {}

    // Looks at the markers again; true when the mode is (or stays) on.
    bool query();
    void switchOn() { on_ = true; }
    bool on() const { return on_; }
    const std::string& systemRoot() const { return root_; }
    const std::string& exeMarkerDir() const { return exeDir_; }
    // The developer base folder and its log folder (see developerBaseFolder).
    std::string baseFolder(bool labelTool = true) const;
    std::string logFolder(bool labelTool = true) const;

  private:
    std::string exeDir_;
    std::string root_;
    std::string developerDir_;
    bool on_ = false;
};

}  // namespace vexa::app
