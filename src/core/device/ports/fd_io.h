// Reading and writing a non-blocking file descriptor with poll and a deadline.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "device/ports/port.h"

namespace vexa::device::detail {

// Writes every byte or stops at the deadline; send() without SIGPIPE for sockets.
// With stop, every wait is taken in slices of 100 ms and ends early once it
// is set.
// A socket whose peer has closed (seen before and after writing) is a
// Disconnected write; *error then says so in words.
IoResult fdWriteAll(int fd, const std::uint8_t* data, std::size_t count, int timeoutMs, bool socket,
                    const std::atomic<bool>* stop = nullptr, std::string* error = nullptr);
// After the last write of a request that gets no reply: waits (at most
// timeoutMs) until the peer has acknowledged every byte, then looks for the
// reset of a printer that had closed before reading them. Ok only then.
IoResult fdSettle(int fd, int timeoutMs, std::string* error = nullptr);
// What is there, or the first bytes within timeoutMs. For a socket with
// SO_TIMESTAMPNS on, arrivalNs receives the wall-clock arrival time of the
// newest segment read (left alone when the kernel gives none).
IoResult fdRead(int fd, std::uint8_t* buffer, std::size_t size, int timeoutMs, bool socket,
                std::int64_t* arrivalNs = nullptr, const std::atomic<bool>* stop = nullptr);
// poll() for events until the deadline; false when the time ran out (or a
// stop was asked for). revents/err tell what happened otherwise.
bool waitForFd(int fd, short events, std::chrono::steady_clock::time_point deadline, short& revents,
               int& err, const std::atomic<bool>* stop = nullptr);

std::string errnoText(int err);

// A port over a file descriptor that some subclass opens.
class FdPort : public Port {
  public:
    ~FdPort() override { FdPort::close(); }
    void close() override;
    bool isOpen() const override { return fd_ >= 0; }
    IoResult write(const std::uint8_t* data, std::size_t count, int timeoutMs) override;
    IoResult read(std::uint8_t* buffer, std::size_t size, int timeoutMs) override;
    int quietForMs() const override;
    IoResult settle(int timeoutMs) override;

  protected:
    int fd_ = -1;
    bool socket_ = false;
    bool arrivalStamps_ = false;  // the socket has SO_TIMESTAMPNS on
    std::int64_t lastArrivalNs_ = 0;
    bool readable_ = true;  // a write-only parallel device answers every read with Timeout
};

// Opens a character device for a parallel or USB printer port; false with the
// reason (in words and as a cause). Regular files and folders are refused, so
// a wrong port string can never write printer bytes into a file.
bool openCharDevice(const std::string& path, int& fd, bool& readable, std::string& error,
                    PortFailure& failure);

}  // namespace vexa::device::detail
