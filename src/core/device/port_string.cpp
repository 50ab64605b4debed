/*
 * Turns port strings into PortSpec records and back, and maps a port choice (a type plus a name,
 * rate, address or USB device) to a port string. parsePortString picks the kind by a fixed order
 * of tests: "USB", "NET,", then any string holding ",BAUDRATE_" is serial, and any other text is
 * parallel. COMn and LPTn names become /dev/ttyS and /dev/lp paths, and network addresses take
 * host, host:port, or a bracketed address with a port. buildPortString joins a PortChoice into a
 * string and validates it with parsePortString, portChoiceOf splits a string back into a choice,
 * and messageKeyOf turns the build's error into a message key.
 */
#include "device/port_string.h"

#include <cstdio>

#include "app/numbers.h"
#include "app/text_utils.h"

namespace vexa::device {

namespace {

constexpr std::string_view kBaudTag = ",BAUDRATE_";

// Stores the reason only when the caller asked for one, and always returns false, so each parser
// can return fail(...) directly.
bool fail(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
    return false;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && app::equalsNoCase(text.substr(0, prefix.size()), prefix);
}

// "COM3" -> "/dev/ttyS2", "LPT1" -> "/dev/lp0"; other names unchanged.
std::string linuxDevice(std::string_view name) {
    // Only a name whose text after the three letters is a number from 1 to 256 without a sign is
    // mapped, with either letter case: "com3" gives "/dev/ttyS2". "COM0" and "COM+3" keep their
    // text.
    for (auto [prefix, dev] : {std::pair{"COM", "/dev/ttyS"}, std::pair{"LPT", "/dev/lp"}}) {
        if (!startsWithNoCase(name, prefix))
            continue;
        long long n = 0;
        if (app::parseInt(name.substr(3), n) && n >= 1 && n <= 256 && name[3] != '+' &&
            name[3] != '-')
            return dev + std::to_string(n - 1);
    }
    return std::string(name);
}

bool parseNet(std::string_view address, PortSpec& target, std::string* error) {
    const std::string trimmed = app::trimBlanks(address);
    std::string_view a = trimmed;
    if (a.empty())
        return fail(error, "the network address is empty");
    std::string_view portText;
    // In the bracketed form the host is the text inside the brackets and the port is optional:
    // "[fe80::1]:9100" gives host "fe80::1" and TCP port 9100.
    if (a.front() == '[') {
        const auto close = a.find(']');
        if (close == std::string_view::npos)
            return fail(error, "missing ']' in the address");
        target.host = std::string(a.substr(1, close - 1));
        const auto rest = a.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return fail(error, "text after ']' in the address");
            portText = rest.substr(1);
            if (portText.empty())
                return fail(error, "the TCP port is empty");
        }
    } else {
        const auto colon = a.find(':');
        if (colon != std::string_view::npos && a.find(':', colon + 1) == std::string_view::npos) {
            target.host = std::string(a.substr(0, colon));
            portText = a.substr(colon + 1);
            if (portText.empty())
                return fail(error, "the TCP port is empty");
        } else {
            target.host = std::string(a);  // a name, IPv4, or a bare IPv6 address
        }
    }
    // Catches "[]" and ":9100", whose host part is empty.
    if (target.host.empty())
        return fail(error, "the network address is empty");
    if (!portText.empty()) {
        long long p = 0;
        // A leading sign is refused even where the number would parse. With no port text, tcpPort
        // keeps its default.
        if (!app::parseInt(portText, p) || p < 1 || p > 65535 || portText.front() == '+' ||
            portText.front() == '-')
            return fail(error, "the TCP port must be a number from 1 to 65535");
        target.tcpPort = static_cast<int>(p);
    }
    return true;
}

// Exactly four hexadecimal digits.
bool parseHex16(std::string_view text, std::uint16_t& out) {
    const auto value = app::parseHex16(text);
    if (value)
        out = *value;
    return value.has_value();
}

// "<bus>-<port>[.<port>…]": numbers 1-255, at most seven ports (the deepest
// USB tree), written as the kernel writes them (no signs, no leading zeros).
bool isUsbPortPath(std::string_view path) {
    // For example, "1-4.2" is bus 1 with the port path 4 then 2, a depth of 2.
    const auto dash = path.find('-');
    if (dash == std::string_view::npos)
        return false;
    auto number = [](std::string_view digits) {
        // A leading zero is refused, so "01-4" and "1-04" fail, as does any empty part.
        if (digits.empty() || digits.front() == '0')
            return false;
        for (char c : digits)
            if (c < '0' || c > '9')
                return false;
        const auto n = app::parseDecimal(digits);
        return n && *n >= 1 && *n <= 255;
    };
    if (!number(path.substr(0, dash)))
        return false;
    std::string_view ports = path.substr(dash + 1);
    int depth = 0;
    while (true) {
        const auto dot = ports.find('.');
        // An empty part, as in "1-" or "1-4..2", fails in number(); an eighth port fails even when
        // its number is valid.
        if (!number(ports.substr(0, dot)) || ++depth > 7)
            return false;
        if (dot == std::string_view::npos)
            return true;
        ports.remove_prefix(dot + 1);
    }
}

constexpr const char* kUsbDeviceForms =
    "a USB device is VID_xxxx&PID_yyyy (four hexadecimal digits each), optionally followed by "
    "\",\" and the serial number, or <bus>-<port path> such as 1-4.2";

bool parseUsbDevice(std::string_view text, UsbSelector& usb, std::string* error) {
    const std::string trimmed = app::trimBlanks(text);
    std::string_view t = trimmed;
    if (t.empty())
        return fail(error, "the USB device is empty");
    if (startsWithNoCase(t, "VID_")) {
        const auto comma = t.find(',');
        const std::string_view ids = t.substr(0, comma);
        // The ids must be exactly "VID_xxxx&PID_yyyy", 17 characters, matched without regard to
        // case, with hex at 4-7 and 13-16. For example, "VID_1A2B&PID_0C3D,AB12" gives ids 0x1A2B
        // and 0x0C3D and serial "AB12".
        if (ids.size() != 17 || !startsWithNoCase(ids.substr(8), "&PID_") ||
            !parseHex16(ids.substr(4, 4), usb.vendorId) ||
            !parseHex16(ids.substr(13, 4), usb.productId))
            return fail(error, kUsbDeviceForms);
        usb.byIds = true;
        if (comma != std::string_view::npos) {
            // A comma followed by nothing but blanks fails here; it is not taken to mean "no
            // serial".
            usb.serial = app::trimBlanks(t.substr(comma + 1));
            if (usb.serial.empty())
                return fail(error, "the serial number after the USB ids is empty");
        }
        return true;
    }
    // Any other text must be a bus and port path.
    if (!isUsbPortPath(t))
        return fail(error, kUsbDeviceForms);
    usb.portPath = std::string(t);
    return true;
}

}  // namespace

