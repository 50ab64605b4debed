/*
 * Decodes picture files through Qt's image readers into the downloads module's pixel buffers, and
 * encodes a printer bitmap as PNG. readSize asks the reader for the dimensions and decodes only
 * when the format cannot report them. read decodes straight to a requested size and hands the
 * image to pixelsOf, which flattens it to grey or RGB bytes and puts any transparency over white.
 * encodeBitmapPng writes a one-bit image into memory and returns the PNG bytes.
 */
#include "imaging/picture_reader.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cstring>

namespace vexa::imaging {

namespace {

QString pathOf(const std::filesystem::path& path) {
    // File names are bytes; the locale's rule turns them into a QString.
    return QFile::decodeName(
        QByteArray(path.c_str(), static_cast<qsizetype>(path.native().size())));
}

// The colour over white, channel by channel.
std::uint8_t overWhite(int value, int alpha) {
    // The +127 rounds to the nearest value: red 0 at alpha 128 gives (0 + 255*127 + 127)/255 =
    // 127. Alpha 255 keeps the value and alpha 0 gives 255, white.
    return static_cast<std::uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

}  // namespace

std::optional<downloads::PictureSize> QtPictureReader::readSize(const std::filesystem::path& path) {
    QImageReader reader(pathOf(path));
    if (!reader.canRead())
        return std::nullopt;
    QSize size = reader.size();
    if (!size.isValid()) {
        // A format that cannot tell its size without decoding.
        const QImage image = reader.read();
        if (image.isNull())
            return std::nullopt;
        size = image.size();
    }
    return downloads::PictureSize{size.width(), size.height()};
}

bool QtPictureReader::read(const std::filesystem::path& path, downloads::PictureSize size,
                           downloads::PixelImage& out) {
    if (size.width <= 0 || size.height <= 0)
        return false;
    const QSize target(size.width, size.height);
    QImageReader reader(pathOf(path));
    const QSize full = reader.size();
    // The readers that can scale while decoding (JPEG) never build the
    // full-size picture; the others scale it once, here.
    if (!full.isValid() || full != target)
        reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull())
        return false;
    // Readers that ignore the scaled size still return the full picture, so it is scaled here to
    // the exact target, dropping the aspect ratio.
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return pixelsOf(image, out);
}

bool pixelsOf(const QImage& source, downloads::PixelImage& out) {
    if (source.isNull())
        return false;
    const int w = source.width();
    const int h = source.height();
    out.width = w;
    out.height = h;
    if (source.hasAlphaChannel()) {
        // ARGB32 is not premultiplied, so qRed, qGreen and qBlue give the plain colour that
        // overWhite blends.
        const QImage img = source.convertToFormat(QImage::Format_ARGB32);
        out.channels = 3;
        out.pixels.resize(static_cast<std::size_t>(w) * h * 3);
        std::uint8_t* dst = out.pixels.data();
        for (int y = 0; y < h; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const QRgb p = line[x];
                const int a = qAlpha(p);
                *dst++ = overWhite(qRed(p), a);
                *dst++ = overWhite(qGreen(p), a);
                *dst++ = overWhite(qBlue(p), a);
            }
        }
        return true;
    }
    // Images that are already 8-bit grey, or have a palette of at most 8 bits holding only greys,
    // become one byte per pixel; all others become RGB.
    const bool grey = source.format() == QImage::Format_Grayscale8 ||
                      (source.depth() <= 8 && source.isGrayscale());
    const QImage img =
        source.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    out.channels = grey ? 1 : 3;
    const std::size_t rowBytes = static_cast<std::size_t>(w) * out.channels;
    out.pixels.resize(rowBytes * h);
    // Copied one row at a time because QImage pads each scan line to four bytes, so a row can be
    // longer than rowBytes.
    for (int y = 0; y < h; ++y)
        std::memcpy(out.pixels.data() + rowBytes * y, img.constScanLine(y), rowBytes);
    return true;
}

bool encodeBitmapPng(const downloads::PrinterBitmap& bitmap, std::string& png, std::string& error) {
    // The rows must hold at least bytesPerRow bytes for every line.
    if (bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.rows.size() < static_cast<std::size_t>(bitmap.bytesPerRow) * bitmap.height) {
        error = "the bitmap is empty";
        return false;
    }
    QImage image(bitmap.width, bitmap.height, QImage::Format_Mono);
    if (image.isNull()) {
        error = "the bitmap is too large for a picture";
        return false;
    }
    // Index 0 is white and index 1 black, so a set bit shows as a black dot.
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    const auto rowBytes = static_cast<std::size_t>(bitmap.bytesPerRow);
    for (int y = 0; y < bitmap.height; ++y) {
        std::memcpy(image.scanLine(y), bitmap.rows.data() + rowBytes * y, rowBytes);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The PNG is written into the byte array in memory, not to a file.
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) {
        error = writer.errorString().toStdString();
        return false;
    }
    png.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return true;
}

}  // namespace vexa::imaging
