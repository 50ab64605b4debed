#include "app/fs_utils.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

namespace vexa::app {

namespace fs = std::filesystem;

fs::path executableDir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return (ec ? fs::current_path() : exe.parent_path()) / "";
}

bool fileExists(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool dirExists(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeDirs(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    return dirExists(path);
}

bool touchFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

fs::path resolveLinks(const fs::path& path) {
    fs::path current = path;
    // As many steps as the kernel follows before it gives up (ELOOP).
    for (int step = 0; step < 40; ++step) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(current, ec)))
            return current;
        const fs::path target = fs::read_symlink(current, ec);
        if (ec || target.empty())
            return current;
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return current;
}

PathKind pathKindOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT ? PathKind::Missing : PathKind::Unknown;
    if (S_ISREG(st.st_mode))
        return PathKind::File;
    if (S_ISDIR(st.st_mode))
        return PathKind::Folder;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return PathKind::Device;
    if (S_ISFIFO(st.st_mode))
        return PathKind::Fifo;
    if (S_ISSOCK(st.st_mode))
        return PathKind::Socket;
    return PathKind::Unknown;
}

const char* pathKindWords(PathKind kind) {
    switch (kind) {
        case PathKind::Missing:
            return "missing";
        case PathKind::File:
            return "a file";
        case PathKind::Folder:
            return "a folder";
        case PathKind::Device:
            return "a device";
        case PathKind::Fifo:
            return "a named pipe (FIFO)";
        case PathKind::Socket:
            return "a socket";
        case PathKind::Unknown:
            break;
    }
    return "not a regular file";
}

std::string FileWrite::text() const {
    switch (status) {
        case Written:
            return {};
        case NotAFile:
            return path + " is " + pathKindWords(kind) + ", not a file";
        case Failed:
            break;
    }
    return path + " cannot be written: " + reason();
}

std::string FileWrite::reason() const {
    const std::string words = std::strerror(error);
    return where == path ? words : where + ": " + words;
}

namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr std::string_view kTemporaryMark = ".tmp";

// A name beside target that no other writer uses: created with O_EXCL.
// NAME.tmpPID-N-R: the process that writes it, its count of writes and a
// random number.
int createTemporaryBeside(const std::string& target, std::string& tmp) {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmp = target + std::string(kTemporaryMark) + std::to_string(::getpid()) + "-" +
              std::to_string(counter.fetch_add(1)) + "-" + std::to_string(random() % 100000);
        // 0666 less the umask, as for any new file of the user.
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// The writer's process id when `name` is a temporary file of `base` as
// createTemporaryBeside names them (BASE.tmpPID-N-R), else 0.
pid_t writerOfTemporary(std::string_view name, std::string_view base) {
    if (name.size() <= base.size() + kTemporaryMark.size() || name.substr(0, base.size()) != base ||
        name.substr(base.size(), kTemporaryMark.size()) != kTemporaryMark)
        return 0;
    name.remove_prefix(base.size() + kTemporaryMark.size());
    long long numbers[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        std::size_t digits = 0;
        while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9' && digits < 12)
            numbers[i] = numbers[i] * 10 + (name[digits++] - '0');
        if (digits == 0)
            return 0;
        name.remove_prefix(digits);
        if (i < 2) {
            if (name.empty() || name.front() != '-')
                return 0;
            name.remove_prefix(1);
        }
    }
    return name.empty() && numbers[0] > 0 && numbers[0] <= INT32_MAX
               ? static_cast<pid_t>(numbers[0])
               : 0;
}

// Removes the temporary files of target that a writer left when it was
// killed between making one and renaming it: those of processes that no
// longer run. A live writer's file (another program saving the same file
// now) is left alone.
void removeDeadWritersTemporaries(const std::string& target) {
    const std::string folder = folderOf(target);
    const std::string base = baseNameOf(target);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t writer = writerOfTemporary(entry->d_name, base);
        if (writer == 0 || writer == ::getpid())
            continue;
        if (::kill(writer, 0) == 0 || errno != ESRCH)
            continue;  // it runs (or is not ours to ask about)
        const std::string path = (fs::path(folder) / entry->d_name).string();
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            (void)::unlink(path.c_str());
    }
    ::closedir(dir);
}

}  // namespace

