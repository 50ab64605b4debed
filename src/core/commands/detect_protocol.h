// The command language of the selected printer (protocol identifiers 0 ESC,
// 1 TSPL, 2 STAR, 3 CPCL, 4 ZPL, 5 EPL). Part of the transport's composite
// routines; it lives here because it may ask through the key/value protocol.
#pragma once

#include "device/port_session.h"

namespace vexa::commands {

// Asks on the given open port.
// 1. Models outside HaveTwoProtocol: the catalogue's command-language lists.
// 2. Models in GDS: getval "ppl", upper-cased: "TSC" 1, "ZPL" 4, "EPL" 5, else 4.
// 3. Others: 1B 1B 08, 100 ms, one byte read: the byte, or 0 when nothing
//    arrived.
// answered (optional): false when the printer was asked and gave no answer.
app::Protocol detectProtocol(device::PortSession& port, bool* answered = nullptr);

}  // namespace vexa::commands
