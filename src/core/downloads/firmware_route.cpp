/*
 * Holds the update-method table with its dialog texts, and routeFirmware, which decides in one
 * call where a firmware button leads. The route runs the shared pre-check, then asks the update
 * method for models that need it, then checks the catalogue lists, and finally turns to the
 * outside program and the command that switches the printer over. Each stop returns a
 * FirmwareRoute together with its notices. A question is returned rather than asked, so the caller
 * calls routeFirmware again with FirmwareAnswers filled in, and the whole path runs once more,
 * pre-check included. The port is opened only for the update_method query and for the mode
 * command, each time in a PortSession of its own.
 */
#include "downloads/firmware_route.h"

#include "app/text_utils.h"
#include "catalogue/catalogue.h"
#include "commands/command_table.h"
#include "commands/key_value.h"
#include "commands/kv_frames.h"
#include "device/port_session.h"
#include "downloads/notice.h"
#include "downloads/shared_steps.h"
#include "functions/device_actions.h"
#include "lang/language.h"

namespace vexa::downloads {

namespace {

// How long the update_method query waits for the printer's answer, in milliseconds.
constexpr int kMethodWaitMs = 200;

// Looks a key up as window text in the current language.
std::string text(app::Context& ctx, std::string_view key) {
    return lang::windowText(ctx, std::string(key));
}

}  // namespace

// The array order is the dialog's list order. updateMethodInfo and updateMethodOfText depend on
// Dfu being at index 0 and Bin at index 1.
const std::array<UpdateMethodInfo, 2>& updateMethods() {
    static constexpr std::array<UpdateMethodInfo, 2> methods = {{
        {UpdateMethod::Dfu, "DFU 01", "Lang_All_00010009_11", "dfu"},
        {UpdateMethod::Bin, "BIN 01", "Lang_All_00010009_12", "bin"},
    }};
    return methods;
}

const UpdateMethodInfo& updateMethodInfo(UpdateMethod method) {
    return updateMethods()[method == UpdateMethod::Dfu ? 0 : 1];
}

std::optional<UpdateMethod> updateMethodOfName(std::string_view name) {
    for (const UpdateMethodInfo& m : updateMethods())
        if (name == m.name)
            return m.method;
    return std::nullopt;
}

// Only the whole answer is compared, after ASCII upper-casing: "dfu" and "Dfu" give Dfu, while "
// DFU" or "DFU2" give nothing and leave the dialog's choice free.
std::optional<UpdateMethod> updateMethodOfReply(std::string_view reply) {
    const std::string upper = app::toUpperAscii(reply);
    if (upper == "DFU")
        return UpdateMethod::Dfu;
    if (upper == "BIN")
        return UpdateMethod::Bin;
    return std::nullopt;
}

std::array<std::string, 2> updateMethodTexts(app::Context& ctx) {
    return {text(ctx, updateMethods()[0].textKey), text(ctx, updateMethods()[1].textKey)};
}

std::optional<UpdateMethod> updateMethodOfText(app::Context& ctx, std::string_view shown) {
    const auto texts = updateMethodTexts(ctx);
    // An empty shown text never matches, even when a language gives a method an empty text.
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (!shown.empty() && shown == texts[i])
            return updateMethods()[i].method;
    return std::nullopt;
}

// With no method chosen, the general support line is returned; with one, that method's list text
// fills {0}.
std::string updateMethodSupportLine(app::Context& ctx, std::optional<UpdateMethod> chosen) {
    if (!chosen)
        return text(ctx, "Lang_All_00210029_11");
    return fillPlaceholder(text(ctx, "Lang_All_00210028_11"), "{0}",
                           text(ctx, updateMethodInfo(*chosen).textKey));
}

app::Notice missingUpdateMethodNotice(app::Context& ctx) {
    return app::infoNotice("Lang_All_00010014_11",
                           fillPlaceholder(text(ctx, "Lang_All_00010014_11"), "{0}",
                                           text(ctx, "Lang_All_00210019_11")));
}

std::string_view routeName(FirmwareRoute route) {
    switch (route) {
        case FirmwareRoute::Stopped:
            return "stopped";
        case FirmwareRoute::NeedsMethod:
            return "needs method";
        case FirmwareRoute::Cancelled:
            return "cancelled";
        case FirmwareRoute::PackageWindow:
            return "package";
        case FirmwareRoute::OtaWindow:
            return "ota";
        case FirmwareRoute::NeedsFile:
            return "needs file";
        case FirmwareRoute::StartProgram:
            return "program";
    }
    return "unknown";
}

bool asksUpdateMethod(app::Context& ctx) {
    return catalogue::catalogueOf(ctx).labelFtnCheck("FTNNo_Dfu_UpdateMethod1");
}

FirmwareRouteResult routeFirmware(device::Transport& t, const device::PrinterRow& row,
                                  FirmwareButton button, const FirmwareAnswers& answers,
                                  const device::UsbTextLister& usbLister) {
    app::Context& ctx = t.ctx();
    FirmwareRouteResult r;
    // The pre-check's notices are kept on every route, including the routes that go ahead.
    functions::PreCheck pre = functions::checkBeforeAction(t, row, usbLister);
    r.notices = std::move(pre.notices);
    if (!pre.goAhead) {
        if (!pre.message.empty())
            r.notices.push_back(app::infoNotice({}, pre.message));
        r.route = FirmwareRoute::Stopped;
        return r;
    }
    // The OTA button needs neither the method question nor the catalogue lists.
    if (button == FirmwareButton::Ota) {
        r.route = FirmwareRoute::OtaWindow;
        return r;
    }

    const auto& cat = catalogue::catalogueOf(ctx);
    const std::string& model = ctx.printer.currentModel;
    // Models that are not asked go straight to the catalogue lists, with method left unset.
    if (asksUpdateMethod(ctx)) {
        // cancelled is checked before method, so a cancelled answer ends the route whatever method
        // it carries.
        if (answers.cancelled) {
            r.route = FirmwareRoute::Cancelled;
            return r;
        }
        if (!answers.method) {
            // The question needs the printer's answer first; the port is
            // closed again before anyone is asked.
            {
                device::PortSession port(t);
                if (!port.opened()) {
                    r.notices.push_back(port.openErrorNotice());
                    r.route = FirmwareRoute::Stopped;
                    return r;
                }
                r.methodReply =
                    commands::kvGetVal(port, commands::kvName("update_method"), kMethodWaitMs);
            }
            // A reply that names a method presets and locks it; any other reply, including an
            // empty one, leaves preset unset and locked false.
            r.preset = updateMethodOfReply(r.methodReply);
            r.locked = r.preset.has_value();
            r.route = FirmwareRoute::NeedsMethod;
            return r;
        }
        r.method = answers.method;
        // Dfu falls through to the lists, so an asked model answered with DFU 01 still reaches the
        // package window, the OTA window or the program according to its listings.
        if (*answers.method == UpdateMethod::Bin) {
            r.route = FirmwareRoute::OtaWindow;
            return r;
        }
    }
    // IsbtnGDL is checked before U52P_DFU, so a model in both lists gets the package window.
    if (cat.listed("IsbtnGDL", model)) {
        r.route = FirmwareRoute::PackageWindow;
        return r;
    }
    if (cat.listed("U52P_DFU", model)) {
        r.route = FirmwareRoute::OtaWindow;
        return r;
    }

    // The outside program: found before the printer is switched over.
    r.program = findUpdateProgram(ctx);
    if (!r.program.found) {
        r.notices.push_back(noUpdateProgramNotice(ctx, r.program));
        r.route = FirmwareRoute::Stopped;
        return r;
    }
    // A program that takes {file} is asked for the file once. An empty file counts as missing,
    // because regularFileSize must be above 0.
    if (r.program.needsFile()) {
        if (!answers.file) {
            r.route = FirmwareRoute::NeedsFile;
            return r;
        }
        if (regularFileSize(*answers.file) <= 0) {
            r.notices.push_back(makeNotice(ctx, NoticeKind::Error, "_Err_FileNotExist"));
            r.route = FirmwareRoute::Stopped;
            return r;
        }
    }
    // When there is no file, the {file} value is filled with an empty string.
    r.arguments =
        fillProgramArguments(r.program.arguments, programValues(ctx, answers.file.value_or("")));

    // This list alone is checked with listedLoose rather than listed.
    if (!cat.listedLoose("DFUWithoutCMD", model)) {
        const Bytes command = cat.listed("P36_DfuMode", model) ? commands::cmd::kFirmwareEntry
                                                               : toBytes(commands::cmd::kDfuMode);
        device::PortSession port(t);
        if (!port.opened()) {
            r.notices.push_back(port.openErrorNotice());
            r.route = FirmwareRoute::Stopped;
            return r;
        }
        // A printer that did not get the command is not in its update mode:
        // the program would find nothing to update.
        if (const int w = port.write(command); w != 0) {
            r.notices.push_back(commands::Sent{w, {}}.failureNotice(ctx));
            r.route = FirmwareRoute::Stopped;
            return r;
        }
        // modeCommand is recorded only after a successful write, so it stays empty for
        // DFUWithoutCMD models and on every stopped route.
        r.modeCommand = command;
    }
    r.route = FirmwareRoute::StartProgram;
    return r;
}

}  // namespace vexa::downloads
