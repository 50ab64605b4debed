// Sizes, black and white, and the printer bitmap, from hand-made pixels.
#include <gtest/gtest.h>

#include "downloads/picture_bitmap.h"

namespace vexa::downloads {
namespace {

// Builds a one-channel image of w * h bytes all set to value. The size is computed in size_t so
// the product is not formed in int.
PixelImage grey(int w, int h, std::uint8_t value) {
    PixelImage p;
    p.width = w;
    p.height = h;
    p.channels = 1;
    p.pixels.assign(static_cast<std::size_t>(w) * h, value);
    return p;
}

// Halves round to the even neighbour: 752.5 gives 752, 757.5 gives 758, 4.5 gives 4, 7.5 gives 8,
// and 1.5 gives 2.
TEST(PictureSize, MagnifiedToTheNearestWithHalvesToEven) {
    const struct {
        const char* m;
        int size;
        int result;
    } cases[] = {
        {"1.0", 301, 301}, {"2.5", 301, 752},  // 752.5
        {"2.5", 303, 758},                     // 757.5
        {"1.5", 3, 4},     {"1.5", 5, 8},      // 4.5, 7.5
        {"1.5", 1, 2},                         // 1.5
        {"3.0", 288, 864}, {"2", 7, 14},
    };
    for (const auto& c : cases) {
        const auto m = magnificationFromText(c.m);
        ASSERT_TRUE(m) << c.m;
        EXPECT_EQ(magnify(c.size, *m), c.result) << c.m << " x " << c.size;
    }
    // Magnification{5} gives the same results as the text "2.5": 301 gives 752 and 100 gives 250.
    EXPECT_EQ(magnify(PictureSize{301, 100}, Magnification{5}), (PictureSize{752, 250}));
    // Text outside the accepted set is refused, including "1.50", which has the value 1.5 but not
    // the expected form.
    EXPECT_FALSE(magnificationFromText("3.5"));
    EXPECT_FALSE(magnificationFromText("0.5"));
    EXPECT_FALSE(magnificationFromText("1.50"));
}

TEST(PictureSize, FitToWidthKeepsTheProportion) {
    // The height follows the width: 4000 * 864 / 6000 = 576.
    EXPECT_EQ(fitToWidth({6000, 4000}, 864), (PictureSize{864, 576}));
    // 3 * 2 / 4 = 1.5 rounds to 2, and 5 * 2 / 4 = 2.5 rounds to even 2, so both give 2 rows.
    EXPECT_EQ(fitToWidth({4, 3}, 2), (PictureSize{2, 2}));       // 1.5 -> 2
    EXPECT_EQ(fitToWidth({4, 5}, 2), (PictureSize{2, 2}));       // 2.5 -> 2
    EXPECT_EQ(fitToWidth({3, 1}, 2), (PictureSize{2, 1}));       // 0.67 -> 1
    // 1 * 10 / 1000 = 0.01 would round to 0, so at least one row is kept.
    EXPECT_EQ(fitToWidth({1000, 1}, 10), (PictureSize{10, 1}));  // never 0 rows
}

TEST(PictureSize, WidthLimitFromTheResolution) {
    // Only exactly 300 dpi widens the limit to 1248. Every other value tried, including 0 for no
    // answer, keeps 864.
    EXPECT_EQ(maxPictureWidth(300), 1248);
    for (const long long dpi : {0LL, 203LL, 600LL, 299LL})
        EXPECT_EQ(maxPictureWidth(dpi), 864) << dpi;
    // The reply may have surrounding spaces; any other extra text, or an empty reply, gives 0.
    EXPECT_EQ(dpiFromReply("300"), 300);
    EXPECT_EQ(dpiFromReply(" 300 "), 300);
    EXPECT_EQ(dpiFromReply("300dpi"), 0);
    EXPECT_EQ(dpiFromReply(""), 0);
}

TEST(PrinterBitmap, HundredByFiftyDots) {
    // For 100 x 50 dots: bytesPerRow = ceil(100 / 8) = 13 and bands = ceil(50 / 8) = 7, so 56 rows
    // are stored. That is 4 header bytes + 13 * 56 = 732 bytes.
    const auto bmp = makePrinterBitmap(grey(100, 50, 0));
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->bytesPerRow, 13);
    EXPECT_EQ(bmp->bands, 7);
    const Bytes bytes = bmp->bytes();
    ASSERT_EQ(bytes.size(), 732u);
    // The header holds bytesPerRow and bands, each as a little-endian 16-bit value.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{13, 0, 7, 0}));
    for (int y = 0; y < 56; ++y) {
        const auto row = bytes.begin() + 4 + y * 13;
        if (y < 50) {
            EXPECT_TRUE(std::all_of(row, row + 12, [](std::uint8_t b) { return b == 0xFF; }));
            // 100 = 12 * 8 + 4, so the last byte of each row holds only 4 dots.
            EXPECT_EQ(row[12], 0xF0) << y;  // 4 dots, the low four bits 0
        } else {
            // Rows 50 to 55 only fill out the last band of 8 and stay white (0).
            EXPECT_TRUE(std::all_of(row, row + 13, [](std::uint8_t b) { return b == 0; })) << y;
        }
    }
}

// Worked case: width 9 takes 2 bytes and leaves spare = 7, so a black row ends in 0xFF << 7, which
// is 0x80 as one byte. Rows 3 to 7 are band padding and stay 0.
TEST(PrinterBitmap, OddWidthsKeepSpareBitsZero) {
    for (const int w : {1, 7, 8, 9, 15, 17}) {
        const auto bmp = makePrinterBitmap(grey(w, 3, 0), MonoMode::Dither);
        ASSERT_TRUE(bmp);
        EXPECT_EQ(bmp->bytesPerRow, (w + 7) / 8);
        const int spare = bmp->bytesPerRow * 8 - w;
        for (int y = 0; y < 8; ++y) {
            const std::uint8_t last = bmp->rows[(y + 1) * bmp->bytesPerRow - 1];
            const std::uint8_t expected =
                y < 3 ? static_cast<std::uint8_t>(0xFF << spare) : std::uint8_t{0};
            EXPECT_EQ(last, expected) << "width " << w << " row " << y;
        }
    }
}

// Dots fill each byte from the high bit down. Dots 0 and 3 give 0x90, and dot 9 is bit 6 of the
// second byte, 0x40.
TEST(PrinterBitmap, LeftmostDotIsTheHighBit) {
    // One row: black, white, white, black, then white up to x = 9 black.
    PixelImage p = grey(10, 1, 255);
    p.pixels[0] = p.pixels[3] = p.pixels[9] = 0;
    const auto bmp = makePrinterBitmap(p);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->rows[0], 0x90);
    EXPECT_EQ(bmp->rows[1], 0x40);
    EXPECT_TRUE(bmp->dot(9, 0));
    EXPECT_FALSE(bmp->dot(8, 0));
}

