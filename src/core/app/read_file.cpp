// Reading a whole file, kept apart from the rest of the file helpers so the
// optional libraries can use it without pulling in std::filesystem.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/fs_utils.h"

namespace vexa::app {

FileRead readFileChecked(const std::string& path) {
    FileRead r;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        r.status = errno == ENOENT || errno == ENOTDIR ? FileRead::Missing : FileRead::Failed;
        r.error = std::strerror(errno);
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        r.status = FileRead::Failed;
        r.error = std::strerror(errno);
        ::close(fd);
        return r;
    }
    // Read straight into the string: the size is known, and a file that
    // grows meanwhile is read to its end all the same.
    std::string& out = r.bytes;
    out.assign(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 1, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == out.size())
            out.resize(out.size() * 2);
        const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            r.status = FileRead::Failed;
            r.error = std::strerror(errno);
            ::close(fd);
            out.clear();
            return r;
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.resize(used);
    r.status = FileRead::Ok;
    return r;
}

bool readWholeFile(const std::string& path, std::string& out) {
    FileRead r = readFileChecked(path);
    out = std::move(r.bytes);
    return r.status == FileRead::Ok;
}

}  // namespace vexa::app
