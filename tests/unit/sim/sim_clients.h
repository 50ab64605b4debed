// Raw-byte clients of the simulator for the tests: a TCP socket and a
// pseudo-terminal opened the way a serial port is, plus frame builders that
// follow the wire rules independently of the simulator's code.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/simulator.h"

namespace vexa::sim::test {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Long enough for any reply on a loaded machine; only reached when a test fails.
inline constexpr auto kReplyTimeout = 3s;
// How long "nothing arrives" is watched for.
inline constexpr auto kSilence = 300ms;

inline Bytes bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

inline Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline const Bytes kPrefix{0x1B, 0x1C, 0x26, 0x20, 0x56, 0x31, 0x20};

inline Bytes getval(std::string_view key) {
    return cat(kPrefix, bytes("getval \"" + std::string(key) + "\"\r\n"));
}
inline Bytes setval(std::string_view key, std::string_view value) {
    return cat(kPrefix,
               bytes("setval \"" + std::string(key) + "\" \"" + std::string(value) + "\"\r\n"));
}
inline Bytes doAction(std::string_view name, std::string_view args = {}) {
    std::string line = "do \"" + std::string(name) + "\"";
    if (!args.empty()) {
        line += " " + std::string(args);
    }
    return cat(kPrefix, bytes(line + "\r\n"));
}
inline Bytes getkey(std::uint8_t bank, std::uint16_t key, std::uint8_t length) {
    Bytes f = cat(kPrefix, bytes("getkey\r\n"));
    f.insert(f.end(), {bank, static_cast<std::uint8_t>(key & 0xFF),
                       static_cast<std::uint8_t>(key >> 8), length});
    return f;
}
inline Bytes setkey(std::uint8_t bank, std::uint16_t key, const Bytes& value) {
    Bytes f = cat(kPrefix, bytes("setkey\r\n"));
    f.insert(f.end(),
             {bank, static_cast<std::uint8_t>(key & 0xFF), static_cast<std::uint8_t>(key >> 8),
              static_cast<std::uint8_t>(value.size())});
    return cat(f, value);
}

inline std::uint16_t sum16(const Bytes& b, std::size_t from, std::size_t to) {
    unsigned s = 0;
    for (std::size_t i = from; i < to; ++i) {
        s += b[i];
    }
    return static_cast<std::uint16_t>(s & 0xFFFF);
}

// A block as a client would write it: marker, fields, checksum low byte first.
inline Bytes sealedBlock(std::uint8_t fill) {
    Bytes b(256, fill);
    b[0] = 0x78;
    const std::uint16_t s = sum16(b, 0, 254);
    b[254] = static_cast<std::uint8_t>(s & 0xFF);
    b[255] = static_cast<std::uint8_t>(s >> 8);
    return b;
}

// Download packet with capacity 1024 and zero filler.
inline Bytes downloadPacket(std::uint32_t index, const Bytes& payload) {
    Bytes p{0xDD, 0xCC, 0xBB, 0xAA};
    for (int i = 0; i < 4; ++i) {
        p.push_back(static_cast<std::uint8_t>((index >> (8 * i)) & 0xFF));
    }
    p.push_back(static_cast<std::uint8_t>(payload.size() & 0xFF));
    p.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    p.insert(p.end(), payload.begin(), payload.end());
    p.resize(10 + 1024, 0x00);
    const std::uint16_t s = sum16(p, 0, p.size());
    p.push_back(static_cast<std::uint8_t>(s & 0xFF));
    p.push_back(static_cast<std::uint8_t>(s >> 8));
    return p;
}

// Common reading over a file descriptor (socket or terminal).
class FdClient {
  public:
    FdClient() = default;
    FdClient(const FdClient&) = delete;
    FdClient& operator=(const FdClient&) = delete;
    ~FdClient() { close(); }

    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    void send(const Bytes& data) {
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) {
                    std::this_thread::sleep_for(1ms);
                    continue;
                }
                throw std::runtime_error("write failed");
            }
            done += static_cast<std::size_t>(n);
        }
    }

    // Reads until n bytes arrived, the peer closed or the timeout passed.
    Bytes read(std::size_t n, std::chrono::milliseconds timeout = kReplyTimeout) {
        Bytes out;
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (out.size() < n && !peerClosed_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                break;
            }
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                continue;
            }
            std::uint8_t buf[4096];
            const ssize_t got = ::read(fd_, buf, std::min(sizeof buf, n - out.size()));
            if (got > 0) {
                out.insert(out.end(), buf, buf + got);
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                peerClosed_ = true;
            }
        }
        return out;
    }

    // Everything that arrives within the window.
    Bytes readFor(std::chrono::milliseconds window) { return read(SIZE_MAX / 2, window); }

    Bytes request(const Bytes& data, std::size_t replyLength) {
        send(data);
        return read(replyLength);
    }

    // True once a read saw the end of the stream.
    bool peerClosed() const { return peerClosed_; }

  protected:
    int fd_ = -1;
    bool peerClosed_ = false;
};

class TcpClient : public FdClient {
  public:
    explicit TcpClient(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            throw std::runtime_error("cannot connect to the simulator");
        }
        const int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
};

// Opens the simulator's terminal as a serial port: raw bytes, speed as found.
class PtyClient : public FdClient {
  public:
    explicit PtyClient(const std::string& device) {
        fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) {
            throw std::runtime_error("cannot open " + device);
        }
        termios tio{};
        tcgetattr(fd_, &tio);
        cfmakeraw(&tio);
        tcsetattr(fd_, TCSANOW, &tio);
    }
    speed_t speed() const {
        termios tio{};
        tcgetattr(fd_, &tio);
        return cfgetospeed(&tio);
    }
};

}  // namespace vexa::sim::test