// Luminance below 128 is black and 128 or more is white. The last two bits of the byte are beyond
// the 6 dots and stay 0.
TEST(PrinterBitmap, ThresholdAtMidGrey) {
    PixelImage p;
    p.width = 6;
    p.height = 1;
    p.channels = 3;
    p.pixels = {127, 127, 127,  // black
                128, 128, 128,  // white
                255, 0,   0,    // red: luminance 76, black
                0,   255, 0,    // green: 150, white
                0,   0,   255,  // blue: 29, black
                255, 255, 0};   // yellow: 226, white
    const auto bmp = makePrinterBitmap(p, MonoMode::Threshold);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->rows[0], 0b10101000);
}

// Plain mode makes a dot white only when every channel is 255. The 254 pixel and the 200 grey
// pixel both turn black.
TEST(PrinterBitmap, PlainKeepsOnlyWhiteWhite) {
    PixelImage p;
    p.width = 3;
    p.height = 1;
    p.channels = 3;
    p.pixels = {255, 255, 255, 254, 255, 255, 200, 200, 200};
    const auto bmp = makePrinterBitmap(p, MonoMode::Plain);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->rows[0], 0b01100000);
}

TEST(PrinterBitmap, DitherKeepsTheGreyLevel) {
    // Mid grey: the threshold makes it all white, dithering about half black.
    const PixelImage p = grey(64, 64, 128);
    // Grey 128 is exactly at the threshold, so Threshold mode leaves it all white. Dither must
    // blacken about half the 4096 dots, within 204.
    const auto plain = makePrinterBitmap(p, MonoMode::Threshold);
    const auto dithered = makePrinterBitmap(p, MonoMode::Dither);
    ASSERT_TRUE(plain && dithered);
    int black = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            black += dithered->dot(x, y) ? 1 : 0;
    EXPECT_FALSE(plain->dot(10, 10));
    EXPECT_NEAR(black, 64 * 64 / 2, 64 * 64 / 20);
    // White and black stay as they are.
    const auto white = makePrinterBitmap(grey(16, 16, 255), MonoMode::Dither);
    EXPECT_TRUE(std::all_of(white->rows.begin(), white->rows.end(), [](auto b) { return b == 0; }));
}

// Three refusals: zero width, a pixel buffer shorter than width * height * channels (10 bytes
// instead of 16), and a width past kMaxBitmapWidth.
TEST(PrinterBitmap, RefusesWhatTheHeaderCannotHold) {
    EXPECT_FALSE(makePrinterBitmap(grey(0, 5, 0)));
    PixelImage tooShort = grey(4, 4, 0);
    tooShort.pixels.resize(10);
    EXPECT_FALSE(makePrinterBitmap(tooShort));
    PixelImage wide;
    wide.width = kMaxBitmapWidth + 1;
    wide.height = 1;
    EXPECT_FALSE(makePrinterBitmap(wide));
}

// For 20 x 10 dots: 3 bytes per row and 2 bands. Decoding gives back the same dots, and a buffer
// one byte short is refused.
TEST(PrinterBitmap, DecodesItsOwnBytes) {
    PixelImage p = grey(20, 10, 255);
    p.pixels[5 * 20 + 7] = 0;
    const auto bmp = makePrinterBitmap(p);
    const auto back = decodePrinterBitmap(bmp->bytes());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bytesPerRow, 3);
    EXPECT_EQ(back->bands, 2);
    EXPECT_TRUE(back->dot(7, 5));
    EXPECT_FALSE(back->dot(8, 5));
    Bytes cut = bmp->bytes();
    cut.pop_back();
    EXPECT_FALSE(decodePrinterBitmap(cut));
}

}  // namespace
}  // namespace vexa::downloads
