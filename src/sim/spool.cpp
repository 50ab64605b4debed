/*
 * Writes print jobs and received files to numbered files in a spool folder while their bytes
 * arrive. Spool picks each name by raising its own counter and creating the file with O_EXCL, so a
 * file that already exists is not opened. It returns a SpoolFile that owns the descriptor. The
 * caller appends bytes, closes the file, and only then may change its extension, usually to the
 * language jobLanguage finds in the first bytes. Without a folder, SpoolFile objects have no
 * descriptor and only count what they are given.
 */
#include "sim/spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace vexa::sim {

// ---------------------------------------------------------------- one file

SpoolFile::SpoolFile(SpoolFile&& other) noexcept {
    *this = std::move(other);
}

SpoolFile& SpoolFile::operator=(SpoolFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        size_ = other.size_;
        written_ = other.written_;
        limit_ = other.limit_;
        problem_ = std::move(other.problem_);
        other.fd_ = -1;
        other.size_ = 0;
        other.written_ = 0;
    }
    return *this;
}

SpoolFile::~SpoolFile() {
    close();
}

// size_ grows by every count even when nothing is written, so size() is the number of bytes
// received and written_ the number of bytes in the file. Bytes past the limit are dropped: with
// limit 100, written 90 and count 30, room is 10 and the other 20 are only counted. Only the first
// cut sets problem_, and a message already set is kept.
void SpoolFile::append(const std::uint8_t* data, std::size_t count) {
    size_ += count;
    if (fd_ < 0) {
        return;
    }
    std::size_t room = count;
    if (written_ + count > limit_) {
        room = static_cast<std::size_t>(limit_ - written_);
        if (problem_.empty()) {
            problem_ = "cut at " + std::to_string(limit_) + " bytes (the file limit)";
        }
    }
    std::size_t done = 0;
    // write may store fewer bytes than asked, so the loop goes on until room bytes are done. EINTR
    // retries. Any other error overwrites problem_ and closes the descriptor, so later appends
    // only count.
    while (done < room) {
        const ssize_t n = ::write(fd_, data + done, room - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            problem_ = std::string("cannot write: ") + std::strerror(errno);
            ::close(fd_);
            fd_ = -1;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    written_ += done;
}

void SpoolFile::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// Only a closed file with a path is renamed. link() fails when the target name exists, which
// leaves the old name and path_ as they were; on success the old name is unlinked. Example:
// job-0003.prn with "tspl" becomes job-0003.tspl.
void SpoolFile::renameExtension(const std::string& extension) {
    if (path_.empty() || fd_ >= 0) {
        return;
    }
    const std::filesystem::path from(path_);
    std::filesystem::path to = from;
    to.replace_extension(extension);
    if (to == from) {
        return;
    }
    // link() never replaces an existing name.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        path_ = to.string();
    }
}

// The prefixes are tried in order, so a head starting with "SIZE" is tspl even though it is also
// text. Otherwise a non-empty head counts as text when every byte is 0x20 or above (0x7F
// excepted), or is CR, LF or tab. An empty head gives prn.
std::string jobLanguage(std::string_view head) {
    if (head.starts_with("CLS") || head.starts_with("SIZE")) {
        return "tspl";
    }
    if (head.starts_with("! ")) {
        return "cpcl";
    }
    if (head.starts_with("^XA")) {
        return "zpl";
    }
    if (head.starts_with("N\r\n") || head.starts_with("N\n")) {
        return "epl";
    }
    const bool text = !head.empty() && std::all_of(head.begin(), head.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 ? u != 0x7F : (c == '\r' || c == '\n' || c == '\t');
    });
    return text ? "txt" : "prn";
}

// ---------------------------------------------------------------- the folder

namespace {

// True when the path's number is already used under any job extension, so open skips that number
// even when the .prn name itself is free. With the error_code overload a failed check does not
// throw; it reports the name as absent.
bool numberTaken(const std::string& path) {
    std::filesystem::path other(path);
    for (const char* ext : {".prn", ".png", ".tspl", ".cpcl", ".zpl", ".epl", ".txt"}) {
        other.replace_extension(ext);
        std::error_code ec;
        if (std::filesystem::exists(other, ec)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// An empty folder is accepted and puts the spool in count-only mode. A folder that cannot be
// created, or is not a directory, throws.
Spool::Spool(std::string folder, std::uint64_t fileLimit)
    : folder_(std::move(folder)), fileLimit_(fileLimit) {
    if (folder_.empty()) {
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (ec || !std::filesystem::is_directory(folder_)) {
        throw std::runtime_error("cannot create the spool folder " + folder_ +
                                 (ec ? ": " + ec.message() : std::string()));
    }
}

SpoolFile Spool::openJob() {
    return open("job", ".prn", UINT64_MAX);
}

// Uses the same stem and counter as openJob, so a picture and a job opened in one run get
// different numbers. Neither has a size limit.
SpoolFile Spool::openPicture() {
    return open("job", ".png", UINT64_MAX);
}

// Any kind outside the list becomes "file", so only listed names reach the file name. Received
// files, unlike jobs, are capped at fileLimit_.
SpoolFile Spool::openFile(std::string_view kind) {
    std::string known = "file";
    for (const char* k : {"bitmaps", "fonts", "userfont", "ota", "firmware"}) {
        if (kind == k) {
            known = k;
        }
    }
    return open("file", "-" + known + ".bin", fileLimit_);
}

// Without a folder the file has no descriptor and no path, but it keeps the limit, so append still
// counts. counter_ only rises and is shared by all stems. %04d pads to four digits: 9 gives 0009,
// while 12345 stays as it is. EEXIST moves on to the next number. Any other open error stops at
// once with problem_ set. After 100000 tries the file is returned closed, with a problem.
SpoolFile Spool::open(const std::string& stem, const std::string& ext, std::uint64_t limit) {
    SpoolFile file;
    file.limit_ = limit;
    if (folder_.empty()) {
        return file;
    }
    // The folder may have been removed while serving.
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    for (int attempt = 0; attempt < 100000; ++attempt) {
        char number[16];
        std::snprintf(number, sizeof number, "%04d", ++counter_);
        const std::string path =
            (std::filesystem::path(folder_) / (stem + "-" + number + ext)).string();
        // A job of an earlier run may hold this number under its language's
        // extension; its name would keep the new job from being renamed.
        if (stem == "job" && numberTaken(path)) {
            continue;
        }
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            file.fd_ = fd;
            file.path_ = path;
            return file;
        }
        if (errno != EEXIST) {
            file.problem_ = "cannot create " + path + ": " + std::strerror(errno);
            return file;
        }
    }
    file.problem_ = "no free file name in " + folder_;
    return file;
}

}  // namespace vexa::sim
