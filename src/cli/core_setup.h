// The start-up of the core for commands that need the catalogue and the
// texts: developer prompts and roles, optional libraries, catalogue and
// edition, language and texts, then the --lang choice.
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

// The selected printer: the --model (with --port) or row --printer of the
// printer list. Fills ctx.printer (name, model, SDK model, port) and the
// per-model values as a printer selection does. False (and a message on
// standard error) when the row does not exist.
bool selectPrinter(Cli& cli);

}  // namespace vexa::cli
