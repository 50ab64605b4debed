/*
 * Tests PrinterList, which keeps PrinterList.txt as lines of "model|port type|port|notes" ended by
 * CRLF. The file is in the printer code page given to the constructor unless a byte-order mark
 * selects UTF-8 or UTF-16. rows() exposes the lines that can be shown; lines that cannot be
 * decoded are kept as hidden lines and written back byte for byte. append, replace, remove and
 * ensureNotEmpty validate the record and rewrite the file, returning a PrinterListError that
 * messageKeyOf turns into a message key. Separate list objects appending to the same file at once
 * all keep their rows.
 */
#include "app/printer_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>

#include "app/codepage.h"
#include "test_support.h"

using namespace vexa::app;
using vexa::test::TempDir;

namespace {

struct Fixture {
    TempDir dir;
    // The list is built on the fixture's folder with code page 936, which is GBK in these tests.
    PrinterList list{dir.path(), 936};
    std::string file() const { return vexa::test::readFile(dir.file("PrinterList.txt")); }
};

}  // namespace

TEST(PrinterList, ReadsRowsSkippingBlankAndShortLines) {
    Fixture f;
    f.dir.write("PrinterList.txt",
                "\r\nP47|USB|USB|desk\r\n   \r\nbroken|USB\r\nZR-B400|NET|NET,10.0.0.5\r\n"
                "LN-J63S|COM|/dev/ttyUSB0,BAUDRATE_9600|a|b\r\n");
    // Blank lines and lines with fewer than three fields, such as "broken|USB", are skipped.
    // Fields after the fourth are dropped, so "a|b" leaves the notes as "a".
    f.list.load();
    ASSERT_EQ(f.list.rows().size(), 3u);
    EXPECT_EQ(f.list.rows()[0].notes, "desk");
    EXPECT_EQ(f.list.rows()[1].port, "NET,10.0.0.5");
    EXPECT_EQ(f.list.rows()[1].notes, "");  // three fields: empty notes
    EXPECT_EQ(f.list.rows()[2].notes, "a");
}

TEST(PrinterList, AddModifyDeleteKeepTheFileFormat) {
    Fixture f;
    // With no file at all, ensureNotEmpty writes a single row for the given model with USB/USB and
    // empty notes.
    ASSERT_EQ(f.list.ensureNotEmpty("Orvix 3"), PrinterListError::None);
    EXPECT_EQ(f.file(), "Orvix 3|USB|USB|\r\n");
    EXPECT_EQ(f.list.ensureNotEmpty("P47"), PrinterListError::None);  // not empty any more
    ASSERT_EQ(f.list.append({"P47", "COM", "COM3,BAUDRATE_9600", "标签机"}),
              PrinterListError::None);
    ASSERT_EQ(f.list.append({"ZR-B400", "LPT", "LPT1", ""}), PrinterListError::None);
    // Notes are stored in the code page's bytes on disk, while rows() hands them back as UTF-8.
    const std::string gbkNote = utf8ToCodePage("标签机", 936).text;
    EXPECT_EQ(f.file(), "Orvix 3|USB|USB|\r\nP47|COM|COM3,BAUDRATE_9600|" + gbkNote +
                            "\r\nZR-B400|LPT|LPT1|\r\n");
    EXPECT_EQ(f.list.rows()[1].notes, "标签机");

    ASSERT_EQ(f.list.replace(0, {"Orvix 3", "NET", "NET,192.168.1.7", "front desk"}),
              PrinterListError::None);
    EXPECT_EQ(f.list.rows()[0].port, "NET,192.168.1.7");

    ASSERT_EQ(f.list.remove(2), PrinterListError::None);
    // After replace and remove, the rewritten file begins with an empty line, unlike the appends
    // above, and the test pins that layout.
    EXPECT_EQ(f.file(),
              "\r\nOrvix 3|NET|NET,192.168.1.7|front desk\r\nP47|COM|COM3,BAUDRATE_9600|" +
                  gbkNote + "\r\n");
    // An index past the last row is refused with BadIndex.
    EXPECT_EQ(f.list.remove(5), PrinterListError::BadIndex);
}

