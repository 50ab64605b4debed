// The device steps the windows of the desktop program run on the worker
// thread: the printer selection and the connection tests.
#pragma once

#include <string>

#include "app/printer_list.h"
#include "device/transport.h"

namespace vexa::gui {

struct SelectionOutcome {
    std::string printerName;
    std::string model;
    std::string sdkModel;
    std::string vpidText;  // "VPID:" + the USB identification
};

// The selection of a printer list row: model, SDK model name, port, feature
// values, the TSPL printer object and the device object.
SelectionOutcome selectPrinter(device::Transport& t, const app::PrinterRecord& row);

}  // namespace vexa::gui
