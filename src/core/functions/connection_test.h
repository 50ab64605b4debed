// The connection tests of the main window and of the printer dialog.
#pragma once

#include <string>

#include "app/notice.h"
#include "device/transport.h"

namespace vexa::functions {

struct ConnectionTest {
    int code = 0;  // the creation or open result
    // "_ConnectOK", or the open error "<_Err_OpenPort>:<code>" with the cause
    // on a second line; nothing when the user cancelled the test (kCancelled).
    app::Notices notices;
    bool ok() const { return code == 0; }
};

// Opens currentPort with the printer object of the current selection and
// closes it again.
ConnectionTest testConnection(device::Transport& t);

// The printer dialog's test on the dialog's values: the model (after the
// commands library's name transform) gets a TSPL printer object of its own
// SDK model name, which replaces the main window's until the next selection;
// then open and close. A failed creation is "<_Err_CreatePrinter>:<code>".
ConnectionTest testDialogConnection(device::Transport& t, const std::string& model,
                                    const std::string& portString);

// The start-up library check: when the TSPL library refuses the model that
// the printer-name map gives "MRV7", the failure text and
// "(ERRNO:20200628_101601)" are an information notice.
struct StartupLibraryCheck {
    bool ok = true;
    app::Notices notices;
};
StartupLibraryCheck checkStartupLibrary(device::Transport& t);

}  // namespace vexa::functions
