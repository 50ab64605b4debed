// Result codes of the printer library calls. 0, 5 and -6 keep the meaning
// every caller relies on; the other failure codes are ours and are shown to
// the user as numbers (with describeResult in logs and on the command line).
#pragma once

#include <string>

namespace vexa::device {

enum LibResult : int {
    kOk = 0,
    kAlreadyOpen = 5,       // openPort: the object's port is open already
    kNotCreated = -6,       // the printer object does not exist
    kInvalidArgument = -2,  // empty model name, negative count, bad buffer
    kNotOpen = -3,          // write or read on an object without an open port
    kOpenFailed = -4,       // the port could not be opened (see the library's last error)
    kWriteFailed = -5,      // the device refused the bytes or went away while writing
    kReadFailed = -7,       // the device reported an error while reading
    kTimeout = -8,          // nothing arrived (read) or was taken (write) in time
    kBadPortString = -9,    // the port string names no port we know
    kNoDevice = -10,        // no matching device (USB: no printer-class interface)
    kUnsupported = -11,     // the call does not exist in this library
    kInvalidHandle = -12,   // a handle that this library never gave out or already freed
    kDisconnected = -13,    // the peer closed the connection
    kCancelled = -14,       // the work was stopped (the program is ending or the user cancelled)
    kPortInUse = -15,       // another of our programs holds the printer (device/port_lock.h)
};

// A short English description of a result code, e.g. "timeout: no reply".
std::string describeResult(int code);

// Why a port did not open, as the port found out. The printer library keeps
// it with its failure code, so that a window can say more than "-4".
enum class FailureCause {
    None,               // not known (or the open did not get as far as the port)
    ConnectionRefused,  // nobody listens at the address and TCP port
    HostNotFound,       // the name is no host (the resolver knows none, or it is no address)
    NameLookupFailed,   // the resolver could not be asked (no name server answered)
    HostUnreachable,    // no route to the network or the host
    ConnectTimedOut,    // the host did not answer the connect in time
    NoUsbPrinter,       // no printer-class USB device and no /dev/usb/lp* device
    PermissionDenied,   // the user may not open the device
    DeviceBusy,         // another program holds the device
    InUse,  // another of our programs holds the printer: where = its name, systemText = its pid
    NoSuchDevice,   // the device file does not exist
    NotAPort,       // the path is no printer or serial port (a file, a folder)
    BadPortString,  // the port string names no port we know
    Other,          // anything else: the system's own words are in `systemText`
};

struct PortFailure {
    FailureCause cause = FailureCause::None;
    std::string where;       // "192.0.2.50:9100", "abc", "/dev/ttyUSB0", "/dev/bus/usb/001/004"
    std::string systemText;  // the system's message (errno, resolver, libusb), English
};

// The cause of a failed open() or connect() errno on `where`.
PortFailure failureOfErrno(int err, std::string where);

}  // namespace vexa::device
