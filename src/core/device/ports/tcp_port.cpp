// NET ports: a TCP connection to the printer's raw port (9100 unless given).
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "device/ports/fd_io.h"
#include "device/ports/ports.h"

namespace vexa::device::detail {

namespace {

// A printer on the local network answers a connect at once; three seconds
// cover a busy print server without leaving the user waiting on a wrong address.
constexpr int kConnectTimeoutMs = 3000;

class TcpPort final : public FdPort {
  public:
    explicit TcpPort(PortSpec target) : spec_(std::move(target)) { socket_ = true; }

    bool open() override {
        close();
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        const std::string service = std::to_string(spec_.tcpPort);
        // A printer address is nearly always numeric: take it as it is, and
        // ask the resolver (which first lists the host's own addresses) only
        // for a name.
        hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
        int gai = ::getaddrinfo(spec_.host.c_str(), service.c_str(), &hints, &list);
        if (gai == EAI_NONAME) {
            hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
            gai = ::getaddrinfo(spec_.host.c_str(), service.c_str(), &hints, &list);
        }
        if (gai != 0) {
            lastError_ = spec_.host + ": " + ::gai_strerror(gai);
            return false;
        }
        lastError_ = spec_.host + ":" + service + ": no address";
        for (addrinfo* a = list; a && fd_ < 0; a = a->ai_next)
            connectOne(a);
        ::freeaddrinfo(list);
        return fd_ >= 0;
    }

  private:
    void connectOne(const addrinfo* a) {
        const int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastError_ = errnoText(errno);
            return;
        }
        int err = 0;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            err = errno;
            if (err == EINPROGRESS) {
                short revents = 0;
                int pollErr = 0;
                const auto deadline =
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
                if (!waitForFd(fd, POLLOUT, deadline, revents, pollErr, stop_)) {
                    err = ETIMEDOUT;
                } else {
                    socklen_t len = sizeof err;
                    err = 0;
                    if (pollErr != 0)
                        err = pollErr;
                    else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                        err = errno ? errno : EIO;
                }
            }
        }
        if (err != 0) {
            lastError_ = spec_.host + ":" + std::to_string(spec_.tcpPort) + ": " + errnoText(err);
            ::close(fd);
            return;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
        // Arrival stamps let a read tell that a reply which came in during the
        // caller's pause is complete, without waiting out the reply gap again.
        arrivalStamps_ = ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one) == 0;
        fd_ = fd;
        lastError_.clear();
    }

    PortSpec spec_;
};

}  // namespace

std::unique_ptr<Port> makeTcpPort(const PortSpec& target) {
    return std::make_unique<TcpPort>(target);
}

}  // namespace vexa::device::detail
