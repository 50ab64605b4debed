// Folders and files of the installation and the user.
#pragma once

#include <string>
#include <string_view>

namespace vexa::app {

// Folder of the running executable, with a trailing '/'.
std::string executableDir();

// a + b with exactly one '/' between them.
std::string joinPath(std::string_view a, std::string_view b);
// The folder with a trailing '/'.
std::string withSlash(std::string_view folder);

bool fileExists(const std::string& path);
bool dirExists(const std::string& path);
// Creates the folder and its parents; true when it exists afterwards.
bool makeDirs(const std::string& path);
// Creates an empty file when missing; true when it exists afterwards.
bool touchFile(const std::string& path);
// The whole file; false (out empty) when it cannot be read.
bool readWholeFile(const std::string& path, std::string& out);

// $LOCALAPPDATA if set, else $XDG_DATA_HOME, else ~/.local/share (trailing '/').
std::string localAppDataDir();

// The folder that stands for the root of the system drive (developer markers):
// $VEXA_SYSTEM_ROOT if set, else "/" (trailing '/').
std::string systemRootDir();

}  // namespace vexa::app
