// Pictures for the printer: the sizes a picture is stored at, black and white
// from grey or colour pixels, and the printer bitmap.
//
// Printer bitmap (all numbers little-endian):
//   0   2  bytes per row B = (W + 7) div 8, W = width in dots
//   2   2  number of 8-dot bands N = (H + 7) div 8, H = height in dots
//   4      B x 8N bytes: rows from top to bottom, most significant bit the
//          leftmost dot, 1 = black; the spare low bits of a row's last byte
//          are 0, and rows H to 8N - 1 are all 0.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/text_utils.h"

namespace vexa::downloads {

// Decoded pixels: rows from top to bottom, `channels` bytes per pixel (1
// grey, 3 red-green-blue), no padding between rows.
struct PixelImage {
    int width = 0;
    int height = 0;
    int channels = 1;
    std::vector<std::uint8_t> pixels;
};

struct PictureSize {
    int width = 0;
    int height = 0;
    bool operator==(const PictureSize&) const = default;
};

// Magnification 1.0, 1.5, 2.0, 2.5 or 3.0, kept in half steps (2 .. 6).
struct Magnification {
    int halves = 2;
    bool operator==(const Magnification&) const = default;
};
// The magnification list's items in order: "1.0" … "3.0".
const std::array<std::string_view, 5>& magnificationItems();
// An item, or "1", "1.5", "2", "2.5", "3".
std::optional<Magnification> magnificationFromText(std::string_view text);

// size x m taken to the nearest whole number, halves to the even neighbour
// (2.5 x 301 = 752.5 -> 752).
int magnify(int size, Magnification m);
PictureSize magnify(PictureSize size, Magnification m);
// Scaled to a width, the height in proportion (halves to the even neighbour).
PictureSize fitToWidth(PictureSize size, int width);

// The widest picture a printer takes: 1248 dots at 300 dpi, 864 at any
// other reported resolution.
int maxPictureWidth(long long dpi);
// The "dpi" reply as a number; 0 for anything but a whole number.
long long dpiFromReply(std::string_view reply);

// How grey and colour pixels become black and white.
enum class MonoMode {
    Threshold,  // luminance below 128 is black (the default)
    Plain,      // the plain copy onto a two-colour bitmap: only white stays white
    Dither,     // Floyd-Steinberg error diffusion on the luminance, for photographs
};
std::optional<MonoMode> monoModeFromName(std::string_view name);  // "threshold", "plain", "dither"

inline constexpr int kBlackBelow = 128;
// 0.299 R + 0.587 G + 0.114 B, rounded.
int luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b);

struct PrinterBitmap {
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
    int bands = 0;
    Bytes rows;  // bytesPerRow x 8 x bands

    bool dot(int x, int y) const;  // true: black
    // Header and rows, as downloaded.
    Bytes bytes() const;
    long long byteCount() const { return 4 + static_cast<long long>(rows.size()); }
};

// The largest side the two 16-bit header numbers can describe.
inline constexpr int kMaxBitmapWidth = 65535 * 8;
inline constexpr int kMaxBitmapHeight = 65535 * 8;

// The bytes a picture of this size takes as a printer bitmap (header
// included), computed without making it.
long long printerBitmapBytes(PictureSize size);
// The largest printer bitmap a picture may become (after magnification):
// 4 MiB, more than a printer's picture storage holds (an 864-dot-wide
// picture of 38,836 rows, 4.8 m at 203 dpi). A larger one is refused before
// it is decoded or scaled, so that a small file cannot make a huge picture.
inline constexpr long long kMaxPictureBitmapBytes = 4LL * 1024 * 1024;

// Black and white pixels as a printer bitmap; none for an empty picture or
// one too large for the header.
std::optional<PrinterBitmap> makePrinterBitmap(const PixelImage& pixels,
                                               MonoMode mode = MonoMode::Threshold);

// A printer bitmap from its bytes (emulated printer, previews); none when the
// header and the size do not fit together. The width is 8 x B (the exact
// width is not stored).
std::optional<PrinterBitmap> decodePrinterBitmap(std::span<const std::uint8_t> bytes);

}  // namespace vexa::downloads
