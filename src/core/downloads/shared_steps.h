// Small steps that the font, picture and font-library actions share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/clock.h"
#include "app/text_utils.h"
#include "downloads/printer_io.h"

namespace vexa::downloads {

// Exactly the two bytes "OK".
bool isOkReply(const std::uint8_t* bytes, int count);

// After a download command: 100 ms, then the accumulating read of 2 bytes
// (2 reads, 100 ms apart); true only for exactly "OK".
bool awaitDownloadOk(PrinterIo& io, app::Clock& clock);

// After a delete command: up to 11 times, 50 ms and then the pending reply
// (getval with an empty key), until it is "OK". True when "OK" came.
bool awaitDeleteOk(PrinterIo& io, app::Clock& clock);

// The file's size in bytes; -1 when it is not a readable regular file.
long long regularFileSize(const std::filesystem::path& path);

// The file name without its folder.
std::string fileNameOf(const std::filesystem::path& path);

// "{n}" in a template replaced by a text (every occurrence).
using app::fillPlaceholder;

}  // namespace vexa::downloads
