#include "device/ports/port.h"
#include "device/ports/ports.h"

namespace vexa::device {

std::unique_ptr<Port> makePort(const PortSpec& spec) {
    switch (spec.kind) {
        case PortKind::Net:
            return detail::makeTcpPort(spec);
        case PortKind::Serial:
            return detail::makeSerialPort(spec);
        case PortKind::Parallel:
            return detail::makeParallelPort(spec);
        case PortKind::Usb:
            return detail::makeUsbPort(spec);
    }
    return nullptr;
}

PortFactory systemPortFactory() {
    return [](const PortSpec& spec) { return makePort(spec); };
}

}  // namespace vexa::device
