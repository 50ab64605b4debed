/*
 * Turns a main-window function button into printer work. runDeviceAction first runs
 * checkBeforeAction, which selects the printer again and, for flagged models on USB, confirms its
 * identity. It then gets the action's question answered through a NeedsAnswer round trip, opens a
 * PortSession, detects the command language into currentSdk, and either dispatches to a branch
 * helper or returns an early outcome. A branch returns a Branch saying whether its bytes were
 * written, delivered checks that the printer took them, and one final notice reports the result.
 * The name table maps button object names and command-line names back to actions.
 */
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
#include "functions/test_text.h"

namespace vexa::functions {

namespace {

using device::kAlreadyOpen;
using device::kOk;

// Permission numbers the commands library answers for the selected printer.
constexpr const char* kSelfTestBySelftest = "0301000001";  // 2: "SELFTEST" page
constexpr const char* kConfirmFrontLearn = "0302000001";   // 1: ask before learning
constexpr const char* kFactoryByKeyValue = "0304000001";   // 1: factory_default

// What one branch of an action did: whether its request was written, and
// the library's result when not.
struct Branch {
    bool sent = false;
    int code = kOk;
    app::Notices notices;
};

// sent comes only from the code (kOk means written), and no notices are attached here, so callers
// add their own or let runDeviceAction add the generic one.
Branch written(int code) {
    return {code == kOk, code, {}};
}

Branch send(device::PortSession& port, const Bytes& bytes) {
    return written(port.write(bytes));
}

Branch send(device::PortSession& port, std::string_view text) {
    return written(port.write(text));
}

// A key/value "do" on the action's open port.
Branch kvDo(device::PortSession& port, std::string_view name) {
    // A refusal text in the reply becomes a failure notice on the Branch; because the Branch then
    // has notices, runDeviceAction adds no generic success or failure notice of its own.
    const commands::Sent r = commands::kvDo(port, commands::kvName(name));
    Branch b = written(r.code);
    if (!r.refusal.empty())
        b.notices.push_back(r.failureNotice(port.ctx()));
    return b;
}

// The checks run in a fixed order: the permission answer 2 wins over every list, the key/value
// lists come before the ESC checks, and a printer matching none of them falls through to the
// library's self-test.
Branch configurationPage(device::PortSession& port) {
    app::Context& ctx = port.ctx();
    const auto& s = ctx.printer;
    const auto& cat = catalogue::catalogueOf(ctx);
    const std::string& model = s.currentModel;
    if (ctx.permission(kSelfTestBySelftest) == 2)
        return send(port, commands::cmd::kSelfTest);
    if (cat.listed("P36_PrintSelf", model) || cat.listedLoose("GDS", model))
        return kvDo(port, "configguration_page");
    // The MRW_ParameterSetting ESC models get the first configuration-page command; every other
    // ESC model gets the second.
    if (s.currentSdk == app::kEsc && cat.listedLoose("MRW_ParameterSetting", model))
        return send(port, commands::cmd::kConfigPage1);
    if (s.currentSdk == app::kEsc)
        return send(port, commands::cmd::kConfigPage2);
    // Only this fallback goes through the library's self-test, and its failure is reported as an
    // open error carrying the numeric code as its argument.
    Branch b = written(port.selfTest());
    if (!b.sent)
        b.notices.push_back(app::errorNotice(
            "_Err_OpenPort", device::openErrorText(ctx, b.code, {}), {std::to_string(b.code)}));
    return b;
}

Branch labelLearning(device::PortSession& port) {
    const auto& cat = catalogue::catalogueOf(port.ctx());
    const std::string& model = port.ctx().printer.currentModel;
    // Listed P36_AutoLearn or loosely GDS models learn through the key/value "do"; all others get
    // the raw learn command.
    if (cat.listed("P36_AutoLearn", model) || cat.listedLoose("GDS", model))
        return kvDo(port, "calibrate_sensor");
    return send(port, commands::cmd::kLearn);
}

// A request that gets no reply is done only once the printer has taken its
// bytes: a network printer that closed the connection right after accepting
// it answers them with a reset, which may come in after the write returned.
Branch delivered(device::PortSession& port, Branch b) {
    // A request that was never written has nothing to confirm, so its failing code is kept as it
    // is.
    if (!b.sent)
        return b;
    // A failed confirmation turns a written request into an unsent one and replaces its code, so
    // the final notice reports the failure instead of success.
    if (const int code = port.confirmDelivered(); code != kOk) {
        b.sent = false;
        b.code = code;
    }
    return b;
}

// The front learning after its question (asked before the port opened).
Branch frontLearning(device::PortSession& port) {
    app::Context& ctx = port.ctx();
    const auto& cat = catalogue::catalogueOf(ctx);
    const std::string& model = ctx.printer.currentModel;
    // frontLearning runs delivered itself before it picks its notice, which is why runDeviceAction
    // skips delivered for FrontLearn. Models in the FrontDetection list get the raw command; all
    // others get a key/value ask.
    Branch b = delivered(
        port, cat.inBuiltinList(catalogue::lists::FrontDetection, model)
                  ? written(sendFrontLearn(port))
                  // The reply is not used.
                  : written(commands::kvAsk(port, commands::kvName("front_ad")).request.code));
    // A request that could not be written is not reported as sent.
    if (b.sent)
        b.notices.push_back(app::successNotice("SendOkTip", ctx.text("SendOkTip")));
    else
        b.notices.push_back(commands::Sent{b.code, {}}.failureNotice(ctx));
    return b;
}

Branch moduleTest(device::PortSession& port) {
    const auto& cat = catalogue::catalogueOf(port.ctx());
    const auto& s = port.ctx().printer;
    const std::string& model = s.currentModel;
    // The GDS check comes before the protocol check, so a GDS model gets the key/value test page
    // even when it speaks TSPL.
    if (cat.listedLoose("GDS", model))
        return kvDo(port, "tph_test_page");
    if (s.currentSdk == app::kTspl)
        return send(port, commands::cmd::kDensityTest);
    if (cat.listedLoose("ModelPrintOtherCMD", model))
        return send(port, commands::cmd::kModuleTest2);
    return send(port, commands::cmd::kModuleTest1);
}

Branch factorySetting(device::PortSession& port) {
    app::Context& ctx = port.ctx();
    const auto& s = ctx.printer;
    const auto& cat = catalogue::catalogueOf(ctx);
    const std::string& model = s.currentModel;
    // The permission answer 1, the P36 list or a loose GDS match each route the reset through the
    // key/value "do"; only ESC models in MRW_ParameterSetting get the second raw command.
    if (ctx.permission(kFactoryByKeyValue) == 1 || cat.listed("P36_FactorySetting", model) ||
        cat.listedLoose("GDS", model))
        return kvDo(port, "factory_default");
    if (cat.listedLoose("MRW_ParameterSetting", model) && s.currentSdk == app::kEsc)
        return send(port, commands::cmd::kFactory2);
    return send(port, commands::cmd::kFactory1);
}

}  // namespace

const std::vector<DeviceActionNames>& deviceActions() {
    // Built once on first use. FontDownload, FileManagement, FontManagement and PrintText have no
    // entry, so neither lookup below can return them.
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

std::string questionBeforeAction(app::Context& ctx, DeviceAction action) {
    const auto& cat = catalogue::catalogueOf(ctx);
    const std::string& model = ctx.printer.currentModel;
    switch (action) {
        case DeviceAction::FrontLearn:
            // Models in the confirm list, or with the permission answer 1, get the question with
            // its "{0}" placeholder replaced by a line break.
            if (cat.inBuiltinList(catalogue::lists::FrontLearnConfirm, model) ||
                ctx.permission(kConfirmFrontLearn) == 1)
                return app::fillPlaceholder(ctx.text("Lang_All_00210090_11"), "{0}", "\n");
            return {};
        case DeviceAction::FactorySetting:
            return ctx.text("FormMain_Label_MSGRestore");
        default:
            return {};
    }
}

PreCheck checkBeforeAction(device::Transport& t, const device::PrinterRow& row,
                           const device::UsbTextLister& usbLister) {
    PreCheck out;
    out.notices = device::selectPrinter(t, row, usbLister).notices;
    app::Context& ctx = t.ctx();
    const auto& s = t.state();
    const auto& cat = catalogue::catalogueOf(ctx);
    // Models without the ReadPrtBasicInfo0 flag skip identification and go ahead with the
    // selection's notices only.
    if (!cat.ftnVar().check(catalogue::ftnno::ReadPrtBasicInfo0, s.currentModel))
        return out;
    // The identification asks the USB devices present; a printer on another
    // port cannot be confirmed or refused by them.
    if (device::portTypeOfString(s.currentPort) != "USB")
        return out;
    std::string name = s.currentPrinterName;
    // When the library offers no transform, the caption is used unchanged.
    if (const auto transformed = ctx.cmds.transformPrtName(name))
        name = *transformed;
    const device::UsbIdentification id = device::identifyUsbPrinter(ctx, name, usbLister);
    // An unconfirmed identity stops the action; its message, which may be empty, goes to the
    // caller.
    if (!id.confirmed) {
        out.goAhead = false;
        out.message = id.message;
    }
    return out;
}

ActionResult runDeviceAction(device::Transport& t, const device::PrinterRow& row,
                             DeviceAction action, const ActionAnswers& answers,
                             const device::UsbTextLister& usbLister) {
    app::Context& ctx = t.ctx();
    auto& s = t.state();
    ActionResult r;
    // The pre-check runs on every call, so a NeedsAnswer round trip selects the printer twice,
    // once before the question and once after the answer.
    PreCheck pre = checkBeforeAction(t, row, usbLister);
    r.notices = std::move(pre.notices);
    r.protocol = s.currentSdk;
    if (!pre.goAhead) {
        if (!pre.message.empty())
            r.notices.push_back(app::infoNotice({}, pre.message));
        r.outcome = ActionOutcome::Stopped;
        return r;
    }
    // A question is asked before the port opens, never while it is open.
    if (const std::string question = questionBeforeAction(ctx, action); !question.empty()) {
        // Unset means the question has not been asked yet: nothing is opened, and the caller must
        // call again with confirmed set.
        if (!answers.confirmed) {
            r.outcome = ActionOutcome::NeedsAnswer;
            r.question = question;
            return r;
        }
        if (!*answers.confirmed) {
            r.outcome = ActionOutcome::Cancelled;
            return r;
        }
    }

    device::PortSession port(t);
    if (!port.opened()) {
        r.code = port.result();
        r.notices.push_back(port.openErrorNotice());
        // Developers may go on and watch what the action does without a port.
        if (!ctx.developer.on()) {
            r.outcome = ActionOutcome::OpenFailed;
            return r;
        }
    }

    s.currentSdk = app::kTspl;
    s.currentSdk = commands::detectProtocol(port);
    r.protocol = s.currentSdk;
    if (ctx.developer.on())
        r.notices.push_back(
            app::infoNotice({}, "Test:ProtocolType:" + std::to_string(s.currentSdk)));

    // A default Branch is unsent with code kOk; every case that breaks out of the switch assigns
    // it.
    Branch b;
    switch (action) {
        case DeviceAction::PrintConfigInfo:
            b = configurationPage(port);
            break;
        case DeviceAction::StartLearn:
            b = labelLearning(port);
            break;
        case DeviceAction::FrontLearn:
            b = frontLearning(port);
            break;
        case DeviceAction::LabelSensorPrintImage:
            b = kvDo(port, "graph_sensor");
            break;
        case DeviceAction::ModelTest:
            b = moduleTest(port);
            break;
        case DeviceAction::FactorySetting:
            b = factorySetting(port);
            break;
        case DeviceAction::PrinterInformation:
            // Printer information is refused only for ESC; any other detected language lets the
            // window open.
            if (s.currentSdk != app::kEsc) {
                r.outcome = ActionOutcome::ShowInformation;
            } else {
                r.notices.push_back(
                    app::errorNotice("_Err_ProtocolFunction", ctx.text("_Err_ProtocolFunction")));
                r.outcome = ActionOutcome::Refused;
            }
            return r;
        case DeviceAction::FontDownload:
        case DeviceAction::FileManagement:
        case DeviceAction::FontManagement:
            // The port closes here; each window opens its own connections.
            r.outcome = ActionOutcome::OpenWindow;
            return r;
        case DeviceAction::PrintText:
            r.outcome = ActionOutcome::OpenWindow;
            r.window = testTextWindowName(testTextWindowFor(ctx));
            return r;
    }
    // FrontLearn already ran delivered inside frontLearning; a second confirmation would wait on
    // the port again.
    if (action != DeviceAction::FrontLearn)
        b = delivered(port, std::move(b));
    r.outcome = ActionOutcome::Done;
    r.sent = b.sent;
    r.code = b.code;
    // Every action says how it went: the job was sent, or why not (a branch
    // that said it already is left as it is).
    if (b.notices.empty())
        b.notices.push_back(b.sent ? app::successNotice("SendOkTip", ctx.text("SendOkTip"))
                                   : commands::Sent{b.code, {}}.failureNotice(ctx));
    // Appended after the selection, open-error and protocol notices, so the window shows them in
    // the order the steps ran.
    app::appendNotices(r.notices, b.notices);
    return r;
}

// Unlike runDeviceAction, this asks no question and detects no language; the scan test's session
// exists only to prove the port opens and closes when its block ends.
ActionResult prepareToolWindow(device::Transport& t, const device::PrinterRow& row,
                               ToolWindow window, const device::UsbTextLister& usbLister) {
    ActionResult r;
    PreCheck pre = checkBeforeAction(t, row, usbLister);
    r.notices = std::move(pre.notices);
    r.protocol = t.state().currentSdk;
    if (!pre.goAhead) {
        if (!pre.message.empty())
            r.notices.push_back(app::infoNotice({}, pre.message));
        r.outcome = ActionOutcome::Stopped;
        return r;
    }
    if (window == ToolWindow::ScanTest) {
        device::PortSession port(t);
        if (!port.opened()) {
            r.code = port.result();
            r.notices.push_back(port.openErrorNotice());
            r.outcome = ActionOutcome::OpenFailed;
            return r;
        }
    }
    r.outcome = ActionOutcome::OpenWindow;
    r.window = window == ToolWindow::CommandTest ? "T_frmCommandTest"
               : window == ToolWindow::ScanTest  ? "T_frmScanTest"
                                                 : "TfrmRfidSet";
    return r;
}

app::Notices recreateTsplPrinter(device::Transport& t) {
    // The object is made again from sdkModelName; a failure yields one error notice whose text
    // ends in ":" and the code, with the code also given as its argument.
    const int code = t.createPrinter(device::LibraryKind::Tspl, t.state().sdkModelName);
    if (code == device::kOk)
        return {};
    const std::string c = std::to_string(code);
    return {
        app::errorNotice("_Err_CreatePrinter", t.ctx().text("_Err_CreatePrinter") + ":" + c, {c})};
}

int sendFrontLearn(device::PortSession& port) {
    // The command is stored as hexadecimal text and converted to bytes just before the write.
    return port.write(commands::hexTextToBytes(commands::cmd::kFrontLearnHex));
}

std::string paperWidthForModel(app::Context& ctx) {
    return catalogue::catalogueOf(ctx).defaultPaperWidth(ctx.printer.currentModel);
}

}  // namespace vexa::functions
