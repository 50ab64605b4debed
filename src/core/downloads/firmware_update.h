// The two firmware transfers, each one whole operation on the device
// worker (or the command line): the file is read and checked by the caller
// before (firmware_package.h), so a bad file never leaves a printer in its
// update mode.
//
// By OTA (the OTA firmware window, `vexa-cli firmware ota`):
//   1. the port opens;
//   2. the printer enters its update mode: models in FTN_Dfu_Head_BinType1
//      get the request "enter_ota", then the port is closed and opened again
//      every second until it opens (at most 15 s by the tick counter);
//      other models get 1D 75 55 AA, and the port is opened again after 4 s;
//   3. "pack_length" must answer exactly 4 bytes: the chunk size, a signed
//      little-endian number above 0; the printer object is given up and the
//      port opened once more;
//   4. the image goes in OTA frames (ota_frame.h), each answered by 8 bytes;
//      the answer to the last frame may take up to 30 x 500 ms more.
//
// As a firmware package (the general download window, `vexa-cli firmware
// package`): the request "dfu" (the port opened for it and closed after,
// the printer object given up), the port opened again, then each section's
// header with its verdict byte, its payload in unanswered chunks, and the
// final verdict (up to 101 reads 1000 ms apart).
//
// Whatever happens, the port is closed when the operation returns; every
// message is a notice of the result.
#pragma once

#include <string>

#include "app/context.h"
#include "app/notice.h"
#include "downloads/firmware_package.h"
#include "downloads/printer_io.h"
#include "downloads/transfer.h"

namespace vexa::downloads {

enum class FirmwareOutcome {
    FileRefused,   // the file cannot be sent (read or checked before the port opens); nothing was
                   // sent
    OpenFailed,    // the port did not open; nothing was sent
    NoUpdateMode,  // the update-mode request could not be sent, or the port did not come back
    NoChunkSize,   // OTA: "pack_length" gave no usable chunk size
    Done,          // the printer took the whole firmware
    Failed,        // a frame could not be written, or a reply or verdict refused it
    Cancelled,     // stopped between two frames (or two reads of a long wait)
};
// "file refused", "port not opened", "no update mode", "no chunk size", "done", "failed",
// "cancelled".
std::string_view outcomeName(FirmwareOutcome outcome);

struct FirmwareResult {
    FirmwareOutcome outcome = FirmwareOutcome::OpenFailed;
    app::Notices notices;
    TransferFault fault = TransferFault::None;
    int faultCode = 0;        // the printer's status or verdict code of a refusal
    int faultSection = 0;     // package: the section whose header or chunk failed (0: none)
    bool updateMode = false;  // the update-mode request went out: the printer may be in it
    int chunkSize = 0;        // OTA: the printer's chunk size
    long long frameCount = 0;
    long long framesSent = 0;
    long long bytesSent = 0;
    long long dataSize = 0;
};

// Sends an image (read and checked) by OTA to the selected printer.
FirmwareResult updateByOta(app::Context& ctx, PrinterIo& io, Bytes image, TransferControl& control);

// Sends a package (read and checked: layout.ok()) to the selected printer.
FirmwareResult sendFirmwarePackage(app::Context& ctx, PrinterIo& io, Bytes file,
                                   const PackageLayout& layout, TransferControl& control);

// The OTA window's progress line: "{1}" the image's kilobytes (rounded up),
// "{2}" the kilobytes sent (each frame's rounded up).
std::string otaProgressText(const std::string& pattern, const TransferProgress& progress);
// The general download's progress line: "{1}" the package's steps, "{2}"
// the steps done.
std::string packageProgressText(const std::string& pattern, const TransferProgress& progress);

// The message of a stopped firmware transfer that had switched the printer
// into its update mode: it stays there; start again from the beginning.
app::Notice firmwareStoppedNotice(const app::Context& ctx);

}  // namespace vexa::downloads