FileWrite replaceFile(const fs::path& pathGiven, std::string_view bytes) {
    const std::string path = pathGiven.string();
    FileWrite w;
    w.path = path;
    w.where = path;
    auto fail = [&](int err, std::string where = {}) {
        w.status = FileWrite::Failed;
        w.error = err;
        if (!where.empty())
            w.where = std::move(where);
        return w;
    };
    auto notAFile = [&](PathKind kind) {
        w.status = FileWrite::NotAFile;
        w.kind = kind;
        return w;
    };
    if (path.empty())
        return fail(ENOENT);
    // Through a symbolic link the file it names is replaced, and the link stays.
    const std::string target = resolveLinks(path).string();
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    if (!existed && errno != ENOENT)
        return fail(errno);
    if (existed && !S_ISREG(old.st_mode))
        return notAFile(pathKindOf(target));
    removeDeadWritersTemporaries(target);
    std::string tmp;
    const int fd = createTemporaryBeside(target, tmp);
    if (fd < 0) {
        // No new file can be made in the folder: the folder is what refuses.
        const int err = errno;
        return fail(err, err == ENOENT ? std::string() : folderOf(target));
    }
    int err = 0;
    std::size_t done = 0;
    while (done < bytes.size() && err == 0) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            err = n < 0 ? errno : EIO;
    }
    if (err == 0 && existed) {
        // The new file takes the old one's place with its rights: a list made
        // read-only for others stays so. Only root may give it another owner.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            (void)::fchown(fd, old.st_uid, old.st_gid);
        if (::fchmod(fd, old.st_mode & 07777) != 0)
            err = errno;
    }
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    // Looked at once more right before the rename: what took the file's
    // place meanwhile (a pipe, a device) is not replaced either.
    PathKind now = PathKind::File;
    if (err == 0) {
        struct stat st {};
        if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            now = pathKindOf(target);
    }
    if (err == 0 && now == PathKind::File && ::rename(tmp.c_str(), target.c_str()) != 0)
        err = errno;
    if (err != 0 || now != PathKind::File) {
        ::unlink(tmp.c_str());
        return err != 0 ? fail(err) : notAFile(now);
    }
    // The rename is an entry of the folder: syncing the folder makes it last.
    const int dir = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    w.status = FileWrite::Written;
    return w;
}

bool writeFileAtomically(const fs::path& path, std::string_view bytes, std::string* error) {
    const FileWrite w = replaceFile(path, bytes);
    if (!w && error)
        *error = w.text();
    return static_cast<bool>(w);
}

FileLock::FileLock(const fs::path& path, bool create, int waitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        const int flags = O_RDONLY | O_CLOEXEC | (create ? O_CREAT : 0);
        const int fd = ::open(path.c_str(), flags, 0666);
        if (fd < 0) {
            error_ = path.string() + ": " + std::strerror(errno);
            return;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            if (err != EWOULDBLOCK && err != EINTR) {
                error_ = path.string() + ": " + std::strerror(err);
                return;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                error_ = path.string() + ": in use by another program";
                return;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
            continue;
        }
        // Another writer may have renamed a new file over the one we locked
        // while we waited: then the lock guards nothing, take it again.
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            fd_ = fd;
            return;
        }
        ::close(fd);
        if (!create && ::stat(path.c_str(), &named) != 0) {
            error_ = path.string() + ": " + std::strerror(ENOENT);
            return;
        }
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0)
        ::close(fd_);  // closing the last descriptor releases the lock
}

fs::path systemRootDir() {
    if (const char* v = std::getenv("VEXA_SYSTEM_ROOT"); v && *v)
        return fs::path(v) / "";
    return "/";
}

}  // namespace vexa::app
