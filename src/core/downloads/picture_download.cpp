/*
 * Checks, converts and downloads a picture file to the printer's picture storage. convertPicture
 * runs its checks from cheap to costly: the file exists, the name has a picture extension, the
 * reader reports a size, and the scaled size fits both the width limit and the bitmap byte limit.
 * Only after the file is also found not to be truncated are its pixels decoded into a printer
 * bitmap. downloadPicture opens the printer, asks for its dpi to get the width limit, converts,
 * and turns each failure into a notice and an outcome before closing the connection. On success it
 * hands the bitmap bytes to the shared stored-file sending.
 */
#include "downloads/picture_download.h"

#include <cstdlib>
#include <fstream>
#include <vector>

#include "downloads/shared_steps.h"

namespace vexa::downloads {

bool isPictureFileName(std::string_view fileName) {
    // Only the text after the last dot counts, with case ignored: "Logo.PNG" qualifies, but "png"
    // without a dot does not.
    const auto dot = fileName.find_last_of('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string ext = app::toLowerAscii(fileName.substr(dot));
    return ext == ".bmp" || ext == ".jpg" || ext == ".png" || ext == ".gif";
}

std::string_view conversionMessageKey(ConversionStatus status) {
    switch (status) {
        case ConversionStatus::Ok:
            return {};
        case ConversionStatus::Missing:
            return "_Err_FileNotExist";
        case ConversionStatus::NotConvertible:
            return "_E_IC";
        case ConversionStatus::TooWide:
            return "_E_ITW";
        case ConversionStatus::TooLarge:
            return "_Err_PictureTooLarge";
        case ConversionStatus::Damaged:
            return "_Err_PictureDamaged";
    }
    // This is reached only for a status value outside the enum.
    return "_E_IC";
}

Notice conversionNotice(const app::Context& ctx, const std::filesystem::path& path,
                        const Conversion& conversion) {
    // A missing file gets the notice that says what the path actually is (a folder, a device or an
    // empty path), not the plain key from conversionMessageKey.
    if (conversion.status == ConversionStatus::Missing)
        return unusableFileNotice(ctx, path.string());
    Notice n =
        makeNotice(ctx, NoticeKind::Error, std::string(conversionMessageKey(conversion.status)));
    n.text = fillPlaceholder(std::move(n.text), "{0}", path.string());
    // Only TooLarge puts the size and the limit into {1} and {2}. For a 2000 x 3000 result, the
    // text gets "2000 x 3000" and the 4 MiB limit in grouped digits.
    if (conversion.status == ConversionStatus::TooLarge) {
        n.text = fillPlaceholder(
            std::move(n.text), "{1}",
            std::to_string(conversion.size.width) + " x " + std::to_string(conversion.size.height));
        n.text = fillPlaceholder(std::move(n.text), "{2}",
                                 groupThousands(std::to_string(kMaxPictureBitmapBytes)));
    }
    return n;
}

namespace {

// Reads a file in pieces, each handed to `take` with its offset; stops when
// take says so. False when the file cannot be read.
template <typename Take>
bool readInPieces(const std::filesystem::path& path, Take take) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::vector<char> piece(64 * 1024);
    long long offset = 0;
    // A short last read sets eof, and the loop ends after that piece has been handed on.
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n == 0)
            break;
        if (!take(std::string_view(piece.data(), n), offset))
            break;
        offset += static_cast<long long>(n);
    }
    // Reaching the end of the file sets only eof and fail, and take stopping early sets neither,
    // so both return true; only a stream error gives false.
    return !in.bad();
}

