// The start-up of the core for commands that need the catalogue and the
// texts, and the printer row the global options name.
#pragma once

#include <optional>

#include "cli.h"
#include "device/selection.h"

namespace vexa::cli {

// The context of the command line after the core start-up (run once).
app::Context& startedContext(Cli& cli);

// The printer the options name: --model with --port, or row --printer of
// the printer list. Empty (and a message on standard error) when the row
// does not exist.
std::optional<device::PrinterRow> chosenPrinterRow(Cli& cli);

}  // namespace vexa::cli
