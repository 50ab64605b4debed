// The ports the printer dialog offers: serial ports from libserialport, and
// the kernel's printer devices (/dev/lp*, /dev/usb/lp*) as parallel ports.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vexa::device {

struct PortList {
    std::vector<std::string> names;
    std::string error;  // why the system could not list them (empty when it could)
};

PortList enumerateSerialPorts();
// Printer devices below devRoot (default "/dev/").
PortList enumerateParallelPorts(const std::filesystem::path& devRoot = "/dev/");

}  // namespace vexa::device
