// Picture files read with Qt's readers into a printer bitmap, and the
// bitmap written as a PNG: small pictures made here with QImage.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "downloads/picture_download.h"
#include "imaging/picture_reader.h"
#include "test_support.h"

namespace vexa::downloads {
namespace {

// Qt reads GIF pictures but does not write them: a two-colour GIF made by
// hand (3-bit codes, a clear code before every two pixels so that the code
// width never grows).
std::string gifOf(const QImage& img) {
    std::string out = "GIF89a";
    auto le16 = [&](int v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8);
    };
    le16(img.width());
    le16(img.height());
    out += '\x80';  // a global colour table of two entries
    out += '\0';
    out += '\0';
    out += std::string("\xFF\xFF\xFF\0\0\0", 6);  // white, black
    out += '\x2C';
    le16(0);
    le16(0);
    le16(img.width());
    le16(img.height());
    out += '\0';
    out += '\x02';  // minimum code size
    std::string data;
    unsigned bits = 0;
    int used = 0;
    auto code = [&](unsigned c) {
        bits |= c << used;
        used += 3;
        while (used >= 8) {
            data += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            used -= 8;
        }
    };
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            if (n++ % 2 == 0)
                code(4);  // clear
            code(img.pixelColor(x, y) == Qt::black ? 1 : 0);
        }
    code(5);  // end
    if (used > 0)
        data += static_cast<char>(bits & 0xFF);
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::string block = data.substr(at, 255);
        out += static_cast<char>(block.size());
        out += block;
    }
    out += '\0';
    out += '\x3B';
    return out;
}

class ImagingTest : public ::testing::Test {
  protected:
    // A white picture with a black block from (bx, by), bw x bh.
    std::string save(const std::string& name, int w, int h, int bx, int by, int bw, int bh,
                     const char* format, QImage::Format fmt = QImage::Format_RGB32) {
        QImage img(w, h, fmt);
        img.fill(Qt::white);
        for (int y = by; y < by + bh; ++y)
            for (int x = bx; x < bx + bw; ++x)
                img.setPixelColor(x, y, Qt::black);
        if (std::string_view(format) == "GIF")
            return dir.write(name, gifOf(img));
        const std::string path = dir.file(name);
        EXPECT_TRUE(img.save(QString::fromStdString(path), format)) << name;
        return path;
    }

    Conversion convert(const std::string& path, ConversionOptions options = {}) {
        return convertPicture(reader, path, options);
    }

    vexa::test::TempDir dir;
    imaging::QtPictureReader reader;
};

TEST_F(ImagingTest, EveryKindAndUpperCaseExtensions) {
    const struct {
        const char* name;
        const char* format;
    } kinds[] = {{"a.png", "PNG"},  {"b.bmp", "BMP"},    {"c.gif", "GIF"},
                 {"d.jpg", "JPEG"}, {"LOGO.PNG", "PNG"}, {"E.BMP", "BMP"}};
    for (const auto& k : kinds) {
        // 13 x 9, a black block 4 x 3 from (5, 2).
        const std::string path = save(k.name, 13, 9, 5, 2, 4, 3, k.format);
        const Conversion c = convert(path);
        ASSERT_EQ(c.status, ConversionStatus::Ok) << k.name;
        EXPECT_EQ(c.sourceSize, (PictureSize{13, 9}));
        const PrinterBitmap& b = c.bitmap;
        EXPECT_EQ(b.bytesPerRow, 2);
        EXPECT_EQ(b.bands, 2);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool black = x >= 5 && x < 9 && y >= 2 && y < 5;
                EXPECT_EQ(b.dot(x, y), black) << k.name << " at " << x << "," << y;
            }
    }
}

TEST_F(ImagingTest, MagnifiedAndFitted) {
    const std::string path = save("wide.png", 301, 20, 0, 0, 301, 20, "PNG");
    ConversionOptions m25;
    m25.magnification = Magnification{5};
    const Conversion c = convert(path, m25);
    ASSERT_EQ(c.status, ConversionStatus::Ok);
    EXPECT_EQ(c.bitmap.width, 752);
    EXPECT_EQ(c.bitmap.height, 50);
    EXPECT_TRUE(c.bitmap.dot(751, 49));

    ConversionOptions fit;
    fit.fitWidth = 100;
    const Conversion f = convert(path, fit);
    EXPECT_EQ(f.size, (PictureSize{100, 7}));  // 6.64 -> 7
}

TEST_F(ImagingTest, WidthLimitBeforeDecoding) {
    const std::string path = save("w.png", 865, 2, 0, 0, 1, 1, "PNG");
    ConversionOptions at203;
    at203.maxWidth = maxPictureWidth(203);
    EXPECT_EQ(convert(path, at203).status, ConversionStatus::TooWide);
    ConversionOptions at300;
    at300.maxWidth = maxPictureWidth(300);
    EXPECT_EQ(convert(path, at300).status, ConversionStatus::Ok);
}

TEST_F(ImagingTest, TransparentPartsAreWhite) {
    QImage img(4, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(0, 0, 0, 0));    // transparent black
    img.setPixel(1, 0, qRgba(0, 0, 0, 255));  // black
    img.setPixel(2, 0, qRgba(0, 0, 0, 100));  // light grey over white
    img.setPixel(3, 0, qRgba(0, 0, 0, 200));  // dark grey over white
    const std::string path = dir.file("t.png");
    ASSERT_TRUE(img.save(QString::fromStdString(path), "PNG"));
    const Conversion c = convert(path);
    ASSERT_EQ(c.status, ConversionStatus::Ok);
    EXPECT_EQ(c.bitmap.rows[0], 0b01010000);
}

