#include "functions/protocol_query.h"

#include "commands/detect_protocol.h"
#include "device/port_session.h"

namespace vexa::functions {

ProtocolQuery queryProtocol(device::Transport& t) {
    auto& s = t.state();
    ProtocolQuery q;
    device::TsplPortSession port(t);
    s.lastIoResult = q.openResult = port.result();
    q.opened = port.opened();
    if (!q.opened)
        return q;
    s.currentSdk = app::kTspl;
    s.currentSdk = commands::detectProtocol(t, &q.answered);
    q.protocol = s.currentSdk;
    return q;
}

}  // namespace vexa::functions
