/*
 * Tests the small text helpers the rest of the program relies on: splitting, hex dumps and their
 * parsing, comma-list lookups, reading files, UTF-16 and code-page conversion, and the escaping
 * used when values appear in messages or on a terminal. Each test runs a table of inputs through
 * one helper and attaches the case text to any failure.
 */
#include "app/text_utils.h"

#include <gtest/gtest.h>

#include "app/codepage.h"
#include "app/marker_log.h"
#include "app/message_values.h"
#include "test_support.h"

using namespace vexa::app;

TEST(TextUtils, SplitKeepsEmptyPiecesAndAlwaysTheLast) {
    using V = std::vector<std::string>;
    // splitText returns one piece more than there are separators, so a trailing separator gives an
    // empty last piece and an empty input gives one empty piece.
    EXPECT_EQ(splitText("a,,b,", ','), (V{"a", "", "b", ""}));
    EXPECT_EQ(splitText("", ','), (V{""}));
    EXPECT_EQ(splitText("USB|USB||", '|'), (V{"USB", "USB", "", ""}));
    // splitNonEmpty splits on the whole "\r\n" string and drops empty pieces, so blank lines
    // vanish and an empty input gives no pieces.
    EXPECT_EQ(splitNonEmpty("a\r\n\r\nb\r\n", "\r\n"), (V{"a", "b"}));
    EXPECT_EQ(splitNonEmpty("", "\r\n"), V{});
}

TEST(TextUtils, HexConversions) {
    const vexa::Bytes prefix = {0x1B, 0x1C, 0x26, 0x20, 0x56, 0x31, 0x20};
    // Each byte becomes two upper-case hex digits followed by a blank, the last byte included.
    EXPECT_EQ(bytesToHex(prefix), "1B 1C 26 20 56 31 20 ");
    EXPECT_EQ(bytesToHex(vexa::Bytes{0x0a, 0xff}), "0A FF ");
    EXPECT_EQ(bytesToHex(vexa::Bytes{}), "");
    struct Case {
        const char* text;
        vexa::Bytes bytes;
    } cases[] = {
        {"1B 1C 26", {0x1B, 0x1C, 0x26}},
        {"1b  0a", {0x1B, 0x0A}},       // lower case, double blank
        {"1B 123 4 5A", {0x1B, 0x5A}},  // groups of other lengths skipped
        {"ZZ 41", {0x41}},              // not hexadecimal: skipped
        {"  ", {}},
        {"1B 1C 26 20 56 31 20 ", prefix},  // the bytesToHex form reads back
    };
    // hexToBytes takes only blank-separated groups of exactly two hex digits; a group like "123",
    // "4" or "ZZ" is skipped whole, and the trailing blank of bytesToHex output adds no byte.
    for (const auto& c : cases)
        EXPECT_EQ(hexToBytes(c.text), c.bytes) << c.text;
}

TEST(TextUtils, ListHasModelNeedsTheWholeName) {
    const std::string list = ",P47,ZR-B400,LN-J63S,";
    EXPECT_TRUE(listHasModel("P47", list));
    EXPECT_TRUE(listHasModel("ZR-B400", list));
    EXPECT_FALSE(listHasModel("P4", list));    // a head of a listed name
    EXPECT_FALSE(listHasModel("B400", list));  // a tail of a listed name
    // The list must wrap each name in commas; without them, even an exact name is not found.
    EXPECT_FALSE(listHasModel("P47", "P47"));  // a list without its commas
}

