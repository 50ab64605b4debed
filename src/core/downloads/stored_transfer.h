// The end of a picture or font-library download, shared by both: the
// download request, the printer's "OK", the packets, and what follows the
// last packet (the refreshed list and space, the connection closed).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/context.h"
#include "downloads/notice.h"
#include "downloads/printer_io.h"
#include "downloads/stored_files.h"
#include "downloads/transfer.h"

namespace vexa::downloads {

enum class StoredDownloadOutcome {
    Nothing,         // no file given
    BadName,         // the name cannot be stored ("_Err_FileNameLength", "msgASCIIFileName")
    Missing,         // "_Err_FileNotExist"
    OpenFailed,      // "_Err_OpenPort" with the code
    NotConvertible,  // pictures: "_E_IC"
    TooWide,         // pictures: "_E_ITW"
    NoSpace,         // "mNoSP"
    NoSpaceAnswer,   // the printer did not answer the free-space query: "_Err_SpaceNoAnswer"
    NoDownloadOk,    // no "OK" after the download request: "FormGDL_ErrIO"
    Done,            // "_DownloadSuccess"
    Failed,          // a packet failed: "FormGDL_ErrIO" or "_Err_CheckSum"
    Cancelled,       // stopped between packets; no message
};
std::string_view outcomeName(StoredDownloadOutcome outcome);  // "done", "no space", …

struct StoredDownloadResult {
    StoredDownloadOutcome outcome = StoredDownloadOutcome::Nothing;
    Notices notices;
    TransferFault fault = TransferFault::None;
    std::string storedName;  // with its storage prefix
    long long dataSize = 0;
    long long packetCount = 0;
    long long packetsSent = 0;
    // After a finished download: the list as the printer reports it now (none
    // when it was not read) and the space, when both capacities were answered.
    std::optional<std::vector<StoredEntry>> entries;
    std::optional<SpaceInfo> space;
};

// "FormDLF_DLI2" with "{1}" = packets x 1 KB (the line beside the progress bar).
std::string downloadTotalText(const app::Context& ctx, long long packetCount);

namespace detail {

// The checks of a chosen file before anything is opened: a name the printer
// cannot store (BadName) and a path that names no regular file (Missing)
// leave their notice and outcome in result. False for those and for an
// empty path (Nothing).
bool acceptChosenFile(const app::Context& ctx, const std::filesystem::path& path,
                      StoredDownloadResult& result);

// On an open connection: the capacity check (a capacity not known yet is
// asked first), the download request for the
// prefixed name, the "OK", the packets and what follows them. The
// connection is closed (or, after a cancel, released) before it returns.
void sendStoredFile(app::Context& ctx, PrinterIo& io, StoredKind kind, TransferKind transferKind,
                    Bytes data, std::optional<long long> remainingCapacity, Storage storage,
                    char separator, TransferControl& control, StoredDownloadResult& result);

}  // namespace detail

}  // namespace vexa::downloads
