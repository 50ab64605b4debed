// The concrete ports, one maker per port kind (see makePort in port.h).
#pragma once

#include <memory>

#include "device/ports/port.h"

namespace vexa::device::detail {

std::unique_ptr<Port> makeTcpPort(const PortSpec& spec);
std::unique_ptr<Port> makeSerialPort(const PortSpec& spec);
std::unique_ptr<Port> makeParallelPort(const PortSpec& spec);
std::unique_ptr<Port> makeUsbPort(const PortSpec& spec);

}  // namespace vexa::device::detail