std::uint32_t be32(const unsigned char* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

std::uint32_t le32(const unsigned char* p) {
    return p[0] | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// JPEG: inside the entropy-coded data a 0xFF is always followed by 0x00 or
// a restart marker, so an end marker (FF D9) after the last start of scan
// (FF DA) is the end of the picture.
bool jpegComplete(const std::filesystem::path& path) {
    bool afterScan = false, ended = false, lastWasFf = false;
    // lastWasFf lives outside the lambda, so an FF at the end of one piece still pairs with the
    // first byte of the next piece.
    const bool read = readInPieces(path, [&](std::string_view piece, long long) {
        for (const char ch : piece) {
            const auto c = static_cast<unsigned char>(ch);
            if (lastWasFf && c == 0xDA) {
                afterScan = true;
                // Each new start of scan clears ended, so only an end marker after the last scan
                // counts; an FF D9 before any FF DA is ignored.
                ended = false;
            } else if (lastWasFf && c == 0xD9 && afterScan) {
                ended = true;
            }
            lastWasFf = c == 0xFF;
        }
        return true;
    });
    return read && ended;
}

// PNG: the chunks (length, type, data, CRC) follow each other up to IEND.
bool pngComplete(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Skips the 8-byte signature that pictureFileComplete has already matched.
    in.seekg(8);
    unsigned char head[8];
    while (in.read(reinterpret_cast<char*>(head), 8)) {
        const std::uint32_t length = be32(head);
        if (std::string_view(reinterpret_cast<const char*>(head + 4), 4) == "IEND")
            return true;
        // Skips the chunk data and its 4-byte CRC. A chunk that claims more bytes than remain
        // leaves the stream at its end, so the peek reports a truncated file.
        in.seekg(static_cast<std::streamoff>(length) + 4, std::ios::cur);
        if (in.peek() == std::char_traits<char>::eof())
            return false;
    }
    return false;
}

// BMP: the rows of an uncompressed picture end within the file.
bool bmpComplete(const std::filesystem::path& path, long long fileSize) {
    unsigned char h[54] = {};
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(h), sizeof h))
        return false;
    const std::uint32_t dataAt = le32(h + 10);
    const std::uint32_t headerSize = le32(h + 14);
    if (headerSize < 40)
        return true;  // an old header: Qt's reader judges it
    const long long width = static_cast<std::int32_t>(le32(h + 18));
    const long long height = static_cast<std::int32_t>(le32(h + 22));
    const int bits = h[28] | (h[29] << 8);
    const std::uint32_t compression = le32(h + 30);
    if (compression != 0 && compression != 3)
        return true;  // run-length data: its length is not known beforehand
    // Rows are padded to 4 bytes: a 10-dot-wide 24-bit picture has (240 + 31) / 32 x 4 = 32 bytes
    // per row. A negative height marks a top-down picture, so absolute values are used.
    const long long rowBytes = (std::abs(width) * bits + 31) / 32 * 4;
    return dataAt + rowBytes * std::abs(height) <= fileSize;
}

}  // namespace

bool pictureFileComplete(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char magic[8] = {};
    in.read(reinterpret_cast<char*>(magic), sizeof magic);
    const auto got = in.gcount();
    if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF)
        return jpegComplete(path);
    if (got == 8 && std::string_view(reinterpret_cast<const char*>(magic), 8) ==
                        std::string_view("\x89PNG\r\n\x1A\n", 8))
        return pngComplete(path);
    if (got >= 2 && magic[0] == 'B' && magic[1] == 'M')
        return bmpComplete(path, regularFileSize(path));
    // A file of any other kind, such as a GIF, is not checked and counts as complete.
    return true;
}