std::string usbIdPair(std::uint16_t vendorId, std::uint16_t productId) {
    char ids[24];
    // Upper-case hex, four digits each: 0x1a2b and 0x0c3d give "VID_1A2B&PID_0C3D", 17 characters,
    // which fit the buffer with the terminator.
    std::snprintf(ids, sizeof ids, "VID_%04X&PID_%04X", vendorId, productId);
    return ids;
}

std::string usbDeviceOf(const UsbSelector& usb) {
    if (usb.byIds) {
        const std::string ids = usbIdPair(usb.vendorId, usb.productId);
        return usb.serial.empty() ? ids : ids + "," + usb.serial;
    }
    // A selector not chosen by ids gives its port path, which is empty when neither form was set;
    // usbPortString turns that empty path into plain "USB".
    return usb.portPath;
}

std::string usbPortString(const UsbSelector& usb) {
    const std::string device = usbDeviceOf(usb);
    return device.empty() ? std::string("USB") : "USB," + device;
}

std::optional<PortSpec> parsePortString(std::string_view text, std::string* error) {
    PortSpec target;
    // The given text is kept as it is, beside the parsed fields.
    target.text = std::string(text);
    if (text.empty()) {
        fail(error, "the port string is empty");
        return std::nullopt;
    }
    // A bare "USB", in any case, leaves the selector empty.
    if (app::equalsNoCase(text, "USB")) {
        target.kind = PortKind::Usb;
        return target;
    }
    if (startsWithNoCase(text, "USB,")) {
        target.kind = PortKind::Usb;
        if (!parseUsbDevice(text.substr(4), target.usb, error))
            return std::nullopt;
        return target;
    }
    if (startsWithNoCase(text, "NET,")) {
        target.kind = PortKind::Net;
        if (!parseNet(text.substr(4), target, error))
            return std::nullopt;
        return target;
    }
    // Unlike the prefixes, the baud tag is matched with case: "COM3,BAUDRATE_9600" gives
    // /dev/ttyS2 at 9600 baud, while "com3,baudrate_9600" has no tag and is taken as a parallel
    // device name.
    if (const auto tag = text.find(kBaudTag); tag != std::string_view::npos) {
        target.kind = PortKind::Serial;
        target.device = linuxDevice(text.substr(0, tag));
        const auto rateText = text.substr(tag + kBaudTag.size());
        long long rate = 0;
        // ",BAUDRATE_9600" fails here, before the rate is looked at.
        if (target.device.empty()) {
            fail(error, "the serial device is empty");
            return std::nullopt;
        }
        // The rate must be from 1 to 4000000 with no leading "+".
        if (!app::parseInt(rateText, rate) || rate <= 0 || rate > 4000000 ||
            rateText.front() == '+') {
            fail(error, "the baud rate must be a positive number");
            return std::nullopt;
        }
        target.baud = static_cast<int>(rate);
        return target;
    }
    // Any remaining text is taken as a parallel device without a check, so this branch never
    // fails.
    target.kind = PortKind::Parallel;
    target.device = linuxDevice(text);
    return target;
}

