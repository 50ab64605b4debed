// Picture files through Qt's image readers (BMP, JPEG, PNG, GIF: the first
// frame), and the printer bitmap written as a two-colour PNG.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "downloads/picture_bitmap.h"
#include "downloads/picture_download.h"

class QImage;

namespace vexa::imaging {

// Decodes at the size asked for: JPEG pictures are reduced while they are
// decoded, the others scaled once after decoding, smoothly; transparent
// parts are laid over white.
class QtPictureReader final : public downloads::PictureReader {
  public:
    std::optional<downloads::PictureSize> readSize(const std::filesystem::path& path) override;
    bool read(const std::filesystem::path& path, downloads::PictureSize size,
              downloads::PixelImage& out) override;
};

// A decoded image as the core's pixels: 1 channel when the image is grey,
// else 3; transparent parts over white. False for a null image.
bool pixelsOf(const QImage& image, downloads::PixelImage& out);

// The bitmap's dots (its height rows; the band padding is left out) as the
// bytes of a PNG of one bit per dot, white 0 and black 1. The file is
// written by the core writer (app::replaceFile), like every file written
// for the user.
bool encodeBitmapPng(const downloads::PrinterBitmap& bitmap, std::string& png, std::string& error);

}  // namespace vexa::imaging