Conversion convertPicture(PictureReader& reader, const std::filesystem::path& path,
                          const ConversionOptions& options) {
    Conversion c;
    if (regularFileSize(path) < 0) {
        c.status = ConversionStatus::Missing;
        return c;
    }
    // From here on, every early return that sets no status of its own reports NotConvertible.
    c.status = ConversionStatus::NotConvertible;
    if (!isPictureFileName(fileNameOf(path)))
        return c;
    const std::optional<PictureSize> source = reader.readSize(path);
    if (!source || source->width <= 0 || source->height <= 0)
        return c;
    c.sourceSize = *source;
    // A positive fitWidth overrides the magnification.
    c.size = options.fitWidth > 0 ? fitToWidth(*source, options.fitWidth)
                                  : magnify(*source, options.magnification);
    if (options.maxWidth > 0 && c.size.width > options.maxWidth) {
        c.status = ConversionStatus::TooWide;
        return c;
    }
    // The size after magnification is known before anything is decoded or
    // scaled: a small file may describe a picture of gigabytes.
    if (printerBitmapBytes(c.size) > kMaxPictureBitmapBytes) {
        c.status = ConversionStatus::TooLarge;
        return c;
    }
    if (c.size.width > kMaxBitmapWidth || c.size.height > kMaxBitmapHeight)
        return c;
    if (!pictureFileComplete(path)) {
        c.status = ConversionStatus::Damaged;
        return c;
    }
    PixelImage pixels;
    // The reader is asked for the target size directly, and a result of any other size is treated
    // as not convertible.
    if (!reader.read(path, c.size, pixels) || pixels.width != c.size.width ||
        pixels.height != c.size.height)
        return c;
    std::optional<PrinterBitmap> bitmap = makePrinterBitmap(pixels, options.mode);
    if (!bitmap)
        return c;
    c.bitmap = std::move(*bitmap);
    c.status = ConversionStatus::Ok;
    return c;
}

StoredDownloadResult downloadPicture(app::Context& ctx, PrinterIo& io, PictureReader& reader,
                                     const PictureDownloadRequest& request,
                                     TransferControl& control) {
    StoredDownloadResult result;
    if (!detail::acceptChosenFile(ctx, request.path, result))
        return result;
    const std::string fileName = fileNameOf(request.path);
    if (!openForAction(ctx, io, result.notices)) {
        result.outcome = StoredDownloadOutcome::OpenFailed;
        return result;
    }
    // Every refusal after the connection is open must close it again; the lambda ties the notice
    // and the outcome to that close.
    auto refuse = [&](StoredDownloadOutcome outcome, std::string_view key) {
        result.notices.push_back(makeNotice(ctx, NoticeKind::Error, std::string(key)));
        result.outcome = outcome;
        io.closeConnection();
    };

    // The picture's size first: a file that is no picture is refused before
    // the printer is asked anything.
    if (!isPictureFileName(fileName) || !reader.readSize(request.path)) {
        refuse(StoredDownloadOutcome::NotConvertible, "_E_IC");
        return result;
    }
    // The dpi reply only decides the width limit. A reply of 300 allows 1248 dots; any other
    // reply, including an unreadable one that parses to 0, allows 864.
    const int maxWidth = maxPictureWidth(dpiFromReply(io.getValue(commands::kvName("dpi"))));
    ConversionOptions options;
    options.magnification = request.magnification;
    options.maxWidth = maxWidth;
    options.mode = request.mode;
    Conversion conversion = convertPicture(reader, request.path, options);
    switch (conversion.status) {
        case ConversionStatus::Ok:
            break;
        case ConversionStatus::TooWide:
            refuse(StoredDownloadOutcome::TooWide, "_E_ITW");
            return result;
        case ConversionStatus::Missing:
            refuse(StoredDownloadOutcome::Missing, "_Err_FileNotExist");
            return result;
        case ConversionStatus::NotConvertible:
            refuse(StoredDownloadOutcome::NotConvertible, "_E_IC");
            return result;
        case ConversionStatus::TooLarge:
        // These two statuses use conversionNotice to put the file name, size and limit in the
        // text, yet they report the outcome NotConvertible.
        case ConversionStatus::Damaged:
            result.notices.push_back(conversionNotice(ctx, request.path, conversion));
            result.outcome = StoredDownloadOutcome::NotConvertible;
            io.closeConnection();
            return result;
    }

    result.storedName = std::string(storagePrefix(request.storage)) + storedPictureName(fileName);
    // The bitmap goes out as header plus rows from bytes(), and result is passed on for the
    // sending step to fill in.
    detail::sendStoredFile(ctx, io, StoredKind::Pictures, TransferKind::Picture,
                           conversion.bitmap.bytes(), request.remainingCapacity, request.storage,
                           request.thousandsSeparator, control, result);
    return result;
}

}  // namespace vexa::downloads