TEST_F(ImagingTest, GreyPicturesStayOneChannel) {
    QImage img(3, 1, QImage::Format_Grayscale8);
    img.fill(200);
    PixelImage p;
    ASSERT_TRUE(imaging::pixelsOf(img, p));
    EXPECT_EQ(p.channels, 1);
    EXPECT_EQ(p.pixels, (std::vector<std::uint8_t>{200, 200, 200}));
}

TEST_F(ImagingTest, WhatCannotBeConverted) {
    EXPECT_EQ(convert(dir.file("none.png")).status, ConversionStatus::Missing);
    EXPECT_EQ(convert(dir.write("bad.png", "not a picture")).status,
              ConversionStatus::NotConvertible);
    // A real picture with a name we do not take.
    const std::string png = save("x.png", 4, 4, 0, 0, 1, 1, "PNG");
    const std::string tif = dir.file("x.tif");
    std::filesystem::copy_file(png, tif);
    EXPECT_EQ(convert(tif).status, ConversionStatus::NotConvertible);
    EXPECT_EQ(conversionMessageKey(ConversionStatus::NotConvertible), "_E_IC");
    EXPECT_EQ(conversionMessageKey(ConversionStatus::TooWide), "_E_ITW");
    // A PNG cut before its first picture data.
    const std::string whole =
        vexa::test::readFile(save("big.png", 200, 200, 0, 0, 100, 100, "PNG"));
    EXPECT_EQ(convert(dir.write("cut.png", whole.substr(0, 60))).status,
              ConversionStatus::NotConvertible);
}

TEST_F(ImagingTest, ACutFileIsDamagedNotAPictureWithItsLowerPartMissing) {
    // A JPEG cut to 480 of its 543 bytes decoded with a warning on standard
    // error, and the bitmap stored was not the picture.
    const struct {
        const char* format;
        std::string name;
    } kinds[] = {{"JPEG", "p.jpg"}, {"PNG", "p.png"}, {"BMP", "p.bmp"}};
    for (const auto& [format, name] : kinds) {
        SCOPED_TRACE(format);
        const std::string path = save(name, 40, 40, 5, 5, 20, 20, format);
        const std::string whole = vexa::test::readFile(path);
        EXPECT_EQ(convert(path).status, ConversionStatus::Ok);
        for (const std::size_t cut : {whole.size() * 88 / 100, whole.size() - 13}) {
            const std::string cutPath = dir.write("cut-" + name, whole.substr(0, cut));
            EXPECT_EQ(convert(cutPath).status, ConversionStatus::Damaged)
                << cut << " of " << whole.size();
        }
    }
    // Bytes after the end of a JPEG (some cameras add them) do no harm.
    const std::string jpeg = vexa::test::readFile(save("q.jpg", 40, 40, 5, 5, 20, 20, "JPEG"));
    EXPECT_EQ(convert(dir.write("tail.jpg", jpeg + std::string(100, 'x'))).status,
              ConversionStatus::Ok);
}

TEST_F(ImagingTest, ThePictureAfterMagnificationIsBoundedBeforeItIsDecoded) {
    // A 54-byte BMP header for 288 x 110000 dots, 24 bits, without its rows:
    // at 3.0 it asked for 1.45 GB; nothing is decoded or scaled now.
    std::string header(54, '\0');
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    header[0] = 'B';
    header[1] = 'M';
    put32(2, 54 + 288 * 3 * 110000);
    put32(10, 54);
    put32(14, 40);
    put32(18, 288);
    put32(22, 110000);
    header[26] = 1;
    header[28] = 24;
    const std::string path = dir.write("tall.bmp", header);
    ConversionOptions m30;
    m30.magnification = Magnification{6};  // 3.0
    Conversion c = convert(path, m30);
    EXPECT_EQ(c.status, ConversionStatus::TooLarge);
    EXPECT_EQ(c.size, (PictureSize{864, 330000}));
    EXPECT_GT(printerBitmapBytes(c.size), kMaxPictureBitmapBytes);
    // At 1.0 its bitmap (3,960,004 bytes) is within the bound; its rows are missing.
    EXPECT_EQ(printerBitmapBytes({288, 110000}), 3960004);
    EXPECT_EQ(convert(path).status, ConversionStatus::Damaged);
    // The bound itself: one row of bands more is refused.
    const int rows = static_cast<int>((kMaxPictureBitmapBytes - 4) / 108 / 8 * 8);
    EXPECT_LE(printerBitmapBytes({864, rows}), kMaxPictureBitmapBytes);
    EXPECT_GT(printerBitmapBytes({864, rows + 1}), kMaxPictureBitmapBytes);
}

TEST_F(ImagingTest, BitmapAsOneBitPng) {
    PixelImage p;
    p.width = 11;
    p.height = 3;
    p.channels = 1;
    p.pixels.assign(33, 255);
    p.pixels[0] = p.pixels[10] = p.pixels[2 * 11 + 5] = 0;
    const auto bmp = makePrinterBitmap(p);
    ASSERT_TRUE(bmp);
    std::string png, error;
    ASSERT_TRUE(imaging::encodeBitmapPng(*bmp, png, error)) << error;
    QImage back;
    ASSERT_TRUE(back.loadFromData(reinterpret_cast<const uchar*>(png.data()),
                                  static_cast<int>(png.size()), "PNG"));
    EXPECT_EQ(back.depth(), 1);
    EXPECT_EQ(back.size(), QSize(11, 3));  // the band padding is not part of it
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 11; ++x)
            EXPECT_EQ(back.pixelColor(x, y) == Qt::black, bmp->dot(x, y)) << x << "," << y;

    // An empty bitmap: an error and no bytes.
    png.clear();
    EXPECT_FALSE(imaging::encodeBitmapPng(PrinterBitmap{}, png, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(png.empty());
}

}  // namespace
}  // namespace vexa::downloads
