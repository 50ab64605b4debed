// Test-text printing: the programs byte for byte, the choices that shape
// them (size checks, language, program type) and the print on a scripted
// printer, for the three windows.
#include "functions/test_text.h"

#include "functions_fixture.h"

namespace vexa::functions {
namespace {

using test::bytesOf;
using vexa::test::ByteVec;

// The text of each write of a program, in order.
std::vector<std::string> textsOf(const TestTextProgram& p) {
    std::vector<std::string> out;
    for (const ProgramWrite& w : p.writes)
        out.push_back(toString(w.bytes));
    return out;
}

// The key/value setval request, built byte for byte to compare with what a program writes.
std::string kvSetVal(std::string_view key, std::string_view value) {
    return "\x1B\x1C& V1 setval \"" + std::string(key) + "\" \"" + std::string(value) + "\"\r\n";
}

// ---- programs -----------------------------------------------------------------

TEST(TestTextProgram, TsplLabelTwoLinesBetweenSizeAndPrint) {
    // Default facts: TSPL, a 30 × 30 mm label and font "0" at scale 1. Each line sits 54 dots
    // below the one before (10, then 64).
    TestTextFacts facts;
    const BuiltProgram b = tsplLabelProgram(facts, {}, {"AB", "CD"});
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.program.language, "tspl");
    EXPECT_EQ(textsOf(b.program),
              (std::vector<std::string>{"CLS\r\n", "SIZE 30 mm,30 mm\r\n",
                                        "TEXT 10,10,\"0\",0,1,1,\"AB\"\r\n",
                                        "TEXT 10,64,\"0\",0,1,1,\"CD\"\r\n", "PRINT 1\r\n"}));
    EXPECT_EQ(b.program.writes.front().check, WriteCheck::StopFirst) << "a failed CLS ends it";
    // Only the first write ends the print when it fails; PRINT's result is reported instead.
    EXPECT_EQ(b.program.writes.back().check, WriteCheck::Reported);
}

TEST(TestTextProgram, PlaceholdersTypedInALineArePrintedLiterally) {
    // Typed text does not go through the {n} formatter.
    const BuiltProgram b = tsplLabelProgram({}, {}, {"{0} {1} {2}"});
    EXPECT_EQ(toString(b.program.writes[2].bytes), "TEXT 10,10,\"0\",0,1,1,\"{0} {1} {2}\"\r\n");
}

TEST(TestTextProgram, TsplFontByModel) {
    // A vector-font model gets font "9", scaled 50 × 50.
    TestTextFacts vector;
    vector.vectorFont = true;
    EXPECT_EQ(toString(tsplLabelProgram(vector, {}, {"A"}).program.writes[2].bytes),
              "TEXT 10,10,\"9\",0,50,50,\"A\"\r\n");

    // KT550 with UTF-8: viet_mode first, font "Z", the line in UTF-8
    // while the other commands stay in the printer code page.
    TestTextFacts kt550;
    kt550.kt550 = true;
    TestTextChoices utf8;
    utf8.codePage = kUtf8CodePage;
    const BuiltProgram b = tsplLabelProgram(kt550, utf8, {"Tiếng"});
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(textsOf(b.program), (std::vector<std::string>{
                                      kvSetVal("viet_mode", "2"), "CLS\r\n", "SIZE 30 mm,30 mm\r\n",
                                      "TEXT 10,10,\"Z\",0,1,1,\"Tiếng\"\r\n", "PRINT 1\r\n"}));
    // Another code page changes nothing for KT550 but the box; GBK holds "中".
    TestTextChoices gbk;
    gbk.codePage = 936;
    // In code page 936 the character is the two bytes D6 D0. There is no viet_mode because the
    // code page is not UTF-8.
    const BuiltProgram g = tsplLabelProgram(kt550, gbk, {"中"});
    EXPECT_EQ(g.program.writes.size(), 4u) << "no viet_mode";
    EXPECT_EQ(g.program.writes[2].bytes,
              (Bytes{'T', 'E', 'X', 'T', ' ', '1', '0', ',', '1',  '0',  ',', '"',  '0', '"',
                     ',', '0', ',', '1', ',', '1', ',', '"', 0xD6, 0xD0, '"', '\r', '\n'}));
}

TEST(TestTextProgram, CpclLabels) {
    TestTextFacts facts;
    // One label per line: each line gets its own header, TEXT and PRINT.
    EXPECT_EQ(textsOf(cpclLabelPerLine(facts, {"A", "B"}).program),
              (std::vector<std::string>{"! 0 200 200 80 1\r\nTEXT 5 0 30 40 A\r\nPRINT\r\n",
                                        "! 0 200 200 80 1\r\nTEXT 5 0 30 40 B\r\nPRINT\r\n"}));
    // 48 mm becomes PW 384, at 8 dots to the millimetre.
    TestTextChoices size;
    size.width = "48";
    size.height = "abc";  // not a number: 1680 dots
    // In the whole label each line has its own TEXT, at y 10 and then 64. The true flag adds FORM
    // before PRINT; the false case below ends with PRINT alone.
    EXPECT_EQ(
        textsOf(cpclWholeLabel(facts, size, {"A", "B"}, true).program),
        (std::vector<std::string>{"! 0 200 200 1680 1\r\n", " PW 384\r\n", "TEXT 5 0 10 10 A\r\n",
                                  "TEXT 5 0 10 64 B\r\n", "FORM\r\nPRINT\r\n"}));
    EXPECT_EQ(toString(cpclWholeLabel(facts, {}, {"A"}, false).program.writes.back().bytes),
              "PRINT\r\n");
}

// One general-program case: the type, the lines, the expected single write and the language tag.
struct GeneralCase {
    const char* name;
    TextProgramType type;
    std::vector<std::string> lines;
    std::string program;
    std::string language;
};

class GeneralProgramTest : public ::testing::TestWithParam<GeneralCase> {};

TEST_P(GeneralProgramTest, ByteForByte) {
    const GeneralCase& c = GetParam();
    // Default facts and choices. Every general program here is one write.
    const BuiltProgram b = generalProgram({}, {}, c.lines, c.type);
    ASSERT_TRUE(b.ok);
    ASSERT_EQ(b.program.writes.size(), 1u);
    EXPECT_EQ(toString(b.program.writes[0].bytes), c.program);
    EXPECT_EQ(b.program.language, c.language);
}

// Each ZPL label length is 54 dots per line plus 100: 208 for two lines, 262 for three. TextLf
// joins lines with CR LF but ends the last with LF alone. The CPCL type puts only the first line
// in a TEXT command and the rest as plain lines.
INSTANTIATE_TEST_SUITE_P(
    Types, GeneralProgramTest,
    ::testing::Values(GeneralCase{"ZplTrueType",
                                  TextProgramType::ZplTrueType,
                                  {"A", "B"},
                                  "^XA\r\n^LL208^FO0,10^A@N,50,50,E:SIMSUN.TTF^FDA^FS\r\n"
                                  "^FO0,64^A@N,50,50,E:SIMSUN.TTF^FDB^FS\r\n^XZ\r\n",
                                  "zpl"},
                      // Three lines declare a label 3 x 54 + 100 = 262 dots long.
                      GeneralCase{"ZplThreeLines",
                                  TextProgramType::Zpl,
                                  {"A", "B", "C"},
                                  "^XA\r\n^LL262\r\n^LH0,0\r\n"
                                  "^FO0,10^CI14^A@N,24,24,E:SIMSUN.TTF^FDA^FS\r\n"
                                  "^FO0,64^CI14^A@N,24,24,E:SIMSUN.TTF^FDB^FS\r\n"
                                  "^FO0,118^CI14^A@N,24,24,E:SIMSUN.TTF^FDC^FS\r\n^XZ\r\n",
                                  "zpl"},
                      GeneralCase{"EplKeepsTheLeftEdge",
                                  TextProgramType::Epl,
                                  {"A", "B"},
                                  "N\r\nA10,10,0,1,2,2,N,\"A\"\r\nA10,64,0,1,2,2,N,\"B\"\r\nP1\r\n",
                                  "epl"},
                      GeneralCase{
                          "TextCrLf", TextProgramType::TextCrLf, {"A", "B"}, "A\r\nB\r\n", "txt"},
                      GeneralCase{"TextLf", TextProgramType::TextLf, {"A", "B"}, "A\r\nB\n", "txt"},
                      GeneralCase{"CpclWholeText",
                                  TextProgramType::Cpcl,
                                  {"A", "B"},
                                  "! 0 200 200 80 1\r\nTEXT 5 0 30 40 A\r\nB\r\nPRINT\r\n",
                                  "cpcl"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(TestTextProgram, GeneralVariantsOfTheModel) {
    TestTextFacts cp200;
    // These facts make the printable height the label height (160). Rows step from y 40 by the row
    // height: "x" falls back to 30, giving 70, and 45 gives 85.
    cp200.printableHeightRow = cp200.lineSplit = cp200.rowHeightRow = true;
    TestTextChoices c;
    c.printableHeight = "160";
    c.rowHeight = "x";  // not a number: 30
    EXPECT_EQ(
        toString(
            generalProgram(cp200, c, {"A", "B"}, TextProgramType::Cpcl).program.writes[0].bytes),
        "! 0 200 200 160 1\r\nTEXT 5 0 30 40 A\r\nTEXT 5 0 30 70 B\r\nPRINT\r\n");
    c.rowHeight = "45";
    EXPECT_EQ(
        toString(
            generalProgram(cp200, c, {"A", "B"}, TextProgramType::Cpcl).program.writes[0].bytes),
        "! 0 200 200 160 1\r\nTEXT 5 0 30 40 A\r\nTEXT 5 0 30 85 B\r\nPRINT\r\n");

    TestTextFacts wq336;
    // send1B53First puts 1B 53 as a write of its own before the text, and feedCount comes out as
    // feedLines.
    wq336.send1B53First = true;
    wq336.feedCount = 3;
    const BuiltProgram b = generalProgram(wq336, {}, {"A"}, TextProgramType::TextLf, true);
    ASSERT_EQ(b.program.writes.size(), 2u);
    EXPECT_EQ(b.program.writes[0].bytes, (Bytes{0x1B, 0x53}));
    EXPECT_EQ(b.program.feedLines, 3);

    TestTextFacts kt550;
    kt550.kt550 = true;
    TestTextChoices utf8;
    utf8.codePage = kUtf8CodePage;
    // With UTF-8 on KT550, ZPL gets viet_mode first and ^CI32, and one line gives ^LL154 (54 +
    // 100).
    EXPECT_EQ(
        toString(generalProgram(kt550, utf8, {"A"}, TextProgramType::Zpl).program.writes[0].bytes),
        kvSetVal("viet_mode", "2") +
            "^XA\r\n^CI32\r\n^LL154\r\n^LH0,0\r\n^FO0,10^AZN,24,12^FDA^FS\r\n^XZ\r\n");
}

TEST(TestTextProgram, ACharacterTheCodePageCannotHoldIsRefusedAndNamed) {
    TestTextChoices latin;
    latin.codePage = 1252;
    // Ж is outside code page 1252, so the build stops, names the character with its code point and
    // the page, and writes nothing.
    const BuiltProgram b = generalProgram({}, latin, {"Grüße", "Жук"}, TextProgramType::TextLf);
    EXPECT_FALSE(b.ok);
    EXPECT_EQ(b.badCharacter, "Ж (U+0416)");
    EXPECT_EQ(b.codePage, 1252);
    EXPECT_TRUE(b.program.writes.empty()) << "never sent as \"?\"";
    // The same text in 1251 converts.
    latin.codePage = 1251;
    EXPECT_TRUE(generalProgram({}, latin, {"Жук"}, TextProgramType::TextLf).ok);
}

// ---- choices --------------------------------------------------------------------

TEST(TestTextChoice, SizeChecksOnLeavingTheBoxes) {
    // Width is held between 10 and the paper width, and height between 10 and 210. Empty counts as
    // too small, so "" gives 10 and 10, and "300" gives 48 and 210.
    struct Case {
        std::string typed;
        std::string width;   // paper 48 mm
        std::string height;  // at most 210
    };
    for (const Case& c : {Case{"5", "10", "10"}, Case{"300", "48", "210"}, Case{"30", "30", "30"},
                          Case{"", "10", "10"}, Case{"48", "48", "48"}, Case{"210", "48", "210"}}) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(checkLabelWidth(c.typed, "48").value, c.width);
        EXPECT_EQ(checkLabelHeight(c.typed).value, c.height);
    }
    // adjusted says the typed value was changed, and why says the reason.
    EXPECT_TRUE(checkLabelWidth("5", "48").adjusted);
    EXPECT_EQ(checkLabelWidth("5", "48").why, "below 10 mm");
    EXPECT_FALSE(checkLabelWidth("30", "48").adjusted);
}

TEST(TestTextChoice, LinesOfATypedText) {
    // CR LF and LF both split. A final break adds no line, an inner empty line stays, and empty
    // text gives no lines.
    EXPECT_EQ(splitTestTextLines("AB\r\nCD"), (std::vector<std::string>{"AB", "CD"}));
    EXPECT_EQ(splitTestTextLines("AB\nCD\n"), (std::vector<std::string>{"AB", "CD"}));
    EXPECT_EQ(splitTestTextLines("AB\n\nCD"), (std::vector<std::string>{"AB", "", "CD"}));
    EXPECT_TRUE(splitTestTextLines("").empty());
}

struct TypeCase {
    const char* name;
    app::Protocol protocol;
    bool v400pro;
    bool queryAllowed;
    int mapping;
    std::optional<int> answer;
    TextProgramType type;
    bool feed;
    bool failed;
};

TEST(TestTextChoice, ProgramTypeByLanguageAndPaperMode) {
    // Non-CPCL languages choose the type directly. CPCL maps the paper-mode answer: mapping 1
    // gives CPCL on 1 and ZPL otherwise; mapping 2 gives CPCL on 0 and fed text otherwise; mapping
    // 3 gives text. With no permission or no answer, CR LF text goes out and queryFailed is set.
    const TypeCase cases[] = {
        {"V400PRO", app::kZpl, true, false, 0, {}, TextProgramType::ZplTrueType, false, false},
        {"ZPL", app::kZpl, false, false, 0, {}, TextProgramType::Zpl, false, false},
        {"EPL", app::kEpl, false, false, 0, {}, TextProgramType::Epl, false, false},
        {"ESC", app::kEsc, false, false, 0, {}, TextProgramType::TextLf, false, false},
        {"CpclNotAllowed", app::kCpcl, false, false, 1, 1, TextProgramType::TextCrLf, false, true},
        {"CpclNoAnswer", app::kCpcl, false, true, 1, {}, TextProgramType::TextCrLf, false, true},
        {"Mapping1One", app::kCpcl, false, true, 1, 1, TextProgramType::Cpcl, false, false},
        {"Mapping1Other", app::kCpcl, false, true, 1, 0, TextProgramType::Zpl, false, false},
        {"Mapping2Zero", app::kCpcl, false, true, 2, 0, TextProgramType::Cpcl, false, false},
        {"Mapping2Other", app::kCpcl, false, true, 2, 7, TextProgramType::TextCrLf, true, false},
        {"Mapping3", app::kCpcl, false, true, 3, 1, TextProgramType::TextCrLf, false, false},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestTextFacts f;
        f.protocol = c.protocol;
        f.v400pro = c.v400pro;
        // The query is enabled in every row, so only the permission, the mapping and the answer
        // decide.
        f.queryEnabled = true;
        f.queryAllowed = c.queryAllowed;
        f.modeMapping = c.mapping;
        const ProgramTypeChoice choice = chooseProgramType(f, c.answer);
        EXPECT_EQ(choice.type, c.type);
        EXPECT_EQ(choice.feedByLineBreaks, c.feed);
        EXPECT_EQ(choice.queryFailed, c.failed);
    }
    // queryEnabled is left false, so there is no query and a missing answer is no failure.
    TestTextFacts quiet;
    quiet.protocol = app::kCpcl;
    EXPECT_FALSE(chooseProgramType(quiet, std::nullopt).queryFailed)
        << "no query without PtQueryEnabled, and no box";
}

// ---- printing on a printer ------------------------------------------------------

class TestTextPrint : public test::FunctionsFixture {
  protected:
    // Texts the print notices use. The {0} of the read-failure text is filled with the
    // protocol-type word.
    TestTextPrint() {
        for (const char* key : {"_Err_ImportNull", "_Err_CodePageChar", "Lang_Word_ProtocolType"})
            ctx.texts[key] = key;
        ctx.texts["Lang_All_00010011_11"] = "Failed to read: {0}";
    }
    std::vector<std::string> written() const {
        std::vector<std::string> out;
        for (const auto& w : line->writes)
            out.push_back(std::string(w.begin(), w.end()));
        return out;
    }
};

TEST_F(TestTextPrint, LabelWindowSendsTheProgramAndClosesThePort) {
    select(netRow("ZR-B400"));
    EXPECT_EQ(testTextWindowFor(ctx), TestTextWindow::Label);
    TestTextChoices c;
    c.width = "40";
    // Width 40 reaches the SIZE line; the height stays 30.
    const TestTextResult r = printTestText(t, TestTextWindow::Label, c, {"AB", "CD"});
    EXPECT_EQ(r.outcome, TestTextOutcome::Printed);
    EXPECT_EQ(r.language, "tspl");
    EXPECT_EQ(written(), (std::vector<std::string>{
                             "CLS\r\n", "SIZE 40 mm,30 mm\r\n", "TEXT 10,10,\"0\",0,1,1,\"AB\"\r\n",
                             "TEXT 10,64,\"0\",0,1,1,\"CD\"\r\n", "PRINT 1\r\n"}));
    EXPECT_EQ(line->opens, 1);
    EXPECT_EQ(line->closes, 1);
}

TEST_F(TestTextPrint, FailuresOfTheLabelWindow) {
    select(netRow("ZR-B400"));
    // Nothing but blanks: the port opened, nothing was sent.
    TestTextResult r = printTestText(t, TestTextWindow::Label, {}, {"  "});
    EXPECT_EQ(r.outcome, TestTextOutcome::EmptyText);
    ASSERT_EQ(r.notices.size(), 1u);
    EXPECT_EQ(r.notices[0].key, "_Err_ImportNull");
    EXPECT_TRUE(line->writes.empty());
    // A failed CLS ends the print.
    line->failWrite = true;
    r = printTestText(t, TestTextWindow::Label, {}, {"A"});
    EXPECT_EQ(r.outcome, TestTextOutcome::WriteFailed);
    ASSERT_EQ(r.notices.size(), 1u);
    EXPECT_EQ(r.notices[0].key, "_Err_WriteData");
    // The port does not open.
    line->failWrite = false;
    line->failOpen = true;
    r = printTestText(t, TestTextWindow::Label, {}, {"A"});
    EXPECT_EQ(r.outcome, TestTextOutcome::OpenFailed);
    EXPECT_EQ(r.notices.at(0).key, "_Err_OpenPort");
    // The failed open is the only one not closed.
    EXPECT_EQ(line->opens, line->closes + 1) << "each port that opened was closed";
}

TEST_F(TestTextPrint, RefusedBeforeThePortOpens) {
    select(netRow("ZR-B400"));
    // Code page 1252 cannot hold Ж. The text is refused, with the character as the notice's
    // argument, before any port opens.
    ctx.options.printerCodePage = 1252;
    const TestTextResult r = printTestText(t, TestTextWindow::Label, {}, {"Жук"});
    EXPECT_EQ(r.outcome, TestTextOutcome::Refused);
    EXPECT_EQ(r.notices.at(0).key, "_Err_CodePageChar");
    EXPECT_EQ(r.notices.at(0).args.at(0), "Ж (U+0416)");
    EXPECT_EQ(line->opens, 0);
}

TEST_F(TestTextPrint, GeneralWindowAsksThePaperModeOfACpclPrinter) {
    select(netRow("CP-200"));
    // With the current SDK set to CPCL, the general window is the one chosen.
    ctx.printer.currentSdk = app::kCpcl;
    EXPECT_EQ(testTextWindowFor(ctx), TestTextWindow::General);
    // Key 0x138 answers 1: mapping 1 gives the CPCL program (type 6).
    line->reply({0x01});
    // The first write asks for key 0x138. The second is the CPCL program, the same one the CP-200
    // facts above give: height 160, rows 30 apart.
    TestTextResult r = printTestText(t, TestTextWindow::General, {}, {"A", "B"});
    EXPECT_EQ(r.outcome, TestTextOutcome::Printed);
    EXPECT_EQ(r.language, "cpcl");
    ASSERT_EQ(line->writes.size(), 2u);
    EXPECT_EQ(line->writes[0], ByteVec({0x1B, 0x1C, 0x26, 0x20, 0x56, 0x31, 0x20, 'g', 'e', 't',
                                        'k', 'e', 'y', 0x0D, 0x0A, 0x01, 0x38, 0x01, 0x01}));
    EXPECT_EQ(written()[1],
              "! 0 200 200 160 1\r\nTEXT 5 0 30 40 A\r\nTEXT 5 0 30 70 B\r\nPRINT\r\n");
    EXPECT_TRUE(r.notices.empty());
    // No answer: the text goes as it is, with the box that says why.
    line->writes.clear();
    // Nothing is queued this time, so the key goes unanswered. The text is sent as CR LF lines,
    // with an info notice naming the protocol-type word.
    r = printTestText(t, TestTextWindow::General, {}, {"A", "B"});
    ASSERT_EQ(line->writes.size(), 2u);
    EXPECT_EQ(written()[1], "A\r\nB\r\n");
    ASSERT_EQ(r.notices.size(), 1u);
    EXPECT_EQ(r.notices[0].text, "Failed to read: Lang_Word_ProtocolType");
    EXPECT_EQ(r.notices[0].kind, app::NoticeKind::Info);
}

TEST_F(TestTextPrint, GeneralWindowFeedsAfterTheTextWhenTheModeSaysSo) {
    select(netRow("CP-210"));
    ctx.printer.currentSdk = app::kCpcl;
    line->reply({0x05});  // mapping 2, not 0: the text with line feeds after it
    const TestTextResult r = printTestText(t, TestTextWindow::General, {}, {"A"});
    EXPECT_EQ(r.outcome, TestTextOutcome::Printed);
    const std::vector<std::string> all = written();
    // After the key request, the text is followed by three separate CR LF writes.
    EXPECT_EQ(std::vector<std::string>(all.begin() + 1, all.end()),
              (std::vector<std::string>{"A\r\n", "\r\n", "\r\n", "\r\n"}));
}

TEST_F(TestTextPrint, GeneralWindowOnAnEscPrinterSendsStandardModeFirst) {
    select(netRow("WQ336"));
    ctx.printer.currentSdk = app::kEsc;
    const TestTextResult r = printTestText(t, TestTextWindow::General, {}, {"Hello"});
    EXPECT_EQ(r.outcome, TestTextOutcome::Printed);
    // The ESC general program sends 1B 53 first, then the text as LF-ended lines.
    EXPECT_EQ(written(), (std::vector<std::string>{"\x1BS", "Hello\n"}));
    EXPECT_EQ(t.printerModel(device::LibraryKind::Esc), ctx.printer.sdkModelName)
        << "the window makes the ESC library's printer object";
}

}  // namespace
}  // namespace vexa::functions
