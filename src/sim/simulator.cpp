// The simulator's I/O: TCP listener and client, pseudo-terminal, the
// serving thread, faults, the hex log and the spool folder.
#include "sim/simulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include "app/text_utils.h"
#include "sim/session.h"
#include "sim/wire.h"

namespace vexa::sim {

namespace {

using namespace std::chrono_literals;

constexpr auto kPtyReopenPoll = 50ms;
constexpr std::size_t kReadChunk = 65536;
// Requests kept for requests(); a long demo run forgets the oldest.
constexpr std::size_t kMaxRecorded = 100000;

std::string errnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

void setNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

speed_t baudConstant(int baud) {
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 921600:
            return B921600;
        default:
            break;
    }
    throw std::invalid_argument("unsupported baud rate " + std::to_string(baud) +
                                " (1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, "
                                "230400, 460800, 921600)");
}

std::string timeStamp(std::chrono::system_clock::time_point t) {
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&secs, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
    char out[48];
    std::snprintf(out, sizeof out, "%s.%03d", buf, static_cast<int>(ms));
    return out;
}

// Spool file kinds come from a fixed list, never from what a client sent.
std::string spoolKind(const std::string& kind) {
    for (const char* known : {"bitmaps", "fonts", "userfont", "ota", "firmware"}) {
        if (kind == known) {
            return known;
        }
    }
    return "file";
}

bool faultMatchesRequest(const std::string& filter, const Request& rq) {
    if (filter.empty()) {
        return true;
    }
    if (app::equalsNoCase(filter, rq.name)) {
        return true;
    }
    return !rq.key.empty() && app::equalsNoCase(filter, rq.name + ":" + rq.key);
}

bool faultApplies(const Fault& f, const Event& ev) {
    if (!faultMatchesRequest(f.request, ev.request)) {
        return false;
    }
    const std::string& name = ev.request.name;
    switch (f.kind) {
        case FaultKind::BadChecksum:
            return ev.reply && (name == "param_read" || name == "download_packet");
        case FaultKind::BadMarker:
            return ev.reply &&
                   (name == "param_read" || name == "download_packet" || name == "ota_frame");
        case FaultKind::DropAfter:
            return ev.reply || !f.request.empty();
        default:
            return ev.reply.has_value();
    }
}

struct Outgoing {
    Clock::time_point due;
    Bytes data;
    std::size_t sent = 0;
    bool dropAfter = false;
};

struct Channel {
    Channel(int fd_, bool pty_, Session s) : fd(fd_), pty(pty_), session(std::move(s)) {}
    int fd;
    bool pty;
    Session session;
    std::deque<Outgoing> outbox;
};

}  // namespace

