// Port strings as stored in the printer list, and what they mean on Linux:
//
//   "USB"                        the first USB printer (libusb; /dev/usb/lp* as fallback)
//   "USB,VID_xxxx&PID_yyyy"      the first USB printer with these ids (hexadecimal)
//   "USB,VID_xxxx&PID_yyyy,SN"   the USB printer with these ids and serial number SN
//   "USB,<bus>-<port path>"      the USB printer in that socket ("USB,1-4.2")
//   "<device>,BAUDRATE_<rate>"   a serial port, 8N1 at the given rate
//   "<device>"                   a parallel port (the kernel printer device)
//   "NET,<address>"              TCP; "<host>", "<host>:<port>", "[<v6>]:<port>"; port 9100
//
// Windows names from existing lists keep working: COM<n> is /dev/ttyS<n-1>,
// LPT<n> is /dev/lp<n-1>.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexa::device {

enum class PortKind { Usb, Serial, Parallel, Net };

inline constexpr int kDefaultTcpPort = 9100;

// Which USB printer a USB port string names; nothing set: the first printer.
struct UsbSelector {
    bool byIds = false;  // vendorId and productId are given
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string serial;    // with byIds: the serial number; empty = any
    std::string portPath;  // "<bus>-<port>[.<port>…]"; empty = any
    bool any() const { return !byIds && portPath.empty(); }
};

struct PortSpec {
    PortKind kind = PortKind::Usb;
    UsbSelector usb;     // Usb
    std::string text;    // the port string as given
    std::string device;  // Serial, Parallel: the device path
    int baud = 0;        // Serial
    std::string host;    // Net: name or address (IPv6 without brackets)
    int tcpPort = kDefaultTcpPort;
};

// The meaning of a port string; nullopt with a reason when it has none.
std::optional<PortSpec> parsePortString(std::string_view text, std::string* error = nullptr);

// Port type code of the printer list's type text: 1 USB, 2 COM, 3 LPT, 4 NET,
// 0 anything else (exact, case-sensitive).
int portTypeCode(std::string_view typeText);

// The type text a bare port string implies ("USB", "COM", "LPT" or "NET").
std::string portTypeOfString(std::string_view portString);

// Where the classic rules ask "does the port string contain COM", we ask
// whether this is a serial port: the port type is COM, or the string carries
// ",BAUDRATE_" (so Linux device names such as /dev/ttyUSB0 count).
bool isSerialPort(std::string_view portType, std::string_view portString);

// "VID_5E10&PID_0A01": a USB id pair as Windows and our port strings write it.
std::string usbIdPair(std::uint16_t vendorId, std::uint16_t productId);

// The text after "USB," that names one device: "VID_5E10&PID_0A01",
// "VID_5E10&PID_0A01,<serial>" or "1-4.2"; empty for the first printer.
std::string usbDeviceOf(const UsbSelector& usb);
// "USB" or "USB," + usbDeviceOf(usb).
std::string usbPortString(const UsbSelector& usb);

// ---- building a port string ----

// What the printer dialog's controls give, or the command line's arguments.
struct PortChoice {
    std::string portType;        // "USB", "COM", "LPT", "NET"
    std::string portName;        // COM, LPT: the device as listed ("COM3:", "/dev/ttyS2")
    std::string baudRate;        // COM
    std::string address;         // NET: "<host>" or "<host>:<port>"
    std::string usbDevice = {};  // USB: usbDeviceOf a selector; empty: the first printer
};

enum class PortChoiceError { None, UnknownType, MissingPort, BadPort };

struct BuiltPort {
    PortChoiceError error = PortChoiceError::None;
    std::string portString;
    std::string reason;  // BadPort: what is wrong, in English (for logs and --verbose)
};

// The port string the printer list keeps for a choice: "USB" (or "USB," and
// the chosen device); the port name
// without ':' + ",BAUDRATE_" + rate; the port name without ':'; "NET," +
// address. A string the transport could not open (no device, a baud rate
// that is not a number, a TCP port outside 1-65535) is refused.
BuiltPort buildPortString(const PortChoice& choice);

// The command line's port argument, read as the dialog's controls would
// hold it: "NET," is optional before a network address; a serial device may
// carry ",BAUDRATE_<rate>" and otherwise gets the dialog's preset 115200;
// a USB argument may name a device ("USB,1-4.2" or just "1-4.2").
PortChoice portChoiceOf(const std::string& portType, const std::string& portArgument);

// The language key of the message for a refused choice (empty for None).
const char* messageKeyOf(PortChoiceError error);

}  // namespace vexa::device