TEST(TextUtils, FilesToBytesAndLines) {
    vexa::test::TempDir dir;
    std::string big(3000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    const std::string f = dir.write("blob.bin", big);
    vexa::Bytes bytes;
    ASSERT_TRUE(fileToBytes(f, bytes));
    EXPECT_EQ(vexa::toString(bytes), big);
    EXPECT_FALSE(fileToBytes(dir.file("missing"), bytes));

    const std::string l = dir.write("list.txt", "P47\r\n\r\n  \r\n ZR-B400 \nlast");
    // Empty and blank-only lines are dropped, both LF and CRLF end a line, a last line without a
    // break is kept, and kept lines keep their blanks.
    EXPECT_EQ(readNonBlankLines(l), (std::vector<std::string>{"P47", " ZR-B400 ", "last"}));
    EXPECT_TRUE(readNonBlankLines(dir.file("missing")).empty());
}

TEST(TextUtils, Utf16RoundTrip) {
    const std::string s = "Vexa 打印机 🖨";
    // The emoji needs a surrogate pair in UTF-16, so the round trip covers characters outside the
    // basic plane.
    EXPECT_EQ(vexa::utf16ToUtf8(vexa::utf8ToUtf16(s)), s);
    // An invalid UTF-8 byte gives a single UTF-16 unit, not an error.
    EXPECT_EQ(vexa::utf8ToUtf16("\xFF").size(), 1u);
}

TEST(CodePage, ConvertsBothWaysAndRefusesTheUnknown) {
    struct Case {
        int cp;
        const char* utf8;
        const char* bytes;
    } cases[] = {
        {936, "打印", "\xB4\xF2\xD3\xA1"},
        {65001, "打印", "打印"},
        {1252, "é€", "\xE9\x80"},
        {437, "é", "\x82"},
        {866, "Д", "\x84"},
        {950, "印", "\xA6\x4C"},
    };
    for (const auto& c : cases) {
        const Converted to = utf8ToCodePage(c.utf8, c.cp);
        ASSERT_TRUE(to.ok) << c.cp << ": " << to.error;
        EXPECT_EQ(to.text, c.bytes) << c.cp;
        const Converted back = codePageToUtf8(c.bytes, c.cp);
        ASSERT_TRUE(back.ok) << c.cp;
        EXPECT_EQ(back.text, c.utf8) << c.cp;
    }
    const Converted unknown = utf8ToCodePage("x", 12345);
    EXPECT_FALSE(unknown.ok);
    EXPECT_NE(unknown.error.find("12345"), std::string::npos);
    // A character the code page cannot hold fails the conversion with an error text instead of
    // being replaced.
    const Converted unmappable = utf8ToCodePage("打", 1252);
    EXPECT_FALSE(unmappable.ok);
    EXPECT_FALSE(unmappable.error.empty());
    for (int cp : {437, 850,  852,  855,  857,  860,  863,  865,  866,  932,  936,  949,
                   950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 65001})
        EXPECT_TRUE(utf8ToCodePage("A", cp).ok) << cp;
    // Plain ASCII stays as it is, except where the code page says otherwise.
    EXPECT_EQ(utf8ToCodePage("A%", 1200).text, std::string("A\0%\0", 4));
    EXPECT_EQ(utf8ToCodePage("A%", 1201).text, std::string("\0A\0%", 4));
    EXPECT_FALSE(utf8ToCodePage("%", 864).ok);
    EXPECT_FALSE(utf8ToCodePage("A", 12345).ok);
}

// Replies of the printer shown to a user: UTF-8 as it is, else the printer
// code page, else the bytes as they came.
TEST(CodePage, PrinterTextForShowing) {
    EXPECT_EQ(printerTextToUtf8("V1.03", 936), "V1.03");
    EXPECT_EQ(printerTextToUtf8("标签", 936), "标签");
    EXPECT_EQ(printerTextToUtf8(utf8ToCodePage("标签", 936).text, 936), "标签");
    const std::string broken = "\x81";  // a lead byte without its second byte
    // A GBK lead byte with nothing after it cannot be converted, so the raw bytes are returned
    // unchanged.
    EXPECT_EQ(printerTextToUtf8(broken, 936), broken);
}

TEST(GlobalVar, IPv4CheckAndOccurrences) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"192.168.1.100", true},   {"0.0.0.0", true},
                 {"255.255.255.255", true}, {"192.168.1", false},
                 {"192.168.1.1.", false},   {"256.1.1.1", false},
                 {"a.b.c.d", false},        {"", false},
                 {"1.2.3.4 ", false}};
    for (const auto& c : cases)
        EXPECT_EQ(MarkerLog::isIPv4(c.text), c.ok) << c.text;
    EXPECT_EQ(MarkerLog::countOccurrences(".", "1.2.3.4"), 3);
    // Occurrences do not overlap: ".." fits twice into "....", and an empty pattern counts zero.
    EXPECT_EQ(MarkerLog::countOccurrences("..", "...."), 2);
    EXPECT_EQ(MarkerLog::countOccurrences("", "abc"), 0);
}

TEST(TextUtils, AValueInAMessageIsEscapedAndCutShort) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"255", "255"},
        // A CR made "'25\r5' is not a number" read "'255' is not a number".
        {"25\r5", "25\\r5"},
        {std::string(60, 'x'), std::string(60, 'x')},
        {std::string(61, 'x'), std::string(60, 'x') + "…"},
        {std::string(120 * 1024, '9'), std::string(60, '9') + "…"},
        // Characters are counted, not bytes.
        {[] {
             std::string s;
             for (int i = 0; i < 70; ++i)
                 s += "\xE6\xA0\x87";
             return s;
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 60; ++i)
                 s += "\xE6\xA0\x87";
             return s + "…";
         }()},
    };
    // valueForMessage escapes control characters and cuts at 60 characters, adding an ellipsis: 61
    // characters keep 60, and 70 three-byte characters keep 60 characters, that is 180 bytes.
    for (const auto& c : cases)
        EXPECT_EQ(valueForMessage(c.in), c.out) << c.out;
    // The second argument sets the limit, so "abcdef" cut at 3 becomes "abc…".
    EXPECT_EQ(valueForMessage("abcdef", 3), "abc…");
}

TEST(TextUtils, EscapeForTerminalLeavesNoControlCharacter) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"V1.03.000", "V1.03.000"},
        {"标签 ok", "标签 ok"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {"\x1B[31mred", "\\x1B[31mred"},
        {std::string("nul\0del\x7F", 8), "nul\\x00del\\x7F"},
        {"\xC2\x9B"
         "2J",
         "\\u009B2J"},               // the one-character CSI of C1
        {"\xFF\xC3", "\\xFF\\xC3"},  // no UTF-8, and a character cut short
        {"back\\slash", "back\\\\slash"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escapeForTerminal(c.in), c.out) << c.out;
}
