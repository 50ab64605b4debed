/*
 * Keeps one printer port from being used by two programs at once, with one flock-held lock file
 * per port. portLockFile maps a port string to a file name. Serial devices under /dev/ use LCK..
 * names in the system lock folder and also honour a live pid written there by other programs;
 * every other port uses a private per-user folder. PortLock's constructor reuses a lock this
 * process already holds through PortLocks' counted table, or else calls tryLock repeatedly until
 * it locks, fails, is stopped or passes the wait. Releasing drops one use, and the last use
 * removes the file and closes it; PortLocks' state is guarded by its mutex for all threads.
 */
#include "device/port_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app/context.h"
#include "app/fs_utils.h"
#include "app/text_utils.h"
#include "device/port_string.h"
#include "device/transport.h"

namespace vexa::device {

namespace {

// The longest stretch of a port's text kept in a file name; longer text is cut before its
// characters are replaced.
constexpr std::size_t kMaxNamePart = 80;

// FNV-1a, 64 bits, as 16 hex digits: tells apart the ports whose names
// became alike when their odd characters were replaced.
std::string hashOf(std::string_view text) {
    // Bytes are folded in as unsigned values, and the 64-bit result is printed as 16 hex digits,
    // which with the terminator fill out's 17 bytes.
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

// Letters, digits, '.', '-' and '_' as they are; every other character
// (a '/', a ':', a space, a byte of UTF-8) becomes '_'. Never longer than
// kMaxNamePart.
std::string namePart(std::string_view text) {
    std::string out;
    // The text is cut first: 'a/b' gives 'a_b', and a 100-character name keeps its first 80
    // characters.
    for (const char c : text.substr(0, kMaxNamePart)) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        out.push_back(plain ? c : '_');
    }
    return out;
}

// The device a path finally names ("/dev/serial/by-id/…" → "/dev/ttyUSB0").
std::string deviceOf(const std::string& path) {
    std::error_code ec;
    // canonical resolves every link, so two names of one device share one lock; a path that does
    // not resolve is only tidied lexically, e.g. '/dev/./ttyS0' becomes '/dev/ttyS0'.
    const auto real = std::filesystem::canonical(path, ec);
    if (!ec)
        return real.string();
    return std::filesystem::path(path).lexically_normal().string();
}

std::string programOfThisProcess() {
    std::error_code ec;
    // The running binary's file name goes into the lock files; 'vexa' is used when /proc cannot
    // tell it.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::string name = ec ? std::string() : exe.filename().string();
    return name.empty() ? std::string("vexa") : name;
}

bool processRuns(long pid) {
    // Signal 0 only tests for the process: success, or EPERM (it exists but cannot be signalled),
    // means it runs. Ids of 0 or below never count, since kill would address process groups.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// What a lock file says: the process id on its first line (ten columns, as
// serial programs write it), our programs add their name on the second.
PortHolder readHolder(int fd) {
    char buffer[256];
    // pread from offset 0 leaves the descriptor's position alone, and one byte of the buffer is
    // kept back. An empty or unreadable file gives pid 0 and no program.
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    PortHolder holder;
    if (n <= 0)
        return holder;
    const std::string_view text(buffer, static_cast<std::size_t>(n));
    std::size_t at = 0;
    // Example: '      4321\nmyprog\n' skips the padding, reads 4321, and then takes 'myprog' from
    // the second line. Digits stop being added once the value reaches 100000000, so a long number
    // cannot overflow.
    while (at < text.size() && text[at] == ' ')
        ++at;
    long pid = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && pid < 100000000)
        pid = pid * 10 + (text[at++] - '0');
    holder.pid = pid;
    const auto newline = text.find('\n', at);
    if (newline != std::string_view::npos) {
        std::string_view rest = text.substr(newline + 1);
        rest = rest.substr(0, rest.find('\n'));
        // Takes at most 64 characters of the second line, with odd characters replaced as in file
        // names.
        holder.program = namePart(rest.substr(0, 64));
    }
    if (holder.program.empty() && processRuns(pid)) {
        // Another serial program's file: its name as the system knows it.
        std::string comm;
        if (app::readWholeFile("/proc/" + std::to_string(pid) + "/comm", comm)) {
            comm = comm.substr(0, comm.find('\n'));
            holder.program = namePart(comm);
        }
    }
    return holder;
}

// The folder of the user's lock files: made private when missing, and used
// only when it is the user's own and nobody else may write into it.
bool preparePrivateFolder(const std::string& folder, std::string& error) {
    std::error_code ec;
    const std::filesystem::path path(folder);
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    // An existing folder is accepted here and checked below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st {};
    // lstat is used rather than stat, so a symbolic link in the folder's place is not a directory
    // and is refused.
    if (::lstat(folder.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    // The folder is refused when another user owns it or when group or others may write to it
    // (bits 022); e.g. 0775 fails, while 0700 and 0755 pass.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0) {
        error = "not a private folder of this user";
        return false;
    }
    return true;
}

std::string folderOfFile(const std::string& file) {
    const auto slash = file.rfind('/');
    // '/tmp/x/USB.lock' gives '/tmp/x', and a bare name gives '.'.
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

// One outcome of tryLock: Locked carries the open fd to keep, Busy the holder read from the file,
// Again a lock taken on a file that was replaced, and Error the system's words. fd stays -1 for
// every kind but Locked.
struct Attempt {
    enum Kind { Locked, Busy, Again, Error } kind = Error;
    int fd = -1;
    PortHolder holder;
    std::string error;  // Error: the system's words
};

Attempt tryLock(const std::string& file, const std::string& program, bool foreignLocksToo) {
    Attempt a;
    bool canWrite = true;
    // O_NOFOLLOW refuses a symbolic link at the name, O_NONBLOCK keeps open from waiting on a
    // special file, and O_CLOEXEC keeps the fd, and so the lock, from passing to programs started
    // by exec.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EACCES) {
        // Another user's file in the shared lock folder: its lock still
        // counts, only our name cannot go into it.
        fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        canWrite = false;
    }
    if (fd < 0) {
        a.error = std::strerror(errno);
        return a;
    }
    struct stat held {};
    // Only regular files are locked; the fd is closed on every path that does not return it.
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
        a.error = "not a regular file";
        ::close(fd);
        return a;
    }
    // The exclusive flock does not block, so a held lock fails at once with EWOULDBLOCK and the
    // caller decides whether to wait; an interrupted call is also treated as busy.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EWOULDBLOCK || err == EINTR) {
            a.kind = Attempt::Busy;
            a.holder = readHolder(fd);
        } else {
            a.error = std::strerror(err);
        }
        ::close(fd);
        return a;
    }
    // The holder before us removed the file as it let go: the lock we got
    // is on a file that no longer has the name. Take it again.
    struct stat named {};
    // The name must still lead to the very inode that is locked, with the same device and inode
    // numbers.
    if (::lstat(file.c_str(), &named) != 0 || named.st_dev != held.st_dev ||
        named.st_ino != held.st_ino) {
        ::close(fd);
        a.kind = Attempt::Again;
        return a;
    }
    if (foreignLocksToo) {
        // A serial program that locks by the file alone: a live process
        // named in it holds the port.
        const PortHolder other = readHolder(fd);
        // A file that names this process does not count as held by another program.
        if (other.pid != ::getpid() && processRuns(other.pid)) {
            ::close(fd);
            a.kind = Attempt::Busy;
            a.holder = other;
            return a;
        }
    }
    if (canWrite) {
        char pid[16];
        // Writes the pid right-aligned in ten columns with a newline, then the program's name: pid
        // 4321 gives '      4321\n' followed by 'vexa\n'. ftruncate cuts off any longer text a
        // previous holder left, and a short write leaves the file as it is.
        std::snprintf(pid, sizeof pid, "%10ld\n", static_cast<long>(::getpid()));
        const std::string text = pid + program + "\n";
        if (::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()))
            (void)::ftruncate(fd, static_cast<off_t>(text.size()));
    }
    a.kind = Attempt::Locked;
    a.fd = fd;
    return a;
}

