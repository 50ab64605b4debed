// The simulator's I/O: TCP listener and client, pseudo-terminal, the
// serving thread, the request record, the hex log, and the replies as the
// armed faults shape them (faults.h).
#include "sim/simulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
#include <optional>
#include <thread>

#include "app/serial_speeds.h"
#include "sim/faults.h"
#include "sim/session.h"
#include "sim/wire.h"

namespace vexa::sim {

namespace {

using namespace std::chrono_literals;

// How often a hung-up pseudo-terminal is looked at for a new client.
constexpr auto kPtyReopenPoll = 50ms;
// Largest single read, and the size of the read buffer in serveOnce.
constexpr std::size_t kReadChunk = 65536;
// Clients that connect while one is served wait in the listen queue.
constexpr int kListenBacklog = 128;
// No request answers more than this many bytes per byte it has (a short
// getval of a long value comes close); reads are sized by it so that the
// replies of one read fit into the room left for unsent replies.
constexpr std::size_t kReplyPerRequestByte = 256;
// Reads are never sized below this, even when less room is left.
constexpr std::size_t kMinRead = 64;

// Reads errno when called, so it must come before anything else can change errno.
std::string errnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

void setNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Unknown speeds throw std::invalid_argument naming the speeds that are supported.
speed_t baudConstant(int baud) {
    if (const std::optional<speed_t> speed = app::termiosSpeedOf(baud))
        return *speed;
    throw std::invalid_argument("unsupported baud rate " + std::to_string(baud) + " (" +
                                app::serialSpeedList() + ")");
}

// Local time to the second, then a dot and three digits of milliseconds taken from the epoch count
// modulo 1000.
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

// One queued reply write. sent counts bytes already written, so a partial write resumes there;
// hangUp drops the connection once this entry is fully sent.
struct Outgoing {
    Clock::time_point due;
    Bytes data;
    std::size_t sent = 0;
    bool hangUp = false;
};

// One served client, TCP or pseudo-terminal, with its session and its queue of replies not yet
// sent.
struct Channel {
    Channel(int fd_, bool pty_, Session s, Clock::time_point now)
        : fd(fd_), pty(pty_), session(std::move(s)), lastActivity(now) {}
    int fd;
    bool pty;
    Session session;
    std::deque<Outgoing> outbox;
    std::size_t outboxBytes = 0;     // unsent bytes in the outbox
    Clock::time_point lastActivity;  // bytes received or sent

    bool idle(Clock::time_point now, std::chrono::milliseconds timeout) const {
        // A zero timeout turns idling off, and queued replies keep a client from counting as idle.
        return timeout.count() > 0 && outbox.empty() && now - lastActivity >= timeout;
    }
};

}  // namespace

// All of it is guarded by mutex and shared between the serving thread and the public methods.
struct Simulator::Impl {
    Impl(Profile profile, Options opts)
        : options(std::move(opts)),
          spool(options.spoolDir, profile.limits.file),
          state(std::move(profile), spool) {
        // Called while a request is handled, with the lock held.
        state.ignoreWrite = [this](std::string_view name, std::string_view key) {
            // writeIgnored may report the index of a fault it used up; that fault is removed.
            std::optional<std::size_t> usedUp;
            const bool ignored = writeIgnored(name, key, faults, usedUp);
            if (usedUp) {
                faults.erase(faults.begin() + static_cast<long>(*usedUp));
            }
            return ignored;
        };
        // The serving thread polls this first, so calls from other threads can cut its poll short.
        wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wakeFd < 0) {
            throw std::runtime_error(errnoText("eventfd"));
        }
        if (!options.logPath.empty()) {
            log.open(options.logPath, std::ios::app);
            if (!log) {
                ::close(wakeFd);
                throw std::runtime_error("cannot open the log file " + options.logPath);
            }
            // Only a file is cut: standard error, a pipe or a device is the
            // reader's to keep or not.
            struct stat st {};
            logRotates = options.logLimit > 0 && ::stat(options.logPath.c_str(), &st) == 0 &&
                         S_ISREG(st.st_mode);
            // The file is opened for appending, so its size counts toward the limit from the
            // start.
            logBytes = logRotates ? static_cast<std::uint64_t>(st.st_size) : 0;
        }
    }

