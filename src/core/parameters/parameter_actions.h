// The parameter-setting button end to end, one function per step, shared by
// the desktop program and the command line:
//
//   Dispatch d = dispatchParameterWindow(t, row);      // which window, if any
//   ParameterRead r = readParameters(t, *d.table);      // the block it shows
//   ParameterForm form(*d.table, d.context);  form.showBlock(r.block.block);
//   … the user (or the command line) changes values …
//   SetResult s = setParameters(t, form);              // Set
//
// Each step blocks on the printer (bounded by the library's timeouts) and
// returns what happened, with the messages the window shows as notices (in
// the window's order); the window shows them once the port is closed.
#pragma once

#include <memory>
#include <optional>
#include <string>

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
    BlockWindow,  // one of the parameter-block windows: table and context are set
    OtherWindow,  // a window of another family (T_frmParaSet_KD, _KT, _P36, _U52P)
    Stopped,      // the pre-check refused (its message, if any, is a notice)
    OpenFailed,   // the port did not open; outside developer mode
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
    bool opensWindow() const { return outcome == DispatchOutcome::BlockWindow; }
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

// The window's read: T_frmParaSet_MRW settles the protocol again first; then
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
struct ParameterRead {
    device::ParamBlockRead block;
    app::Notices notices;
    explicit operator bool() const { return static_cast<bool>(block); }
};
ParameterRead readParameters(device::Transport& t, const FormSpec& form,
                             std::shared_ptr<device::PortLock>* keep = nullptr);

// ---- Set ----

enum class SetOutcome {
    Written,         // the block was written (and reset_printer sent where the window does)
    NothingRead,     // no block was read: nothing is ever sent
    PasswordLength,  // the Bluetooth password is not 4 characters; nothing sent
    OpenFailed,      // the port did not open (two errors: the code, then _Err_ParaSet)
    WriteFailed,     // the header or the block could not be written (_Err_ParaSet)
};

struct SetResult {
    SetOutcome outcome = SetOutcome::NothingRead;
    int code = 0;                    // the library's result of the failed step
    std::optional<ParamBlock> sent;  // the block as written (checksum included)
    bool resetRequired = false;      // the window sends "reset_printer" after a write
    bool resetSent = false;          // … and it was sent
    app::Notices notices;
    bool ok() const { return outcome == SetOutcome::Written && (!resetRequired || resetSent); }
};

// Set: the window's checks (a read block, the Bluetooth password), the block
// with every shown value written into the block as read, the write, then
// "reset_printer" for the windows that restart the printer (a request that
// cannot be sent is "<_Err_OpenPort>:<code>" or "<_Err_WriteData>:<code>"),
// then _ParaSet_OK; on failure the errors of the window.
SetResult setParameters(device::Transport& t, const ParameterForm& form);

}  // namespace vexa::parameters
