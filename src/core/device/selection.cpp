#include "device/selection.h"

#include "app/profile.h"
#include "catalogue/catalogue.h"
#include "device/usb_ident.h"

namespace vexa::device {

PrinterRow rowOf(const app::PrinterRecord& record) {
    return {record.model, record.portType, record.port};
}

UsbTextLister systemUsbTextLister() {
    return [] {
        auto backend = makeLibusbBackend();
        return listUsbDeviceTexts(*backend);
    };
}

ResolvedSelection resolveSelection(app::Context& ctx, const PrinterRow& row,
                                   const UsbTextLister& usbLister) {
    // Hundreds of capability and permission reads: each file is checked once.
    const app::ProfileReadScope reads;
    auto& s = ctx.printer;
    auto& cat = catalogue::catalogueOf(ctx);
    ResolvedSelection out;
    out.printerName = s.currentPrinterName = row.name;
    // The catalogue applies the commands library's transform, then asks the
    // USB devices present whether they name another model.
    s.currentModel = cat.resolvePrinterModel(
        row.name, [&](const std::string& name) -> std::optional<std::string> {
            const UsbIdentification id = identifyUsbPrinter(ctx, name, usbLister);
            out.vpidText = id.vpid;
            if (id.replaced)
                return id.model;
            return std::nullopt;
        });
    out.model = s.currentModel;
    ctx.cmds.setPrinterDefName(s.currentPrinterName);
    ctx.cmds.setPrinterBasName(s.currentModel);

    out.sdkModel = s.sdkModelName = cat.resolveSdkModelName(s.currentModel, "WQ330");
    cat.recomputeFeatureValues();

    s.currentPort = row.port;
    s.portType = row.portType;
    return out;
}

Selection selectPrinter(Transport& t, const PrinterRow& row, const UsbTextLister& usbLister) {
    app::Context& ctx = t.ctx();
    const auto& s = t.state();
    Selection out;
    out.resolved = resolveSelection(ctx, row, usbLister);
    // The previous object is destroyed before its replacement is created.
    out.code = t.createPrinter(LibraryKind::Tspl, s.sdkModelName);
    if (out.code != kOk)
        out.notices.push_back(app::errorNotice(
            "_Err_CreatePrinter", ctx.text("_Err_CreatePrinter") + ":" + std::to_string(out.code),
            {std::to_string(out.code)}));
    return out;
}

}  // namespace vexa::device
