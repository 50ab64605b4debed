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

#include "app/notice.h"
#include "device/port_session.h"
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
    // The print-text button learns the command language, then one of the
    // three test-text windows opens.
    PrintText,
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
    std::string message;   // why not (may be empty)
    app::Notices notices;  // of the selection
};

// Runs the printer selection again for the row (a fresh TSPL printer
// object; a failed creation is a notice). When the printer is one of the names sold with several
// USB identities (FTNNo_ReadPrtBasicInfo_0) and sits on a USB port, its name — the row caption
// after the commands library's transform, as the selection identifies it — must be confirmed by the
// USB devices present; otherwise the answer is stop, with the identification's message.
PreCheck checkBeforeAction(device::Transport& t, const device::PrinterRow& row,
                           const device::UsbTextLister& usbLister = device::systemUsbTextLister());

// ---- the click handler ----

enum class ActionOutcome {
    Done,             // the action's branch ran
    Stopped,          // the pre-check refused (its message is a notice)
    OpenFailed,       // the port did not open
    NeedsAnswer,      // the action asks first: ask `question`, then run again with the answer
    Cancelled,        // the question was answered Cancel; nothing was sent
    ShowInformation,  // printer information: the window may open now
    Refused,          // printer information on an ESC/POS printer
    OpenWindow,       // a download button: its window may open now
};

// The answers a caller gives before the port is opened.
struct ActionAnswers {
    // The action's question (NeedsAnswer) was asked and answered: true OK,
    // false Cancel; unset: not asked yet.
    std::optional<bool> confirmed;
};

struct ActionResult {
    ActionOutcome outcome = ActionOutcome::Done;
    app::Protocol protocol = app::kTspl;  // currentSdk after the detection
    bool sent = false;                    // Done: the action's request was written
    int code = 0;                         // the library's result of the failed step
    std::string question;                 // NeedsAnswer: the OK/Cancel question
    std::string window;                   // OpenWindow: the window's object name, where it varies
    app::Notices notices;                 // what the window shows once the port is closed
};

// The question an action asks before it connects (empty: none): factory
// reset always, front learning for the models that confirm it. Valid after
// the pre-check's selection.
std::string questionBeforeAction(app::Context& ctx, DeviceAction action);

// runDeviceAction: the pre-check; the action's question when it has one and
// answers.confirmed is unset (NeedsAnswer, nothing opened); then the open of
// currentPort through the TSPL library (a failure ends the click outside
// developer mode), currentSdk := 1 then the detected language, then the
// branch of the action, and the port is closed. Every message is a notice of
// the result, in the order the window shows them.
ActionResult runDeviceAction(
    device::Transport& t, const device::PrinterRow& row, DeviceAction action,
    const ActionAnswers& answers = {},
    const device::UsbTextLister& usbLister = device::systemUsbTextLister());

// The windows of the diagnostic buttons, which open after the pre-check
// alone (no command language is asked): the command test, the scan test
// (whose port must open first) and the RFID settings.
enum class ToolWindow { CommandTest, ScanTest, RfidSettings };
// The pre-check of such a button, and for the scan test an open of
// currentPort through the TSPL library (closed again; a failure ends the
// click). Outcomes: Stopped, OpenFailed or OpenWindow.
ActionResult prepareToolWindow(
    device::Transport& t, const device::PrinterRow& row, ToolWindow window,
    const device::UsbTextLister& usbLister = device::systemUsbTextLister());
// After the command test: the TSPL printer object is made again for the
// selected printer; a failure is "<_Err_CreatePrinter>:<code>".
app::Notices recreateTsplPrinter(device::Transport& t);

// The front-detection learning command ("ZZZFRONT" CR LF, kept as
// hexadecimal text) on the open port. Returns the write result.
int sendFrontLearn(device::PortSession& port);

// The paper width in millimetres handed to the test-text forms for
// currentModel: "72" ("720" in developer mode) for FTN_PaperWidth_1, else
// "56", "80" or "108" by the PaperWidth lists, else "48".
std::string paperWidthForModel(app::Context& ctx);

}  // namespace vexa::functions
