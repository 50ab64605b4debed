// The printer-information values and the printer-status list over the real
// transport and a scripted printer.
#include "functions/printer_information.h"
#include "functions/printer_status.h"
#include "functions_fixture.h"

namespace vexa::functions {
namespace {

using test::bytesOf;
using test::ByteVec;
using test::kvRequest;
using FunctionsFixture = test::FunctionsFixture;

// ---- printer information ----

struct Value {
    // One shown field as the test compares it: whether the window shows it, and its text. The
    // defaulted == lets EXPECT_EQ compare whole values.
    bool visible = true;
    std::string text = {};
    bool operator==(const Value&) const = default;
};

// One parameterized case. Its name becomes the test's suffix through the generator at the end of
// the instantiation, so each name must be a unique, valid identifier.
struct InfoCase {
    const char* name = "";
    std::string model = {};
    // The reply to each request in order (date, length, version); nullopt = silent.
    std::vector<std::optional<ByteVec>> replies = {};
    Value date = {}, length = {}, version = {};
    std::string listAlso = {};  // "KEY" the model is listed under as well
};

// Lets googletest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const InfoCase& c, std::ostream* os) {
    *os << c.name;
}

class InformationTest : public test::FunctionsFixture,
                        public ::testing::WithParamInterface<InfoCase> {};

// A field the model does not show: invisible and empty. The date of every vendor-command model
// below is one.
const Value kHidden{false, ""};
// A field that is shown but whose read failed. Its text is the read-error key itself, because the
// fixture maps each text key to its own name.
const Value kReadError{true, "_Err_ReadData"};

TEST_P(InformationTest, ShowsEachValueOrItsOwnFailure) {
    const InfoCase& c = GetParam();
    // Done before select so that the selection reads the edited list; addToCapability clears the
    // profile cache for this.
    if (!c.listAlso.empty())
        addToCapability(c.listAlso, c.model);
    select(netRow(c.model));
    // Replies are queued before the read and used one per request, in order. The vector's length
    // is how many requests the model makes: two for the vendor commands (length, version), three
    // for key/value models.
    for (const auto& r : c.replies) {
        if (r)
            line->reply(*r);
        else
            line->silent();
    }

    const PrinterInformation info = readPrinterInformation(t);

    // Every case opens the port; the failures here belong to single values, not to the port.
    EXPECT_TRUE(info.opened);
    EXPECT_EQ((Value{info.produceDate.visible, info.produceDate.text}), c.date);
    EXPECT_EQ((Value{info.printLength.visible, info.printLength.text}), c.length);
    EXPECT_EQ((Value{info.firmwareVersion.visible, info.firmwareVersion.text}), c.version);
    // ok follows the text: it is false exactly when the length shows the read error.
    EXPECT_EQ(info.printLength.ok, c.length.text != "_Err_ReadData");
    // A failed value shows in its own field, never as a box.
    EXPECT_TRUE(ui.boxes.empty());
    // Equal counts mean that the port opened for the read was closed again.
    EXPECT_EQ(line->opens, line->closes);
}

// 0x2710 is 10000 in four big-endian bytes. The cases read it as 30 m on ZR-B400 and MRV7 (3 mm
// per count) and as 10 m on DQ-207B (millimetres).
const ByteVec k10000 = {0x00, 0x00, 0x27, 0x10};

// The expected texts trace the conversions. Vendor journeys are signed counts at 3 mm each: 123456
// gives 370.368 m, and 0xFFFFFF9C (-100) gives -0.3 m. Key/value mileage goes at 0.0254 m per
// unit, rounded to two places: 1000 gives 25.4m, 7 gives 0.18m, 123 gives 3.12m. A fourth version
// byte adds .Beta unless it is 0. Too few bytes, a non-integer, or KD-200's seven-digit date fail.
// A silent GDS date stays visible but empty.
INSTANTIATE_TEST_SUITE_P(
    Values, InformationTest,
    ::testing::Values(InfoCase{"VendorCommands",
                               "ZR-B400",
                               {k10000, ByteVec{1, 2, 3}},
                               kHidden,
                               {true, "30 (m)"},
                               {true, "V 1.2.3"}},
                      InfoCase{"JourneyInMillimetres",
                               "DQ-207B",
                               {k10000, ByteVec{2, 1, 7}},
                               kHidden,
                               {true, "10 (m)"},
                               {true, "V 2.1.7"}},
                      InfoCase{"FractionalJourney",
                               "ZR-B400",
                               {ByteVec{0, 1, 0xE2, 0x40}, ByteVec{1, 0, 0}},
                               kHidden,
                               {true, "370.368 (m)"},
                               {true, "V 1.0.0"}},
                      InfoCase{"NegativeJourney",
                               "ZR-B400",
                               {ByteVec{0xFF, 0xFF, 0xFF, 0x9C}, ByteVec{1, 0, 0}},
                               kHidden,
                               {true, "-0.3 (m)"},
                               {true, "V 1.0.0"}},
                      InfoCase{"FourVersionBytesBeta",
                               "MRV7",
                               {k10000, ByteVec{1, 2, 3, 5}},
                               kHidden,
                               {true, "30 (m)"},
                               {true, "V 1.2.3.Beta5"}},
                      InfoCase{"FourVersionBytesRelease",
                               "MRV7",
                               {k10000, ByteVec{1, 2, 3, 0}},
                               kHidden,
                               {true, "30 (m)"},
                               {true, "V 1.2.3"}},
                      InfoCase{"TwoVersionBytes",
                               "ZR-B400",
                               {k10000, ByteVec{1, 2}},
                               kHidden,
                               {true, "30 (m)"},
                               kReadError},
                      InfoCase{"SilentPrinter",
                               "ZR-B400",
                               {std::nullopt, std::nullopt},
                               kHidden,
                               kReadError,
                               kReadError},
                      InfoCase{"ShortJourney",
                               "ZR-B400",
                               {ByteVec{0x27, 0x10}, ByteVec{1, 2, 3}},
                               kHidden,
                               kReadError,
                               {true, "V 1.2.3"}},
                      InfoCase{"KeyValue",
                               "KD-200",
                               {bytesOf("20240301"), bytesOf("1000"), bytesOf("V1.03.000")},
                               {true, "20240301"},
                               {true, "25.4m"},
                               {true, "V1.03.000"}},
                      InfoCase{"KeyValueFailures",
                               "KD-200",
                               {bytesOf("2024031"), bytesOf("12.5"), std::nullopt},
                               kReadError,
                               kReadError,
                               kReadError},
                      InfoCase{"EightByteDate",
                               "ZR-B400Q",
                               {ByteVec{'2', '0', '2', '4', 0, '3', '0', '1'}, bytesOf("7"),
                                bytesOf("V2")},
                               {true, "2024301"},
                               {true, "0.18m"},
                               {true, "V2"},
                               "GetProduceDateByGDS"},
                      InfoCase{"EightByteDateSilent",
                               "ZR-B400Q",
                               {std::nullopt, bytesOf("0"), bytesOf("V2")},
                               {true, ""},
                               {true, "0m"},
                               {true, "V2"},
                               "GetProduceDateByGDS"},
                      InfoCase{"PrinterVersionType1",
                               "P36",
                               {bytesOf("123"), bytesOf("P36_V1.2")},
                               kHidden,
                               {true, "3.12m"},
                               {true, "P36_V1.2"}}),
    [](const ::testing::TestParamInfo<InfoCase>& i) { return std::string(i.param.name); });

TEST_F(FunctionsFixture, InformationRequestsAndPauses) {
    addToCapability("GetProduceDateByGDS", "ZR-B400Q");
    select(netRow("ZR-B400Q"));
    line->reply(bytesOf("20240301"));
    line->reply(bytesOf("1000"));
    line->reply(bytesOf("V1"));
    readPrinterInformation(t);
    // The key/value model asks for date, mileage and version by name, in that order.
    const std::vector<ByteVec> expected = {kvRequest("getval", "factory_produce_time"),
                                           kvRequest("getval", "mileage"),
                                           kvRequest("getval", "version")};
    EXPECT_EQ(line->writes, expected);
    // The pauses across the three requests, counted by the fake clock.
    EXPECT_EQ(clock.sleptMs(), 150u);

    // Only the writes are cleared. The clock keeps its total, so the next check adds the second
    // read's 600 and 100 ms to the first 150.
    line->writes.clear();
    select(netRow("MRV7"));
    line->reply(k10000);
    line->reply({1, 2, 3, 4});
    readPrinterInformation(t);
    // MRV7 uses the vendor text commands and makes no date request.
    EXPECT_EQ(line->writes,
              (std::vector<ByteVec>{bytesOf("ZZZGETJOURNEY\r\n"), bytesOf("ZZZGETVERSION\r\n")}));
    EXPECT_EQ(clock.sleptMs(), 150u + 600 + 100);
}

TEST_F(FunctionsFixture, InformationOpenFailureShowsOneBoxAndNoValues) {
    select(netRow("ZR-B400"));
    line->failOpen = true;
    // The read returns the open failure as a notice instead of showing it. Nothing is written and
    // every value stays empty.
    const PrinterInformation info = readPrinterInformation(t);
    EXPECT_FALSE(info.opened);
    EXPECT_EQ(info.printLength.text, "");
    EXPECT_TRUE(line->writes.empty());
    EXPECT_TRUE(ui.boxes.empty()) << "the window shows it";
    app::showNotices(ui, info.notices);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "_Err_OpenPort:-4\nNET,10.0.0.1: scripted open failure");
}