TEST(PrinterList, RefusesFieldsThatWouldBreakTheFileAndWritesNothing) {
    Fixture f;
    f.dir.write("PrinterList.txt", "P47|USB|USB|\r\n");
    const std::string before = f.file();
    struct Case {
        PrinterRecord record;
        PrinterListError error;
    } cases[] = {
        {{"P47", "USB", "USB", "a|b"}, PrinterListError::FieldBreaksLine},
        {{"P47", "USB", "USB", "line\r\nbreak"}, PrinterListError::FieldBreaksLine},
        {{"P47", "NET", "NET,1.2.3.4\n", ""}, PrinterListError::FieldBreaksLine},
        {{"P47", "USB", "USB", std::string(65, 'n')}, PrinterListError::NotesTooLong},
        {{"P47", "USB", "USB", "Ω ∑ ☃"}, PrinterListError::NotInCodePage},
    };
    for (const auto& c : cases) {
        // Each bad record is refused by both append and replace: a '|' or a line break in any
        // field, notes of 65 characters, and characters that GBK cannot hold. The file is left as
        // it was.
        EXPECT_EQ(f.list.append(c.record), c.error) << c.record.notes;
        EXPECT_EQ(f.list.replace(0, c.record), c.error) << c.record.notes;
        EXPECT_FALSE(messageKeyOf(c.error).empty());
    }
    EXPECT_EQ(f.file(), before);
    // 64 characters of Chinese text are fine: the limit counts characters.
    std::string sixtyFour;
    // 64 copies of "标" take 192 bytes in UTF-8 but pass, because the limit counts characters.
    for (int i = 0; i < 64; ++i)
        sixtyFour += "标";
    EXPECT_EQ(f.list.append({"P47", "USB", "USB", sixtyFour}), PrinterListError::None);
}

TEST(PrinterList, DeleteKeepsLinesThatCannotBeShown) {
    Fixture f;
    f.dir.write("PrinterList.txt", "P47|USB|USB|\r\nhalf a line\r\nZR-B400|USB|USB|\r\n");
    f.list.load();
    ASSERT_EQ(f.list.rows().size(), 2u);
    // remove indexes rows(), not lines of the file: row 1 is ZR-B400, and "half a line" is kept.
    ASSERT_EQ(f.list.remove(1), PrinterListError::None);
    EXPECT_EQ(f.file(), "\r\nP47|USB|USB|\r\nhalf a line\r\n");
}

// ---- nothing of the list is lost ----

namespace {

std::string utf16le(const std::string& utf8) {
    return utf8ToCodePage(utf8, 1200).text;
}

}  // namespace

TEST(PrinterList, LinesThatCannotBeDecodedAreKeptByteForByteOnEveryRewrite) {
    // A byte no code page line can hold, a GBK line read as UTF-8 after the
    // printer code page changed, a NUL byte.
    const std::string bad =
        "KD-200|USB|USB|\xFF\xFE"
        "bad";
    // GBK bytes that are not valid UTF-8, so under code page 65001 the line cannot be decoded.
    const std::string gbk = "P47|USB|USB|" + utf8ToCodePage("标签机", 936).text;
    // The explicit length of 14 keeps the embedded NUL, where the literal alone would end the
    // string.
    const std::string nul = std::string("ZR|USB|USB|a\0b", 14);
    struct Case {
        const char* name;
        int codePage;
        std::string hidden;
    } cases[] = {{"invalid GBK", 936, bad}, {"GBK under UTF-8", 65001, gbk}, {"NUL", 936, nul}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        PrinterList list(dir.path(), c.codePage);
        dir.write("PrinterList.txt", "ZR-B400|USB|USB|good\r\n" + c.hidden + "\r\n");
        ASSERT_EQ(list.load(), PrinterListError::None);
        ASSERT_EQ(list.rows().size(), 1u);
        ASSERT_EQ(list.hiddenLines().size(), 1u);
        // lineNumber counts file lines from 1, including lines that become rows.
        EXPECT_EQ(list.hiddenLines()[0].lineNumber, 2);
        EXPECT_TRUE(list.hiddenLines()[0].undecodable);
        EXPECT_NE(list.hiddenLineNotes()[0].find("PrinterList.txt: line 2 "), std::string::npos);

        ASSERT_EQ(list.append({"ZR-B400", "USB", "USB", "new"}), PrinterListError::None);
        ASSERT_EQ(list.replace(0, {"ZR-B400", "LPT", "/dev/lp0", "desk"}), PrinterListError::None);
        ASSERT_EQ(list.remove(1), PrinterListError::None);
        // After append, replace and remove, the hidden line is still byte-identical and sits after
        // the shown rows.
        EXPECT_EQ(vexa::test::readFile(dir.file("PrinterList.txt")),
                  "\r\nZR-B400|LPT|/dev/lp0|desk\r\n" + c.hidden + "\r\n");
    }
}

