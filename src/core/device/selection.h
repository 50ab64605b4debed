// The printer selection, as the main window runs it when a row is chosen and
// again at the start of every device action: model resolution (commands
// library transform and USB identification), SDK model name, per-model
// values, port and port type, and a fresh TSPL printer object.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/notice.h"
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

// The whole selection: resolveSelection, then a fresh TSPL printer object
// for the SDK model name. A failed creation is a notice
// "<_Err_CreatePrinter>:<code>"; the selection still completes.
struct Selection {
    ResolvedSelection resolved;
    int code = 0;  // of the printer object's creation
    app::Notices notices;
};
Selection selectPrinter(Transport& t, const PrinterRow& row,
                        const UsbTextLister& usbLister = systemUsbTextLister());

}  // namespace vexa::device
