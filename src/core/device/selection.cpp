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

int selectPrinter(Transport& t, const PrinterRow& row, const UsbTextLister& usbLister) {
    // Hundreds of capability and permission reads: each file is checked once.
    const app::ProfileReadScope reads;
    app::Context& ctx = t.ctx();
    auto& s = t.state();
    auto& cat = catalogue::catalogueOf(ctx);

    t.vpidText.clear();
    s.currentPrinterName = row.name;
    // The catalogue applies the commands library's transform, then asks us
    // whether the USB devices present name another model.
    cat.setUsbIdentifyHook([&](const std::string& name) -> std::optional<std::string> {
        const UsbIdentification id = identifyUsbPrinter(ctx, name, usbLister);
        t.vpidText = id.vpid;
        if (id.replaced)
            return id.model;
        return std::nullopt;
    });
    s.currentModel = cat.resolvePrinterModel(row.name);
    cat.setUsbIdentifyHook({});
    ctx.cmds.setPrinterDefName(s.currentPrinterName);
    ctx.cmds.setPrinterBasName(s.currentModel);

    s.sdkModelName = resolveSdkModelNameWithLibrary(ctx, s.currentModel, "WQ330");
    cat.recomputeFeatureValues();

    s.currentPort = row.port;
    s.portType = row.portType;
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