    // Closes the listeners, the pseudo-terminal master and the wake descriptor.
    ~Impl() {
        for (int fd : listeners) {
            ::close(fd);
        }
        if (ptyMaster >= 0) {
            ::close(ptyMaster);
        }
        ::close(wakeFd);
    }

    // Mutable so that const public methods can lock and wait.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    Options options;
    Spool spool;
    PrinterState state;
    const Limits& limits = state.limits;
    std::vector<Fault> faults;
    std::deque<Request> requests;   // the most recent limits.recorded
    std::size_t requestsSize = 0;   // what they hold (recordCost), at most limits.recordMemory
    std::size_t recordedTotal = 0;  // every request ever recorded
    std::deque<std::string> jobs;   // spooled print jobs, the latest limits.recorded
    std::deque<std::string> files;  // spooled downloads and firmware, as many
    // Counts every accepted TCP client; the count also serves as the new client's id.
    int connections = 0;
    std::ofstream log;
    bool logRotates = false;     // a file with a size limit
    std::uint64_t logBytes = 0;  // its size

    std::vector<int> listeners;
    // Where the listeners are bound, to listen there again after a restart.
    struct ListenAddress {
        sockaddr_storage address{};
        socklen_t length = 0;
    };
    std::vector<ListenAddress> listenAddresses;
    bool restartRequested = false;                // a client sent do "enter_ota"
    std::optional<Clock::time_point> relistenAt;  // the printer is starting again
    int ptyMaster = -1;
    std::string ptyPath;
    bool ptyHungUp = false;
    std::unique_ptr<Channel> tcp;
    std::unique_ptr<Channel> pty;

    int wakeFd = -1;
    std::thread thread;
    // Atomic because run() and serveOnce read it without the lock.
    std::atomic<bool> stopping{false};
    bool started = false;

    void wake() {
        const std::uint64_t one = 1;
        // An eventfd adds up the values written; serveOnce reads it back to zero. A failed write
        // is ignored.
        [[maybe_unused]] const auto n = ::write(wakeFd, &one, sizeof one);
    }

    void writeLog(const std::string& channel, const std::string& text,
                  std::chrono::system_clock::time_point t = std::chrono::system_clock::now()) {
        if (!log.is_open()) {
            return;
        }
        const std::string line = timeStamp(t) + ' ' + channel + ' ' + text + '\n';
        // Rotation needs logBytes > 0, so a line longer than the whole limit still goes into an
        // empty file. Example: limit 1000, 980 written, a 30-byte line rotates first.
        if (logRotates && logBytes > 0 && logBytes + line.size() > options.logLimit) {
            rotateLog(t);
            if (!log.is_open()) {
                return;
            }
        }
        log << line;
        log.flush();
        logBytes += line.size();
    }

    // The log has reached its limit: it becomes FILE.1 and a new FILE is
    // begun. When FILE.1 cannot take it (it is no file, or the rename
    // fails), the log stops with a note saying so.
    void rotateLog(std::chrono::system_clock::time_point t) {
        log.close();
        const std::string& path = options.logPath;
        const std::string older = path + ".1";
        struct stat st {};
        // lstat leaves links unfollowed. FILE.1 may be a regular file, which the rename replaces,
        // or may not exist; anything else stops the log.
        const bool olderFree =
            ::lstat(older.c_str(), &st) == 0 ? S_ISREG(st.st_mode) : errno == ENOENT;
        if (olderFree && ::rename(path.c_str(), older.c_str()) == 0) {
            log.open(path, std::ios::app);
            logBytes = 0;
            if (log) {
                const std::string note =
                    timeStamp(t) + " - log continued: the lines before are in " + older +
                    " (log limit " + std::to_string(options.logLimit) + " bytes)\n";
                log << note;
                // The note counts toward the new file's limit.
                logBytes += note.size();
            }
            return;
        }
        const std::string why = olderFree ? errnoText("cannot rename it to " + older)
                                          : older + " is no file to rename it to";
        log.open(path, std::ios::app);
        if (log) {
            log << timeStamp(t) << " - log stopped at its limit of " << options.logLimit
                << " bytes: " << why << '\n';
            // With the log closed, every later writeLog returns at its first check.
            log.close();
        }
    }

