/*
 * Turns decoded pixels into the printer's packed one-bit bitmap and works out the sizes a picture
 * will have. makePrinterBitmap checks the image and allocates a zeroed buffer padded to whole
 * bytes and whole 8-row bands. One of three converters (threshold, plain or dither) then sets the
 * black dots, and bytes() puts the little-endian header in front. The size helpers work on
 * PictureSize alone, so the stored size is known before any pixel is decoded.
 */
#include "downloads/picture_bitmap.h"

#include <algorithm>

#include "app/numbers.h"

namespace vexa::downloads {

namespace {

// n / 2 to the nearest whole number, halves to the even neighbour.
long long halfToEven(long long twice) {
    const long long whole = twice / 2;
    if (twice % 2 == 0)
        return whole;
    // For example, twice = 5 gives whole 2, which is already even, so the result is 2; twice = 7
    // gives 3, which is odd, so the result is 4.
    return whole % 2 == 0 ? whole : whole + 1;
}

// The luminance of every pixel, row after row.
std::vector<std::uint8_t> greyOf(const PixelImage& img) {
    const std::size_t n = static_cast<std::size_t>(img.width) * img.height;
    // A grey image is copied as it is, only its first width x height bytes.
    if (img.channels == 1)
        return std::vector<std::uint8_t>(img.pixels.begin(),
                                         img.pixels.begin() + static_cast<long>(n));
    std::vector<std::uint8_t> grey(n);
    const std::uint8_t* p = img.pixels.data();
    for (std::size_t i = 0; i < n; ++i, p += 3)
        grey[i] = static_cast<std::uint8_t>(luminance(p[0], p[1], p[2]));
    return grey;
}

void setDot(PrinterBitmap& bmp, int x, int y) {
    bmp.rows[static_cast<std::size_t>(y) * bmp.bytesPerRow + x / 8] |=
        static_cast<std::uint8_t>(0x80 >> (x % 8));
}

void threshold(const PixelImage& img, PrinterBitmap& bmp) {
    const std::vector<std::uint8_t> grey = greyOf(img);
    for (int y = 0; y < img.height; ++y) {
        const std::uint8_t* row = grey.data() + static_cast<std::size_t>(y) * img.width;
        std::uint8_t* out = bmp.rows.data() + static_cast<std::size_t>(y) * bmp.bytesPerRow;
        for (int x = 0; x < img.width; ++x) {
            // This uses the same bit layout as setDot, written through a row pointer. Only black
            // pixels touch the buffer, so white pixels depend on the rows being zeroed.
            if (row[x] < kBlackBelow)
                out[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
        }
    }
}

void plain(const PixelImage& img, PrinterBitmap& bmp) {
    const int c = img.channels;
    for (int y = 0; y < img.height; ++y) {
        const std::uint8_t* row = img.pixels.data() + static_cast<std::size_t>(y) * img.width * c;
        for (int x = 0; x < img.width; ++x) {
            const std::uint8_t* p = row + static_cast<std::size_t>(x) * c;
            // This compares raw channel values, not luminance, so a pixel with 254 in any channel
            // prints black.
            const bool white = c == 1 ? p[0] == 255 : (p[0] == 255 && p[1] == 255 && p[2] == 255);
            if (!white)
                setDot(bmp, x, y);
        }
    }
}

// Floyd-Steinberg: each pixel's error goes 7/16 to the right, 3/16 down-left,
// 5/16 down and 1/16 down-right.
void dither(const PixelImage& img, PrinterBitmap& bmp) {
    const std::vector<std::uint8_t> grey = greyOf(img);
    const int w = img.width;
    // Index x + 1 holds the error carried to pixel x.
    std::vector<float> current(static_cast<std::size_t>(w) + 2, 0.0f);
    std::vector<float> next(static_cast<std::size_t>(w) + 2, 0.0f);
    for (int y = 0; y < img.height; ++y) {
        // next must be cleared before each row, because after the swap it holds the buffer the
        // previous row used.
        std::fill(next.begin(), next.end(), 0.0f);
        const std::uint8_t* row = grey.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(x) + 1;
            const float value = static_cast<float>(row[x]) + current[i];
            const bool black = value < static_cast<float>(kBlackBelow);
            if (black)
                setDot(bmp, x, y);
            // For example, a value of 100 is black with error 100: 43.75 goes right, and 18.75,
            // 31.25 and 6.25 go to the row below. A white 200 gives error -55, which makes its
            // neighbours darker.
            const float error = value - (black ? 0.0f : 255.0f);
            current[i + 1] += error * (7.0f / 16.0f);
            // At x = 0 the down-left share lands in spare slot 0, which the loop never reads.
            next[i - 1] += error * (3.0f / 16.0f);
            next[i] += error * (5.0f / 16.0f);
            next[i + 1] += error * (1.0f / 16.0f);
        }
        std::swap(current, next);
    }
}

std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

const std::array<std::string_view, 5>& magnificationItems() {
    static constexpr std::array<std::string_view, 5> items = {"1.0", "1.5", "2.0", "2.5", "3.0"};
    return items;
}

std::optional<Magnification> magnificationFromText(std::string_view text) {
    static constexpr std::array<std::string_view, 5> shortForms = {"1", "1.5", "2", "2.5", "3"};
    for (std::size_t i = 0; i < magnificationItems().size(); ++i) {
        if (text == magnificationItems()[i] || text == shortForms[i])
            return Magnification{static_cast<int>(i) + 2};
    }
    return std::nullopt;
}

int magnify(int size, Magnification m) {
    // size x halves is twice the magnified size. For example, 301 at 5 halves is 1505, which
    // halves to 752 because the tie goes to the even side.
    return static_cast<int>(halfToEven(static_cast<long long>(size) * m.halves));
}

PictureSize magnify(PictureSize size, Magnification m) {
    return {magnify(size.width, m), magnify(size.height, m)};
}

// A non-positive side gives 4, the header alone. Rows round up to whole bands: 864 x 100 gives 108
// bytes per row x 104 rows + 4 = 11236 bytes.
long long printerBitmapBytes(PictureSize size) {
    if (size.width <= 0 || size.height <= 0)
        return 4;
    const long long bytesPerRow = (static_cast<long long>(size.width) + 7) / 8;
    const long long rows = (static_cast<long long>(size.height) + 7) / 8 * 8;
    return 4 + bytesPerRow * rows;
}

PictureSize fitToWidth(PictureSize size, int width) {
    if (size.width <= 0)
        return {};
    // height x width / size.width, to the nearest with halves to even.
    const long long num = static_cast<long long>(size.height) * width * 2;
    const long long q = num / size.width;
    const long long rem = num % size.width;
    // q is floor(2x); x is exact half only when 2x is whole and odd.
    long long height = 0;
    if (rem == 0)
        height = halfToEven(q);
    else
        height = (q + 1) / 2;  // 2x lies strictly between q and q + 1
    // A very flat picture still gets at least one row.
    return {width, static_cast<int>(std::max(1LL, height))};
}

int maxPictureWidth(long long dpi) {
    return dpi == 300 ? 1248 : 864;
}

long long dpiFromReply(std::string_view reply) {
    return app::parseDecimal(app::trimBlanks(reply)).value_or(0);
}

std::optional<MonoMode> monoModeFromName(std::string_view name) {
    if (app::equalsNoCase(name, "threshold"))
        return MonoMode::Threshold;
    if (app::equalsNoCase(name, "plain"))
        return MonoMode::Plain;
    if (app::equalsNoCase(name, "dither"))
        return MonoMode::Dither;
    return std::nullopt;
}

int luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return (299 * r + 587 * g + 114 * b + 500) / 1000;
}

bool PrinterBitmap::dot(int x, int y) const {
    // The bounds are the padded area, so spare bits and spare rows are read as stored; anything
    // outside that area gives false.
    if (x < 0 || y < 0 || x >= bytesPerRow * 8 || y >= bands * 8)
        return false;
    return (rows[static_cast<std::size_t>(y) * bytesPerRow + x / 8] & (0x80 >> (x % 8))) != 0;
}

Bytes PrinterBitmap::bytes() const {
    Bytes out;
    out.reserve(4 + rows.size());
    // Only the low 16 bits of bytesPerRow and bands are written; the size limits in
    // makePrinterBitmap keep both values within that range.
    out.push_back(static_cast<std::uint8_t>(bytesPerRow & 0xFF));
    out.push_back(static_cast<std::uint8_t>(bytesPerRow >> 8));
    out.push_back(static_cast<std::uint8_t>(bands & 0xFF));
    out.push_back(static_cast<std::uint8_t>(bands >> 8));
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

std::optional<PrinterBitmap> makePrinterBitmap(const PixelImage& pixels, MonoMode mode) {
    if (pixels.width <= 0 || pixels.height <= 0 || pixels.width > kMaxBitmapWidth ||
        pixels.height > kMaxBitmapHeight || (pixels.channels != 1 && pixels.channels != 3))
        return std::nullopt;
    const std::size_t needed =
        static_cast<std::size_t>(pixels.width) * pixels.height * pixels.channels;
    // A pixel buffer shorter than width x height x channels is refused before any converter reads
    // it.
    if (pixels.pixels.size() < needed)
        return std::nullopt;
    PrinterBitmap bmp;
    bmp.width = pixels.width;
    bmp.height = pixels.height;
    bmp.bytesPerRow = (pixels.width + 7) / 8;
    bmp.bands = (pixels.height + 7) / 8;
    // The buffer is zero-filled, so spare bits and rows past the height stay 0 as the format
    // requires, because the converters only set bits. For example, a 10 x 3 picture gives 2 bytes
    // per row, 1 band and 16 bytes.
    bmp.rows.assign(static_cast<std::size_t>(bmp.bytesPerRow) * 8 * bmp.bands, 0);
    switch (mode) {
        case MonoMode::Threshold:
            threshold(pixels, bmp);
            break;
        case MonoMode::Plain:
            plain(pixels, bmp);
            break;
        case MonoMode::Dither:
            dither(pixels, bmp);
            break;
    }
    return bmp;
}

std::optional<PrinterBitmap> decodePrinterBitmap(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4)
        return std::nullopt;
    PrinterBitmap bmp;
    bmp.bytesPerRow = le16(bytes.data());
    bmp.bands = le16(bytes.data() + 2);
    const std::size_t size = static_cast<std::size_t>(bmp.bytesPerRow) * 8 * bmp.bands;
    if (bytes.size() != 4 + size)
        return std::nullopt;
    bmp.width = bmp.bytesPerRow * 8;
    bmp.height = bmp.bands * 8;
    bmp.rows.assign(bytes.begin() + 4, bytes.end());
    return bmp;
}

}  // namespace vexa::downloads
