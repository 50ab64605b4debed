// COM ports: 8 data bits, no parity, one stop bit, no flow control, at the
// rate of the port string. libserialport opens and configures real serial
// devices; pseudo-terminals (which it does not list) are set up with termios.
// Bytes then move through the descriptor with poll, like every other port.
#include <fcntl.h>
#include <libserialport.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "device/ports/fd_io.h"
#include "device/ports/ports.h"

namespace vexa::device::detail {

namespace {

speed_t termiosSpeed(int baud) {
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
            return B0;
    }
}

std::string spError(const std::string& device) {
    char* msg = sp_last_error_message();
    std::string text = device + ": " + (msg ? msg : "serial port error");
    sp_free_error_message(msg);
    return text;
}

class SerialPort final : public FdPort {
  public:
    explicit SerialPort(PortSpec target) : spec_(std::move(target)) {}
    ~SerialPort() override { SerialPort::close(); }

    bool open() override {
        close();
        sp_port* found = nullptr;
        if (sp_get_port_by_name(spec_.device.c_str(), &found) == SP_OK)
            return openWithLibrary(found);
        return openWithTermios();
    }

    void close() override {
        if (sp_) {
            sp_close(sp_);
            sp_free_port(sp_);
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
        if (sp_open(sp_, SP_MODE_READ_WRITE) != SP_OK) {
            lastError_ = spError(spec_.device);
            sp_free_port(sp_);
            sp_ = nullptr;
            return false;
        }
        if (sp_set_baudrate(sp_, spec_.baud) != SP_OK || sp_set_bits(sp_, 8) != SP_OK ||
            sp_set_parity(sp_, SP_PARITY_NONE) != SP_OK || sp_set_stopbits(sp_, 1) != SP_OK ||
            sp_set_flowcontrol(sp_, SP_FLOWCONTROL_NONE) != SP_OK) {
            lastError_ = spError(spec_.device);
            close();
            return false;
        }
        int fd = -1;
        if (sp_get_port_handle(sp_, &fd) != SP_OK || fd < 0) {
            lastError_ = spec_.device + ": no handle";
            close();
            return false;
        }
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
            lastError_ = spec_.device + ": " + errnoText(errno);
            close();
            return false;
        }
        fd_ = fd;
        return true;
    }

    bool openWithTermios() {
        const speed_t speed = termiosSpeed(spec_.baud);
        if (speed == B0) {
            lastError_ = spec_.device + ": baud rate " + std::to_string(spec_.baud) +
                         " is not supported here";
            return false;
        }
        bool readable = true;
        int fd = -1;
        if (!openCharDevice(spec_.device, fd, readable, lastError_))
            return false;
        termios tio{};
        if (!readable || !::isatty(fd) || ::tcgetattr(fd, &tio) != 0) {
            lastError_ = spec_.device + ": not a serial port";
            ::close(fd);
            return false;
        }
        ::cfmakeraw(&tio);
        tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CSIZE | CRTSCTS);
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
        if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
            lastError_ = spec_.device + ": " + errnoText(errno);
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
        return openCharDevice(spec_.device, fd_, readable_, lastError_);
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
