// RFID settings: reading and writing the tag of an RFID label through the
// printer's encoder, its transmit power and RSSI threshold, its version and
// its calibration. Every operation opens the port, sends key/value requests,
// waits for the encoder, judges the printer's short reply and closes the
// port again; the waits are those of a JobWaits, so an abandoned job ends at
// its next pause and its port is closed.
//
// One model, ZR-V340, runs its jobs inside a CPCL label (no CLS before the
// job, the CPCL header and PRINT after its parameters) and has a version
// that can be read and set; built-in model lists name it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/context.h"
#include "app/notice.h"
#include "app/text_utils.h"
#include "device/job_waits.h"

namespace vexa::tools {

inline constexpr int kRfidMaxLength = 12;         // bytes of a read
inline constexpr int kRfidMaxDataChars = 2 * 12;  // characters of the data to write
inline constexpr int kRfidMaxPower = 150;
inline constexpr int kRfidMaxRssi = 255;
inline constexpr int kRfidReadWaitMs = 1000;        // before the reply of a read is looked for
inline constexpr int kRfidReadReplyMs = 5000;       // how long it is looked for
inline constexpr int kRfidWriteWaitMs = 3000;       // before a write's reply is read
inline constexpr int kRfidWriteReadReplyMs = 6000;  // write with read-back: how long
inline constexpr int kRfidPollMs = 50;

// How the selected model runs its RFID jobs.
struct RfidModel {
    bool noCls = false;            // no CLS before the job
    bool cpclHeaderAfter = false;  // "! 0 200 200 240 1" after the job parameters
    bool printAfter = false;       // "PRINT" after them
    bool versionSettable = false;  // the version can be read and set
    bool printInsteadOfCls = false;
};
RfidModel rfidModelOf(app::Context& ctx);

// ---- what the user typed ----

// The data filter: digits and letters only, letters in upper case. The
// characters it drops, in order (empty: the text passes as it is, or
// only in another case).
struct FilteredData {
    std::string data;
    std::string dropped;
};
FilteredData filterRfidData(std::string_view typed);
// The length hint: "Lang00010007" with the number of bytes, empty for an
// odd number of characters.
std::string rfidLengthHint(const app::Context& ctx, std::string_view data);
// The read length, 1 to 12; else the error "Lang00010001" with 12.
struct CheckedNumber {
    std::optional<int> value;
    app::Notice refusal;  // when no value
};
CheckedNumber checkRfidReadLength(const app::Context& ctx, std::string_view text);
// Power 0 to 150 and RSSI 0 to 255; else the range message (an information box).
CheckedNumber checkRfidPower(const app::Context& ctx, std::string_view text);
CheckedNumber checkRfidRssi(const app::Context& ctx, std::string_view text);

// ---- the job parameters (the value of "rfid_wr") ----
std::string rfidReadJob(int length);                              // r,h,2,1,N
std::string rfidWriteJob(std::string_view data);                  // w,h,2,1,DATA
std::string rfidWriteReadJob(int length, std::string_view data);  // s,h,2,1,N,DATA

// ---- the printer's replies ----

// "NG" 0x00 (letters in any case) or "error": the job failed.
bool isRfidJobFailure(const Bytes& reply);
enum class WriteVerdict { Written, Failed, StillWriting };
// A write without read-back: six bytes "ok" 0 "ok" 0 / "NG" 0 "NG" 0 (any
// case); two to five bytes "ok" / "NG" (exact case); anything else, or
// nothing, is a write still under way.
WriteVerdict judgeRfidWrite(const Bytes& reply);
// A write with read-back: "error" (five bytes) or "NG" 0 (three bytes)
// failed; otherwise the non-zero bytes are the tag, written when they equal
// the data (any case), still under way when not.
struct WriteReadVerdict {
    WriteVerdict verdict = WriteVerdict::StillWriting;
    std::optional<std::string> tag;  // what was read back
};
WriteReadVerdict judgeRfidWriteRead(const Bytes& reply, std::string_view data);
// A parameter write: "ok" in any case means the printer confirmed it.
bool isRfidConfirmation(std::string_view replyText);

// ---- the window's log ----

// Lines "NNN:text" (the line's number, at least three digits); emptied
// before the next entry once it holds more than 1000 lines.
class RfidLog {
  public:
    // The line added.
    std::string add(const std::string& text);
    const std::vector<std::string>& lines() const { return lines_; }
    // Whether the last add emptied the log first.
    bool clearedLast() const { return cleared_; }

  private:
    std::vector<std::string> lines_;
    bool cleared_ = false;
};

// ---- the jobs ----

enum class RfidOutcome {
    Done,          // the job ran; its verdict is in the notices
    Failed,        // the printer reported a failure, or did not answer a read
    StillWriting,  // the write was sent; the printer is still writing
    OpenFailed,
    SendFailed,  // a request could not be written
    Refused,     // a field check failed; nothing was sent
    Stopped,     // the user abandoned the job
};

struct RfidResult {
    RfidOutcome outcome = RfidOutcome::Done;
    std::optional<std::string> data;  // the tag read (read, write with read-back)
    std::string reply;                // what the printer answered, for the log
    int code = 0;                     // the library's result of the failed step
    app::Notices notices;
    bool ok() const { return outcome == RfidOutcome::Done || outcome == RfidOutcome::StillWriting; }
};

RfidResult rfidRead(device::JobWaits& waits, int length);
// data as the filter left it.
RfidResult rfidWrite(device::JobWaits& waits, const std::string& data);
RfidResult rfidWriteRead(device::JobWaits& waits, const std::string& data, int length);

// The encoder's settings as "Read parameters" reads them (the version only
// where it can be read).
struct RfidSettings {
    bool opened = false;
    std::string power;
    std::string rssi;
    std::optional<std::string> version;
    app::Notices notices;
};
RfidSettings readRfidSettings(device::JobWaits& waits);

enum class RfidSetting { Power, Rssi, Version };
// Writes a setting as typed (trimmed), after its check; the version only on
// the models that can set it.
RfidResult rfidSet(device::JobWaits& waits, RfidSetting setting, const std::string& value);
RfidResult rfidCalibrate(device::JobWaits& waits);

}  // namespace vexa::tools
