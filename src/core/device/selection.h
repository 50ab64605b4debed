// The printer selection, as the main window runs it when a row is chosen and
// again at the start of every device action: model resolution (commands
// library transform and USB identification), SDK model name, per-model
// values, port and port type, a fresh TSPL printer object, and the device
// object of the holder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/printer_list.h"
#include "device/transport.h"

namespace vexa::device {

struct PrinterRow {
    std::string name;      // model column (the row caption)
    std::string portType;  // "USB", "COM", "LPT", "NET"
    std::string port;      // the port string
};

PrinterRow rowOf(const app::PrinterRecord& record);

// Lists the USB device texts for the identification; the default lists them
// with libusb. Tests give their own.
using UsbTextLister = std::function<std::vector<std::string>()>;
UsbTextLister systemUsbTextLister();

struct ResolvedSelection {
    std::string printerName;  // the row's name
    std::string model;        // after the library's transform and the USB identification
    std::string sdkModel;
    std::string vpidText;  // the identification's VPID text (empty when none ran)
};

// The printer-independent half of the selection: the row's name, model and
// SDK model name, the per-model values and the port, into ctx.printer. No
// printer object is touched (the command line's "model" stops here).
ResolvedSelection resolveSelection(app::Context& ctx, const PrinterRow& row,
                                   const UsbTextLister& usbLister = systemUsbTextLister());

// Runs the whole selection: resolveSelection, then a fresh TSPL printer
// object and the device object. A failed printer-object creation shows the
// error box "<_Err_CreatePrinter>:<code>" and the selection still completes.
// Returns the creation result (also in lastIoResult).
int selectPrinter(Transport& t, const PrinterRow& row,
                  const UsbTextLister& usbLister = systemUsbTextLister());

}  // namespace vexa::device
