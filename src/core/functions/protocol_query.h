// The printer's command language, asked as a device action asks it.
#pragma once

#include "app/notice.h"
#include "device/transport.h"

namespace vexa::functions {

struct ProtocolQuery {
    int openResult = 0;
    bool opened = false;
    app::Protocol protocol = app::kTspl;
    // False when the printer was asked and did not answer (the protocol is
    // then the rule's value for a silent printer, not the printer's word).
    bool answered = false;
    app::Notices notices;  // the open failure
};

// Opens currentPort through the TSPL library (an open failure is a notice), sets
// currentSdk to TSPL and then to the detected language, closes the port.
ProtocolQuery queryProtocol(device::Transport& t);

}  // namespace vexa::functions
