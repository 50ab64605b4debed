// The concrete ports, one maker per port kind (see makePort in port.h).
#pragma once

#include <memory>

#include "device/ports/port.h"

namespace vexa::device::detail {

std::unique_ptr<Port> makeTcpPort(const PortSpec& target);
std::unique_ptr<Port> makeSerialPort(const PortSpec& target);
std::unique_ptr<Port> makeParallelPort(const PortSpec& target);
std::unique_ptr<Port> makeUsbPort(const PortSpec& target);

}  // namespace vexa::device::detail
