#include "device/ports/fd_io.h"

#include <fcntl.h>
#include <poll.h>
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

namespace {}  // namespace

std::string errnoText(int err) {
    return std::strerror(err);
}

IoResult fdWriteAll(int fd, const std::uint8_t* data, std::size_t count, int timeoutMs, bool socket,
                    const std::atomic<bool>* stop) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t done = 0;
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
    return fdWriteAll(fd_, data, count, timeoutMs, socket_, stop_);
}

IoResult FdPort::read(std::uint8_t* buffer, std::size_t size, int timeoutMs) {
    if (fd_ < 0)
        return {IoStatus::Error, 0};
    if (!readable_)
        return {IoStatus::Timeout, 0};
    return fdRead(fd_, buffer, size, timeoutMs, socket_, arrivalStamps_ ? &lastArrivalNs_ : nullptr,
                  stop_);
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
