#include "app/printer_list.h"

#include <gtest/gtest.h>

#include "app/codepage.h"
#include "test_support.h"

using namespace vexa::app;
using vexa::test::TempDir;

namespace {

struct Fixture {
    TempDir dir;
    PrinterList list{dir.path(), 936};
    std::string file() const { return vexa::test::readFile(dir.file("PrinterList.txt")); }
};

}  // namespace

TEST(PrinterList, ReadsRowsSkippingBlankAndShortLines) {
    Fixture f;
    f.dir.write("PrinterList.txt",
                "\r\nP47|USB|USB|desk\r\n   \r\nbroken|USB\r\nZR-B400|NET|NET,10.0.0.5\r\n"
                "LN-J63S|COM|/dev/ttyUSB0,BAUDRATE_9600|a|b\r\n");
    f.list.load();
    ASSERT_EQ(f.list.rows().size(), 3u);
    EXPECT_EQ(f.list.rows()[0].notes, "desk");
    EXPECT_EQ(f.list.rows()[1].port, "NET,10.0.0.5");
    EXPECT_EQ(f.list.rows()[1].notes, "");  // three fields: empty notes
    EXPECT_EQ(f.list.rows()[2].notes, "a");
}

TEST(PrinterList, AddModifyDeleteKeepTheFileFormat) {
    Fixture f;
    ASSERT_EQ(f.list.ensureNotEmpty("Orvix 3"), PrinterListError::None);
    EXPECT_EQ(f.file(), "Orvix 3|USB|USB|\r\n");
    EXPECT_EQ(f.list.ensureNotEmpty("P47"), PrinterListError::None);  // not empty any more
    ASSERT_EQ(f.list.append({"P47", "COM", "COM3,BAUDRATE_9600", "标签机"}),
              PrinterListError::None);
    ASSERT_EQ(f.list.append({"ZR-B400", "LPT", "LPT1", ""}), PrinterListError::None);
    const std::string gbkNote = utf8ToCodePage("标签机", 936).text;
    EXPECT_EQ(f.file(), "Orvix 3|USB|USB|\r\nP47|COM|COM3,BAUDRATE_9600|" + gbkNote +
                            "\r\nZR-B400|LPT|LPT1|\r\n");
    EXPECT_EQ(f.list.rows()[1].notes, "标签机");

    ASSERT_EQ(f.list.replace(0, {"Orvix 3", "NET", "NET,192.168.1.7", "front desk"}),
              PrinterListError::None);
    EXPECT_EQ(f.list.rows()[0].port, "NET,192.168.1.7");

    ASSERT_EQ(f.list.remove(2), PrinterListError::None);
    EXPECT_EQ(f.file(),
              "\r\nOrvix 3|NET|NET,192.168.1.7|front desk\r\nP47|COM|COM3,BAUDRATE_9600|" +
                  gbkNote + "\r\n");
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
        EXPECT_EQ(f.list.append(c.record), c.error) << c.record.notes;
        EXPECT_EQ(f.list.replace(0, c.record), c.error) << c.record.notes;
        EXPECT_FALSE(messageKeyOf(c.error).empty());
    }
    EXPECT_EQ(f.file(), before);
    // 64 characters of Chinese text are fine: the limit counts characters.
    std::string sixtyFour;
    for (int i = 0; i < 64; ++i)
        sixtyFour += "标";
    EXPECT_EQ(f.list.append({"P47", "USB", "USB", sixtyFour}), PrinterListError::None);
}

TEST(PrinterList, DeleteKeepsLinesThatCannotBeShown) {
    Fixture f;
    f.dir.write("PrinterList.txt", "P47|USB|USB|\r\nhalf a line\r\nZR-B400|USB|USB|\r\n");
    f.list.load();
    ASSERT_EQ(f.list.rows().size(), 2u);
    ASSERT_EQ(f.list.remove(1), PrinterListError::None);
    EXPECT_EQ(f.file(), "\r\nP47|USB|USB|\r\nhalf a line\r\n");
}
