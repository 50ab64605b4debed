// What the main window shows of the selected printer. It is worked out on
// the device worker together with the selection, so the window never reads
// the catalogue or the printer state while a job may change them.
#pragma once

#include <string>
#include <vector>

#include "device/selection.h"

namespace vexa::functions {

struct SelectionView {
    std::string printerName;
    std::string port;      // the port string
    std::string vpidText;  // the USB identification's VPID text (empty when none ran)
    std::string vpidLine;  // "VPID:" + vpidText ("VPID:" alone with the fixed marker)
    std::vector<std::string> functionButtons;  // object names, in grid order
    bool firmwareButtonVisible = true;         // btnDFU: not on a serial port
    bool dfu2Visible = false;                  // btnDFU2
    bool developerMode = false;
    app::Notices notices;  // of the selection (a printer object that could not be made)
};

// The view of the current selection (ctx.printer), with the VPID text of
// its USB identification.
SelectionView viewOfSelection(app::Context& ctx, const std::string& vpidText);

// The main window's row selection: the whole printer selection, then its view.
SelectionView selectForMainWindow(device::Transport& t, const device::PrinterRow& row,
                                  const device::UsbTextLister& usbLister);

}  // namespace vexa::functions
