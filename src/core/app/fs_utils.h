// Folders and files of the installation and the user.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vexa::app {

// Folder of the running executable, ending in a separator.
std::filesystem::path executableDir();

bool fileExists(const std::filesystem::path& path);
bool dirExists(const std::filesystem::path& path);
// Creates the folder and its parents; true when it exists afterwards.
bool makeDirs(const std::filesystem::path& path);
// Creates an empty file when missing; true when it exists afterwards.
bool touchFile(const std::filesystem::path& path);
// The whole file; false (out empty) when it cannot be read.
bool readWholeFile(const std::filesystem::path& path, std::string& out);

// A whole file, telling a missing file from one that cannot be read.
struct FileRead {
    enum Status {
        Ok,
        Missing,
        Failed,
        // Only with a limit:
        Folder,
        NotRegular,   // a device, a pipe
        TooLarge,     // size holds the size the file has
        GrewTooLarge  // it was small enough, and grew beyond the limit while read
    } status = Missing;
    std::string bytes;
    // Why it was not read: the system's words ("Permission denied", for a
    // folder "Is a directory"), or "not a regular file".
    std::string error;
    std::uint64_t size = 0;
};
FileRead readFileChecked(const std::filesystem::path& path);
// A file the user names, read whole only when it is a regular file of at
// most limit bytes: a device or a pipe could be read forever, and opening a
// pipe never waits for a writer.
FileRead readFileChecked(const std::filesystem::path& path, std::size_t limit);

// The file a path finally names: symbolic links are followed (a relative
// target against the folder of its link), also when the last target does not
// exist yet. The path itself when it is no link.
std::filesystem::path resolveLinks(const std::filesystem::path& path);

// What a path names, its symbolic links followed.
enum class PathKind { Missing, File, Folder, Device, Fifo, Socket, Unknown };
PathKind pathKindOf(const std::filesystem::path& path);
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
FileWrite replaceFile(const std::filesystem::path& path, std::string_view bytes);
// The same; false (old file untouched, FileWrite::text() in *error) when it
// cannot be written.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::string* error = nullptr);

// An advisory lock (flock) on a file for one read-modify-write: every writer
// that takes it re-reads the file under it, so no change is lost between
// processes. The file is created empty when missing (create). Because a
// rewrite renames a new file over the old one, the lock is taken again
// whenever the path names another file once it is held. Waits up to
// waitMs for another holder, then fails.
class FileLock {
  public:
    explicit FileLock(const std::filesystem::path& path, bool create = true, int waitMs = 10000);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool locked() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }

  private:
    int fd_ = -1;
    std::string error_;
};

// The folder that stands for the root of the system drive (developer markers):
// $VEXA_SYSTEM_ROOT if set, else "/" (ending in a separator).
std::filesystem::path systemRootDir();

}  // namespace vexa::app
