// Developer markers, developer mode and the developer folders.
//
// Developer mode is on when two marker files exist: "dfile<stamp1>.txt" in
// the folder "xx<stamp1>" at the system root, and "x<stamp2>.txt" beside the
// program. It can also be switched on at start-up (fixed-path marker alone and
// the user agrees). The markers are looked at again on every query; once on,
// the mode stays on for the process.
#pragma once

#include <filesystem>
#include <string>

namespace vexa::app {

inline constexpr const char* kMarkerStamp1 = "64752918361547";
inline constexpr const char* kMarkerStamp2 = "58426173925164";
inline constexpr const char* kLabelBaseName = "Base_Label_20200117_160501";
inline constexpr const char* kMobileBaseName = "Base_Mobile_20191114_181001";
// Folder names used while developer mode is off, where nothing is written.
inline constexpr const char* kPlaceholderFolder = "x/x\\x";

// Every folder ends in a separator.
std::filesystem::path markerFolder(const std::filesystem::path& systemRoot);
std::filesystem::path fixedMarkerPath(const std::filesystem::path& systemRoot);
std::filesystem::path exeMarkerPath(const std::filesystem::path& exeDir);
bool fixedMarkerExists(const std::filesystem::path& systemRoot);
bool exeMarkerExists(const std::filesystem::path& exeDir);

// "<marker folder>/Base_Label_…/" for the label tool, "Base_Mobile_…" for the mobile tool.
std::filesystem::path developerBaseFolder(const std::filesystem::path& systemRoot,
                                          bool labelTool = true);
// "<base>/Log/DebugLog/".
std::filesystem::path developerLogFolder(const std::filesystem::path& systemRoot,
                                         bool labelTool = true);
// The same below another folder: "<folder>/Base_Label_…/".
std::filesystem::path developerBaseFolderIn(const std::filesystem::path& folder,
                                            bool labelTool = true);

class DeveloperMode {
  public:
    // exeMarkerDir: where the marker "beside the program" is looked for;
    // developerDir: the folder of the developer base folders (empty: the
    // marker folder at the system root; an installed program keeps them in
    // the user's state folder).
    DeveloperMode(std::filesystem::path exeMarkerDir, std::filesystem::path systemRoot,
                  std::filesystem::path developerDir = {})
        : exeDir_(std::move(exeMarkerDir)),
          root_(std::move(systemRoot)),
          developerDir_(std::move(developerDir)) {}

    // Looks at the markers again; true when the mode is (or stays) on.
    bool query();
    void switchOn() { on_ = true; }
    bool on() const { return on_; }
    const std::filesystem::path& systemRoot() const { return root_; }
    const std::filesystem::path& exeMarkerDir() const { return exeDir_; }
    // The developer base folder and its log folder (see developerBaseFolder).
    std::filesystem::path baseFolder(bool labelTool = true) const;
    std::filesystem::path logFolder(bool labelTool = true) const;

  private:
    std::filesystem::path exeDir_;
    std::filesystem::path root_;
    std::filesystem::path developerDir_;
    bool on_ = false;
};

}  // namespace vexa::app
