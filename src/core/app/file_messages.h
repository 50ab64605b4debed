// What is wrong with a file the user names, in the language file's words:
// what a path is when it is no file ("/dev/zero is a device, not a file"),
// and why a file cannot be written. Without a text in the language file the
// English words stand in, never nothing.
#pragma once

#include <optional>
#include <string>

#include "app/fs_utils.h"

namespace vexa::app {

class Context;

// "_Err_NotAFile_Folder", "_Err_NotAFile_Device", "_Err_NotAFile_Fifo",
// "_Err_NotAFile_Socket", else "_Err_NotAFile_Other".
const char* notAFileKey(PathKind kind);
// "{path} is a folder, not a file." and the like.
std::string notAFileText(const Context& ctx, const std::string& path, PathKind kind);
// When the path names something that is no file (a folder, a device, a
// pipe, a socket): what it is, in words. Nothing for a file, a missing path
// or one that cannot be looked at.
std::optional<std::string> notAFileProblem(const Context& ctx, const std::string& path);
// A refused write: what the path is, or "{path} cannot be written: {reason}"
// ("_Err_FileWrite"). Empty for a written file.
std::string fileWriteText(const Context& ctx, const FileWrite& write);
// The language key of a refused write's text.
const char* fileWriteKey(const FileWrite& write);

}  // namespace vexa::app
