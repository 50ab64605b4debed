// The connection tests of the main window and of the printer dialog.
#pragma once

#include <string>

#include "device/transport.h"

namespace vexa::functions {

// Opens currentPort with the printer object of the current selection: an
// error box "<_Err_OpenPort>:<code>" with the cause on a second line on
// failure, "_ConnectOK" on success, nothing when the user cancelled the test
// (kCancelled); the port is always closed. Returns the open result.
int testConnection(device::Transport& t);

// The printer dialog's test on the dialog's values: the model (after the
// commands library's name transform) gets a TSPL printer object of its own
// SDK model name, which replaces the main window's until the next selection;
// then open, message, close. Returns the creation or open result.
int testDialogConnection(device::Transport& t, const std::string& model,
                         const std::string& portString);

// The start-up library check: when the TSPL library refuses the model that
// the printer-name map gives "MRV7", the failure text and
// "(ERRNO:20200628_101601)" are shown in an information box. True when the
// check passed.
bool checkStartupLibrary(device::Transport& t);

}  // namespace vexa::functions
