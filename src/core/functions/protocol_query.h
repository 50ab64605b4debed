// The printer's command language, asked as a device action asks it.
#pragma once

#include "device/transport.h"

namespace vexa::functions {

struct ProtocolQuery {
    int openResult = 0;
    bool opened = false;
    app::Protocol protocol = app::kTspl;
    // False when the printer was asked and did not answer (the protocol is
    // then the rule's value for a silent printer, not the printer's word).
    bool answered = false;
};

// Opens currentPort through the TSPL library (no box on failure), sets
// currentSdk to TSPL and then to the detected language, closes the port.
ProtocolQuery queryProtocol(device::Transport& t);

}  // namespace vexa::functions