struct Simulator::Impl {
    Impl(Profile profile, Options opts) : state(std::move(profile)), options(std::move(opts)) {
        wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wakeFd < 0) {
            throw std::runtime_error(errnoText("eventfd"));
        }
        if (!options.spoolDir.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(options.spoolDir, ec);
            if (ec || !std::filesystem::is_directory(options.spoolDir)) {
                throw std::runtime_error("cannot create the spool folder " + options.spoolDir +
                                         (ec ? ": " + ec.message() : std::string()));
            }
        }
        if (!options.logPath.empty()) {
            log.open(options.logPath, std::ios::app);
            if (!log) {
                throw std::runtime_error("cannot open the log file " + options.logPath);
            }
        }
    }

    ~Impl() {
        for (int fd : listeners) {
            ::close(fd);
        }
        if (ptyMaster >= 0) {
            ::close(ptyMaster);
        }
        ::close(wakeFd);
    }

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    PrinterState state;
    Options options;
    std::vector<Fault> faults;
    std::deque<Request> requests;    // the most recent kMaxRecorded
    std::size_t recordedTotal = 0;   // every request ever recorded
    std::vector<std::string> jobs;   // spooled print jobs
    std::vector<std::string> files;  // spooled downloads and firmware
    int connections = 0;
    int spoolCounter = 0;
    std::ofstream log;

    std::vector<int> listeners;
    int ptyMaster = -1;
    std::string ptyPath;
    bool ptyHungUp = false;
    std::unique_ptr<Channel> tcp;
    std::unique_ptr<Channel> pty;

    int wakeFd = -1;
    std::thread thread;
    std::atomic<bool> stopping{false};
    bool started = false;

    void wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(wakeFd, &one, sizeof one);
    }

    void writeLog(const std::string& channel, const std::string& text,
                  std::chrono::system_clock::time_point t = std::chrono::system_clock::now()) {
        if (!log.is_open()) {
            return;
        }
        log << timeStamp(t) << ' ' << channel << ' ' << text << '\n';
        log.flush();
    }

    std::string spoolFile(const std::string& stem, const std::string& ext, const Bytes& data) {
        if (options.spoolDir.empty()) {
            return {};
        }
        std::error_code ec;
        std::filesystem::create_directories(options.spoolDir, ec);
        for (int attempt = 0; attempt < 100000; ++attempt) {
            char number[16];
            std::snprintf(number, sizeof number, "%04d", ++spoolCounter);
            const std::string path =
                (std::filesystem::path(options.spoolDir) / (stem + "-" + number + ext)).string();
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0) {
                if (errno == EEXIST) {
                    continue;
                }
                writeLog("spool", errnoText("cannot write " + path));
                return {};
            }
            std::size_t done = 0;
            bool ok = true;
            while (done < data.size()) {
                const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
                if (n < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    ok = false;
                    break;
                }
                done += static_cast<std::size_t>(n);
            }
            ::close(fd);
            if (!ok) {
                writeLog("spool", errnoText("cannot write " + path));
                return {};
            }
            return path;
        }
        return {};
    }

    // Turns one event into the request record, the spool file and the bytes to send.
    void process(Channel& ch, Event ev, Clock::time_point now) {
        Request& rq = ev.request;
        if (ev.spool == Event::Spool::Job) {
            rq.key = spoolFile("job", ".prn", rq.raw);
            if (!rq.key.empty()) {
                jobs.push_back(rq.key);
            }
        } else if (ev.spool == Event::Spool::File) {
            const std::string path =
                spoolFile("file", "-" + spoolKind(ev.spoolKind) + ".bin", ev.spoolData);
            if (!path.empty()) {
                files.push_back(path);
                rq.detail += ", spooled as " + path;
            }
        }

        Bytes reply = ev.reply.value_or(Bytes{});
        bool answer = ev.reply.has_value();
        std::chrono::milliseconds delay{0};
        std::optional<std::chrono::milliseconds> splitPause;
        std::optional<std::size_t> dropAt;
        std::vector<std::string> applied;
        for (auto it = faults.begin(); it != faults.end();) {
            if (!faultApplies(*it, ev)) {
                ++it;
                continue;
            }
            const Fault f = *it;
            applied.emplace_back(faultKindName(f.kind));
            switch (f.kind) {
                case FaultKind::NoReply:
                    answer = false;
                    break;
                case FaultKind::ShortReply: {
                    const std::size_t keep = f.arg ? static_cast<std::size_t>(*f.arg)
                                                   : (reply.empty() ? 0 : reply.size() - 1);
                    reply.resize(std::min(keep, reply.size()));
                    break;
                }
                case FaultKind::SplitReply:
                    splitPause = std::chrono::milliseconds(f.arg.value_or(200));
                    break;
                case FaultKind::BadChecksum:
                    if (rq.name == "param_read" && reply.size() == kParamBlockSize) {
                        reply[254] ^= 0xFF;
                        reply[255] ^= 0x5A;
                    } else if (reply.size() >= 12) {
                        reply[10] ^= 0xFF;
                        reply[11] ^= 0x5A;
                    }
                    break;
                case FaultKind::BadMarker:
                    if (!reply.empty()) {
                        reply[0] ^= 0xFF;
                    }
                    break;
                case FaultKind::Delay:
                    delay += std::chrono::milliseconds(f.arg.value_or(500));
                    break;
                case FaultKind::DropAfter:
                    dropAt = static_cast<std::size_t>(f.arg.value_or(0));
                    break;
            }
            it = f.once ? faults.erase(it) : std::next(it);
        }
        if (!answer) {
            reply.clear();
        }
        bool drop = false;
        if (dropAt) {
            if (ch.pty) {
                // A pseudo-terminal cannot be hung up from this side: the reply is cut.
                reply.resize(std::min(*dropAt, reply.size()));
            } else {
                reply.resize(std::min(*dropAt, reply.size()));
                drop = true;
            }
        }
        rq.reply = reply;

        std::string line = "< " + rq.name;
        if (!rq.key.empty()) {
            line += ' ' + rq.key;
        }
        if (rq.name == "getkey" || rq.name == "setkey") {
            line += " bank " + std::to_string(rq.bank);
        }
        if (!rq.detail.empty()) {
            line += " (" + rq.detail + ")";
        }
        if (!rq.raw.empty()) {
            line += " | " + hexText(rq.raw);
        }
        writeLog(ch.session.channel(), line, rq.time);
        if (!applied.empty()) {
            std::string kinds;
            for (const std::string& k : applied) {
                kinds += (kinds.empty() ? "" : ", ") + k;
            }
            writeLog(ch.session.channel(), "! fault: " + kinds);
        }
        if (answer || drop) {
            if (!reply.empty()) {
                writeLog(ch.session.channel(), "> " + hexText(reply));
            }
            Clock::time_point due = now + delay;
            if (!ch.outbox.empty() && ch.outbox.back().due > due) {
                due = ch.outbox.back().due;
            }
            if (splitPause && reply.size() > 1) {
                const auto half = static_cast<long>(reply.size() / 2);
                ch.outbox.push_back(Outgoing{due, Bytes(reply.begin(), reply.begin() + half)});
                ch.outbox.push_back(
                    Outgoing{due + *splitPause, Bytes(reply.begin() + half, reply.end()), 0, drop});
            } else {
                ch.outbox.push_back(Outgoing{due, reply, 0, drop});
            }
        }
        requests.push_back(std::move(rq));
        if (requests.size() > kMaxRecorded) {
            requests.pop_front();
        }
        ++recordedTotal;
        changed.notify_all();
    }

    void processAll(Channel& ch, std::vector<Event>& events, Clock::time_point now) {
        for (Event& ev : events) {
            process(ch, std::move(ev), now);
        }
        events.clear();
    }

    // Sends what is due; false when the connection has to be closed.
    bool flush(Channel& ch, Clock::time_point now) {
        while (!ch.outbox.empty() && ch.outbox.front().due <= now) {
            Outgoing& o = ch.outbox.front();
            while (o.sent < o.data.size()) {
                const ssize_t n =
                    ch.pty ? ::write(ch.fd, o.data.data() + o.sent, o.data.size() - o.sent)
                           : ::send(ch.fd, o.data.data() + o.sent, o.data.size() - o.sent,
                                    MSG_NOSIGNAL);
                if (n < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    if (errno == EAGAIN || errno == EWOULDBLOCK) {
                        return true;  // wait for POLLOUT
                    }
                    writeLog(ch.session.channel(), errnoText("! write failed"));
                    return false;
                }
                o.sent += static_cast<std::size_t>(n);
            }
            const bool dropNow = o.dropAfter;
            ch.outbox.pop_front();
            if (dropNow) {
                writeLog(ch.session.channel(), "! connection dropped (fault)");
                return false;
            }
        }
        return true;
    }

    void closeTcp(Clock::time_point now) {
        if (!tcp) {
            return;
        }
        std::vector<Event> events;
        tcp->session.close(now, events);
        processAll(*tcp, events, now);
        ::close(tcp->fd);
        writeLog(tcp->session.channel(), "closed");
        tcp.reset();
    }

    void ptyClientGone(Clock::time_point now) {
        std::vector<Event> events;
        pty->session.close(now, events);
        processAll(*pty, events, now);
        pty->outbox.clear();
        // Replies the client never read must not reach the next one.
        const int slave = ::open(ptyPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (slave >= 0) {
            tcflush(slave, TCIFLUSH);
            ::close(slave);
        }
        ptyHungUp = true;
        writeLog("pty", "closed by the client");
    }

    void run();
    void serveOnce();
};

