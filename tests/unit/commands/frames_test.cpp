// The command layer's bytes: conversions, text requests and key frames.
#include <gtest/gtest.h>

#include "commands/command_table.h"
#include "commands/kv_frames.h"

namespace vexa::commands {
namespace {

// Prepends the text-request header to the expected request text, so each case below states only
// the part after it.
Bytes prefixed(std::string_view text) {
    return toBytes("\x1B\x1C& V1 " + std::string(text));
}

TEST(ConversionTest, HexTextSplittingAndBack) {
    const Bytes front = {0x5A, 0x5A, 0x5A, 0x46, 0x52, 0x4F, 0x4E, 0x54, 0x0D, 0x0A};
    // hexTextCount counts the space-separated items.
    EXPECT_EQ(hexTextCount(cmd::kFrontLearnHex), 10);
    EXPECT_EQ(hexTextToBytes(cmd::kFrontLearnHex), front);
    // Lower-case digits and surrounding spaces and tabs give the same ten bytes.
    EXPECT_EQ(hexTextToBytes("  5A 5A 5A 46 52 4F 4E 54 0d 0a \t"), front);
    // Items of another length keep their position but write nothing.
    Bytes buf = {0xEE, 0xEE, 0xEE, 0xEE};
    // The arguments are text, item count, buffer and start offset. "1B" and "0A" land at offsets 1
    // and 2, while the one-digit "5" would go to offset 3 and leaves its 0xEE.
    hexTextToBytes("1B 0A 5", 3, buf, 1);
    EXPECT_EQ(buf, (Bytes{0xEE, 0x1B, 0x0A, 0xEE}));
    EXPECT_EQ(hexTextCount("1B 0A 5"), 3);
    // Each byte is written as a space followed by two upper-case digits.
    EXPECT_EQ(bytesToHexText({0x1B, 0x0A}, 0, 2), " 1B 0A");
    // Zero bytes are skipped rather than ending the text.
    EXPECT_EQ(bytesToText({0x41, 0x00, 0x42}, 0, 3), "AB");
}

TEST(ConversionTest, CommandTestHexReading) {
    // A "0x" prefix is accepted, and commas separate items.
    EXPECT_EQ(parseCommandTestBytes("0x1B,0x40").bytes, (Bytes{0x1B, 0x40}));
    // Runs of spaces and CR LF separate items too, and a single digit such as "A" reads as 0x0A.
    EXPECT_EQ(parseCommandTestBytes(" 1b  40\r\n1D 28 41 A ").bytes,
              (Bytes{0x1B, 0x40, 0x1D, 0x28, 0x41, 0x0A}));
    // Not hexadecimal, or more than one byte in an item: refused, never cut
    // to the low byte.
    const struct {
        const char* text;
        Bytes before;
        const char* error;
    } refused[] = {
        {"1B 4G 40", {0x1B}, "Command Error!1|4G"},
        {"1B404142", {}, "Command Error!0|1B404142"},
        {"1B 141", {0x1B}, "Command Error!1|141"},
    };
    for (const auto& c : refused) {
        const SendBytes bad = parseCommandTestBytes(c.text);
        EXPECT_FALSE(bad.ok) << c.text;
        EXPECT_EQ(bad.bytes, c.before) << c.text;
        EXPECT_EQ(bad.errorText(), c.error);
    }
}

TEST(TextRequestTest, BytesOfEachForm) {
    // 936 is the Windows code page for simplified Chinese.
    const int cp = 936;
    EXPECT_EQ(buildKvDo(kvName("configguration_page"), cp).bytes,
              prefixed("do \"configguration_page\"\r\n"));
    EXPECT_EQ(buildKvDoArg(kvName("delete"), "logo.bmp", cp).bytes,
              prefixed("do \"delete\" \"logo.bmp\"\r\n"));
    EXPECT_EQ(buildKvDoArgs(kvName("download"), "bitmap", "logo.bmp", cp).bytes,
              prefixed("do \"download\" bitmap \"logo.bmp\"\r\n"));
    EXPECT_EQ(buildKvGetVal(kvName("ppl"), cp).bytes, prefixed("getval \"ppl\"\r\n"));
    EXPECT_EQ(buildKvSetVal(kvName("autoform_switch"), "ON", false, cp).bytes,
              prefixed("setval \"autoform_switch\" \"ON\"\r\n"));
    // The third argument lowers the value's case, so "ON" goes out as "on".
    EXPECT_EQ(buildKvSetVal(kvName("autoform_switch"), "ON", true, cp).bytes,
              prefixed("setval \"autoform_switch\" \"on\"\r\n"));
    // Text goes out in the printer code page.
    EXPECT_EQ(buildKvSetVal(kvName("bt_name"), "打印", false, cp).bytes,
              prefixed("setval \"bt_name\" \"\xB4\xF2\xD3\xA1\"\r\n"));
}

TEST(TextRequestTest, FramingBreakersAreRefused) {
    const int cp = 936;
    // Each case would break the quoted line framing or cannot be encoded: an embedded quote, CR or
    // LF, a name not wrapped by kvName, a space in the unquoted second argument of buildKvDoArgs,
    // or a character outside code page 936.
    const Frame cases[] = {
        buildKvSetVal(kvName("bt_name"), "a\"b", false, cp),
        buildKvSetVal(kvName("bt_name"), "a\r\nsetval \"x\" \"y\"", false, cp),
        buildKvGetVal(kvName("ver\"sion"), cp),
        buildKvGetVal(kvName("ver\nsion"), cp),
        buildKvGetVal("version", cp),  // without its quotes
        buildKvDoArg(kvName("delete"), "x\ny", cp),
        buildKvDoArgs(kvName("download"), "two words", "f", cp),
        buildKvDoArgs(kvName("download"), "bitmap", "f\"", cp),
        buildKvSetVal(kvName("bt_name"), "\xF0\x9F\x98\x80", false, cp),  // not in GBK
    };
    for (const Frame& f : cases) {
        // A refused frame carries no bytes at all, only an error text.
        EXPECT_FALSE(f.ok);
        EXPECT_TRUE(f.bytes.empty());
        EXPECT_FALSE(f.error.empty());
    }
}

TEST(KeyFrameTest, GetKeyExample) {
    // Fixed expected frame for bank 1, key 0x0138 and count 1.
    EXPECT_EQ(buildGetKey(1, 0x0138, 1).bytes,
              (Bytes{0x1B, 0x1C, 0x26, 0x20, 0x56, 0x31, 0x20, 0x67, 0x65, 0x74, 0x6B, 0x65, 0x79,
                     0x0D, 0x0A, 0x01, 0x38, 0x01, 0x01}));
}

Bytes tail(const Frame& f, std::size_t from) {
    return Bytes(f.bytes.begin() + from, f.bytes.end());
}

TEST(KeyFrameTest, SetKeyWordVariants) {
    struct Case {
        int value;
        Bytes trunc, sign;
    };
    // Each row gives the value, the bytes expected from the truncating builder and those from the
    // signed builder. Signed gives the two's-complement word low byte first, so -2 is 0xFFFE sent
    // as FE FF. The truncating builder gives FE 00 for -2 and 01 00 for -255, and it agrees with
    // the signed one for 0x0150 and -256.
    const Case cases[] = {{0x0150, {0x50, 0x01}, {0x50, 0x01}},
                          {-2, {0xFE, 0x00}, {0xFE, 0xFF}},
                          {-255, {0x01, 0x00}, {0x01, 0xFF}},
                          {-256, {0x00, 0xFF}, {0x00, 0xFF}}};
    for (const Case& c : cases) {
        const Frame t = buildSetKeyWordTrunc(0, 0xD0, c.value);
        // From offset 13 the frame holds CR LF, the bank byte, the one-byte key, a two-byte length
        // of 2 high byte first, and then the value.
        EXPECT_EQ(tail(t, 13), (Bytes{0x0D, 0x0A, 0x00, 0xD0, 0x00, 0x02, c.trunc[0], c.trunc[1]}))
            << c.value;
        // With the same layout, the value starts at offset 19.
        EXPECT_EQ(tail(buildSetKeyWordSigned(1, 0xD0, c.value), 19), c.sign) << c.value;
    }
    // A byte value uses length 1, so the frame ends with a single value byte.
    EXPECT_EQ(tail(buildSetKeyByte(1, 0xCE, 2), 7),
              (Bytes{'s', 'e', 't', 'k', 'e', 'y', 0x0D, 0x0A, 0x01, 0xCE, 0x00, 0x01, 0x02}));
}

TEST(KeyFrameTest, SetKeyTextPadsAndCuts) {
    const Frame cut = buildSetKeyText(1, 0x68, "VEXA-PRINTER01", 12, false, 936);
    // The frame is 19 header bytes plus exactly the 12 requested, so the 14-character name is cut
    // to its first 12.
    ASSERT_EQ(cut.bytes.size(), 19u + 12u);
    // Offset 18 is the low byte of the length field.
    EXPECT_EQ(cut.bytes[18], 12);
    EXPECT_EQ(tail(cut, 19), Bytes(toBytes("VEXA-PRINTER")));
    const Frame pad = buildSetKeyText(1, 0x68, "AbCd", 12, true, 936);
    // With the lowering flag the text is lowered, and a short text is padded with zero bytes to
    // the full length.
    EXPECT_EQ(tail(pad, 19), (Bytes{'a', 'b', 'c', 'd', 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ReplyTest, ZeroBytesAreDroppedAndSecretsKnown) {
    const std::uint8_t reply[] = {'T', 0, 'S', 0, 0, 'C'};
    // Zeros anywhere in the reply are dropped, not treated as an end.
    EXPECT_EQ(replyText(reply, sizeof reply), "TSC");
    EXPECT_TRUE(isSecretName(kvName("bt_pwd")));
    EXPECT_TRUE(isSecretName(kvName("wifi_sta_password")));
    EXPECT_FALSE(isSecretName(kvName("bt_name")));
    // Key 0x69 is the key that key_value_test writes the Bluetooth password to.
    EXPECT_TRUE(isSecretKey(0x69));
}

}  // namespace
}  // namespace vexa::commands
