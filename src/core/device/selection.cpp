#include "device/selection.h"

#include "app/profile.h"
#include "catalogue/catalogue.h"
#include "device/composite.h"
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

int selectPrinter(Transport& t, const PrinterRow& row, const UsbTextLister& usbLister) {
    app::Context& ctx = t.ctx();
    auto& s = t.state();
    const ResolvedSelection resolved = resolveSelection(ctx, row, usbLister);
    t.vpidText = resolved.vpidText;
    t.deviceHolder.portType = row.portType;
    t.deviceHolder.portTypeCode = DeviceHolder::portTypeFromText(row.portType);
    t.deviceHolder.portString = row.port;

    // The previous object is destroyed before its replacement is created.
    s.lastIoResult = t.tsplCreatePrinter(s.sdkModelName);
    if (s.lastIoResult != kOk)
        ctx.ui().showError(ctx.text("_Err_CreatePrinter") + ":" + std::to_string(s.lastIoResult));

    t.deviceHolder.selectDeviceClass(s.currentSdk, t.tsplLibrary(), t.escLibrary(),
                                     t.cpclLibrary());
    if (PrinterDevice* dev = t.deviceHolder.device()) {
        dev->modelName = s.currentModel;
        dev->sdkModelName = s.sdkModelName;
        dev->setPrinterObject(t.prtHandle());
    }
    return s.lastIoResult;
}

}  // namespace vexa::device