void Simulator::Impl::run() {
    while (!stopping) {
        serveOnce();
    }
    std::lock_guard lock(mutex);
    const auto now = Clock::now();
    closeTcp(now);
    if (pty) {
        std::vector<Event> events;
        pty->session.close(now, events);
        processAll(*pty, events, now);
    }
}

void Simulator::Impl::serveOnce() {
    std::vector<pollfd> fds;
    fds.push_back({wakeFd, POLLIN, 0});
    const std::size_t listenFrom = fds.size();
    std::size_t listenTo = fds.size();
    std::size_t tcpAt = SIZE_MAX;
    std::size_t ptyAt = SIZE_MAX;
    std::optional<Clock::time_point> due;
    auto consider = [&](std::optional<Clock::time_point> t) {
        if (t && (!due || *t < *due)) {
            due = t;
        }
    };
    {
        std::lock_guard lock(mutex);
        const auto now = Clock::now();
        if (!tcp) {
            for (int fd : listeners) {
                fds.push_back({fd, POLLIN, 0});
            }
        }
        listenTo = fds.size();
        for (Channel* ch : {tcp.get(), pty.get()}) {
            if (!ch || (ch->pty && ptyHungUp)) {
                continue;
            }
            short events = POLLIN;
            if (!ch->outbox.empty()) {
                if (ch->outbox.front().due <= now) {
                    events |= POLLOUT;
                } else {
                    consider(ch->outbox.front().due);
                }
            }
            (ch->pty ? ptyAt : tcpAt) = fds.size();
            fds.push_back({ch->fd, events, 0});
            consider(ch->session.deadline());
        }
        if (pty && ptyHungUp) {
            consider(now + kPtyReopenPoll);
        }
    }
    int timeout = -1;
    if (due) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now());
        timeout = static_cast<int>(std::clamp<long long>(wait.count(), 0, 60000));
    }
    const int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready < 0 && errno != EINTR) {
        std::this_thread::sleep_for(10ms);
        return;
    }
    if (fds[0].revents & POLLIN) {
        std::uint64_t value = 0;
        [[maybe_unused]] const auto n = ::read(wakeFd, &value, sizeof value);
    }
    if (stopping) {
        return;
    }

    std::lock_guard lock(mutex);
    const auto now = Clock::now();
    std::vector<Event> events;
    std::uint8_t buffer[kReadChunk];

    // A new TCP client, when none is being served.
    for (std::size_t i = listenFrom; i < listenTo; ++i) {
        if (!(fds[i].revents & POLLIN) || tcp) {
            continue;
        }
        sockaddr_storage peer{};
        socklen_t peerLen = sizeof peer;
        const int fd = ::accept4(fds[i].fd, reinterpret_cast<sockaddr*>(&peer), &peerLen,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        const int id = ++connections;
        tcp = std::make_unique<Channel>(
            fd, false, Session(state, id, "tcp#" + std::to_string(id), options.jobIdle));
        char host[NI_MAXHOST] = "?";
        char serv[NI_MAXSERV] = "?";
        getnameinfo(reinterpret_cast<sockaddr*>(&peer), peerLen, host, sizeof host, serv,
                    sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV);
        writeLog(tcp->session.channel(), std::string("connected from ") + host + ":" + serv);
        changed.notify_all();
    }

    if (tcp && tcpAt != SIZE_MAX && tcp->fd == fds[tcpAt].fd) {
        const short rev = fds[tcpAt].revents;
        bool open = true;
        if (rev & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(tcp->fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                tcp->session.feed(buffer, static_cast<std::size_t>(n), now, events);
                processAll(*tcp, events, now);
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                open = false;
            }
        }
        if (open) {
            open = flush(*tcp, now);
        }
        if (!open) {
            closeTcp(now);
        }
    }

    if (pty) {
        if (ptyHungUp) {
            pollfd p{ptyMaster, POLLIN, 0};
            const bool polled = ::poll(&p, 1, 0) >= 0;
            if (polled && (p.revents & POLLIN)) {
                // A client that opened, wrote and closed again between two
                // looks: its bytes are still waiting. Serve them as its
                // conversation; replies it cannot read any more are dropped.
                writeLog("pty", "opened by a client");
                ssize_t n = 0;
                while ((n = ::read(ptyMaster, buffer, sizeof buffer)) > 0) {
                    pty->session.feed(buffer, static_cast<std::size_t>(n), now, events);
                    processAll(*pty, events, now);
                }
                if (p.revents & POLLHUP) {
                    ptyClientGone(now);
                } else {
                    ptyHungUp = false;
                    flush(*pty, now);
                }
            } else if (polled && !(p.revents & POLLHUP)) {
                ptyHungUp = false;
                writeLog("pty", "opened by a client");
            }
        } else if (ptyAt != SIZE_MAX) {
            const short rev = fds[ptyAt].revents;
            bool gone = false;
            if (rev & POLLIN) {
                const ssize_t n = ::read(ptyMaster, buffer, sizeof buffer);
                if (n > 0) {
                    pty->session.feed(buffer, static_cast<std::size_t>(n), now, events);
                    processAll(*pty, events, now);
                } else if (n < 0 && errno == EIO) {
                    gone = true;
                }
            } else if (rev & POLLHUP) {
                gone = true;
            }
            if (gone) {
                ptyClientGone(now);
            } else {
                flush(*pty, now);
            }
        }
    }

    // Pauses: raw jobs end, pending transfers and packages finish.
    for (Channel* ch : {tcp.get(), pty.get()}) {
        if (!ch) {
            continue;
        }
        if (const auto d = ch->session.deadline(); d && *d <= now) {
            ch->session.tick(now, events);
            processAll(*ch, events, now);
        }
    }
    if (tcp && !flush(*tcp, now)) {
        closeTcp(now);
    }
    if (pty && !ptyHungUp) {
        flush(*pty, now);
    }
}

