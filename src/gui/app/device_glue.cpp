#include "app/device_glue.h"

#include "app/developer.h"
#include "device/selection.h"

namespace vexa::gui {

SelectionOutcome selectPrinter(device::Transport& t, const app::PrinterRecord& row) {
    device::selectPrinter(t, {row.model, row.portType, row.port});
    const auto& p = t.state();
    // With the fixed-path developer marker the line shows just "VPID:".
    const bool marker = app::fixedMarkerExists(t.ctx().developer.systemRoot());
    return {p.currentPrinterName, p.currentModel, p.sdkModelName,
            "VPID:" + (marker ? std::string() : t.vpidText)};
}

}  // namespace vexa::gui
