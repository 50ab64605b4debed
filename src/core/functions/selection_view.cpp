/*
 * Builds the main window's picture of the selected printer from ctx.printer, the catalogue and the
 * developer state. selectForMainWindow first runs the whole printer selection, then builds this
 * view with the selection's VPID text and moves the selection's notices into it.
 */
#include "functions/selection_view.h"

#include "app/developer.h"
#include "catalogue/catalogue.h"
#include "device/port_string.h"

namespace vexa::functions {

SelectionView viewOfSelection(app::Context& ctx, const std::string& vpidText) {
    const auto& cat = catalogue::catalogueOf(ctx);
    const auto& p = ctx.printer;
    SelectionView v;
    v.printerName = p.currentPrinterName;
    v.port = p.currentPort;
    // With the fixed-path developer marker the line shows just "VPID:".
    const bool marker = app::fixedMarkerExists(ctx.developer.systemRoot());
    v.vpidText = vpidText;
    v.vpidLine = "VPID:" + (marker ? std::string() : vpidText);
    v.functionButtons = cat.functionButtons(p.currentModel);
    // The firmware button depends on the port: it is hidden whenever the port type and string
    // count as a serial port.
    v.firmwareButtonVisible = !device::isSerialPort(p.portType, p.currentPort);
    v.dfu2Visible = cat.dfu2Visible(p.currentModel);
    v.developerMode = ctx.developer.on();
    return v;
}

SelectionView selectForMainWindow(device::Transport& t, const device::PrinterRow& row,
                                  const device::UsbTextLister& usbLister) {
    device::Selection selection = device::selectPrinter(t, row, usbLister);
    SelectionView view = viewOfSelection(t.ctx(), selection.resolved.vpidText);
    view.notices = std::move(selection.notices);
    return view;
}

}  // namespace vexa::functions
