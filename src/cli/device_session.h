// What every device command does first: start the core, make the transport,
// and run the printer selection for the chosen printer (--printer row, or
// --model with --port), as the desktop program does before an action.
#pragma once

#include <memory>
#include <string>

#include "cli.h"
#include "device/selection.h"
#include "device/transport.h"

namespace vexa::cli {

struct DeviceSession {
    app::Context* ctx = nullptr;
    std::unique_ptr<device::Transport> transport;
    device::PrinterRow row;  // as the printer list (or --model/--port) gives it
    device::Transport& t() { return *transport; }
};

// Null (with a message on standard error) when the printer row does not exist.
std::unique_ptr<DeviceSession> startDeviceSession(Cli& cli);

// After a failed open or transfer: the library's own words on standard error
// (e.g. "127.0.0.1:9100: Connection refused"), when it has any.
void printLibraryDetail(const device::PrinterLibrary& library);

}  // namespace vexa::cli
