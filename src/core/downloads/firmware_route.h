// Which way a firmware update goes: the main window's firmware button
// (btnDFU), its second firmware button (btnDFU2) and `vexa-cli firmware
// update` all ask routeFirmware.
//
// The firmware button, after the pre-check every device action runs:
//   1. models with FTN_Dfu_UpdateMethod1 ("FTNNo_Dfu_UpdateMethod1") are
//      asked for "update_method" (the port opened for it and closed after);
//      "DFU" presets and locks "DFU 01", "BIN" presets and locks "BIN 01"
//      (compared in upper case), anything else leaves the choice free. The
//      caller asks the user (the update-method dialog, --method) and calls
//      again with the answer. "BIN 01" is the OTA window; "DFU 01" goes on:
//   2. models in IsbtnGDL: the general download window (a firmware package);
//   3. models in U52P_DFU: the OTA window;
//   4. else the outside update program, looked up first (update_program.h);
//      unless the model's name and a comma occur in DFUWithoutCMD, the
//      printer is switched into its update mode first ("ZZZDFUMODE" CR LF,
//      or 1D 75 55 AA for models in P36_DfuMode) on a port opened for it;
//      then the program may start.
// The second firmware button goes to the OTA window after the pre-check.
//
// Nothing here opens a window or asks a question: a question is a result
// (NeedsMethod, NeedsFile) that the caller answers before it calls again.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/notice.h"
#include "device/selection.h"
#include "device/transport.h"
#include "downloads/update_program.h"

namespace vexa::downloads {

enum class UpdateMethod { Dfu, Bin };

struct UpdateMethodInfo {
    UpdateMethod method;
    std::string_view name;     // "DFU 01", "BIN 01": the name the dialog records
    std::string_view textKey;  // "Lang_All_00010009_11", "Lang_All_00010009_12"
    std::string_view word;     // "dfu", "bin" (command line)
};
// The dialog's methods, in its list order.
const std::array<UpdateMethodInfo, 2>& updateMethods();
const UpdateMethodInfo& updateMethodInfo(UpdateMethod method);
// "DFU 01" -> Dfu …
std::optional<UpdateMethod> updateMethodOfName(std::string_view name);
// The printer's answer to "update_method", compared in upper case: "DFU", "BIN".
std::optional<UpdateMethod> updateMethodOfReply(std::string_view reply);

// ---- the update-method dialog's rules ----

// The list's texts, in order.
std::array<std::string, 2> updateMethodTexts(app::Context& ctx);
// The method whose text a list text is (none for another text).
std::optional<UpdateMethod> updateMethodOfText(app::Context& ctx, std::string_view text);
// The support line: "Lang_All_00210029_11", or for a chosen method
// "Lang_All_00210028_11" with {0} the method's text.
std::string updateMethodSupportLine(app::Context& ctx, std::optional<UpdateMethod> chosen);
// OK with no method chosen: "Lang_All_00010014_11" with {0}
// "Lang_All_00210019_11" (an information box).
app::Notice missingUpdateMethodNotice(app::Context& ctx);

// ---- the route ----

enum class FirmwareButton {
    Update,  // btnDFU: the firmware button
    Ota,     // btnDFU2: straight to the OTA window
};

enum class FirmwareRoute {
    Stopped,        // the pre-check or a port refused, the program is missing, … (notices)
    NeedsMethod,    // ask for the update method (preset and locked as the result says)
    Cancelled,      // the method question was cancelled
    PackageWindow,  // the general download window (TfrmGDL)
    OtaWindow,      // the OTA firmware window (TfrmDFU_U52P)
    NeedsFile,      // the update program takes {file}: ask for the file, then call again
    StartProgram,   // the update program may start now (the printer is in its update mode)
};
// "stopped", "needs method", "cancelled", "package", "ota", "needs file", "program".
std::string_view routeName(FirmwareRoute route);

struct FirmwareAnswers {
    // The method question's answer: unset = not asked yet; set with
    // cancelled = false: the confirmed method.
    std::optional<UpdateMethod> method;
    bool cancelled = false;
    // The firmware file for an update program that takes {file} (unset: not asked).
    std::optional<std::string> file;
};

struct FirmwareRouteResult {
    FirmwareRoute route = FirmwareRoute::Stopped;
    app::Notices notices;
    // NeedsMethod: what the printer answered, and the dialog's preset.
    std::string methodReply;
    std::optional<UpdateMethod> preset;
    bool locked = false;
    // The method the route went by (asked models).
    std::optional<UpdateMethod> method;
    // StartProgram / NeedsFile: the program and its arguments (filled).
    UpdateProgram program;
    std::vector<std::string> arguments;
    // StartProgram: the update-mode command written (empty for DFUWithoutCMD).
    Bytes modeCommand;
};

// The firmware buttons' decision for the printer of the row.
FirmwareRouteResult routeFirmware(
    device::Transport& t, const device::PrinterRow& row, FirmwareButton button,
    const FirmwareAnswers& answers = {},
    const device::UsbTextLister& usbLister = device::systemUsbTextLister());

// Whether the printer of the current selection is asked for its update
// method (valid after a selection).
bool asksUpdateMethod(app::Context& ctx);

}  // namespace vexa::downloads
