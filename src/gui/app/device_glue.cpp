#include "app/device_glue.h"

#include "catalogue/catalogue.h"

namespace vexa::gui {

SelectionOutcome selectPrinter(app::Context& ctx, const app::PrinterRecord& row) {
    auto& cat = catalogue::catalogueOf(ctx);
    auto& p = ctx.printer;
    p.CurrentPrinterName = row.model;
    p.CurrentModel = cat.resolvePrinterModel(row.model);
    ctx.cmds.setPrinterDefName(p.CurrentPrinterName);
    ctx.cmds.setPrinterBasName(p.CurrentModel);
    p.SdkModelName = cat.resolveSdkModelName(p.CurrentModel, "WQ330");
    cat.recomputeFeatureValues();
    p.CurrentPort = row.port;
    p.portTypeText = row.portType;
    return {p.CurrentPrinterName, p.CurrentModel, p.SdkModelName, "VPID:"};
}

void mainConnectionTest(app::Context&) {}

void dialogConnectionTest(app::Context&, const std::string&, const std::string&,
                          const std::string&) {}

void startupLibraryCheck(app::Context&) {}

}  // namespace vexa::gui
