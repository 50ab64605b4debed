/*
 * Turns a parsed port string into the concrete port for its kind, and wraps that choice as a
 * PortFactory so callers that take a factory get the real system ports.
 */
#include "device/ports/port.h"
#include "device/ports/ports.h"

namespace vexa::device {

std::unique_ptr<Port> makePort(const PortSpec& target) {
    switch (target.kind) {
        case PortKind::Net:
            return detail::makeTcpPort(target);
        case PortKind::Serial:
            return detail::makeSerialPort(target);
        case PortKind::Parallel:
            return detail::makeParallelPort(target);
        case PortKind::Usb:
            return detail::makeUsbPort(target);
    }
    // Reached only for a kind outside the four enumerators, which yields no port.
    return nullptr;
}

PortFactory systemPortFactory() {
    return [](const PortSpec& target) { return makePort(target); };
}

}  // namespace vexa::device