    // What one recorded request holds in memory.
    static std::size_t recordCost(const Request& rq) {
        // Counts the fixed object size plus every string and byte buffer it owns.
        return sizeof(Request) + rq.name.size() + rq.key.size() + rq.detail.size() + rq.raw.size() +
               rq.reply.size() + rq.channel.size();
    }

    // The printer starts again in its update mode: the TCP client is
    // dropped and nobody is listened to until relistenAt.
    void restart(Clock::time_point now) {
        // Cleared first, so the request is acted on only once.
        restartRequested = false;
        // Listening stops before the connection drops: a client that
        // reconnects as soon as it sees the drop is refused, as by a printer
        // that is starting again.
        for (int fd : listeners) {
            ::close(fd);
        }
        listeners.clear();
        if (tcp) {
            // Replies already due, such as the answer to the request that asked for the restart,
            // go out before the drop.
            flush(*tcp, now);
            closeTcp(now, "the printer starts again in its update mode");
        }
        // serveOnce takes relistenAt as a deadline and calls relisten once it has passed.
        relistenAt = now + state.profile.otaRestart;
        writeLog("tcp",
                 "not listening for " + std::to_string(state.profile.otaRestart.count()) + " ms");
    }

    // Each listener is rebuilt from the address getsockname reported, so a listener first bound to
    // port 0 comes back on the port it was given.
    void relisten(Clock::time_point now) {
        relistenAt.reset();
        for (const ListenAddress& a : listenAddresses) {
            const int fd = ::socket(a.address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const int yes = 1;
            if (fd >= 0) {
                setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            }
            if (fd < 0 ||
                ::bind(fd, reinterpret_cast<const sockaddr*>(&a.address), a.length) != 0 ||
                ::listen(fd, kListenBacklog) != 0) {
                writeLog("tcp", errnoText("! cannot listen again"));
                if (fd >= 0) {
                    ::close(fd);
                }
                // Someone else may hold the port for a moment: try again soon.
                relistenAt = now + 100ms;
                // The other addresses are still tried; relistenAt being set means another pass
                // follows.
                continue;
            }
            setNonBlocking(fd);
            listeners.push_back(fd);
        }
        // Logged only when every address listens again.
        if (!relistenAt) {
            writeLog("tcp", "listening again");
        }
    }

    // Records one event, logs it and queues its reply as the faults shape it.
    void process(Channel& ch, Event ev, Clock::time_point now) {
        Request& rq = ev.request;
        // Only TCP clients can restart the printer; serveOnce acts on the flag after the read that
        // raised it.
        if (ev.restart && !ch.pty) {
            restartRequested = true;
        }
        // Each list keeps the latest limits.recorded paths; the oldest go first.
        if (ev.spooled != Event::Spooled::None && !ev.path.empty()) {
            auto& list = ev.spooled == Event::Spooled::Job ? jobs : files;
            list.push_back(ev.path);
            while (list.size() > limits.recorded) {
                list.pop_front();
            }
        }

        Delivery d = applyFaults(rq.name, rq.key, ev.reply, faults, !ch.pty);
        // Indices are erased from the back of the list, so when they ascend, the ones still to
        // erase keep pointing at the same faults.
        for (auto it = d.usedUp.rbegin(); it != d.usedUp.rend(); ++it) {
            faults.erase(faults.begin() + static_cast<long>(*it));
        }
        // The record keeps the reply as faults shaped it, cut to recordBytes.
        rq.reply = d.sent;
        if (rq.reply.size() > limits.recordBytes) {
            rq.reply.resize(limits.recordBytes);
        }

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
            // raw holds only the first bytes; the full size is added when it is larger.
            if (rq.size > rq.raw.size()) {
                line += " ... (" + std::to_string(rq.size) + " bytes)";
            }
        }
        // Logged with the request's own time rather than now.
        writeLog(ch.session.channel(), line, rq.time);
        if (!ev.problem.empty()) {
            writeLog(ch.session.channel(), "! spool: " + ev.problem);
        }
        if (!d.applied.empty()) {
            std::string kinds;
            for (const std::string& k : d.applied) {
                kinds += (kinds.empty() ? "" : ", ") + k;
            }
            writeLog(ch.session.channel(), "! fault: " + kinds);
        }
        if (!d.sent.empty()) {
            writeLog(ch.session.channel(), "> " + hexText(d.sent));
        }
        // Replies leave in order: one that waits holds back those after it.
        std::optional<Clock::time_point> first;
        std::chrono::milliseconds firstAfter{0};
        for (Delivery::Write& w : d.writes) {
            Clock::time_point due;
            if (!first) {
                due = now + w.after;
                if (!ch.outbox.empty() && ch.outbox.back().due > due) {
                    due = ch.outbox.back().due;
                }
                first = due;
                firstAfter = w.after;
            } else {
                due = *first + (w.after - firstAfter);
            }
            ch.outboxBytes += w.bytes.size();
            ch.outbox.push_back(Outgoing{due, std::move(w.bytes), 0, w.hangUp});
        }

        // recordCost is added before the move, while rq still holds its strings.
        requestsSize += recordCost(rq);
        requests.push_back(std::move(rq));
        // A ring: the oldest go until the latest fit (the newest is always kept).
        while (requests.size() > limits.recorded ||
               (requestsSize > limits.recordMemory && requests.size() > 1)) {
            requestsSize -= recordCost(requests.front());
            requests.pop_front();
        }
        // Counts every request, trimmed or not, for waitForRequests.
        ++recordedTotal;
        changed.notify_all();
    }