// ---------------------------------------------------------------- public API

Simulator::Simulator(Profile profile, Options options)
    : impl_(std::make_unique<Impl>(std::move(profile), std::move(options))) {}

Simulator::~Simulator() {
    stop();
}

std::uint16_t Simulator::listenTcp(const std::string& address, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int rc =
        getaddrinfo(address.empty() ? nullptr : address.c_str(), service.c_str(), &hints, &found);
    if (rc != 0) {
        throw std::runtime_error("cannot listen on " + address + ":" + service + ": " +
                                 gai_strerror(rc));
    }
    std::string lastError = "no address";
    int fd = -1;
    for (addrinfo* ai = found; ai; ai = ai->ai_next) {
        fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            lastError = std::strerror(errno);
            continue;
        }
        const int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(fd, 8) == 0) {
            break;
        }
        lastError = std::strerror(errno);
        ::close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    if (fd < 0) {
        throw std::runtime_error("cannot listen on " + address + ":" + service + ": " + lastError);
    }
    setNonBlocking(fd);
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    const std::uint16_t boundPort = bound.ss_family == AF_INET6
                                        ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                        : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    {
        std::lock_guard lock(impl_->mutex);
        impl_->listeners.push_back(fd);
        impl_->writeLog("tcp", "listening on " + address + ":" + std::to_string(boundPort));
    }
    impl_->wake();
    return boundPort;
}

