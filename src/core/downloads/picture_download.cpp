#include "downloads/picture_download.h"

#include "downloads/shared_steps.h"

namespace vexa::downloads {

bool isPictureFileName(std::string_view fileName) {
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
    }
    return "_E_IC";
}

Conversion convertPicture(PictureReader& reader, const std::string& path,
                          const ConversionOptions& options) {
    Conversion c;
    if (regularFileSize(path) < 0) {
        c.status = ConversionStatus::Missing;
        return c;
    }
    c.status = ConversionStatus::NotConvertible;
    if (!isPictureFileName(fileNameOf(path)))
        return c;
    const std::optional<PictureSize> source = reader.readSize(path);
    if (!source || source->width <= 0 || source->height <= 0)
        return c;
    c.sourceSize = *source;
    c.size = options.fitWidth > 0 ? fitToWidth(*source, options.fitWidth)
                                  : magnify(*source, options.magnification);
    if (options.maxWidth > 0 && c.size.width > options.maxWidth) {
        c.status = ConversionStatus::TooWide;
        return c;
    }
    if (c.size.width > kMaxBitmapWidth || c.size.height > kMaxBitmapHeight)
        return c;
    PixelImage pixels;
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
    if (request.path.empty())
        return result;
    const std::string fileName = fileNameOf(request.path);
    if (const NameCheck check = checkStoredName(fileName); check != NameCheck::Ok) {
        result.notices.push_back(nameCheckNotice(ctx, check));
        result.outcome = StoredDownloadOutcome::BadName;
        return result;
    }
    if (regularFileSize(request.path) < 0) {
        result.notices.push_back(unusableFileNotice(ctx, request.path));
        result.outcome = StoredDownloadOutcome::Missing;
        return result;
    }
    if (!openForAction(ctx, io, result.notices)) {
        result.outcome = StoredDownloadOutcome::OpenFailed;
        return result;
    }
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
    }

    result.storedName = std::string(storagePrefix(request.storage)) + storedPictureName(fileName);
    detail::sendStoredFile(ctx, io, StoredKind::Pictures, TransferKind::Picture,
                           conversion.bitmap.bytes(), request.remainingCapacity, request.storage,
                           request.thousandsSeparator, control, result);
    return result;
}

}  // namespace vexa::downloads
