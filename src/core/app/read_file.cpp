// Reading a whole file, kept apart from the rest of the file helpers so the
// optional libraries link no more of them than this.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#include "app/fs_utils.h"

namespace vexa::app {

namespace {

// Reads from fd to its end, or until more than limit bytes came; the
// size the file had when opened is the first guess.
FileRead readOpenFile(int fd, std::size_t sizeHint, std::size_t limit) {
    FileRead r;
    // Read straight into the string: the size is known, and a file that
    // grows meanwhile is read to its end all the same (up to the limit).
    std::string& out = r.bytes;
    out.assign(std::min(sizeHint, limit) + 1, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == out.size()) {
            if (used > limit)
                break;
            out.resize(std::min(out.size() * 2, limit + 1));
        }
        const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            r.status = FileRead::Failed;
            r.error = std::strerror(errno);
            out.clear();
            return r;
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    out.resize(used);
    if (used > limit) {
        r.status = FileRead::GrewTooLarge;
        r.size = used;
        out.clear();
        return r;
    }
    r.status = FileRead::Ok;
    return r;
}

FileRead readFile(const std::filesystem::path& path, std::optional<std::size_t> limit) {
    // Without O_NONBLOCK, opening a pipe would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (limit ? O_NONBLOCK : 0));
    if (fd < 0) {
        FileRead r;
        r.status = errno == ENOENT || errno == ENOTDIR ? FileRead::Missing : FileRead::Failed;
        r.error = std::strerror(errno);
        return r;
    }
    struct stat st {};
    FileRead r;
    if (::fstat(fd, &st) != 0) {
        r.status = FileRead::Failed;
        r.error = std::strerror(errno);
    } else if (limit && S_ISDIR(st.st_mode)) {
        r.status = FileRead::Folder;
        r.error = std::strerror(EISDIR);
    } else if (limit && !S_ISREG(st.st_mode)) {
        r.status = FileRead::NotRegular;
        r.error = "not a regular file";
    } else if (limit && static_cast<std::uint64_t>(st.st_size) > *limit) {
        r.status = FileRead::TooLarge;
        r.size = static_cast<std::uint64_t>(st.st_size);
    } else {
        r = readOpenFile(fd, static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0),
                         limit.value_or(std::numeric_limits<std::size_t>::max() - 1));
    }
    ::close(fd);
    return r;
}

}  // namespace

FileRead readFileChecked(const std::filesystem::path& path) {
    return readFile(path, std::nullopt);
}

FileRead readFileChecked(const std::filesystem::path& path, std::size_t limit) {
    return readFile(path, limit);
}

bool readWholeFile(const std::filesystem::path& path, std::string& out) {
    FileRead r = readFileChecked(path);
    out = std::move(r.bytes);
    return r.status == FileRead::Ok;
}

}  // namespace vexa::app