std::string Simulator::openPty(int baud) {
    const speed_t speed = baudConstant(baud);
    std::lock_guard lock(impl_->mutex);
    if (impl_->ptyMaster >= 0) {
        throw std::runtime_error("a pseudo-terminal is already open: " + impl_->ptyPath);
    }
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0) {
        throw std::runtime_error(errnoText("cannot open a pseudo-terminal"));
    }
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0) {
        const std::string error = errnoText("cannot prepare the pseudo-terminal");
        ::close(master);
        throw std::runtime_error(error);
    }
    // Termios requests on the master act on the device side.
    termios tio{};
    tcgetattr(master, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    if (tcsetattr(master, TCSANOW, &tio) != 0) {
        const std::string error = errnoText("cannot set up the pseudo-terminal");
        ::close(master);
        throw std::runtime_error(error);
    }
    impl_->ptyMaster = master;
    impl_->ptyPath = name;
    impl_->pty = std::make_unique<Channel>(master, true,
                                           Session(impl_->state, 0, "pty", impl_->options.jobIdle));
    impl_->writeLog("pty", "device " + impl_->ptyPath + " at " + std::to_string(baud) + " baud");
    impl_->wake();
    return impl_->ptyPath;
}

void Simulator::start() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->started) {
        return;
    }
    impl_->started = true;
    impl_->thread = std::thread([this] { impl_->run(); });
}