    // The vector is emptied so the caller can reuse it for the next batch.
    void processAll(Channel& ch, std::vector<Event>& events, Clock::time_point now) {
        for (Event& ev : events) {
            process(ch, std::move(ev), now);
        }
        events.clear();
    }

    // Sends what is due; false when the connection has to be closed.
    bool flush(Channel& ch, Clock::time_point now) {
        // Only entries that are due are sent, in order; one that is not due holds back all after
        // it.
        while (!ch.outbox.empty() && ch.outbox.front().due <= now) {
            Outgoing& o = ch.outbox.front();
            while (o.sent < o.data.size()) {
                // send with MSG_NOSIGNAL makes a vanished peer an EPIPE error rather than a
                // SIGPIPE signal.
                const ssize_t n =
                    ch.pty ? ::write(ch.fd, o.data.data() + o.sent, o.data.size() - o.sent)
                           : ::send(ch.fd, o.data.data() + o.sent, o.data.size() - o.sent,
                                    MSG_NOSIGNAL);
                if (n < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    if (errno == EAGAIN || errno == EWOULDBLOCK) {
                        // What is left stays at the front with sent recording the progress.
                        return true;  // wait for POLLOUT
                    }
                    writeLog(ch.session.channel(), errnoText("! write failed"));
                    return false;
                }
                o.sent += static_cast<std::size_t>(n);
                ch.outboxBytes -= static_cast<std::size_t>(n);
                ch.lastActivity = now;
            }
            const bool dropNow = o.hangUp;
            ch.outbox.pop_front();
            if (dropNow) {
                writeLog(ch.session.channel(), "! connection dropped (fault)");
                return false;
            }
        }
        return true;
    }

    // Events from closing the session are recorded and logged first; replies they queue are
    // dropped with the channel.
    void closeTcp(Clock::time_point now, const std::string& why = {}) {
        if (!tcp) {
            return;
        }
        std::vector<Event> events;
        tcp->session.close(now, events);
        processAll(*tcp, events, now);
        ::close(tcp->fd);
        writeLog(tcp->session.channel(), why.empty() ? "closed" : "closed: " + why);
        tcp.reset();
        changed.notify_all();
    }

