// COM ports: 8 data bits, no parity, one stop bit, no flow control, at the
// rate of the port string.
//
// Which code opens a serial port, in one place: a real serial device (a UART,
// a USB serial adapter) is opened and configured by libserialport, which
// knows the drivers' quirks; a pseudo-terminal (the emulated printer, a
// terminal server) has no UART settings for the library to manage and is
// set up with termios. Without libserialport a real serial port does not
// open, and the message names the missing library. Either way the bytes
// then move through the descriptor with poll, like every other port.
#include <fcntl.h>
#include <libserialport.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "app/serial_speeds.h"
#include "device/ports/fd_io.h"
#include "device/ports/lazy_libs.h"
#include "device/ports/ports.h"

namespace vexa::device::detail {

namespace {

std::string spError(const std::string& device) {
    char* msg = lazy::sp_last_error_message();
    std::string text = device + ": " + (msg ? msg : "serial port error");
    lazy::sp_free_error_message(msg);
    return text;
}

// Why a libserialport call failed: the system's error behind SP_ERR_FAIL;
// for a name the library refused, whether the device is there at all.
PortFailure spFailure(sp_return result, const std::string& device) {
    if (result == SP_ERR_FAIL) {
        if (const int code = lazy::sp_last_error_code(); code > 0)
            return failureOfErrno(code, device);
    }
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0)
        return failureOfErrno(errno, device);
    return {FailureCause::Other, device, spError(device)};
}

// Pseudo-terminal slaves are the character devices of majors 136 to 143
// (/dev/pts/N), whatever path or link names them.
bool isPseudoTerminal(const std::string& device) {
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const unsigned m = major(st.st_rdev);
    return m >= 136 && m <= 143;
}

class SerialPort final : public FdPort {
  public:
    explicit SerialPort(PortSpec target) : spec_(std::move(target)) {}
    ~SerialPort() override { SerialPort::close(); }

    bool open() override {
        close();
        failure_ = {};
        if (isPseudoTerminal(spec_.device))
            return openWithTermios();
        sp_port* found = nullptr;
        if (const sp_return r = lazy::sp_get_port_by_name(spec_.device.c_str(), &found);
            r != SP_OK) {
            setFailure(spFailure(r, spec_.device), spError(spec_.device));
            return false;
        }
        return openWithLibrary(found);
    }

    void close() override {
        if (sp_) {
            lazy::sp_close(sp_);
            lazy::sp_free_port(sp_);
            sp_ = nullptr;
            fd_ = -1;  // closed by sp_close
        }
        FdPort::close();
    }

    // Eight character times at the line rate, but not below 5 ms: adapters
    // hand bytes over in small bursts.
    int replyGapMs() const override {
        const int eight = spec_.baud > 0 ? (8 * 10 * 1000 + spec_.baud - 1) / spec_.baud : 0;
        return eight > 5 ? eight : 5;
    }

  private:
    bool openWithLibrary(sp_port* port) {
        sp_ = port;
        if (const sp_return r = lazy::sp_open(sp_, SP_MODE_READ_WRITE); r != SP_OK) {
            setFailure(spFailure(r, spec_.device), spError(spec_.device));
            lazy::sp_free_port(sp_);
            sp_ = nullptr;
            return false;
        }
        if (lazy::sp_set_baudrate(sp_, spec_.baud) != SP_OK || lazy::sp_set_bits(sp_, 8) != SP_OK ||
            lazy::sp_set_parity(sp_, SP_PARITY_NONE) != SP_OK ||
            lazy::sp_set_stopbits(sp_, 1) != SP_OK ||
            lazy::sp_set_flowcontrol(sp_, SP_FLOWCONTROL_NONE) != SP_OK) {
            setFailure({FailureCause::Other, spec_.device, spError(spec_.device)},
                       spError(spec_.device));
            close();
            return false;
        }
        int fd = -1;
        if (lazy::sp_get_port_handle(sp_, &fd) != SP_OK || fd < 0) {
            setFailure({FailureCause::Other, spec_.device, "no handle"},
                       spec_.device + ": no handle");
            close();
            return false;
        }
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
            const int err = errno;
            setFailure(failureOfErrno(err, spec_.device), spec_.device + ": " + errnoText(err));
            close();
            return false;
        }
        fd_ = fd;
        return true;
    }

    bool openWithTermios() {
        const std::optional<speed_t> speed = app::termiosSpeedOf(spec_.baud);
        if (!speed) {
            const std::string why =
                "baud rate " + std::to_string(spec_.baud) + " is not supported here";
            setFailure({FailureCause::Other, spec_.device, why}, spec_.device + ": " + why);
            return false;
        }
        bool readable = true;
        int fd = -1;
        if (!openCharDevice(spec_.device, fd, readable, lastError_, failure_))
            return false;
        termios tio{};
        if (!readable || !::isatty(fd) || ::tcgetattr(fd, &tio) != 0) {
            setFailure({FailureCause::NotAPort, spec_.device, "not a serial port"},
                       spec_.device + ": not a serial port");
            ::close(fd);
            return false;
        }
        ::cfmakeraw(&tio);
        tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CSIZE | CRTSCTS);
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        ::cfsetispeed(&tio, *speed);
        ::cfsetospeed(&tio, *speed);
        if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
            const int err = errno;
            setFailure(failureOfErrno(err, spec_.device), spec_.device + ": " + errnoText(err));
            ::close(fd);
            return false;
        }
        fd_ = fd;
        return true;
    }

    PortSpec spec_;
    sp_port* sp_ = nullptr;
};

// LPT ports: the kernel printer device, written and (where the port offers a
// back channel) read through its descriptor.
class ParallelPort final : public FdPort {
  public:
    explicit ParallelPort(PortSpec target) : spec_(std::move(target)) {}
    bool open() override {
        close();
        return openCharDevice(spec_.device, fd_, readable_, lastError_, failure_);
    }

  private:
    PortSpec spec_;
};

}  // namespace

std::unique_ptr<Port> makeSerialPort(const PortSpec& target) {
    return std::make_unique<SerialPort>(target);
}

std::unique_ptr<Port> makeParallelPort(const PortSpec& target) {
    return std::make_unique<ParallelPort>(target);
}

}  // namespace vexa::device::detail
