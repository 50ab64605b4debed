// The scan test: the printer's built-in scanner is told to scan, the
// scanned text is awaited and printed back as a TSPL label, so that a
// technician sees at once what the scanner read.
//
// One scan makes at most ten attempts; each sends the scan request and
// looks for the reply ten times, 100 ms apart, after a pause of 100 ms.
// The waits are those of a JobWaits, so an abandoned scan ends at its next
// pause and its port is closed.
#pragma once

#include <string>
#include <vector>

#include "app/notice.h"
#include "app/text_utils.h"
#include "device/job_waits.h"

namespace vexa::functions {

inline constexpr int kScanWidthLimit = 108;  // mm
inline constexpr int kScanAttempts = 10;
inline constexpr int kScanReads = 10;
inline constexpr int kScanPauseMs = 100;

// do "scan_trigger": the 26 bytes of the request.
Bytes scanRequest();

// The label the scanned text is printed on, as typed (millimetres).
struct ScanLabel {
    std::string width = "50";
    std::string height = "30";
};

// The checks of the start: the width a whole number below 109, the height
// a whole number. The first that fails, as its error box; none when both hold.
std::optional<app::Notice> checkScanLabel(const app::Context& ctx, const ScanLabel& label);

// The lines of a reply: its non-zero bytes, split at the line breaks; a
// break at the very end starts no line.
std::vector<std::string> scannedLines(const Bytes& reply);
// The TSPL program that prints them: CLS, SIZE, one TEXT per line 40 dots
// apart in font "9", PRINT 1. A double quote of the scanned text is written
// as TSPL's escape \["], so that it cannot end the text early.
Bytes scanResultProgram(const ScanLabel& label, const std::vector<std::string>& lines);

enum class ScanOutcome {
    Printed,         // text was scanned and its label sent
    NothingScanned,  // no reply after the last attempt
    Refused,         // a size check failed; nothing was sent
    OpenFailed,
    Stopped,  // the user abandoned the scan
};

struct ScanResult {
    ScanOutcome outcome = ScanOutcome::NothingScanned;
    int attempts = 0;  // scan requests sent
    Bytes reply;       // what the scanner sent (zero bytes dropped)
    std::vector<std::string> lines;
    Bytes program;  // the label sent
    int code = 0;   // the library's result of the failed step
    app::Notices notices;
    bool ok() const { return outcome == ScanOutcome::Printed; }
};

// The scan on the selected printer (TSPL library, currentPort). Reports
// "FormScanTest_Waiting" with the attempt before each one.
ScanResult runScanTest(device::JobWaits& waits, const ScanLabel& label);

}  // namespace vexa::functions
