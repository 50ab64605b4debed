// The shared number and hexadecimal readers and the frame checksums.
#include <gtest/gtest.h>

#include <climits>

#include "app/checksums.h"
#include "app/numbers.h"

namespace vexa::app {
namespace {

TEST(NumbersTest, NumbersInRange) {
    const struct {
        const char* text;
        long long min, max;
        NumberError error;
        long long value;
    } cases[] = {
        {"42", 0, 100, NumberError::None, 42},
        {" 0x1F ", 0, 255, NumberError::None, 31},
        {"0XfF", 0, 255, NumberError::None, 255},
        {"-5", -10, 10, NumberError::None, -5},
        {"+7", 0, 10, NumberError::None, 7},
        {"-0x10", -100, 0, NumberError::None, -16},
        {"256", 0, 255, NumberError::OutOfRange, 256},
        {"-1", 0, 255, NumberError::OutOfRange, -1},
        {"99999999999999999999999", 0, LLONG_MAX, NumberError::OutOfRange, 0},
        {"-9223372036854775808", LLONG_MIN, 0, NumberError::None, LLONG_MIN},
        {"", 0, 1, NumberError::Empty, 0},
        {"   ", 0, 1, NumberError::Empty, 0},
        {"12a", 0, 1000, NumberError::NotANumber, 0},
        {"0x", 0, 1000, NumberError::NotANumber, 0},
        {"--1", -5, 5, NumberError::NotANumber, 0},
        {"1 2", 0, 100, NumberError::NotANumber, 0},
        {"0x-1", -5, 5, NumberError::NotANumber, 0},
    };
    for (const auto& c : cases) {
        const ParsedNumber n = parseNumber(c.text, c.min, c.max);
        EXPECT_EQ(n.error, c.error) << "'" << c.text << "'";
        // The value is compared only when the expected value is not 0, so cases expecting 0 check
        // the error alone. "256" still reports 256 alongside OutOfRange. The table also pins these
        // rules: surrounding blanks are trimmed; a sign may come before "0x" but not after it;
        // LLONG_MIN parses without overflow; and digits too large for long long give OutOfRange,
        // not NotANumber.
        if (c.value != 0) {
            EXPECT_EQ(n.value, c.value) << "'" << c.text << "'";
        }
    }
    // For an out-of-range value the message names the bounds; for text that is no number at all it
    // does not.
    EXPECT_EQ(describeNumberError("300", parseNumber("300", 0, 255), 0, 255),
              "'300' is not a number from 0 to 255");
    EXPECT_EQ(describeNumberError("x", parseNumber("x", 0, 255), 0, 255), "'x' is not a number");
}

TEST(NumbersTest, HexBytesNameTheBadItem) {
    // Items are split on blanks, commas, CR, LF and tab, and an optional 0x prefix is accepted. An
    // item of several digit pairs yields several bytes, so "2841" becomes 0x28, 0x41.
    const HexBytes good = parseHexBytes("1B 40,0x1d\r\n2841\t0A");
    ASSERT_TRUE(good.ok);
    EXPECT_EQ(good.bytes, (Bytes{0x1B, 0x40, 0x1D, 0x28, 0x41, 0x0A}));
    // Empty text is valid and yields no bytes.
    EXPECT_TRUE(parseHexBytes("").ok);

    const struct {
        const char* text;
        int index;
        const char* item;
        const char* error;
    } bad[] = {
        {"1B 4G", 1, "4G", "'4G' is not hexadecimal"},
        {"1B 404", 1, "404", "'404' is not a whole number of bytes"},
        {"0x", 0, "0x", "'0x' is not hexadecimal"},
        {"1B,,zz", 1, "zz", "'zz' is not hexadecimal"},
    };
    for (const auto& c : bad) {
        const HexBytes h = parseHexBytes(c.text);
        EXPECT_FALSE(h.ok) << c.text;
        // badIndex counts only non-empty items: in "1B,,zz" the empty item between the commas is
        // skipped, so "zz" has index 1. An odd digit count such as "404" gets its own message.
        EXPECT_EQ(h.badIndex, c.index) << c.text;
        EXPECT_EQ(h.badItem, c.item) << c.text;
        EXPECT_EQ(h.error, c.error) << c.text;
    }
}

TEST(ChecksumTest, FirmwareCrcStartsAtZeroAndInvertsAtTheEnd) {
    // Reference values of the frame rule (register from 0, reflected
    // 0xEDB88320, inverted at the end); the common CRC-32 of "123456789"
    // would be 0xCBF43926.
    const std::string digits = "123456789";
    const auto* d = reinterpret_cast<const std::uint8_t*>(digits.data());
    EXPECT_EQ(firmwareCrc32(d, digits.size()), 0xD202D277u);
    // With no data the register stays at its start value 0, and the final inversion yields
    // 0xFFFFFFFF.
    EXPECT_EQ(firmwareCrc32(nullptr, 0), 0xFFFFFFFFu);
    std::uint8_t all[256];
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(firmwareCrc32(all, 256), 0xDB6CF6D4u);
    const std::uint8_t zeros[4] = {};
    // Zero bytes leave a register that starts at 0 unchanged, so four zeros give the same result
    // as no data at all.
    EXPECT_EQ(firmwareCrc32(zeros, 4), 0xFFFFFFFFu);

    // 0 + 1 + ... + 255 = 32640 = 0x7F80.
    EXPECT_EQ(byteSum16(all, 256), 0x7F80);
    std::vector<std::uint8_t> many(600, 0xFF);
    // 600 × 255 = 153000 does not fit in 16 bits; the expected value keeps only the low 16 bits,
    // so the sum wraps instead of saturating.
    EXPECT_EQ(byteSum16(many.data(), many.size()), (600 * 255) & 0xFFFF);
}

}  // namespace
}  // namespace vexa::app