// A folder's name as the start of a path in it: "" stays "", else it ends
// with one slash.
std::string folderWithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

}  // namespace

PortLockFolders PortLockFolders::forThisUser() {
    PortLockFolders f;
    // Only an absolute XDG_RUNTIME_DIR is used; otherwise a folder in /tmp named with the
    // effective uid keeps each user's files apart.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        f.user = folderWithSlash(runtime) + "vexa-utility/";
    else
        f.user = "/tmp/vexa-utility-" + std::to_string(::geteuid()) + "/";
    // Takes the first of the two system lock folders that this process may create files in. When
    // neither qualifies, serial stays empty and serial ports lock in the user folder.
    for (const char* folder : {"/run/lock/", "/var/lock/"}) {
        if (::access(folder, W_OK | X_OK) == 0) {
            f.serial = folder;
            break;
        }
    }
    return f;
}

std::string portLockFile(const PortLockFolders& folders, std::string_view portString) {
    const std::string user = folderWithSlash(folders.user);
    const std::optional<PortSpec> parsed = parsePortString(portString);
    // A port string that does not parse still gets a stable name of its own from its hash.
    if (!parsed)
        return user + "port-" + hashOf(portString) + ".lock";
    switch (parsed->kind) {
        case PortKind::Usb:
            // Every USB port string maps to this one file, so all USB ports share a single lock.
            return user + "USB.lock";
        case PortKind::Net: {
            // The host is lowercased first. Readable name parts may collide after replacement, so
            // the hash of host and port keeps them apart: 'Printer' on 9100 gives
            // 'NET_printer_9100-<16 hex digits>.lock'.
            const std::string host = app::toLowerAscii(parsed->host);
            const std::string port = std::to_string(parsed->tcpPort);
            return user + "NET_" + namePart(host) + "_" + port + "-" +
                   hashOf("NET," + host + ":" + port) + ".lock";
        }
        case PortKind::Serial: {
            const std::string device = deviceOf(parsed->device);
            // Only a device under /dev/ goes to the system folder, where tryLock also checks for a
            // foreign pid.
            if (!folders.serial.empty() && device.rfind("/dev/", 0) == 0) {
                std::string name = device.substr(5);
                std::replace(name.begin(), name.end(), '/', '_');
                const std::string plain = namePart(name);
                // The name other serial programs use, when it can be the file's name.
                if (plain == name)
                    return folderWithSlash(folders.serial) + "LCK.." + name;
                return folderWithSlash(folders.serial) + "LCK.." + plain + "-" + hashOf(device);
            }
            // Without a usable system folder, or for a device outside /dev/, the lock stays in
            // this user's private folder.
            return user + "serial_" + namePart(device) + "-" + hashOf(device) + ".lock";
        }
        case PortKind::Parallel: {
            const std::string device = deviceOf(parsed->device);
            return user + "parallel_" + namePart(device) + "-" + hashOf(device) + ".lock";
        }
    }
    return user + "port-" + hashOf(portString) + ".lock";
}

