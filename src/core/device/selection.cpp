#include "device/selection.h"

#include "app/profile.h"
#include "catalogue/catalogue.h"
#include "device/composite.h"
#include "device/usb_ident.h"

namespace vexa::device {

UsbTextLister systemUsbTextLister() {
    return [] {
        auto backend = makeLibusbBackend();
        return listUsbDeviceTexts(*backend);
    };
}

int SelectPrinter(Transport& t, const PrinterRow& row, const UsbTextLister& usbLister) {
    // Hundreds of capability and permission reads: each file is checked once.
    const app::ProfileReadScope reads;
    app::Context& ctx = t.ctx();
    auto& s = t.state();
    auto& cat = catalogue::catalogueOf(ctx);

    t.VpidText.clear();
    s.CurrentPrinterName = row.name;
    // The catalogue applies the commands library's transform, then asks us
    // whether the USB devices present name another model.
    cat.setUsbIdentifyHook([&](const std::string& name) -> std::optional<std::string> {
        const UsbIdentification id = IdentifyUsbPrinter(ctx, name, usbLister);
        t.VpidText = id.vpid;
        if (id.replaced)
            return id.model;
        return std::nullopt;
    });
    s.CurrentModel = cat.resolvePrinterModel(row.name);
    cat.setUsbIdentifyHook({});
    ctx.cmds.setPrinterDefName(s.CurrentPrinterName);
    ctx.cmds.setPrinterBasName(s.CurrentModel);

    s.SdkModelName = ResolveSdkModelName(ctx, s.CurrentModel, "WQ330");
    cat.recomputeFeatureValues();

    s.CurrentPort = row.port;
    s.portTypeText = row.portType;
    t.DevNewPrt.portTypeText = row.portType;
    t.DevNewPrt.portTypeCode = TDevNewPrt::portTypeFromText(row.portType);
    t.DevNewPrt.portString = row.port;

    // The previous object is destroyed before its replacement is created.
    s.LastIoResult = t.TsplCreatePrinter(s.SdkModelName);
    if (s.LastIoResult != kOk)
        ctx.ui().showError(ctx.text("_Err_CreatePrinter") + ":" + std::to_string(s.LastIoResult));

    t.DevNewPrt.selectDeviceClass(s.CurrentSdk, t.tsplLibrary(), t.escLibrary(), t.cpclLibrary());
    if (TDevBasePrt* dev = t.DevNewPrt.device()) {
        dev->modelName = s.CurrentModel;
        dev->sdkModelName = s.SdkModelName;
        dev->setPrinterObject(t.PrtHandle());
    }
    return s.LastIoResult;
}

}  // namespace vexa::device