    // The master stays open for the next client; ptyHungUp makes serveOnce stop polling it and
    // look on a timer instead.
    void ptyClientGone(Clock::time_point now) {
        std::vector<Event> events;
        pty->session.close(now, events);
        processAll(*pty, events, now);
        pty->outbox.clear();
        pty->outboxBytes = 0;
        // Replies the client never read must not reach the next one.
        const int slave = ::open(ptyPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (slave >= 0) {
            tcflush(slave, TCIFLUSH);
            ::close(slave);
        }
        ptyHungUp = true;
        writeLog("pty", "closed by the client");
    }

    // Too many replies wait for the client: it is not read from until they are sent.
    bool readingHeld(const Channel& ch) const { return ch.outboxBytes >= limits.output; }

    // How much to read from a client: no more than the replies to it can
    // fill the room left for unsent replies.
    std::size_t readSize(const Channel& ch) const {
        // Example: output 65536 with nothing queued gives 256 bytes per read; with 65000 queued,
        // 536 / 256 = 2 is raised to kMinRead, 64.
        const std::size_t room = limits.output - std::min(limits.output, ch.outboxBytes);
        return std::clamp(room / kReplyPerRequestByte, kMinRead, kReadChunk);
    }

    void run();
    void serveOnce();
};

// After the loop, everything pending is finished under the lock; the pseudo-terminal master itself
// is closed by the destructor.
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

// Works in two locked phases around an unlocked poll: build the poll set and the nearest deadline,
// wait, then handle what is ready. Public methods can run during the wait and end it through
// wakeFd.
void Simulator::Impl::serveOnce() {
    std::vector<pollfd> fds;
    fds.push_back({wakeFd, POLLIN, 0});
    // Listeners are polled only while no TCP client is served; later clients wait in the listen
    // queue.
    const std::size_t listenFrom = fds.size();
    std::size_t listenTo = fds.size();
    // SIZE_MAX marks a channel left out of this poll.
    std::size_t tcpAt = SIZE_MAX;
    std::size_t ptyAt = SIZE_MAX;
    // Channels not read from during this poll (their replies wait).
    std::vector<const Channel*> held;
    std::optional<Clock::time_point> due;
    // Keeps the earliest of all the times considered.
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
            // A hung-up pseudo-terminal is not polled; it is looked at every kPtyReopenPoll
            // instead.
            if (!ch || (ch->pty && ptyHungUp)) {
                continue;
            }
            // A client that does not read its replies is not read from
            // either while too many wait.
            const bool notRead = readingHeld(*ch);
            if (notRead) {
                held.push_back(ch);
            }
            short events = notRead ? 0 : POLLIN;
            // Matches Channel::idle: only TCP clients idle out, and only with nothing queued.
            if (!ch->pty && limits.idleTimeout.count() > 0 && ch->outbox.empty()) {
                consider(ch->lastActivity + limits.idleTimeout);
            }
            if (!ch->outbox.empty()) {
                // Write readiness is asked for only when the front reply is due; otherwise its due
                // time bounds the wait.
                if (ch->outbox.front().due <= now) {
                    events |= POLLOUT;
                } else {
                    consider(ch->outbox.front().due);
                }
            }
            (ch->pty ? ptyAt : tcpAt) = fds.size();
            fds.push_back({ch->fd, events, 0});
            if (!notRead) {
                // A held channel's session deadline is left out, since its silence is no pause.
                consider(ch->session.deadline());
            }
        }
        if (pty && ptyHungUp) {
            consider(now + kPtyReopenPoll);
        }
        consider(relistenAt);
    }
    int timeout = -1;
    if (due) {
        // Rounding up avoids waking just before the deadline; the clamp keeps the wait between 0
        // and 60 s. Example: 2.3 ms away waits 3 ms.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now());
        timeout = static_cast<int>(std::clamp<long long>(wait.count(), 0, 60000));
    }
    const int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready < 0 && errno != EINTR) {
        // A short sleep keeps a lasting poll error from spinning the loop.
        std::this_thread::sleep_for(10ms);
        return;
    }
    if (fds[0].revents & POLLIN) {
        std::uint64_t value = 0;
        // Reading resets the eventfd counter, so the next poll can block again.
        [[maybe_unused]] const auto n = ::read(wakeFd, &value, sizeof value);
    }
    if (stopping) {
        return;
    }

    std::lock_guard lock(mutex);
    const auto now = Clock::now();
    std::vector<Event> events;
    std::uint8_t buffer[kReadChunk];
    if (relistenAt && *relistenAt <= now) {
        relisten(now);
    }

    // A new TCP client, when none is being served.
    for (std::size_t i = listenFrom; i < listenTo; ++i) {
        // Only one client is accepted: once tcp is set, the rest stay queued.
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
        // TCP ids start at 1; the pseudo-terminal's session uses 0.
        const int id = ++connections;
        tcp = std::make_unique<Channel>(
            fd, false, Session(state, id, "tcp#" + std::to_string(id), options.jobIdle), now);
        char host[NI_MAXHOST] = "?";
        char serv[NI_MAXSERV] = "?";
        getnameinfo(reinterpret_cast<sockaddr*>(&peer), peerLen, host, sizeof host, serv,
                    sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV);
        writeLog(tcp->session.channel(), std::string("connected from ") + host + ":" + serv);
        changed.notify_all();
    }

    // A client accepted just above was not in this poll, so its entry is not read.
    if (tcp && tcpAt != SIZE_MAX && tcp->fd == fds[tcpAt].fd) {
        const short rev = fds[tcpAt].revents;
        bool open = true;
        // Hang-ups and errors are read too, so that recv reports the close or the error.
        if (rev & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(tcp->fd, buffer, readSize(*tcp), 0);
            if (n > 0) {
                tcp->lastActivity = now;
                tcp->session.feed(buffer, static_cast<std::size_t>(n), now, events);
                processAll(*tcp, events, now);
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                open = false;
            }
        }
        if (open) {
            open = flush(*tcp, now);
        }
        // Runs after the flush, so the reply that asked for the restart has gone; restart drops
        // the client itself, after which closeTcp finds none.
        if (restartRequested) {
            restart(now);
        }
        if (!open) {
            closeTcp(now);
        }
    }

    if (pty) {
        if (ptyHungUp) {
            pollfd p{ptyMaster, POLLIN, 0};
            // A zero-timeout look at the master, outside the main poll.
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
                // A hang-up alongside the bytes means the client is already gone again.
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
                const ssize_t n = ::read(ptyMaster, buffer, readSize(*pty));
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
        // The silence of a client that was not read from is no pause of its own.
        if (readingHeld(*ch) || std::find(held.begin(), held.end(), ch) != held.end()) {
            // Moves the session's last-received time to now, so a pause is counted from when
            // reading resumes.
            ch->session.hold(now);
            continue;
        }
        if (const auto d = ch->session.deadline(); d && *d <= now) {
            ch->session.tick(now, events);
            processAll(*ch, events, now);
        }
    }
    // Sends replies queued by the ticks above.
    if (tcp && !flush(*tcp, now)) {
        closeTcp(now);
    }
    // A client that neither talks nor waits for a reply gives way to the next.
    if (tcp && tcp->idle(now, limits.idleTimeout)) {
        closeTcp(now, "idle for " + std::to_string(limits.idleTimeout.count()) + " ms");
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

// An empty address binds the wildcard; the first resolved address that binds and listens is kept.
// The bound port is read back, so port 0 returns the port chosen. Throws std::runtime_error on
// failure.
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
        if (::bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(fd, kListenBacklog) == 0) {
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
    // The port sits in a different structure for each family.
    const std::uint16_t boundPort = bound.ss_family == AF_INET6
                                        ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                        : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    {
        std::lock_guard lock(impl_->mutex);
        impl_->listeners.push_back(fd);
        Impl::ListenAddress where;
        // Saved so that relisten can bind the same address and port again.
        std::memcpy(&where.address, &bound, sizeof bound);
        where.length = len;
        impl_->listenAddresses.push_back(where);
        impl_->writeLog("tcp", "listening on " + address + ":" + std::to_string(boundPort));
    }
    // The serving thread starts polling the new listener at its next pass.
    impl_->wake();
    return boundPort;
}

// Only one pseudo-terminal may be open. An unknown baud rate throws before the lock is taken.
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
    impl_->pty = std::make_unique<Channel>(
        master, true, Session(impl_->state, 0, "pty", impl_->options.jobIdle), Clock::now());
    impl_->writeLog("pty", "device " + impl_->ptyPath + " at " + std::to_string(baud) + " baud");
    impl_->wake();
    return impl_->ptyPath;
}

// Calling it again does nothing.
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
        // Once stopping is set, start() cannot begin again either, since started stays true.
        if (!impl_->started || impl_->stopping) {
            return;
        }
        impl_->stopping = true;
    }
    // The join happens without the lock, which run() takes as it finishes.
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

