// One decoder of text files for both of its readers: the data files (every
// INI and list file) and the printer list. The same bytes, read by each.
#include "app/text_encoding.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/printer_list.h"
#include "app/profile.h"
#include "test_support.h"

namespace vexa::app {
namespace {

// Converts UTF-8 to UTF-16 in the chosen byte order; no byte order mark is added, so the cases
// prepend one.
std::string utf16(const std::string& utf8, bool bigEndian) {
    return utf8ToCodePage(utf8, bigEndian ? 1201 : 1200).text;
}

TEST(TextEncoding, DataFilesAndThePrinterListReadTheSameBytesByTheirRules) {
    const std::string line = "P47|USB|USB|标签机";
    const std::string le = "\xFF\xFE";
    const std::string be = "\xFE\xFF";
    // Read little-endian, these two bytes form a high surrogate with no low surrogate after it.
    const std::string loneHighLe("\x00\xD8", 2);  // half a surrogate pair
    struct Case {
        const char* name;
        std::string bytes;
        TextEncoding encoding;  // what the data-file reader finds ...
        std::string text;       // ... and reads
        bool notText;
        std::optional<std::string> notes;  // the printer list's row; nullopt: hidden
    } cases[] = {
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + line + "\r\n", TextEncoding::Utf8Bom,
         line + "\r\n", false, "标签机"},
        {"UTF-16LE with its mark", le + utf16(line + "\r\n", false), TextEncoding::Utf16Le,
         line + "\r\n", false, "标签机"},
        {"UTF-16BE with its mark", be + utf16(line + "\r\n", true), TextEncoding::Utf16Be,
         line + "\r\n", false, "标签机"},
        {"UTF-16 with half a surrogate pair",
         le + utf16("P47|USB|USB|a", false) + loneHighLe + utf16("b\r\n", false),
         TextEncoding::Utf16Le,
         "P47|USB|USB|a\xEF\xBF\xBD"
         "b\r\n",
         false, std::nullopt},
        {"UTF-16 with an odd last byte", le + utf16("P47|USB|USB|a", false) + "x",
         TextEncoding::Utf16Le, "P47|USB|USB|a", false, std::nullopt},
        {"GBK without a mark", utf8ToCodePage(line + "\r\n", 936).text, TextEncoding::Gbk,
         line + "\r\n", false, "标签机"},
        {"plain ASCII", "P47|USB|USB|desk\r\n", TextEncoding::Utf8, "P47|USB|USB|desk\r\n", false,
         "desk"},
        {"neither UTF-8 nor GBK", "P47|USB|USB|\xFF\r\n", TextEncoding::Gbk,
         "P47|USB|USB|\xC3\xBF\r\n", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The encoding is reset before each call, so the check sees what decodeText reports for
        // these bytes.
        TextEncoding encoding = TextEncoding::Utf8;
        bool notText = false;
        // A lone surrogate becomes the replacement character and an odd last byte is dropped;
        // bytes that are neither UTF-8 nor GBK still come back as text but set notText.
        EXPECT_EQ(decodeText(c.bytes, encoding, &notText), c.text);
        EXPECT_EQ(encoding, c.encoding);
        EXPECT_EQ(notText, c.notText);

        test::TempDir dir;
        dir.write("PrinterList.txt", c.bytes);
        // The printer list loads the same bytes with 936 as its code page. When a line decodes
        // with loss, the list hides it and marks it undecodable instead of making a row.
        PrinterList list(dir.path(), 936);
        ASSERT_EQ(list.load(), PrinterListError::None);
        if (c.notes) {
            ASSERT_EQ(list.rows().size(), 1u);
            EXPECT_EQ(list.rows()[0].notes, *c.notes);
        } else {
            EXPECT_TRUE(list.rows().empty());
            ASSERT_EQ(list.hiddenLines().size(), 1u);
            EXPECT_TRUE(list.hiddenLines()[0].undecodable);
        }
    }
}

TEST(TextEncoding, EachEncodingWritesBackWhatItRead) {
    const std::string text = "[2052]\r\n_OK=确定\r\n";
    for (const TextEncoding e : {TextEncoding::Utf8, TextEncoding::Utf8Bom, TextEncoding::Utf16Le,
                                 TextEncoding::Utf16Be, TextEncoding::Gbk}) {
        std::string bytes;
        ASSERT_TRUE(encodeText(text, e, bytes)) << static_cast<int>(e);
        // Only encodings with a byte order mark can be named from the bytes alone. For UTF-8 and
        // GBK, markedEncoding finds nothing, so the expected value is the Utf8 fallback.
        EXPECT_EQ(markedEncoding(bytes).value_or(TextEncoding::Utf8),
                  byteOrderMark(e).empty() ? TextEncoding::Utf8 : e);
        TextEncoding found = TextEncoding::Utf8;
        EXPECT_EQ(decodeText(bytes, found), text) << static_cast<int>(e);
        // decodeText must report the same encoding back, so unmarked GBK is told apart from UTF-8
        // by its content.
        EXPECT_EQ(found, e);
    }
}

}  // namespace
}  // namespace vexa::app
