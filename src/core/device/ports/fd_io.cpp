#include "device/ports/fd_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace vexa::device::detail {

namespace {

using SteadyClock = std::chrono::steady_clock;

int msLeft(SteadyClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

bool waitForFd(int fd, short events, SteadyClock::time_point deadline, short& revents, int& err,
               const std::atomic<bool>* stop) {
    for (;;) {
        if (stop && stop->load())
            return false;
        int wait = msLeft(deadline);
        if (stop)
            wait = std::min(wait, 100);
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, wait);
        if (r > 0) {
            revents = p.revents;
            return true;
        }
        if (r == 0) {
            if (msLeft(deadline) == 0)
                return false;
            continue;  // a slice ended, the wait did not
        }
        if (errno != EINTR) {
            err = errno;
            revents = POLLERR;
            return true;
        }
    }
}

std::string errnoText(int err) {
    return std::strerror(err);
}

namespace {

// How long a write waits, once the printer's FIN has come in while its
// bytes were on their way, for the reset that says the printer closed
// before it read them. A printer on the network answers within a few
// milliseconds; a printer that read them and then closed sends none.
constexpr int kResetWaitMs = 200;

// The socket's pending error, or fallback when it has none.
int socketError(int fd, int fallback) {
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err == 0)
        err = fallback;
    return err;
}

// Before writing: has the printer closed the connection? Looked at without
// waiting. Its FIN ends the connection (printers do not half-close), and so
// do a reset and a socket error; bytes it sent before closing may still
// wait to be read.
bool peerClosed(int fd, int& err) {
    pollfd p{fd, static_cast<short>(POLLRDHUP), 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
        err = socketError(fd, ECONNRESET);
        return true;
    }
    if (p.revents & POLLRDHUP) {
        err = EPIPE;
        return true;
    }
    return false;
}

// After writing: did the printer throw our bytes away? A reset says so.
// When only its FIN has arrived, it closed while they were on their way:
// its answer to them (a reset, or nothing when it had read them) decides.
bool bytesRefused(int fd, int& err, SteadyClock::time_point deadline) {
    pollfd p{fd, static_cast<short>(POLLRDHUP), 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    if (!(p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
        if (!(p.revents & POLLRDHUP))
            return false;
        // Errors and hang-ups are always reported; nothing else is asked for.
        pollfd reset{fd, 0, 0};
        const int wait = std::min(kResetWaitMs, msLeft(deadline));
        if (::poll(&reset, 1, wait) <= 0)
            return false;
        if (!(reset.revents & (POLLERR | POLLHUP | POLLNVAL)))
            return false;
    }
    err = socketError(fd, ECONNRESET);
    return true;
}

}  // namespace

IoResult fdSettle(int fd, int timeoutMs, std::string* error) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    // TIOCOUTQ on a TCP socket counts the bytes not yet acknowledged by the
    // peer's kernel. Zero means the printer's side took them; a printer that
    // had closed answers them with a reset instead, which ends the wait too.
    int pending = 0;
    for (;;) {
        if (::ioctl(fd, TIOCOUTQ, &pending) != 0 || pending == 0)
            break;
        pollfd p{fd, 0, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
            break;
        if (msLeft(deadline) == 0) {
            if (error)
                *error = "the printer did not take the last " + std::to_string(pending) +
                         " bytes within " + std::to_string(timeoutMs) + " ms";
            return {IoStatus::Timeout, 0};
        }
        ::poll(nullptr, 0, 2);
    }
    // The printer's kernel acknowledges bytes for a connection that its
    // program has not even taken yet; a printer that closes right after
    // accepting does so within moments. Its FIN (and the reset that follows
    // for our unread bytes) is waited for a short while before the bytes
    // count as taken: a printer that keeps the connection costs this wait.
    pollfd closing{fd, static_cast<short>(POLLRDHUP), 0};
    ::poll(&closing, 1, kResetWaitMs);
    int err = 0;
    if (bytesRefused(fd, err, SteadyClock::now() + std::chrono::milliseconds(kResetWaitMs))) {
        if (error)
            *error = "the printer has reset the connection (" + errnoText(err) + ")";
        return {IoStatus::Disconnected, 0};
    }
    return {IoStatus::Ok, 0};
}

IoResult fdWriteAll(int fd, const std::uint8_t* data, std::size_t count, int timeoutMs, bool socket,
                    const std::atomic<bool>* stop, std::string* error) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t done = 0;
    // A socket whose printer has closed still takes bytes into the kernel's
    // buffer, and they are lost: a closed peer is a failed write. Before
    // writing, its FIN or reset shows; after writing, the reset with which a
    // printer that closed meanwhile answers our bytes.
    int closedErr = 0;
    if (socket && count > 0 && peerClosed(fd, closedErr)) {
        if (error)
            *error = "the printer has closed the connection (" + errnoText(closedErr) + ")";
        return {IoStatus::Disconnected, 0};
    }
    while (done < count) {
        const ssize_t n = socket ? ::send(fd, data + done, count - done, MSG_NOSIGNAL)
                                 : ::write(fd, data + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            const bool gone = errno == EPIPE || errno == ECONNRESET || errno == EIO ||
                              errno == ENODEV || errno == ENXIO;
            return {gone ? IoStatus::Disconnected : IoStatus::Error, done};
        }
        short revents = 0;
        int err = 0;
        if (!waitForFd(fd, POLLOUT, deadline, revents, err, stop))
            return {IoStatus::Timeout, done};
        if (revents & (POLLERR | POLLNVAL))
            return {IoStatus::Error, done};
        if ((revents & POLLHUP) && !(revents & POLLOUT))
            return {IoStatus::Disconnected, done};
    }
    if (socket && count > 0 && bytesRefused(fd, closedErr, deadline)) {
        if (error)
            *error = "the printer has reset the connection (" + errnoText(closedErr) + ")";
        return {IoStatus::Disconnected, done};
    }
    return {IoStatus::Ok, done};
}

namespace {

// recv() that also hands back the kernel's arrival stamp of the newest
// segment consumed, when the socket asked for stamps.
ssize_t recvStamped(int fd, std::uint8_t* buffer, std::size_t size, std::int64_t* arrivalNs) {
    if (!arrivalNs)
        return ::recv(fd, buffer, size, 0);
    iovec io{buffer, size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd, &msg, 0);
    if (n <= 0)
        return n;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS &&
            c->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
            timespec ts{};
            std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
            *arrivalNs = static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        }
    }
    return n;
}

}  // namespace