// ---- PortLocks ----

PortLocks::PortLocks()
    : program_(programOfThisProcess()), folders_(PortLockFolders::forThisUser()) {}

// Locks still held are let go by closing their fds; their files are left in place.
PortLocks::~PortLocks() {
    const std::lock_guard lock(mutex_);
    for (auto& [file, held] : held_)
        ::close(held.fd);
}

void PortLocks::setProgram(std::string name) {
    const std::lock_guard lock(mutex_);
    // The name is cleaned as file names are, because it is written into lock files.
    program_ = namePart(name);
}

std::string PortLocks::program() const {
    const std::lock_guard lock(mutex_);
    return program_;
}

void PortLocks::setFolders(PortLockFolders folders) {
    const std::lock_guard lock(mutex_);
    folders_ = std::move(folders);
}

PortLockFolders PortLocks::folders() const {
    const std::lock_guard lock(mutex_);
    return folders_;
}

void PortLocks::setWaitMs(int ms) {
    const std::lock_guard lock(mutex_);
    // A negative wait becomes 0, which means a single attempt and no waiting.
    waitMs_ = std::max(0, ms);
}

int PortLocks::waitMs() const {
    const std::lock_guard lock(mutex_);
    return waitMs_;
}

void PortLocks::setWaitNotice(WaitNotice notice) {
    const std::lock_guard lock(mutex_);
    waitNotice_ = std::move(notice);
}

bool PortLocks::holds(std::string_view portString) const {
    const std::lock_guard lock(mutex_);
    // The file name is computed from the current folders, so it matches only while the folders
    // stay as they were when the lock was taken.
    return held_.count(portLockFile(folders_, portString)) != 0;
}

// Adds a use to a lock this process already holds, so nested sessions on one port do not lock
// against each other.
bool PortLocks::share(const std::string& file) {
    const std::lock_guard lock(mutex_);
    const auto it = held_.find(file);
    if (it == held_.end())
        return false;
    ++it->second.users;
    return true;
}

void PortLocks::add(const std::string& file, int fd) {
    const std::lock_guard lock(mutex_);
    // The first fd stored for the file is kept and any later one is closed; either way the use is
    // counted, so each add needs one drop.
    Held& held = held_[file];
    if (held.fd >= 0)
        ::close(fd);  // another thread of ours got there first
    else
        held.fd = fd;
    ++held.users;
}