// recordedTotal is reset too, so waitForRequests counts from zero again.
void Simulator::clearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
    impl_->requestsSize = 0;
    impl_->recordedTotal = 0;
}

// True once n requests have been recorded since the last clear; false when the timeout passes
// first.
bool Simulator::waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->recordedTotal >= n; });
}

// True once no TCP client is served and none waits in the listen queue; false at the timeout.
bool Simulator::waitUntilServed(std::chrono::milliseconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(impl_->mutex);
    for (;;) {
        bool waiting = false;
        if (!impl_->tcp) {
            for (int fd : impl_->listeners) {
                pollfd p{fd, POLLIN, 0};
                waiting = waiting || (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN));
            }
        }
        if (!impl_->tcp && !waiting) {
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) {
            return false;
        }
        // A waiting client is accepted without a notification: look again soon.
        impl_->changed.wait_for(lock, std::min<std::chrono::steady_clock::duration>(
                                          end - now, std::chrono::milliseconds(10)));
    }
}

int Simulator::connectionCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->connections;
}

std::size_t Simulator::bufferedBytes() const {
    std::lock_guard lock(impl_->mutex);
    std::size_t total = 0;
    for (const Channel* ch : {impl_->tcp.get(), impl_->pty.get()}) {
        if (ch) {
            // Bytes the framer holds plus replies not yet sent.
            total += ch->session.bufferedBytes() + ch->outboxBytes;
        }
    }
    return total;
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

void Simulator::setParamBlock(Bytes block) {
    // Sealed on the caller's copy before the lock is taken.
    sealParamBlock(block);
    std::lock_guard lock(impl_->mutex);
    impl_->state.paramBlock = std::move(block);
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
    // A status of the wrong size is replaced by kStatusSize zero bytes before the two bytes are
    // set.
    if (status.size() != kStatusSize) {
        status.assign(kStatusSize, '\0');
    }
    status[17] = static_cast<char>(byte17);
    status[18] = static_cast<char>(byte18);
}

void Simulator::setScanReply(std::optional<Bytes> reply) {
    std::lock_guard lock(impl_->mutex);
    impl_->state.scanReply = std::move(reply);
}

std::string Simulator::rfidTag() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->state.rfidTag;
}

void Simulator::setRfidTag(std::string tag) {
    std::lock_guard lock(impl_->mutex);
    impl_->state.rfidTag = std::move(tag);
}

std::vector<std::string> Simulator::actions() const {
    std::lock_guard lock(impl_->mutex);
    return {impl_->state.actions.begin(), impl_->state.actions.end()};
}

std::vector<std::string> Simulator::spooledJobs() const {
    std::lock_guard lock(impl_->mutex);
    return {impl_->jobs.begin(), impl_->jobs.end()};
}

std::vector<std::string> Simulator::spooledFiles() const {
    std::lock_guard lock(impl_->mutex);
    return {impl_->files.begin(), impl_->files.end()};
}

}  // namespace vexa::sim