// Exact upper-case matches only; any other text gives 0.
int portTypeCode(std::string_view typeText) {
    if (typeText == "USB")
        return 1;
    if (typeText == "COM")
        return 2;
    if (typeText == "LPT")
        return 3;
    if (typeText == "NET")
        return 4;
    return 0;
}

// The same order of tests as parsePortString, but with no validation: a malformed string still
// gets a type.
std::string portTypeOfString(std::string_view portString) {
    if (app::equalsNoCase(portString, "USB") || startsWithNoCase(portString, "USB,"))
        return "USB";
    if (startsWithNoCase(portString, "NET,"))
        return "NET";
    if (portString.find(kBaudTag) != std::string_view::npos)
        return "COM";
    return "LPT";
}

// True when either the type says COM or the string carries the baud tag.
bool isSerialPort(std::string_view portType, std::string_view portString) {
    return portType == "COM" || portString.find(kBaudTag) != std::string_view::npos;
}

namespace {

// Drops every colon, so a name typed as "COM3:" becomes "COM3".
std::string withoutColons(std::string_view name) {
    std::string out;
    for (char c : name)
        if (c != ':')
            out.push_back(c);
    return out;
}

}  // namespace

BuiltPort buildPortString(const PortChoice& c) {
    BuiltPort out;
    // An empty USB device gives plain "USB" and is never an error; a device that is given must
    // parse.
    if (c.portType == "USB") {
        const std::string device = app::trimBlanks(c.usbDevice);
        out.portString = device.empty() ? std::string("USB") : "USB," + device;
        if (!device.empty() && !parsePortString(out.portString, &out.reason))
            out.error = PortChoiceError::BadPort;
        return out;
    }
    // The baud rate is joined unchecked here; the parsePortString call below rejects a bad one.
    if (c.portType == "COM")
        out.portString = withoutColons(c.portName) + std::string(kBaudTag) + c.baudRate;
    else if (c.portType == "LPT")
        out.portString = withoutColons(c.portName);
    else if (c.portType == "NET")
        out.portString = "NET," + c.address;
    else {
        out.error = PortChoiceError::UnknownType;
        return out;
    }
    // The string is built before this check, so it is set even when the result is MissingPort. NET
    // tests the trimmed address, the other types the name without colons.
    const bool noPort = c.portType == "NET" ? app::trimBlanks(c.address).empty()
                                            : withoutColons(c.portName).empty();
    if (noPort) {
        out.error = PortChoiceError::MissingPort;
        return out;
    }
    if (!parsePortString(out.portString, &out.reason))
        out.error = PortChoiceError::BadPort;
    return out;
}

PortChoice portChoiceOf(const std::string& portType, const std::string& portArgument) {
    PortChoice c;
    c.portType = portType;
    if (portType == "NET") {
        c.address = startsWithNoCase(portArgument, "NET,") ? portArgument.substr(4) : portArgument;
    } else if (portType == "COM") {
        // Without the tag, the whole argument is the name and the rate defaults to "115200".
        // "COM3,BAUDRATE_9600" gives name "COM3" and rate "9600".
        const auto tag = portArgument.find(kBaudTag);
        c.portName = portArgument.substr(0, tag);
        c.baudRate =
            tag == std::string::npos ? "115200" : portArgument.substr(tag + kBaudTag.size());
    } else if (portType == "USB") {
        // A "USB," prefix is stripped, a bare "USB" leaves the device empty, and any other text is
        // the device itself.
        if (startsWithNoCase(portArgument, "USB,"))
            c.usbDevice = portArgument.substr(4);
        else if (!app::equalsNoCase(portArgument, "USB"))
            c.usbDevice = portArgument;
    } else {
        // LPT and any unknown type take the whole argument as the name; for an unknown type
        // buildPortString then reports UnknownType.
        c.portName = portArgument;
    }
    return c;
}

const char* messageKeyOf(PortChoiceError error) {
    // UnknownType and MissingPort share a key; None gives an empty key.
    switch (error) {
        case PortChoiceError::None:
            return "";
        case PortChoiceError::UnknownType:
        case PortChoiceError::MissingPort:
            return "_Err_PortType";
        case PortChoiceError::BadPort:
            return "_Err_PortValue";
    }
    return "";
}

}  // namespace vexa::device
