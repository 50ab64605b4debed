// One byte pipe to a printer. The printer library opens one Port per open
// printer object; the port string chooses the kind (see makePort).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "device/port_string.h"
#include "device/result_codes.h"

namespace vexa::device {

enum class IoStatus {
    Ok,            // some bytes moved (count > 0), or a zero-length call
    Timeout,       // nothing moved within the time given
    Error,         // the device reported an error
    Disconnected,  // the peer closed the connection or the device went away
};

struct IoResult {
    IoStatus status = IoStatus::Ok;
    std::size_t count = 0;
};

class Port {
  public:
    virtual ~Port() = default;
    // False with lastError() set when the port cannot be opened.
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Writes all bytes, or fails: never blocks longer than timeoutMs in all.
    virtual IoResult write(const std::uint8_t* data, std::size_t count, int timeoutMs) = 0;
    // Returns the bytes already there, or waits up to timeoutMs for the first
    // ones; never more than size bytes. Timeout when nothing came.
    virtual IoResult read(std::uint8_t* buffer, std::size_t size, int timeoutMs) = 0;
    // How long the line may stay quiet inside one reply (see the read rule of
    // the printer library): depends on how the port delivers bytes.
    virtual int replyGapMs() const { return 5; }
    // How long ago the newest byte returned by read() arrived, when the port
    // knows (the kernel stamps TCP segments on arrival); -1 when it cannot tell.
    virtual int quietForMs() const { return -1; }
    // After the last write of a request without a reply: Ok once the device
    // has the bytes, as far as the port can tell (a network printer has
    // acknowledged them and not reset the connection). Ports that cannot
    // tell answer Ok at once.
    virtual IoResult settle(int timeoutMs) {
        (void)timeoutMs;
        return {IoStatus::Ok, 0};
    }
    const std::string& lastError() const { return lastError_; }
    // Why the last open() failed (cause None after a successful open).
    const PortFailure& failure() const { return failure_; }
    // While *stop is set, a wait for the device (connect, read, write) gives
    // up within 100 ms as if its time had run out.
    void setStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }

  protected:
    // Records a failed open: its cause and the English text of lastError().
    void setFailure(PortFailure failure, std::string text) {
        failure_ = std::move(failure);
        lastError_ = std::move(text);
    }

    std::string lastError_;
    PortFailure failure_;
    const std::atomic<bool>* stop_ = nullptr;
};

using PortFactory = std::function<std::unique_ptr<Port>(const PortSpec&)>;

// The real ports: TCP, serial (libserialport; plain termios for pseudo-terminals),
// parallel (kernel printer device) and USB (libusb, /dev/usb/lp* fallback).
std::unique_ptr<Port> makePort(const PortSpec& target);
PortFactory systemPortFactory();

}  // namespace vexa::device
