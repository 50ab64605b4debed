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

// A whole file, telling a missing file from one that cannot be read.
struct FileRead {
    enum Status { Ok, Missing, Failed } status = Missing;
    std::string bytes;
    std::string error;  // the system's words for a failure ("Permission denied")
};
FileRead readFileChecked(const std::string& path);

// The file a path finally names: symbolic links are followed (a relative
// target against the folder of its link), also when the last target does not
// exist yet. The path itself when it is no link.
std::string resolveLinks(const std::string& path);

// What a path names, its symbolic links followed.
enum class PathKind { Missing, File, Folder, Device, Fifo, Socket, Unknown };
PathKind pathKindOf(const std::string& path);
// "a folder", "a device", "a named pipe (FIFO)", "a socket", … (English).
const char* pathKindWords(PathKind kind);

// What a write of a whole file came to.
struct FileWrite {
    enum Status {
        Written,
        NotAFile,  // the path names a folder, a device, a pipe or a socket: left alone
        Failed,    // the system refused (error), the old file is untouched
    } status = Failed;
    PathKind kind = PathKind::Missing;  // NotAFile: what the path names
    std::string path;                   // as given
    // What refused: the path, or the folder a new file could not be made in.
    std::string where;
    int error = 0;  // Failed: errno
    explicit operator bool() const { return status == Written; }
    // In English: "/dev/null is a device, not a file", "/ro/a.png cannot be
    // written: /ro: Permission denied".
    std::string text() const;
    // Failed: why, "/ro: Permission denied" (the folder named when it refused).
    std::string reason() const;
};

// Replaces the file a path names (through its symbolic links) with bytes.
// Only a regular file or a missing path is replaced: a folder, a device, a
// pipe or a socket is never touched (NotAFile). The bytes go to a new file
// in the same folder (NAME.tmpPID-N-R), which gets the old file's
// permissions (and owner where allowed) and is synced, then renamed over
// the old one, and the folder is synced so the rename itself lasts. A crash
// leaves the old file or the new one, never half of one; the temporary
// files a killed writer left beside the same file are removed by the next
// write of it. Every file written for the user goes through here.
FileWrite replaceFile(const std::string& path, std::string_view bytes);
// The same; false (old file untouched, FileWrite::text() in *error) when it
// cannot be written.
bool writeFileAtomically(const std::string& path, std::string_view bytes,
                         std::string* error = nullptr);

// An advisory lock (flock) on a file for one read-modify-write: every writer
// that takes it re-reads the file under it, so no change is lost between
// processes. The file is created empty when missing (create). Because a
// rewrite renames a new file over the old one, the lock is taken again
// whenever the path names another file once it is held. Waits up to
// waitMs for another holder, then fails.
class FileLock {
  public:
    explicit FileLock(const std::string& path, bool create = true, int waitMs = 10000);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool locked() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }

  private:
    int fd_ = -1;
    std::string error_;
};

// $LOCALAPPDATA if set, else $XDG_DATA_HOME, else ~/.local/share (trailing '/').
std::string localAppDataDir();

// The folder that stands for the root of the system drive (developer markers):
// $VEXA_SYSTEM_ROOT if set, else "/" (trailing '/').
std::string systemRootDir();

}  // namespace vexa::app