// ---- printer status ----

ByteVec statusBlock(std::uint8_t byte17, std::uint8_t byte18, std::size_t size = 20) {
    // Twenty zero bytes with only 17 and 18 set, the two bytes the status decodes. A smaller size
    // makes a short reply, and the guards skip any byte that falls outside it.
    ByteVec b(size, 0);
    if (size > 17)
        b[17] = byte17;
    if (size > 18)
        b[18] = byte18;
    return b;
}

TEST(StatusBits, EveryConditionInTheWindowsOrder) {
    // With every bit of both bytes set, all 14 condition keys come out, in the order the list
    // shows them.
    const ByteVec all = statusBlock(0xFF, 0xFF);
    const std::vector<std::string> expected = {
        "FormPrinterStatus_HeadTooHot",       "FormPrinterStatus_StandBy",
        "FormPrinterStatus_Printing",         "FormPrinterStatus_TOF_Error",
        "FormPrinterStatus_LabelEnd",         "FormPrinterStatus_RibbonEnd",
        "FormPrinterStatus_LabelSeizing",     "FormPrinterStatus_LabelJumpping",
        "FormPrinterStatus_LabelCalibrating", "FormPrinterStatus_CutterError",
        "FormPrinterStatus_FormError",        "FormPrinterStatus_MemoryWriteError",
        "FormPrinterStatus_IllegalCommand",   "FormPrinterStatus_CoverOpen"};
    EXPECT_EQ(statusConditionKeys(all.data()), expected);
    // The converse: every other byte set and bytes 17 and 18 clear gives no condition.
    ByteVec others(20, 0xFF);
    others[17] = others[18] = 0;
    EXPECT_TRUE(statusConditionKeys(others.data()).empty()) << "only bytes 17 and 18 count";
}

