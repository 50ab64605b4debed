// What every device command does first: start the core, make the transport,
// run the printer selection for the chosen printer (--printer row, or
// --model with --port), as the desktop program does before an action, and
// take the printer's lock for the whole command: one program at a time per
// printer, so that a read-modify-write (params set, params restore) or a
// transfer is never mixed with another program's.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cli.h"
#include "device/port_lock.h"
#include "device/selection.h"
#include "device/transport.h"

namespace vexa::cli {

struct DeviceSession {
    app::Context* ctx = nullptr;
    std::unique_ptr<device::Transport> transport;
    device::PrinterRow row;  // as the printer list (or --model/--port) gives it
    // The printer's lock, held until the command ends.
    std::optional<device::PortLock> lock;
    device::Transport& t() { return *transport; }
};

// Null (with a message on standard error) when the printer row does not
// exist, or when another program kept the printer for the whole wait
// ("The printer is in use by vexa-utility, pid 4242."). While it waits, it
// says so once on standard error.
std::unique_ptr<DeviceSession> startDeviceSession(Cli& cli);

// After a failed open or transfer: the library's own words on standard error
// (e.g. "127.0.0.1:9100: Connection refused"), when it has any.
void printLibraryDetail(const device::PrinterLibrary& library);

}  // namespace vexa::cli
