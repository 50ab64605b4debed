// The device steps the windows of the desktop program run on the worker
// thread: the printer selection and the connection tests.
#pragma once

#include <string>

#include "app/context.h"
#include "app/printer_list.h"

namespace vexa::gui {

struct SelectionOutcome {
    std::string printerName;
    std::string model;
    std::string sdkModel;
    std::string vpidText;  // "VPID:" + the USB identification
};

// The selection of a printer list row: model, SDK model name, port, feature
// values, the TSPL printer object and the device object.
SelectionOutcome selectPrinter(app::Context& ctx, const app::PrinterRecord& row);

// The main window's connection test on the selected printer.
void mainConnectionTest(app::Context& ctx);

// The printer dialog's connection test on the dialog's values.
void dialogConnectionTest(app::Context& ctx, const std::string& model, const std::string& portType,
                          const std::string& port);

// The start-up library check: an information box when the TSPL library
// refuses the model of the printer-name map.
void startupLibraryCheck(app::Context& ctx);

}  // namespace vexa::gui