void PortLocks::drop(const std::string& file) {
    const std::lock_guard lock(mutex_);
    const auto it = held_.find(file);
    // Only the last use lets go: two uses and one drop leave the lock held.
    if (it == held_.end() || --it->second.users > 0)
        return;
    // The file goes while the lock is held, so that no lock files gather;
    // a program that opened it meanwhile sees the name gone and tries anew.
    struct stat held {
    }, named{};
    // The file is unlinked only when the name still leads to our locked file, so a file created
    // anew under the name is not removed.
    if (::fstat(it->second.fd, &held) == 0 && ::lstat(file.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        (void)::unlink(file.c_str());
    ::close(it->second.fd);
    held_.erase(it);
}

// ---- PortLock ----

PortLock::PortLock(Transport& t, std::string portString) : locks_(t.portLocks()) {
    // An empty port string means the transport's current port.
    if (portString.empty())
        portString = t.state().currentPort;
    const PortLockFolders folders = locks_.folders();
    file_ = portLockFile(folders, portString);
    // When this process already holds the lock, it counts as one more use and no file is opened.
    if (locks_.share(file_)) {
        status_ = PortLockStatus::Held;
        return;
    }
    const std::string folder = folderOfFile(file_);
    // The shared serial lock folder belongs to the system and is not made private; any other
    // folder must pass preparePrivateFolder first.
    const bool systemFolder =
        !folders.serial.empty() && folderWithSlash(folder) == folderWithSlash(folders.serial);
    std::string error;
    if (!systemFolder && !preparePrivateFolder(folder, error)) {
        failure_ = {FailureCause::Other, folder, error};
        return;
    }
    const std::string program = locks_.program();
    const int waitMs = locks_.waitMs();
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(waitMs);
    bool told = false;
    // Each round first reuses our own lock if another thread took it meanwhile, and otherwise
    // tries the file. Again retries at once, up to 100 times, and Error ends with the system's
    // reason.
    for (int again = 0;;) {
        if (locks_.share(file_)) {
            status_ = PortLockStatus::Held;
            return;
        }
        Attempt a = tryLock(file_, program, systemFolder);
        switch (a.kind) {
            case Attempt::Locked:
                locks_.add(file_, a.fd);
                status_ = PortLockStatus::Held;
                return;
            case Attempt::Error:
                failure_ = {FailureCause::Other, file_, a.error};
                return;
            case Attempt::Again:
                if (++again < 100)
                    continue;
                failure_ = {FailureCause::Other, file_, "the lock file keeps being replaced"};
                return;
            case Attempt::Busy:
                break;
        }
        // The holder is kept for the in-use text, and a stop request takes precedence over
        // waiting. With a wait of 0 ms, the first busy attempt already ends as InUse.
        holder_ = a.holder;
        if (t.stopRequested()) {
            status_ = PortLockStatus::Cancelled;
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            status_ = PortLockStatus::InUse;
            failure_ = portInUseFailure(holder_);
            return;
        }
        // The wait notice is sent once per lock, before the first sleep; it is copied under the
        // mutex and called only after the mutex is released.
        if (!told) {
            told = true;
            PortLocks::WaitNotice notice;
            {
                const std::lock_guard lock(locks_.mutex_);
                notice = locks_.waitNotice_;
            }
            if (notice)
                notice(holder_, waitMs);
        }
        // Sleeps 50 ms or whatever remains of the wait, whichever is shorter, so the deadline is
        // never overshot by a whole slice.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(50), deadline - now));
    }
}

PortLock::~PortLock() {
    release();
}

void PortLock::release() {
    // Marking the lock Released makes a second release, or the destructor after a release, do
    // nothing.
    if (status_ != PortLockStatus::Held)
        return;
    status_ = PortLockStatus::Released;
    locks_.drop(file_);
}

int PortLock::resultCode() const {
    switch (status_) {
        case PortLockStatus::Held:
        case PortLockStatus::Released:
            return kOk;
        case PortLockStatus::InUse:
            return kPortInUse;
        case PortLockStatus::Cancelled:
            return kCancelled;
        case PortLockStatus::Failed:
            break;
    }
    return kOpenFailed;
}

app::Notice PortLock::errorNotice(const app::Context& ctx, CodePlacement placement) const {
    // The code appears both in the text, placed as placement says, and as the notice's argument.
    return app::errorNotice("_Err_OpenPort", openErrorText(ctx, resultCode(), failure_, placement),
                            {std::to_string(resultCode())});
}

PortFailure portInUseFailure(const PortHolder& holder) {
    // where holds the program, or 'another program' when it is unknown, and systemText holds the
    // pid; these fill the {0} and {1} of the in-use line.
    return {FailureCause::InUse, holder.program.empty() ? "another program" : holder.program,
            std::to_string(holder.pid)};
}

std::string portInUseText(const app::Context& ctx, const PortHolder& holder) {
    return causeText(ctx, portInUseFailure(holder));
}

std::string portWaitText(const app::Context& ctx, const PortHolder& holder, int waitMs) {
    const PortFailure f = portInUseFailure(holder);
    // Seconds are rounded up: 2500 ms shows as 3 and 0 ms as 0.
    const std::string seconds = std::to_string((waitMs + 999) / 1000);
    const std::string text = ctx.text("_Busy_PrinterInUse");
    if (text.empty())
        return "The printer is in use by " + f.where + ", pid " + f.systemText +
               "; waiting up to " + seconds + " s …";
    // The language line receives program, pid and seconds as its three placeholders; without that
    // line, the English text above is used.
    return app::fillPlaceholders(text, {f.where, f.systemText, seconds});
}

}  // namespace vexa::device
