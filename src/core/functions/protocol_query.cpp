/*
 * Opens currentPort, asks the printer its command language and records it in currentSdk and in the
 * result; a failed open returns early with only the codes and the open notice.
 */
#include "functions/protocol_query.h"

#include "commands/detect_protocol.h"
#include "device/port_session.h"

namespace vexa::functions {

ProtocolQuery queryProtocol(device::Transport& t) {
    auto& s = t.state();
    ProtocolQuery q;
    device::PortSession port(t);
    q.openResult = port.result();
    q.opened = port.opened();
    if (!q.opened) {
        q.notices.push_back(port.openErrorNotice());
        return q;
    }
    s.currentSdk = app::kTspl;
    s.currentSdk = commands::detectProtocol(port, &q.answered);
    q.protocol = s.currentSdk;
    return q;
}

}  // namespace vexa::functions
