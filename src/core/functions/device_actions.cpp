#include "functions/device_actions.h"

#include "app/text_utils.h"
#include "catalogue/catalogue.h"
#include "commands/command_table.h"
#include "commands/detect_protocol.h"
#include "commands/key_value.h"
#include "commands/kv_frames.h"
#include "device/open_error.h"
#include "device/port_session.h"
#include "device/port_string.h"
#include "device/result_codes.h"
#include "device/usb_ident.h"

namespace vexa::functions {

namespace {

using device::kAlreadyOpen;
using device::kOk;

// Permission numbers the commands library answers for the selected printer.
constexpr const char* kSelfTestBySelftest = "0301000001";  // 2: "SELFTEST" page
constexpr const char* kConfirmFrontLearn = "0302000001";   // 1: ask before learning
constexpr const char* kFactoryByKeyValue = "0304000001";   // 1: factory_default

// The action's port is open through the TSPL library: write the bytes into
// lastIoResult. True when written.
bool send(device::Transport& t, const Bytes& bytes) {
    auto& s = t.state();
    s.lastIoResult = t.tsplWrite(bytes);
    return s.lastIoResult == kOk;
}

bool send(device::Transport& t, std::string_view text) {
    return send(t, toBytes(text));
}

// A key/value "do" on the action's open port.
bool kvDo(device::Transport& t, std::string_view name) {
    TsplDispatch route(t.state());
    return commands::kvDo(t, commands::kvName(name));
}

bool configurationPage(device::Transport& t) {
    app::Context& ctx = t.ctx();
    auto& s = t.state();
    const auto& cat = catalogue::catalogueOf(ctx);
    const std::string& model = s.currentModel;
    if (ctx.permission(kSelfTestBySelftest) == 2)
        return send(t, commands::cmd::kSelfTest);
    if (cat.listed("P36_PrintSelf", model) || cat.listedLoose("GDS", model))
        return kvDo(t, "configguration_page");
    if (s.currentSdk == app::kEsc && cat.listedLoose("MRW_ParameterSetting", model))
        return send(t, commands::cmd::kConfigPage1);
    if (s.currentSdk == app::kEsc)
        return send(t, commands::cmd::kConfigPage2);
    s.lastIoResult = t.tsplSelfTest();
    if (s.lastIoResult != kOk)
        ctx.ui().showError(device::openErrorText(t, s.lastIoResult));
    return s.lastIoResult == kOk;
}

bool labelLearning(device::Transport& t) {
    const auto& cat = catalogue::catalogueOf(t.ctx());
    const std::string& model = t.state().currentModel;
    if (cat.listed("P36_AutoLearn", model) || cat.listedLoose("GDS", model))
        return kvDo(t, "calibrate_sensor");
    return send(t, commands::cmd::kLearn);
}

ActionResult frontLearning(device::Transport& t) {
    app::Context& ctx = t.ctx();
    auto& s = t.state();
    const auto& cat = catalogue::catalogueOf(ctx);
    const std::string& model = s.currentModel;
    if (cat.inBuiltinList(catalogue::lists::FrontLearnConfirm, model) ||
        ctx.permission(kConfirmFrontLearn) == 1) {
        const std::string question =
            app::fillPlaceholder(ctx.text("Lang_All_00210090_11"), "{0}", "\n");
        if (!ctx.ui().askOkCancel(question))
            return {ActionOutcome::Cancelled, s.currentSdk, false};
    }
    {
        TsplDispatch route(s);
        if (cat.inBuiltinList(catalogue::lists::FrontDetection, model))
            s.lastIoResult = sendFrontLearn(t);
        else
            commands::kvGetVal(t, commands::kvName("front_ad"));  // the reply is not used
    }
    const bool sent = s.lastIoResult == kOk;
    // A request that could not be written is not reported as sent.
    if (sent)
        ctx.ui().showInfo(ctx.text("SendOkTip"));
    else
        ctx.ui().showError(ctx.text("_Err_WriteData") + ":" + std::to_string(s.lastIoResult));
    return {ActionOutcome::Done, s.currentSdk, sent};
}

bool moduleTest(device::Transport& t) {
    const auto& cat = catalogue::catalogueOf(t.ctx());
    const auto& s = t.state();
    const std::string& model = s.currentModel;
    if (cat.listedLoose("GDS", model))
        return kvDo(t, "tph_test_page");
    if (s.currentSdk == app::kTspl)
        return send(t, commands::cmd::kDensityTest);
    if (cat.listedLoose("ModelPrintOtherCMD", model))
        return send(t, commands::cmd::kModuleTest2);
    return send(t, commands::cmd::kModuleTest1);
}

ActionResult factorySetting(device::Transport& t) {
    app::Context& ctx = t.ctx();
    auto& s = t.state();
    const auto& cat = catalogue::catalogueOf(ctx);
    const std::string& model = s.currentModel;
    if (!ctx.ui().askOkCancel(ctx.text("FormMain_Label_MSGRestore")))
        return {ActionOutcome::Cancelled, s.currentSdk, false};
    bool sent = false;
    if (ctx.permission(kFactoryByKeyValue) == 1 || cat.listed("P36_FactorySetting", model) ||
        cat.listedLoose("GDS", model))
        sent = kvDo(t, "factory_default");
    else if (cat.listedLoose("MRW_ParameterSetting", model) && s.currentSdk == app::kEsc)
        sent = send(t, commands::cmd::kFactory2);
    else
        sent = send(t, commands::cmd::kFactory1);
    return {ActionOutcome::Done, s.currentSdk, sent};
}

}  // namespace

const std::vector<DeviceActionNames>& deviceActions() {
    static const std::vector<DeviceActionNames> names = {
        {DeviceAction::PrintConfigInfo, "btnPrintConfigInfo", "config-page"},
        {DeviceAction::StartLearn, "btnStartLearn", "learn"},
        {DeviceAction::FrontLearn, "btnFrontLearn", "front-learn"},
        {DeviceAction::LabelSensorPrintImage, "btnLabelSensorPrintImage", "sensor-graph"},
        {DeviceAction::ModelTest, "btnModelTest", "module-test"},
        {DeviceAction::FactorySetting, "btnFactorySetting", "factory-reset"},
        {DeviceAction::PrinterInformation, "btnPrinterInformation", ""},
    };
    return names;
}

std::optional<DeviceAction> actionOfButton(std::string_view objectName) {
    for (const auto& n : deviceActions())
        if (objectName == n.button)
            return n.action;
    return std::nullopt;
}

std::optional<DeviceAction> actionOfCommand(std::string_view name) {
    for (const auto& n : deviceActions())
        if (*n.command && name == n.command)
            return n.action;
    return std::nullopt;
}

TsplDispatch::TsplDispatch(app::PrinterState& state) : state_(state), saved_(state.currentSdk) {
    if (saved_ == app::kEsc || saved_ == app::kCpcl)
        state_.currentSdk = app::kTspl;
}

TsplDispatch::~TsplDispatch() {
    state_.currentSdk = saved_;
}

PreCheck checkBeforeAction(device::Transport& t, const device::PrinterRow& row,
                           const device::UsbTextLister& usbLister) {
    device::selectPrinter(t, row, usbLister);
    app::Context& ctx = t.ctx();
    const auto& s = t.state();
    const auto& cat = catalogue::catalogueOf(ctx);
    const device::PrinterDevice* dev = t.deviceHolder.device();
    const std::string& model = dev ? dev->modelName : s.currentModel;
    if (!cat.ftnVar().check(catalogue::ftnno::ReadPrtBasicInfo0, model))
        return {};
    // The identification asks the USB devices present; a printer on another
    // port cannot be confirmed or refused by them.
    if (device::portTypeOfString(s.currentPort) != "USB")
        return {};
    std::string name = s.currentPrinterName;
    if (const auto transformed = ctx.cmds.transformPrtName(name))
        name = *transformed;
    const device::UsbIdentification id = device::identifyUsbPrinter(ctx, name, usbLister);
    if (!id.confirmed)
        return {false, id.message};
    return {};
}

ActionResult runDeviceAction(device::Transport& t, const device::PrinterRow& row,
                             DeviceAction action, const device::UsbTextLister& usbLister) {
    app::Context& ctx = t.ctx();
    auto& s = t.state();
    const PreCheck pre = checkBeforeAction(t, row, usbLister);
    if (!pre.goAhead) {
        if (!pre.message.empty())
            ctx.ui().showInfo(pre.message);
        return {ActionOutcome::Stopped, s.currentSdk, false};
    }

    device::TsplPortSession port(t);
    s.lastIoResult = port.result();
    if (!port.opened()) {
        ctx.ui().showError(device::openErrorText(t, s.lastIoResult));
        // Developers may go on and watch what the action does without a port.
        if (!ctx.developer.on())
            return {ActionOutcome::OpenFailed, s.currentSdk, false};
    }

    s.currentSdk = app::kTspl;
    s.currentSdk = commands::detectProtocol(t);
    if (ctx.developer.on())
        ctx.ui().showInfo("Test:ProtocolType:" + std::to_string(s.currentSdk));

    switch (action) {
        case DeviceAction::PrintConfigInfo: {
            const bool sent = configurationPage(t);
            return {ActionOutcome::Done, s.currentSdk, sent};
        }
        case DeviceAction::StartLearn: {
            const bool sent = labelLearning(t);
            return {ActionOutcome::Done, s.currentSdk, sent};
        }
        case DeviceAction::FrontLearn:
            return frontLearning(t);
        case DeviceAction::LabelSensorPrintImage: {
            const bool sent = kvDo(t, "graph_sensor");
            return {ActionOutcome::Done, s.currentSdk, sent};
        }
        case DeviceAction::ModelTest: {
            const bool sent = moduleTest(t);
            return {ActionOutcome::Done, s.currentSdk, sent};
        }
        case DeviceAction::FactorySetting:
            return factorySetting(t);
        case DeviceAction::PrinterInformation:
            if (s.currentSdk != app::kEsc)
                return {ActionOutcome::ShowInformation, s.currentSdk, false};
            ctx.ui().showError(ctx.text("_Err_ProtocolFunction"));
            return {ActionOutcome::Refused, s.currentSdk, false};
        case DeviceAction::FontDownload:
        case DeviceAction::FileManagement:
        case DeviceAction::FontManagement:
            // The port closes here; each window opens its own connections.
            return {ActionOutcome::OpenWindow, s.currentSdk, false};
    }
    return {ActionOutcome::Done, s.currentSdk, false};
}

int sendFrontLearn(device::Transport& t) {
    return t.prtWrite(commands::hexTextToBytes(commands::cmd::kFrontLearnHex));
}

std::string paperWidthForModel(app::Context& ctx) {
    return catalogue::catalogueOf(ctx).defaultPaperWidth(ctx.printer.currentModel);
}

}  // namespace vexa::functions
