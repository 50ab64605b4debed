#include "functions/device_actions.h"

#include "catalogue/catalogue.h"
#include "commands/command_table.h"
#include "commands/detect_protocol.h"
#include "commands/key_value.h"
#include "commands/kv_frames.h"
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

bool opened(int result) {
    return result == kOk || result == kAlreadyOpen;
}

std::string replaceAll(std::string text, std::string_view what, std::string_view with) {
    for (auto pos = text.find(what); pos != std::string::npos;
         pos = text.find(what, pos + with.size()))
        text.replace(pos, what.size(), with);
    return text;
}

// The action's port is open through the TSPL library: write the bytes into
// LastIoResult and close. True when written.
bool sendAndClose(device::Transport& t, const Bytes& bytes) {
    auto& s = t.state();
    s.LastIoResult = t.TsplWrite(bytes);
    t.TsplClosePort();
    return s.LastIoResult == kOk;
}

bool sendAndClose(device::Transport& t, std::string_view text) {
    return sendAndClose(t, toBytes(text));
}

// A key/value "do": opens, sends, closes and destroys the printer object.
bool kvDo(device::Transport& t, std::string_view name) {
    TsplDispatch route(t.state());
    return !commands::KvDo(t, commands::kvName(name));
}

bool configurationPage(device::Transport& t) {
    app::Context& ctx = t.ctx();
    auto& s = t.state();
    const auto& cat = catalogue::catalogueOf(ctx);
    const std::string& model = s.CurrentModel;
    if (ctx.permission(kSelfTestBySelftest) == 2)
        return sendAndClose(t, commands::cmd::kSelfTest);
    if (cat.listed("P36_PrintSelf", model) || cat.listedLoose("GDS", model))
        return kvDo(t, "configguration_page");
    if (s.CurrentSdk == 0 && cat.listedLoose("MRW_ParameterSetting", model))
        return sendAndClose(t, commands::cmd::kConfigPage1);
    if (s.CurrentSdk == 0)
        return sendAndClose(t, commands::cmd::kConfigPage2);
    s.LastIoResult = t.TsplSelfTest();
    if (s.LastIoResult != kOk)
        ctx.ui().showError(ctx.text("_Err_OpenPort") + ":" + std::to_string(s.LastIoResult));
    t.TsplClosePort();
    return s.LastIoResult == kOk;
}

bool labelLearning(device::Transport& t) {
    const auto& cat = catalogue::catalogueOf(t.ctx());
    const std::string& model = t.state().CurrentModel;
    if (cat.listed("P36_AutoLearn", model) || cat.listedLoose("GDS", model))
        return kvDo(t, "calibrate_sensor");
    return sendAndClose(t, commands::cmd::kLearn);
}

ActionResult frontLearning(device::Transport& t) {
    app::Context& ctx = t.ctx();
    auto& s = t.state();
    const auto& cat = catalogue::catalogueOf(ctx);
    const std::string& model = s.CurrentModel;
    if (cat.inBuiltinList(catalogue::lists::FrontLearnConfirm, model) ||
        ctx.permission(kConfirmFrontLearn) == 1) {
        const std::string question = replaceAll(ctx.text("Lang_All_00210090_11"), "{0}", "\n");
        if (!ctx.ui().askOkCancel(question)) {
            t.TsplClosePort();
            return {ActionOutcome::Cancelled, s.CurrentSdk, false};
        }
    }
    {
        TsplDispatch route(s);
        if (cat.inBuiltinList(catalogue::lists::FrontDetection, model))
            s.LastIoResult = SendFrontLearn(t);
        else
            commands::KvGetVal(t, commands::kvName("front_ad"));  // the reply is not used
    }
    const bool sent = s.LastIoResult == kOk;
    // A request that could not be written is not reported as sent.
    if (sent)
        ctx.ui().showInfo(ctx.text("SendOkTip"));
    else
        ctx.ui().showError(ctx.text("_Err_WriteData") + ":" + std::to_string(s.LastIoResult));
    t.TsplClosePort();
    return {ActionOutcome::Done, s.CurrentSdk, sent};
}

bool moduleTest(device::Transport& t) {
    const auto& cat = catalogue::catalogueOf(t.ctx());
    const auto& s = t.state();
    const std::string& model = s.CurrentModel;
    if (cat.listedLoose("GDS", model))
        return kvDo(t, "tph_test_page");
    if (s.CurrentSdk == 1)
        return sendAndClose(t, commands::cmd::kDensityTest);
    if (cat.listedLoose("ModelPrintOtherCMD", model))
        return sendAndClose(t, commands::cmd::kModuleTest2);
    return sendAndClose(t, commands::cmd::kModuleTest1);
}