TEST_F(FunctionsFixture, StatusListsTheSetConditionsAndRefreshesWithoutAppending) {
    select(netRow("ZR-B400"));
    // Two reads of the same status must each give the same three lines, not six, so each read
    // builds a fresh list.
    for (int i = 0; i < 2; ++i) {
        // One bit set in byte 17 and two in byte 18 give the three conditions.
        line->reply(statusBlock(0x20, 0x12));
        const PrinterStatus s = readPrinterStatus(t);
        ASSERT_TRUE(s.readOk) << "refresh " << i;
        EXPECT_EQ(s.lines, (std::vector<std::string>{"Standby", "Out of labels", "Cover open"}));
        // The text joins the lines, each ending in a newline.
        EXPECT_EQ(s.text, "Standby\nOut of labels\nCover open\n");
    }
    // One request per refresh. Each read has its own open and close, as the equal counts below
    // show.
    EXPECT_EQ(line->writes.size(), 2u);
    EXPECT_EQ(line->writes[1], kvRequest("getval", "printer_status"));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(line->opens, line->closes);
}

TEST_F(FunctionsFixture, StatusConditionMissingInTheLanguageIsNamedInEnglish) {
    // A language that lacks one condition: the condition is still listed, in
    // English, and never as an empty line.
    dir.write(
        "files/UtilityForLabelLanguage.ini",
        "[LanguageCollect]\nList=1033,1041\nDefaultLanguageID=1033\n"
        "[1033]\nFormPrinterStatus_StandBy=Standby\nFormPrinterStatus_LabelEnd=Out of labels\n"
        "FormPrinterStatus_CoverOpen=Cover open\n"
        "[1041]\nFormPrinterStatus_StandBy=待機中\nFormPrinterStatus_LabelEnd=ラベル切れ\n");
    // Without this the profile cache would keep the shipped language file.
    app::clearProfileCache();
    // 1041 lacks FormPrinterStatus_CoverOpen, so that line must come from 1033.
    ctx.languageId = "1041";
    select(netRow("ZR-B400"));
    line->reply(statusBlock(0x20, 0x12));
    const PrinterStatus s = readPrinterStatus(t);
    ASSERT_TRUE(s.readOk);
    EXPECT_EQ(s.lines, (std::vector<std::string>{"待機中", "ラベル切れ", "Cover open"}));
}

TEST_F(FunctionsFixture, StatusReadFailuresShowTheReadErrorAlone) {
    select(netRow("ZR-B400"));
    // 19 bytes leave byte 18 outside. A reply shorter than 20 bytes is a read failure even though
    // the port opened.
    line->reply(statusBlock(0x20, 0x12, 19));
    PrinterStatus s = readPrinterStatus(t);
    EXPECT_TRUE(s.opened);
    EXPECT_FALSE(s.readOk);
    EXPECT_TRUE(s.keys.empty());
    EXPECT_EQ(s.text, "_Err_ReadData");

    // No reply at all fails the same way.
    line->silent();
    EXPECT_EQ(readPrinterStatus(t).text, "_Err_ReadData");

    // A full block with no bit set is a successful read that lists nothing.
    line->reply(statusBlock(0, 0));
    s = readPrinterStatus(t);
    EXPECT_TRUE(s.readOk);
    EXPECT_EQ(s.text, "") << "no condition: an empty list";
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(FunctionsFixture, StatusOpenFailureShowsTheCodeAndCause) {
    select(netRow("ZR-B400"));
    line->failOpen = true;
    // Nothing is written before the port opens, and the failure comes back as a notice for the
    // caller to show.
    const PrinterStatus s = readPrinterStatus(t);
    EXPECT_FALSE(s.opened);
    EXPECT_TRUE(line->writes.empty());
    app::showNotices(ui, s.notices);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].kind, "error");
    // With its code and cause, as every other open error.
    EXPECT_EQ(ui.boxes[0].text, "_Err_OpenPort:-4\nNET,10.0.0.1: scripted open failure");
}

}  // namespace
}  // namespace vexa::functions
