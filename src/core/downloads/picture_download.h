// Pictures into the printer's storage: the conversion of a picture file to a
// printer bitmap, and the download.
//
// The core does not decode pictures itself: a PictureReader does (the
// program's is imaging::QtPictureReader), asked first for the picture's size
// and then for its pixels at the size the picture will be stored at, so a
// large photograph is never handled at full size here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/context.h"
#include "downloads/picture_bitmap.h"
#include "downloads/printer_io.h"
#include "downloads/stored_files.h"
#include "downloads/stored_transfer.h"
#include "downloads/transfer.h"

namespace vexa::downloads {

class PictureReader {
  public:
    virtual ~PictureReader() = default;
    // The size of the picture in the file; none when it is no picture that
    // can be read.
    virtual std::optional<PictureSize> readSize(const std::filesystem::path& path) = 0;
    // The picture scaled to `size`, transparent parts over white; false when
    // it cannot be decoded.
    virtual bool read(const std::filesystem::path& path, PictureSize size, PixelImage& out) = 0;
};

// The picture files we take: .bmp, .jpg, .png and .gif, in any case
// (LOGO.PNG is the same kind of file as logo.png).
bool isPictureFileName(std::string_view fileName);

enum class ConversionStatus {
    Ok,
    Missing,         // "_Err_FileNotExist"
    NotConvertible,  // "_E_IC"
    TooWide,         // "_E_ITW"
    TooLarge,        // larger than kMaxPictureBitmapBytes: "_Err_PictureTooLarge"
    Damaged,         // the file ends before the picture does: "_Err_PictureDamaged"
};
std::string_view conversionMessageKey(ConversionStatus status);

// Whether a JPEG, PNG or BMP file holds its whole picture: a JPEG's end
// marker after its image data, a PNG's chunks up to IEND, a BMP's rows. A
// cut file decodes into a picture with its lower part missing (and a
// warning no one reads). Read in pieces; other kinds of files pass.
bool pictureFileComplete(const std::filesystem::path& path);

struct ConversionOptions {
    Magnification magnification;
    int fitWidth = 0;  // > 0: scaled to this width instead (previews, measurements)
    int maxWidth = 0;  // > 0: a wider result is refused before it is decoded
    MonoMode mode = MonoMode::Threshold;
};

struct Conversion {
    ConversionStatus status = ConversionStatus::NotConvertible;
    PictureSize sourceSize;
    PictureSize size;  // the size it is (or would be) stored at
    PrinterBitmap bitmap;
};

// The message of a conversion that failed, with the file and sizes filled in.
Notice conversionNotice(const app::Context& ctx, const std::filesystem::path& path,
                        const Conversion& conversion);

// File kind, size, width limit, pixels, black and white.
Conversion convertPicture(PictureReader& reader, const std::filesystem::path& path,
                          const ConversionOptions& options);

struct PictureDownloadRequest {
    std::filesystem::path path;
    Magnification magnification;
    Storage storage = Storage::Flash;
    MonoMode mode = MonoMode::Threshold;
    // From the last space query; none when it was not answered (the
    // download then asks again before it sends anything).
    std::optional<long long> remainingCapacity;
    char thousandsSeparator = ',';
};

// The whole download: name and file, the command connection, the picture's
// size, the printer's resolution ("dpi") and width limit, the bitmap, the
// capacity, the request "download" "bitmaps" "<prefix><name>.GRF", "OK", the
// packets, then the new list and space. The connection is closed when it
// returns. Blocks; a front end runs it off its GUI thread and sets the
// control's cancel flag to stop between packets.
StoredDownloadResult downloadPicture(app::Context& ctx, PrinterIo& io, PictureReader& reader,
                                     const PictureDownloadRequest& request,
                                     TransferControl& control);

}  // namespace vexa::downloads