ActionResult factorySetting(device::Transport& t) {
    app::Context& ctx = t.ctx();
    auto& s = t.state();
    const auto& cat = catalogue::catalogueOf(ctx);
    const std::string& model = s.CurrentModel;
    if (!ctx.ui().askOkCancel(ctx.text("FormMain_Label_MSGRestore"))) {
        t.TsplClosePort();
        return {ActionOutcome::Cancelled, s.CurrentSdk, false};
    }
    bool sent = false;
    if (ctx.permission(kFactoryByKeyValue) == 1 || cat.listed("P36_FactorySetting", model) ||
        cat.listedLoose("GDS", model))
        sent = kvDo(t, "factory_default");
    else if (cat.listedLoose("MRW_ParameterSetting", model) && s.CurrentSdk == 0)
        sent = sendAndClose(t, commands::cmd::kFactory2);
    else
        sent = sendAndClose(t, commands::cmd::kFactory1);
    return {ActionOutcome::Done, s.CurrentSdk, sent};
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

TsplDispatch::TsplDispatch(app::PrinterState& state) : state_(state), saved_(state.CurrentSdk) {
    if (saved_ == 0 || saved_ == 3)
        state_.CurrentSdk = 1;
}

TsplDispatch::~TsplDispatch() {
    state_.CurrentSdk = saved_;
}

PreCheck CheckBeforeAction(device::Transport& t, const device::PrinterRow& row,
                           const device::UsbTextLister& usbLister) {
    device::SelectPrinter(t, row, usbLister);
    app::Context& ctx = t.ctx();
    const auto& s = t.state();
    const auto& cat = catalogue::catalogueOf(ctx);
    const device::TDevBasePrt* dev = t.DevNewPrt.device();
    const std::string& model = dev ? dev->modelName : s.CurrentModel;
    if (!cat.ftnVar().check(catalogue::ftnno::ReadPrtBasicInfo0, model))
        return {};
    // The identification asks the USB devices present; a printer on another
    // port cannot be confirmed or refused by them.
    if (device::portTypeOfString(s.CurrentPort) != "USB")
        return {};
    std::string name = s.CurrentPrinterName;
    if (const auto transformed = ctx.cmds.transformPrtName(name))
        name = *transformed;
    const device::UsbIdentification id = device::IdentifyUsbPrinter(ctx, name, usbLister);
    if (!id.confirmed)
        return {false, id.message};
    return {};
}

ActionResult MouseClick(device::Transport& t, const device::PrinterRow& row, DeviceAction action,
                        const device::UsbTextLister& usbLister) {
    app::Context& ctx = t.ctx();
    auto& s = t.state();
    const PreCheck pre = CheckBeforeAction(t, row, usbLister);
    if (!pre.goAhead) {
        if (!pre.message.empty())
            ctx.ui().showInfo(pre.message);
        return {ActionOutcome::Stopped, s.CurrentSdk, false};
    }

    s.LastIoResult = t.TsplOpenPort(s.CurrentPort);
    if (!opened(s.LastIoResult)) {
        ctx.ui().showError(ctx.text("_Err_OpenPort") + ":" + std::to_string(s.LastIoResult));
        // Developers may go on and watch what the action does without a port.
        if (!ctx.developer.on()) {
            t.TsplClosePort();
            return {ActionOutcome::OpenFailed, s.CurrentSdk, false};
        }
    }

    s.CurrentSdk = 1;
    s.CurrentSdk = commands::DetectProtocol(t);
    if (ctx.developer.on())
        ctx.ui().showInfo("Test:ProtocolType:" + std::to_string(s.CurrentSdk));

    switch (action) {
        case DeviceAction::PrintConfigInfo: {
            const bool sent = configurationPage(t);
            return {ActionOutcome::Done, s.CurrentSdk, sent};
        }
        case DeviceAction::StartLearn: {
            const bool sent = labelLearning(t);
            return {ActionOutcome::Done, s.CurrentSdk, sent};
        }
        case DeviceAction::FrontLearn:
            return frontLearning(t);
        case DeviceAction::LabelSensorPrintImage: {
            const bool sent = kvDo(t, "graph_sensor");
            return {ActionOutcome::Done, s.CurrentSdk, sent};
        }
        case DeviceAction::ModelTest: {
            const bool sent = moduleTest(t);
            return {ActionOutcome::Done, s.CurrentSdk, sent};
        }
        case DeviceAction::FactorySetting:
            return factorySetting(t);
        case DeviceAction::PrinterInformation:
            if (s.CurrentSdk != 0) {
                t.TsplClosePort();
                return {ActionOutcome::ShowInformation, s.CurrentSdk, false};
            }
            ctx.ui().showError(ctx.text("_Err_ProtocolFunction"));
            t.TsplClosePort();
            return {ActionOutcome::Refused, s.CurrentSdk, false};
    }
    t.TsplClosePort();
    return {ActionOutcome::Done, s.CurrentSdk, false};
}

int SendFrontLearn(device::Transport& t) {
    return t.PrtWrite(commands::HexTextToBytes(commands::cmd::kFrontLearnHex));
}

std::string PaperWidthForModel(app::Context& ctx) {
    return catalogue::catalogueOf(ctx).defaultPaperWidth(ctx.printer.CurrentModel);
}

}  // namespace vexa::functions