void Simulator::stop() {
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->started || impl_->stopping) {
            return;
        }
        impl_->stopping = true;
    }
    impl_->wake();
    if (impl_->thread.joinable()) {
        impl_->thread.join();
    }
}

bool Simulator::running() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->started && !impl_->stopping;
}

void Simulator::injectFault(Fault fault) {
    std::lock_guard lock(impl_->mutex);
    impl_->writeLog("sim", "fault armed: " + std::string(faultKindName(fault.kind)) +
                               (fault.arg ? ":" + std::to_string(*fault.arg) : "") +
                               (fault.request.empty() ? "" : " @" + fault.request) +
                               (fault.once ? " (once)" : " (always)"));
    impl_->faults.push_back(std::move(fault));
}

void Simulator::clearFaults() {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.clear();
}

std::vector<Request> Simulator::requests() const {
    std::lock_guard lock(impl_->mutex);
    return {impl_->requests.begin(), impl_->requests.end()};
}

void Simulator::clearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
    impl_->recordedTotal = 0;
}

bool Simulator::waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->recordedTotal >= n; });
}

int Simulator::connectionCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->connections;
}

Bytes Simulator::paramBlock() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->state.paramBlock;
}

std::optional<std::string> Simulator::value(const std::string& key) const {
    std::lock_guard lock(impl_->mutex);
    const auto it = impl_->state.values.find(key);
    if (it == impl_->state.values.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::map<std::string, std::string> Simulator::values() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->state.values;
}

std::optional<Bytes> Simulator::keyValue(KeyId id) const {
    std::lock_guard lock(impl_->mutex);
    const auto it = impl_->state.keys.find(id);
    if (it == impl_->state.keys.end()) {
        return std::nullopt;
    }
    return it->second;
}

void Simulator::setValue(const std::string& key, const std::string& value) {
    std::lock_guard lock(impl_->mutex);
    impl_->state.values[key] = value;
}

void Simulator::setKeyValue(KeyId id, const Bytes& value) {
    std::lock_guard lock(impl_->mutex);
    impl_->state.keys[id] = value;
}

void Simulator::setStatusBits(std::uint8_t byte17, std::uint8_t byte18) {
    std::lock_guard lock(impl_->mutex);
    std::string& status = impl_->state.values["printer_status"];
    if (status.size() != kStatusSize) {
        status.assign(kStatusSize, '\0');
    }
    status[17] = static_cast<char>(byte17);
    status[18] = static_cast<char>(byte18);
}

std::vector<std::string> Simulator::actions() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->state.actions;
}

std::vector<std::string> Simulator::spooledJobs() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->jobs;
}

std::vector<std::string> Simulator::spooledFiles() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->files;
}

}  // namespace vexa::sim
