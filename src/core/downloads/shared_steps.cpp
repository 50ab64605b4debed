/*
 * Waits for the printer's "OK" after download and delete commands, and gives a chosen file's size
 * and bare name. The waits sleep through the context's clock, not the system's.
 */
#include "downloads/shared_steps.h"

#include <filesystem>
#include <system_error>

namespace vexa::downloads {

bool isOkReply(const std::uint8_t* bytes, int count) {
    return count == 2 && bytes[0] == 'O' && bytes[1] == 'K';
}

bool awaitDownloadOk(PrinterIo& io, app::Clock& clock) {
    clock.sleepMs(100);
    std::uint8_t reply[2] = {};
    const ReadResult r = io.readRetry(reply, 2, 100, 2);
    return isOkReply(reply, r.count);
}

bool awaitDeleteOk(PrinterIo& io, app::Clock& clock) {
    for (int i = 0; i < 11; ++i) {
        clock.sleepMs(50);
        if (io.getValue({}) == "OK")
            return true;
    }
    return false;
}

long long regularFileSize(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec))
        return -1;
    const auto size = fs::file_size(path, ec);
    // A file that disappears between the two queries gives an error code, and so -1 instead of a
    // size.
    return ec ? -1 : static_cast<long long>(size);
}

std::string fileNameOf(const std::filesystem::path& path) {
    return path.filename().string();
}

}  // namespace vexa::downloads