TEST(PrinterList, ByteOrderMarksChooseTheEncodingAndStay) {
    struct Case {
        const char* name;
        std::string bom;
        std::string (*encode)(const std::string&);
    } cases[] = {
        {"UTF-8", "\xEF\xBB\xBF", [](const std::string& s) { return s; }},
        {"UTF-16LE", "\xFF\xFE", utf16le},
        {"UTF-16BE", "\xFE\xFF", [](const std::string& s) { return utf8ToCodePage(s, 1201).text; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        PrinterList list(dir.path(), 936);
        dir.write("PrinterList.txt", c.bom + c.encode("P47|USB|USB|标签机\r\n"));
        ASSERT_EQ(list.load(), PrinterListError::None);
        ASSERT_EQ(list.rows().size(), 1u);
        EXPECT_EQ(list.rows()[0].notes, "标签机");
        // "☃" is in no GBK table: the file's own encoding holds it.
        ASSERT_EQ(list.append({"ZR-B400", "USB", "USB", "☃"}), PrinterListError::None);
        EXPECT_EQ(vexa::test::readFile(dir.file("PrinterList.txt")),
                  c.bom + c.encode("P47|USB|USB|标签机\r\nZR-B400|USB|USB|☃\r\n"));
    }
}

TEST(PrinterList, CrAndLfAndCrLfEachEndALine) {
    TempDir dir;
    PrinterList list(dir.path(), 936);
    // CR, LF and CRLF each end a line, so "\r\r" gives empty lines that are skipped. A last line
    // with no line end is still read.
    dir.write("PrinterList.txt", "A|USB|USB|1\rB|USB|USB|2\nC|USB|USB|3\r\n\r\rD|USB|USB|4");
    ASSERT_EQ(list.load(), PrinterListError::None);
    ASSERT_EQ(list.rows().size(), 4u);
    EXPECT_EQ(list.rows()[0].notes, "1");
    EXPECT_EQ(list.rows()[3].model, "D");
    EXPECT_TRUE(list.hiddenLines().empty());
    // In a UTF-16 file too, where a line end is two bytes.
    dir.write("PrinterList.txt", "\xFF\xFE" + utf16le("A|USB|USB|1\rB|USB|USB|2\nC|USB|USB|3"));
    ASSERT_EQ(list.load(), PrinterListError::None);
    EXPECT_EQ(list.rows().size(), 3u);
}

TEST(PrinterList, AListThatCannotBeReadIsAnErrorAndIsNeverWritten) {
    TempDir dir;
    PrinterList list(dir.path(), 936);
    // A folder where the file should be: opening works, reading fails.
    std::filesystem::create_directory(dir.file("PrinterList.txt"));
    EXPECT_EQ(list.load(), PrinterListError::ReadFailed);
    EXPECT_NE(list.detail().find("PrinterList.txt: Is a directory"), std::string::npos);
    // A list that failed to read is not blank, so ensureNotEmpty and every edit refuse to write
    // over it.
    EXPECT_FALSE(list.blank());
    const PrinterRecord r{"P47", "USB", "USB", ""};
    EXPECT_EQ(list.append(r), PrinterListError::ReadFailed);
    EXPECT_EQ(list.replace(0, r), PrinterListError::ReadFailed);
    EXPECT_EQ(list.remove(0), PrinterListError::ReadFailed);
    EXPECT_EQ(list.ensureNotEmpty("P47"), PrinterListError::ReadFailed);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("PrinterList.txt")));
    EXPECT_EQ(messageKeyOf(PrinterListError::ReadFailed), "_Err_PrinterListRead");
}

TEST(PrinterList, OnlyAMissingOrBlankListIsMadeAnew) {
    struct Case {
        const char* name;
        std::optional<std::string> file;
        bool written;
    } cases[] = {
        {"missing", std::nullopt, true},
        {"blank", std::string(" \r\n\t\r\n"), true},
        {"only a byte-order mark", std::string("\xEF\xBB\xBF\r\n"), true},
        {"lines that cannot be shown", std::string("\xFF\xFE\r\nhalf|a line\r\n"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        PrinterList list(dir.path(), 936);
        if (c.file)
            dir.write("PrinterList.txt", *c.file);
        ASSERT_EQ(list.ensureNotEmpty("P47"), PrinterListError::None);
        if (c.written) {
            ASSERT_EQ(list.rows().size(), 1u);
            EXPECT_EQ(list.rows()[0].model, "P47");
        } else {
            EXPECT_TRUE(list.rows().empty());
            EXPECT_EQ(vexa::test::readFile(dir.file("PrinterList.txt")), *c.file);
        }
    }
}

TEST(PrinterList, ChangesFromManyWritersAtOnceAllSurvive) {
    TempDir dir;
    dir.write("PrinterList.txt", "P47|USB|USB|first\r\n");
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int i = 0; i < 20; ++i)
        writers.emplace_back([&, i] {
            // Each writer has its own list object, as each program has.
            PrinterList own(dir.path(), 936);
            // Each thread appends through its own object without calling load, so every append
            // must start from the file as it currently is on disk.
            if (own.append({"P47", "NET", "NET,10.0.0." + std::to_string(i), ""}) !=
                PrinterListError::None)
                ++failures;
        });
    for (auto& w : writers)
        w.join();
    EXPECT_EQ(failures, 0);
    PrinterList list(dir.path(), 936);
    ASSERT_EQ(list.load(), PrinterListError::None);
    // 1 original row plus 20 appended rows gives 21 rows.
    EXPECT_EQ(list.rows().size(), 21u);
}
