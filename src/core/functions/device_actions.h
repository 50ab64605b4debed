// The device actions behind the main window's function buttons: the
// pre-check every action runs first, the shared click handler runDeviceAction
// (prepare the printer, detect its command language, send the command the
// button stands for) and the helpers its branches and the test-text forms use.
//
// Everything here blocks on the printer (bounded by the library's read and
// write timeouts); the desktop program runs it on its device worker.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/selection.h"
#include "device/transport.h"

namespace vexa::functions {

enum class DeviceAction {
    PrintConfigInfo,        // configuration page
    StartLearn,             // automatic label learning
    FrontLearn,             // front-detection learning
    LabelSensorPrintImage,  // label-sensor signal graph
    ModelTest,              // module test
    FactorySetting,         // restore factory settings
    PrinterInformation,     // checks the printer before the information window opens
    // The download buttons check the printer (and learn its command
    // language) before their windows open.
    FontDownload,    // Button1: font download
    FileManagement,  // Button2: stored pictures
    FontManagement,  // Button3: font libraries
};

struct DeviceActionNames {
    DeviceAction action;
    const char* button;   // object name of the main window's button
    const char* command;  // name of the action on the command line ("" for none)
};
// Every action with its button and command-line name.
const std::vector<DeviceActionNames>& deviceActions();
std::optional<DeviceAction> actionOfButton(std::string_view objectName);
std::optional<DeviceAction> actionOfCommand(std::string_view name);

// ---- pre-check ----

struct PreCheck {
    bool goAhead = true;
    std::string message;  // why not (may be empty)
};

// Runs the printer selection again for the row (a fresh TSPL printer
// object). When the printer is one of the names sold with several USB
// identities (FTNNo_ReadPrtBasicInfo_0) and sits on a USB port, its name —
// the row caption after the commands library's transform, as the selection
// identifies it — must be confirmed by the USB devices present; otherwise
// the answer is stop, with the identification's message.
PreCheck checkBeforeAction(device::Transport& t, const device::PrinterRow& row,
                           const device::UsbTextLister& usbLister = device::systemUsbTextLister());

// ---- the click handler ----

enum class ActionOutcome {
    Done,             // the action's branch ran
    Stopped,          // the pre-check refused (its message was shown)
    OpenFailed,       // the port did not open (error box shown)
    Cancelled,        // a question was answered Cancel; nothing was sent
    ShowInformation,  // printer information: the window may open now
    Refused,          // printer information on an ESC/POS printer (error box shown)
    OpenWindow,       // a download button: its window may open now
};

struct ActionResult {
    ActionOutcome outcome = ActionOutcome::Done;
    app::Protocol protocol = app::kTspl;  // currentSdk after the detection
    bool sent = false;                    // Done: the action's request was written
};

// runDeviceAction: pre-check, open currentPort through the TSPL library (a failure
// ends the click outside developer mode), currentSdk := 1 then the detected
// language, then the branch of the action. Message boxes and questions go
// through the context's Ui. The port is closed when the click ends; actions
// that end in a key/value "do" also leave no printer object behind.
ActionResult runDeviceAction(
    device::Transport& t, const device::PrinterRow& row, DeviceAction action,
    const device::UsbTextLister& usbLister = device::systemUsbTextLister());

// The front-detection learning command ("ZZZFRONT" CR LF, kept as
// hexadecimal text) written through the dispatcher; the port must be open.
// Returns the write result.
int sendFrontLearn(device::Transport& t);

// The paper width in millimetres handed to the test-text forms for
// currentModel: "72" ("720" in developer mode) for FTN_PaperWidth_1, else
// "56", "80" or "108" by the PaperWidth lists, else "48".
std::string paperWidthForModel(app::Context& ctx);

// While one lives, the dispatcher's requests (key/value requests, prtWrite)
// of a device function go through the TSPL library's printer object — the
// one whose port the function opened — also when the detected language is
// ESC/POS or CPCL. The bytes are the same; the ESC and CPCL printer objects
// are not created by a selection, and a second connection to the printer
// would compete with the open one.
class TsplDispatch {
  public:
    explicit TsplDispatch(app::PrinterState& state);
    ~TsplDispatch();
    TsplDispatch(const TsplDispatch&) = delete;
    TsplDispatch& operator=(const TsplDispatch&) = delete;

  private:
    app::PrinterState& state_;
    app::Protocol saved_;
};

}  // namespace vexa::functions
