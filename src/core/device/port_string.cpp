#include "device/port_string.h"

#include "app/text_utils.h"

namespace vexa::device {

namespace {

constexpr std::string_view kBaudTag = ",BAUDRATE_";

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
    if (target.host.empty())
        return fail(error, "the network address is empty");
    if (!portText.empty()) {
        long long p = 0;
        if (!app::parseInt(portText, p) || p < 1 || p > 65535 || portText.front() == '+' ||
            portText.front() == '-')
            return fail(error, "the TCP port must be a number from 1 to 65535");
        target.tcpPort = static_cast<int>(p);
    }
    return true;
}

}  // namespace

std::optional<PortSpec> parsePortString(std::string_view text, std::string* error) {
    PortSpec target;
    target.text = std::string(text);
    if (text.empty()) {
        fail(error, "the port string is empty");
        return std::nullopt;
    }
    if (app::equalsNoCase(text, "USB")) {
        target.kind = PortKind::Usb;
        return target;
    }
    if (startsWithNoCase(text, "NET,")) {
        target.kind = PortKind::Net;
        if (!parseNet(text.substr(4), target, error))
            return std::nullopt;
        return target;
    }
    if (const auto tag = text.find(kBaudTag); tag != std::string_view::npos) {
        target.kind = PortKind::Serial;
        target.device = linuxDevice(text.substr(0, tag));
        const auto rateText = text.substr(tag + kBaudTag.size());
        long long rate = 0;
        if (target.device.empty()) {
            fail(error, "the serial device is empty");
            return std::nullopt;
        }
        if (!app::parseInt(rateText, rate) || rate <= 0 || rate > 4000000 ||
            rateText.front() == '+') {
            fail(error, "the baud rate must be a positive number");
            return std::nullopt;
        }
        target.baud = static_cast<int>(rate);
        return target;
    }
    target.kind = PortKind::Parallel;
    target.device = linuxDevice(text);
    return target;
}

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

std::string portTypeOfString(std::string_view portString) {
    if (app::equalsNoCase(portString, "USB"))
        return "USB";
    if (startsWithNoCase(portString, "NET,"))
        return "NET";
    if (portString.find(kBaudTag) != std::string_view::npos)
        return "COM";
    return "LPT";
}

bool isSerialPort(std::string_view portType, std::string_view portString) {
    return portType == "COM" || portString.find(kBaudTag) != std::string_view::npos;
}

namespace {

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
    if (c.portType == "USB") {
        out.portString = "USB";
        return out;
    }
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
        const auto tag = portArgument.find(kBaudTag);
        c.portName = portArgument.substr(0, tag);
        c.baudRate =
            tag == std::string::npos ? "115200" : portArgument.substr(tag + kBaudTag.size());
    } else {
        c.portName = portArgument;
    }
    return c;
}

const char* messageKeyOf(PortChoiceError error) {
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