IoResult fdRead(int fd, std::uint8_t* buffer, std::size_t size, int timeoutMs, bool socket,
                std::int64_t* arrivalNs, const std::atomic<bool>* stop) {
    if (size == 0)
        return {IoStatus::Ok, 0};
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const ssize_t n =
            socket ? recvStamped(fd, buffer, size, arrivalNs) : ::read(fd, buffer, size);
        if (n > 0)
            return {IoStatus::Ok, static_cast<std::size_t>(n)};
        if (n == 0) {
            // End of stream: a closed socket. A pseudo-terminal or printer
            // device without data reads 0 too; treat it as "nothing yet".
            if (socket)
                return {IoStatus::Disconnected, 0};
        } else if (errno == EINTR) {
            continue;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            const bool gone =
                errno == ECONNRESET || errno == EIO || errno == ENODEV || errno == ENXIO;
            return {gone ? IoStatus::Disconnected : IoStatus::Error, 0};
        }
        if (msLeft(deadline) == 0)
            return {IoStatus::Timeout, 0};
        short revents = 0;
        int err = 0;
        if (!waitForFd(fd, POLLIN, deadline, revents, err, stop))
            return {IoStatus::Timeout, 0};
        if (revents & (POLLERR | POLLNVAL)) {
            if (!(revents & POLLIN))
                return {IoStatus::Error, 0};
        } else if ((revents & POLLHUP) && !(revents & POLLIN)) {
            return {IoStatus::Disconnected, 0};
        }
        if (!socket && !(revents & POLLIN))
            return {IoStatus::Timeout, 0};
    }
}

void FdPort::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    lastArrivalNs_ = 0;
}

IoResult FdPort::write(const std::uint8_t* data, std::size_t count, int timeoutMs) {
    if (fd_ < 0)
        return {IoStatus::Error, 0};
    lastError_.clear();
    return fdWriteAll(fd_, data, count, timeoutMs, socket_, stop_, &lastError_);
}

IoResult FdPort::read(std::uint8_t* buffer, std::size_t size, int timeoutMs) {
    if (fd_ < 0)
        return {IoStatus::Error, 0};
    if (!readable_)
        return {IoStatus::Timeout, 0};
    return fdRead(fd_, buffer, size, timeoutMs, socket_, arrivalStamps_ ? &lastArrivalNs_ : nullptr,
                  stop_);
}

IoResult FdPort::settle(int timeoutMs) {
    if (fd_ < 0)
        return {IoStatus::Error, 0};
    if (!socket_)
        return {IoStatus::Ok, 0};
    lastError_.clear();
    return fdSettle(fd_, timeoutMs, &lastError_);
}

int FdPort::quietForMs() const {
    if (!arrivalStamps_ || lastArrivalNs_ == 0)
        return -1;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t ago =
        static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec - lastArrivalNs_;
    // The stamps are wall-clock times: a clock set back makes them useless.
    if (ago < 0)
        return -1;
    return static_cast<int>(std::min<std::int64_t>(ago / 1000000, 1 << 30));
}

bool openCharDevice(const std::string& path, int& fd, bool& readable, std::string& error,
                    PortFailure& failure) {
    readable = true;
    failure = {};
    fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    int err = errno;
    if (fd < 0 && (err == EACCES || err == EPERM || err == EROFS)) {
        fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        readable = false;
        // Neither way in: the reason of the first try (permission) is the one to tell.
    }
    if (fd < 0) {
        error = path + ": " + errnoText(err);
        failure = failureOfErrno(err, path);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        ::close(fd);
        fd = -1;
        error = path + ": not a device";
        failure = {FailureCause::NotAPort, path, "not a device"};
        return false;
    }
    return true;
}

}  // namespace vexa::device::detail
