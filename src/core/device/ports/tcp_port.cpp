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
        failure_ = {};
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
            // Digits and dots that are no address ("300.1.1.1") are no host
            // name either (a top-level domain is never all digits): the
            // resolver is not asked.
            if (dottedDigits(spec_.host)) {
                setFailure({FailureCause::HostNotFound, spec_.host, "not an address"},
                           spec_.host + ": not an address");
                return false;
            }
            hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
            gai = ::getaddrinfo(spec_.host.c_str(), service.c_str(), &hints, &list);
        }
        if (gai != 0) {
            const int err = errno;
            setFailure(resolverFailure(gai, err), spec_.host + ": " + ::gai_strerror(gai));
            return false;
        }
        setFailure({FailureCause::Other, where(), "no address"}, where() + ": no address");
        for (addrinfo* a = list; a && fd_ < 0; a = a->ai_next)
            connectOne(a);
        ::freeaddrinfo(list);
        return fd_ >= 0;
    }

  private:
    // "host:port", an IPv6 address in brackets.
    std::string where() const {
        const bool v6 = spec_.host.find(':') != std::string::npos;
        return (v6 ? "[" + spec_.host + "]" : spec_.host) + ":" + std::to_string(spec_.tcpPort);
    }

    static bool dottedDigits(const std::string& host) {
        return !host.empty() && host.find_first_not_of("0123456789.") == std::string::npos;
    }

    PortFailure resolverFailure(int gai, int err) const {
        switch (gai) {
            case EAI_NONAME:
#ifdef EAI_NODATA
            case EAI_NODATA:
#endif
                return {FailureCause::HostNotFound, spec_.host, ::gai_strerror(gai)};
            case EAI_AGAIN:
            case EAI_FAIL:
                return {FailureCause::NameLookupFailed, spec_.host, ::gai_strerror(gai)};
            case EAI_SYSTEM:
                return failureOfErrno(err, spec_.host);
            default:
                return {FailureCause::Other, spec_.host, ::gai_strerror(gai)};
        }
    }

    void connectOne(const addrinfo* a) {
        const int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            const int err = errno;
            setFailure(failureOfErrno(err, where()), errnoText(err));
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
            setFailure(failureOfErrno(err, where()), where() + ": " + errnoText(err));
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
        failure_ = {};
    }

    PortSpec spec_;
};

}  // namespace

std::unique_ptr<Port> makeTcpPort(const PortSpec& target) {
    return std::make_unique<TcpPort>(target);
}

}  // namespace vexa::device::detail
