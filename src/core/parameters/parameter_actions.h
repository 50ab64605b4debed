// The parameter-setting button end to end, one function per step, shared by
// the desktop program and the command line, for every parameter window:
//
//   Dispatch d = dispatchParameterWindow(t, row);            // which window, if any
//   ParameterRead r = readParameters(t, *d.table, d.context); // what it shows
//   ParameterForm form(*d.table, d.context);  showRead(form, r);
//   … the user (or the command line) changes values …
//   SetResult s = setParameters(t, form);                    // Set
//   VerifyResult v = verifyParameters(t, form);              // the command line's --verify
//
// Each step blocks on the printer (bounded by the library's timeouts) and
// returns what happened, with the messages the window shows as notices (in
// the window's order); the window shows them once the port is closed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "device/composite.h"
#include "device/selection.h"
#include "device/transport.h"
#include "parameters/form_engine.h"

namespace vexa::parameters {

// A context for one window: every capability list, feature value,
// permission and language text the window's rules, items and captions ask
// for, taken from the application state now. It answers from its own copy,
// so it can be used on any thread while device work goes on.
FormContext frozenFormContext(app::Context& ctx, const FormSpec& form);

// ---- the dispatch ----

enum class DispatchOutcome {
    Window,      // a parameter window: table and context are set
    Stopped,     // the pre-check refused (its message, if any, is a notice)
    OpenFailed,  // the port did not open; outside developer mode
};

struct Dispatch {
    DispatchOutcome outcome = DispatchOutcome::Stopped;
    catalogue::ParameterFormChoice choice;  // the row of the table that matched
    std::string form;                       // the window chosen (after the firmware query)
    const FormSpec* table = nullptr;        // its table, for block windows
    FormContext context;                    // frozen for that window
    app::Protocol protocol = app::kTspl;    // currentSdk after the detection
    int openResult = 0;                     // of the dispatch's own open
    // Rows 12, 16 and 18: whether the firmware met the row's minimum.
    std::optional<bool> firmwareAtLeast;
    app::Notices notices;
    bool opensWindow() const { return outcome == DispatchOutcome::Window; }
};

// The click on the parameter-setting button up to the window: the pre-check
// (a refusal's message is an information notice), the open of currentPort
// (a failure is "<_Err_OpenPort>:<code>" and ends the click unless developer
// mode is on), currentSdk := the detected protocol, the developer notices
// ("Test - PrtDefName:…" and Lang_Pos_00010030_11 naming the list that
// matched), the table of model lists in its order and, for the rows that
// depend on the firmware, the version query (its open error is a notice; it
// then chooses the variant window). The port is closed again before the
// window reads.
Dispatch dispatchParameterWindow(
    device::Transport& t, const device::PrinterRow& row,
    const device::UsbTextLister& usbLister = device::systemUsbTextLister());

// ---- reading ----

// Called before each step of a read plan that shows a status text (on the
// thread that reads).
using ReadProgress = std::function<void(std::size_t step)>;

// The window's read.
//
// A block window: T_frmParaSet_MRW settles the protocol again first; then
// the block is read. A failure is an error notice (the open failure as
// "<code>:<_Err_OpenPort>", else _Err_WriteData, _Err_ReadData or
// _Err_CheckSum); what follows it is the window's rule (table.readFailure).
//
// The printer's lock (device/port_lock.h) is taken for the whole read. The
// block read is what a Set writes back with the user's changes, so a window
// keeps the lock until its Set (or until it closes): with `keep`, the lock
// of a successful read is handed over there, and no other program writes
// the printer in between. A printer another program kept for the whole wait
// is an open failure naming that program.
//
// A window that keeps no block: its read plan, step by step, on the
// sessions the plan asks for (the port opened at the first step that needs
// it). A port that does not open is "<_Err_OpenPort>:<code>" (a printer
// object that cannot be made "<_Err_CreatePrinter>:<code>") and ends the
// read; a required read that fails is _Err_ReadData and ends it; an optional
// one is Lang_All_00010011_11 naming its row, and reading goes on.
struct ParameterRead {
    device::ParamBlockRead block;  // a block window
    bool planWindow = false;
    PlanRead plan;  // a window that keeps no block
    app::Notices notices;
    explicit operator bool() const {
        return planWindow ? plan.opened && !plan.stopped : static_cast<bool>(block);
    }
};
ParameterRead readParameters(device::Transport& t, const FormSpec& form,
                             std::shared_ptr<device::PortLock>* keep = nullptr);
ParameterRead readParameters(device::Transport& t, const FormSpec& form, const FormContext& context,
                             const ReadProgress& progress = {},
                             std::shared_ptr<device::PortLock>* keep = nullptr);
// Shows a read in a window's values: the block, or the plan's answers; a
// block read that failed leaves the window as it was.
void showRead(ParameterForm& form, const ParameterRead& read);
// The status text before a read step: Lang_All_00210207_16 with its label
// (empty for a step without one).
std::string readStatusText(const ParameterForm& form, std::size_t step);

// ---- Set ----

enum class SetOutcome {
    Written,         // everything went out (and reset_printer where the window sends it)
    NothingRead,     // nothing was read: nothing is ever sent
    PasswordLength,  // the Bluetooth password is not 4 characters; nothing sent
    CheckFailed,     // a value the window refuses (its range message); nothing sent
    NeedsChoice,     // values that were not read and not chosen; nothing sent
    OpenFailed,      // the port did not open (block: the code, then _Err_ParaSet)
    WriteFailed,     // a request could not be written
};

struct SetResult {
    SetOutcome outcome = SetOutcome::NothingRead;
    int code = 0;                       // the library's result of the failed step
    std::optional<ParamBlock> sent;     // the block as written (checksum included)
    std::vector<WireRequest> requests;  // a window without a block: what went out, in order
    bool resetRequired = false;         // the window sends "reset_printer" after a write
    bool resetSent = false;             // … and it was sent
    app::Notices notices;
    // What the window says once everything went out (a window without a
    // block: its own message, if it has one; the command line says instead
    // that the values were sent).
    std::optional<app::Notice> done;
    bool ok() const { return outcome == SetOutcome::Written && (!resetRequired || resetSent); }
};

// Set: the window's checks (something read, the Bluetooth password, its
// ranges, and no value sent that was neither read nor chosen), then
//
// - a block window: the block with every shown value written into the block
//   as read, the write, then "reset_printer" for the windows that restart the
//   printer (a request that cannot be sent is "<_Err_OpenPort>:<code>" or
//   "<_Err_WriteData>:<code>"), then _ParaSet_OK; on failure the errors of
//   the window;
// - a window that keeps no block: the requests of its write plan in order on
//   the sessions the plan asks for. No reply is read. A port that does not
//   open ends Set (the error of the open), unless the window goes on to its
//   restart request; a request that cannot be written ends it
//   ("<_Err_WriteData>:<code>"), except an optional one
//   (Lang_All_00010013_11 naming its row; the optional requests after it are
//   left out).
SetResult setParameters(device::Transport& t, const ParameterForm& form);

// ---- reading back (the command line's --verify) ----

struct Mismatch {
    std::string control;
    std::string sent;     // the value Set sent, as shown
    std::string printer;  // what the printer shows now (empty: not read)
};

struct VerifyResult {
    bool answered = false;  // the printer answered again within the wait
    int waitedMs = 0;       // how long it took to answer
    std::vector<Mismatch> mismatches;
    app::Notices notices;  // of the last read
    bool ok() const { return answered && mismatches.empty(); }
};

// After Set (and the printer's restart): reads the window again until the
// printer answers (at most maxWaitMs), then compares every value Set wrote
// with what the printer now holds.
VerifyResult verifyParameters(device::Transport& t, const ParameterForm& sent,
                              int maxWaitMs = 15000);

}  // namespace vexa::parameters
