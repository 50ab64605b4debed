#include "device/port_session.h"

namespace vexa::device {

int ensureTsplPrinterObject(Transport& t) {
    if (t.tsplHandle)
        return kOk;
    return t.tsplCreatePrinter(t.state().sdkModelName);
}

TsplPortSession::TsplPortSession(Transport& t) : TsplPortSession(t, t.state().currentPort) {}

TsplPortSession::TsplPortSession(Transport& t, std::string portString)
    : t_(t), port_(std::move(portString)) {
    ensureTsplPrinterObject(t_);
    result_ = t_.tsplOpenPort(port_);
}

TsplPortSession::~TsplPortSession() {
    close();
}

void TsplPortSession::close() {
    if (closed_)
        return;
    closed_ = true;
    // A failed open is closed too: the library then drops what it half did,
    // and a serial port's "kept open" flag is cleared.
    t_.tsplClosePortOf(port_);
    // A key/value request on this port ended its connection: its object goes
    // now that the port is closed.
    const auto kind = t_.destroyAfterClose;
    t_.destroyAfterClose = Transport::LibraryKind::None;
    t_.destroyPrinterOf(kind);
}

}  // namespace vexa::device
