/*
 * Builds and sends the test-text print for the selected printer. testTextWindowFor and
 * testTextFactsOf read the catalogue and context into a window choice and a TestTextFacts
 * snapshot. The check functions clamp the typed sizes, and splitTestTextLines turns the typed text
 * into lines. printTestText then takes either the label path (CPCL per line, CPCL whole label or
 * TSPL) or the general path, whose program type chooseProgramType picks from the protocol and an
 * optional paper-mode answer. ProgramBuilder turns each program into writes converted to a code
 * page and marks it refused at the first character that does not convert; sendProgram then writes
 * them in order under each write's check.
 */
#include "functions/test_text.h"

#include <algorithm>

#include "app/codepage.h"
#include "catalogue/catalogue.h"
#include "commands/key_value.h"
#include "commands/kv_frames.h"
#include "device/port_session.h"
#include "device/result_codes.h"
#include "functions/device_actions.h"
#include "lang/language.h"

namespace vexa::functions {

namespace {

// Line i sits at y = 10 + 54 × i in the label, ZPL and EPL programs, so the third line is at y
// 118. The ZPL label length is also derived from this step.
constexpr int kLineStep = 54;  // dots between two lines
constexpr int kMinSize = 10;   // mm
constexpr int kMaxHeight = 210;
// This key is read with the context's key bank before a general CPCL print; the byte key below is
// read with bank 1 for the whole CPCL label.
constexpr std::uint16_t kPaperModeKey = 0x138;
constexpr std::uint16_t kPaperModeByteKey = 0xCE;

// Breaks go only between lines: {"a","b"} gives "a\r\nb", and no lines give "".
std::string crlfJoined(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\r\n" : "") + lines[i];
    return text;
}

// Builds the writes of a program, converting each to its code page; the
// first character that does not convert ends the building.
class ProgramBuilder {
  public:
    explicit ProgramBuilder(std::string language) { built_.program.language = std::move(language); }

    // Once a conversion fails, ok stays false and every later add and addBytes is dropped, so the
    // program ends at the first bad piece with its code page and character kept.
    void add(const std::string& text, int codePage, WriteCheck check = WriteCheck::Ignored) {
        if (!built_.ok)
            return;
        const app::Converted c = app::utf8ToCodePage(text, codePage);
        if (!c.ok) {
            built_.ok = false;
            built_.codePage = codePage;
            // The character is described from its offset when the converter reports one;
            // otherwise, or when the description is empty, the converter's error text is used.
            built_.badCharacter = c.badOffset != std::string::npos
                                      ? app::describeCharacterAt(text, c.badOffset)
                                      : std::string();
            if (built_.badCharacter.empty())
                built_.badCharacter = c.error;
            return;
        }
        built_.program.writes.push_back({toBytes(c.text), check});
    }
    void addBytes(Bytes bytes, WriteCheck check = WriteCheck::Ignored) {
        if (built_.ok)
            built_.program.writes.push_back({std::move(bytes), check});
    }
    // The result is moved out, so the builder is spent after take.
    BuiltProgram take() { return std::move(built_); }

  private:
    BuiltProgram built_;
};

// Anything outside ±1,000,000 counts as unreadable: "12" gives 12, while "2000000" and "abc" give
// the fallback.
int numberOr(std::string_view text, int fallback) {
    long long n = 0;
    if (!app::parseInt(app::trimBlanks(text), n) || n < -1000000 || n > 1000000)
        return fallback;
    return static_cast<int>(n);
}

// Only 0..100000 is accepted, and the trimmed typed text is returned. Anything else, a number out
// of range included, yields the fallback as text with the flag set.
CheckedValue fallbackNumber(std::string_view text, int fallback) {
    long long n = 0;
    const std::string trimmed = app::trimBlanks(text);
    if (app::parseInt(trimmed, n) && n >= 0 && n <= 100000)
        return {trimmed, false, {}};
    return {std::to_string(fallback), true, "not a number"};
}

}  // namespace

// ---- windows and facts ----------------------------------------------------------

const char* testTextWindowName(TestTextWindow window) {
    switch (window) {
        case TestTextWindow::Label:
            return "T_frmPrintTextLabel";
        case TestTextWindow::LabelCpcl:
            return "T_frmPrintTextLabelCpclP36bt";
        case TestTextWindow::General:
            break;
    }
    return "T_frmPrintText";
}

TestTextWindow testTextWindowFor(app::Context& ctx) {
    const auto& cat = catalogue::catalogueOf(ctx);
    // The CPCL label window takes precedence over the TSPL one: a model flagged for it opens it
    // whatever currentSdk is, unless the PrintTextException feature is set.
    if (cat.labelFtnCheck("FTNNo_btnPrintText_Form1") &&
        !ctx.feature(catalogue::lists::PrintTextException))
        return TestTextWindow::LabelCpcl;
    if (ctx.printer.currentSdk == app::kTspl)
        return TestTextWindow::Label;
    return TestTextWindow::General;
}

TestTextFacts testTextFactsOf(app::Context& ctx) {
    const auto& cat = catalogue::catalogueOf(ctx);
    const std::string& model = ctx.printer.currentModel;
    namespace lists = catalogue::lists;
    // printTestText takes this snapshot once per print, so the program builders work from the
    // facts alone.
    TestTextFacts f;
    f.protocol = ctx.printer.currentSdk;
    f.paperWidth = paperWidthForModel(ctx);
    f.ansiCodePage = ctx.options.printerCodePage;
    f.type1 = cat.labelFtnCheck("FTNNo_PrintText_Type1");
    f.cpclLineExcepted = ctx.feature(lists::PrintTextCpclLineException) != 0;
    f.getPaperMode = cat.labelFtnCheck("FTNNo_PrintText_GetPaperMode");
    f.kt550 = cat.listed("KT550_PrintText", model);
    f.v400pro = cat.listed("V400PRO_PrintText", model);
    f.vectorFont = cat.listedLoose("UseVectorFont", model);
    f.send1B53First = cat.listedLoose("Send1B53First", model);
    f.printableHeightRow = ctx.feature(lists::PrintTextPrintableHeight) != 0;
    f.lineSplit = ctx.feature(lists::PrintTextLineSplit) != 0;
    f.rowHeightRow = ctx.feature(lists::PrintTextRowHeight) != 0;
    f.queryAllowed = ctx.feature("PtQueryAllowed") != 0;
    f.queryEnabled = ctx.feature("PtQueryEnabled") != 0;
    f.modeMapping = ctx.feature("PtModeMapping");
    f.feedCount = ctx.feature("PtFeedCount");
    f.sizesHidden = cat.labelFtnCheck("FTNNo_PrintableWidth_NotVisible");
    f.languageHidden = cat.labelFtnCheck("FTNNo_PrintTextLanguage_NotVisible");
    f.languageDisabled = cat.listed("P36_PrintTextLanguageDisable", model);
    return f;
}

std::vector<LanguageItem> testTextLanguages(const app::Context& ctx) {
    const std::vector<std::string> texts =
        app::splitText(lang::loadedOrFormText(ctx, "FormPrintText_cmbLanguage_Item"), ',');
    const std::vector<std::string> codes =
        app::splitText(lang::loadedOrFormText(ctx, "FormPrintText_cmbLanguage_ItemCode"), ',');
    std::vector<LanguageItem> items;
    // Names and codes pair up by position, and the shorter list ends the pairing. A code that is
    // not a whole number in 1..99999 drops its name: names "A,B,C" with codes "5,x" give only A
    // with 5.
    for (std::size_t i = 0; i < texts.size() && i < codes.size(); ++i) {
        long long code = 0;
        if (app::parseInt(app::trimBlanks(codes[i]), code) && code > 0 && code < 100000)
            items.push_back({app::trimBlanks(texts[i]), static_cast<int>(code)});
    }
    return items;
}

// ---- checks -------------------------------------------------------------------

CheckedValue checkLabelWidth(std::string_view text, const std::string& paperWidth) {
    // The paper width sets the upper bound, never below 10; an unreadable typed width reads as 9
    // and is raised to 10. Example: paper "80" and typed "100" give "80" with the wider-than-paper
    // reason.
    const int widest = std::max(numberOr(paperWidth, kMinSize), kMinSize);
    const std::string trimmed = app::trimBlanks(text);
    const int n = numberOr(trimmed, kMinSize - 1);
    // The upper bound is checked first, so with an unreadable paper width (widest 10) a typed 40
    // is cut to 10.
    if (n > widest)
        return {std::to_string(widest), true,
                "wider than the paper, " + std::to_string(widest) + " mm"};
    if (n < kMinSize)
        return {std::to_string(kMinSize), true, "below " + std::to_string(kMinSize) + " mm"};
    return {trimmed, false, {}};
}

CheckedValue checkLabelHeight(std::string_view text) {
    const std::string trimmed = app::trimBlanks(text);
    // Same scheme with the fixed range 10..210: "250" gives "210" and "" gives "10".
    const int n = numberOr(trimmed, kMinSize - 1);
    if (n > kMaxHeight)
        return {std::to_string(kMaxHeight), true, "above " + std::to_string(kMaxHeight) + " mm"};
    if (n < kMinSize)
        return {std::to_string(kMinSize), true, "below " + std::to_string(kMinSize) + " mm"};
    return {trimmed, false, {}};
}

CheckedValue checkPrintableHeight(std::string_view text) {
    return fallbackNumber(text, 80);
}

CheckedValue checkRowHeight(std::string_view text) {
    return fallbackNumber(text, 30);
}

// Only the \r of a CRLF is dropped, so a lone \r stays inside its line. "a\r\nb\r\n" becomes
// "a\nb\n" and yields "a" and "b", because a break at the end adds no empty line. Empty text
// yields no lines.
std::vector<std::string> splitTestTextLines(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        plain.push_back(text[i]);
    }
    if (plain.empty())
        return {};
    std::vector<std::string> lines = app::splitText(plain, '\n');
    if (plain.back() == '\n')
        lines.pop_back();
    return lines;
}

// ---- programs -----------------------------------------------------------------

app::Notice BuiltProgram::refusal(const app::Context& ctx) const {
    // {0} is filled with the character and {1} with the code page, and both are passed as the
    // notice's arguments too.
    std::string text =
        app::fillPlaceholder(lang::loadedOrFormText(ctx, "_Err_CodePageChar"), "{0}", badCharacter);
    text = app::fillPlaceholder(text, "{1}", std::to_string(codePage));
    return app::errorNotice("_Err_CodePageChar", text, {badCharacter, std::to_string(codePage)});
}

Bytes vietModeRequest() {
    return commands::buildKvSetVal(commands::kvName("viet_mode"), "2", false, 20127).bytes;
}

// Only the lines are converted, with no program text around them, so a bad character is found
// before any port opens; nullopt means every line converts.
std::optional<BuiltProgram> unprintableCharacter(const std::vector<std::string>& lines,
                                                 int codePage) {
    ProgramBuilder b("");
    for (const std::string& line : lines)
        b.add(line, codePage);
    BuiltProgram built = b.take();
    if (built.ok)
        return std::nullopt;
    return built;
}

// Each line becomes a complete CPCL label of its own at the same position. There is one write per
// line, and a failed write is ignored.
BuiltProgram cpclLabelPerLine(const TestTextFacts& facts, const std::vector<std::string>& lines) {
    ProgramBuilder b("cpcl");
    for (const std::string& line : lines)
        b.add("! 0 200 200 80 1\r\nTEXT 5 0 30 40 " + line + "\r\nPRINT\r\n", facts.ansiCodePage);
    return b.take();
}

BuiltProgram tsplLabelProgram(const TestTextFacts& facts, const TestTextChoices& choices,
                              const std::vector<std::string>& lines) {
    ProgramBuilder b("tspl");
    // On the KT550 UTF-8 path the viet_mode request goes first, and each text line is converted
    // with the chosen code page instead of the printer's ANSI one.
    const bool utf8 = facts.kt550 && choices.utf8();
    if (utf8)
        b.addBytes(vietModeRequest());
    const int ansi = facts.ansiCodePage;
    // A failed CLS stops the program before anything else is sent. PRINT's failure is reported
    // after the rest went out, and failures of the other writes are ignored.
    b.add("CLS\r\n", ansi, WriteCheck::StopFirst);
    b.add("SIZE " + app::trimBlanks(choices.width) + " mm," + app::trimBlanks(choices.height) +
              " mm\r\n",
          ansi);
    // The line goes in last, so that a "{0}" typed in it stays as it is.
    const std::string font = utf8               ? "\"Z\",0,1,1,"
                             : facts.vectorFont ? "\"9\",0,50,50,"
                                                : "\"0\",0,1,1,";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int y = 10 + kLineStep * static_cast<int>(i);
        b.add("TEXT 10," + std::to_string(y) + "," + font + "\"" + lines[i] + "\"\r\n",
              utf8 ? *choices.codePage : ansi);
    }
    b.add("PRINT 1\r\n", ansi, WriteCheck::Reported);
    return b.take();
}

BuiltProgram cpclWholeLabel(const TestTextFacts& facts, const TestTextChoices& choices,
                            const std::vector<std::string>& lines, bool feed) {
    ProgramBuilder b("cpcl");
    const int ansi = facts.ansiCodePage;
    // Unreadable or negative sizes fall back to 1680 and 576; otherwise each is multiplied by 8,
    // so a height of 30 and a width of 50 give 240 and 400.
    const int height = numberOr(choices.height, -1);
    const int width = numberOr(choices.width, -1);
    const int h = height >= 0 ? height * 8 : 1680;
    const int w = width >= 0 ? width * 8 : 576;
    b.add("! 0 200 200 " + std::to_string(h) + " 1\r\n", ansi);
    b.add(" PW " + std::to_string(w) + "\r\n", ansi);
    for (std::size_t i = 0; i < lines.size(); ++i)
        b.add("TEXT 5 0 10 " + std::to_string(10 + kLineStep * static_cast<int>(i)) + " " +
                  lines[i] + "\r\n",
              ansi);
    // FORM goes before PRINT only when the caller passes feed.
    b.add(std::string(feed ? "FORM\r\n" : "") + "PRINT\r\n", ansi, WriteCheck::Reported);
    return b.take();
}

BuiltProgram generalProgram(const TestTextFacts& facts, const TestTextChoices& choices,
                            const std::vector<std::string>& lines, TextProgramType type,
                            bool feedByLineBreaks) {
    const int n = static_cast<int>(lines.size());
    // The ZPL label length grows with the lines: 3 lines give 3 × 54 + 100 = 262.
    const std::string length = std::to_string(n * kLineStep + 100);
    std::string text;
    std::string language = "txt";
    auto y = [](std::size_t i) { return std::to_string(10 + kLineStep * static_cast<int>(i)); };
    switch (type) {
        case TextProgramType::ZplTrueType:
            language = "zpl";
            text = "^XA\r\n^LL" + length;
            for (std::size_t i = 0; i < lines.size(); ++i)
                text += "^FO0," + y(i) + "^A@N,50,50,E:SIMSUN.TTF^FD" + lines[i] + "^FS\r\n";
            text += "^XZ\r\n";
            break;
        case TextProgramType::TextCrLf:
            text = crlfJoined(lines) + "\r\n";
            break;
        case TextProgramType::Zpl:
            language = "zpl";
            if (facts.kt550 && choices.utf8()) {
                // Here the viet_mode request becomes text and goes through the code-page
                // conversion together with the rest of the program.
                text =
                    toString(vietModeRequest()) + "^XA\r\n^CI32\r\n^LL" + length + "\r\n^LH0,0\r\n";
                for (std::size_t i = 0; i < lines.size(); ++i)
                    text += "^FO0," + y(i) + "^AZN,24,12^FD" + lines[i] + "^FS\r\n";
            } else {
                text = "^XA\r\n^LL" + length + "\r\n^LH0,0\r\n";
                for (std::size_t i = 0; i < lines.size(); ++i)
                    text +=
                        "^FO0," + y(i) + "^CI14^A@N,24,24,E:SIMSUN.TTF^FD" + lines[i] + "^FS\r\n";
            }
            text += "^XZ\r\n";
            break;
        case TextProgramType::Epl:
            language = "epl";
            text = "N\r\n";
            for (std::size_t i = 0; i < lines.size(); ++i)
                text += "A10," + y(i) + ",0,1,2,2,N,\"" + lines[i] + "\"\r\n";
            text += "P1\r\n";
            break;
        case TextProgramType::TextLf:
            text = crlfJoined(lines) + "\n";
            break;
        case TextProgramType::Cpcl: {
            language = "cpcl";
            // Without the printable-height row the CPCL height is 80, and without the row-height
            // row lines step by 30. With those rows the checked entries are used, and stoi can
            // parse them because each check returns a number in 0..100000 or its fallback.
            const std::string height = facts.printableHeightRow
                                           ? checkPrintableHeight(choices.printableHeight).value
                                           : "80";
            const int step =
                facts.rowHeightRow ? std::stoi(checkRowHeight(choices.rowHeight).value) : 30;
            text = "! 0 200 200 " + height + " 1\r\n";
            // Split lines each get a TEXT at y 40 + step × i (with step 30: 40, 70, 100);
            // otherwise all lines go into one TEXT joined by CRLF.
            if (facts.lineSplit) {
                for (std::size_t i = 0; i < lines.size(); ++i)
                    text += "TEXT 5 0 30 " + std::to_string(40 + step * static_cast<int>(i)) + " " +
                            lines[i] + "\r\n";
            } else {
                text += "TEXT 5 0 30 40 " + crlfJoined(lines) + "\r\n";
            }
            text += "PRINT\r\n";
            break;
        }
    }
    ProgramBuilder b(language);
    // The two bytes go ahead of the text unconverted, as an ignored write.
    if (facts.send1B53First)
        b.addBytes({0x1B, 0x53});
    // The whole text is a single StopFirst write, so its failure ends the program and is reported.
    // A character missing from the code page leaves the program without this write and refused.
    b.add(text, choices.codePage.value_or(facts.ansiCodePage), WriteCheck::StopFirst);
    BuiltProgram built = b.take();
    // Only the CPCL mode-0 choice asks for feeds; then feedCount CRLFs follow the program when it
    // was sent without a checked failure.
    if (feedByLineBreaks)
        built.program.feedLines = facts.feedCount;
    return built;
}

BuiltProgram previewTestText(const TestTextFacts& facts, TestTextWindow window,
                             const TestTextChoices& choices,
                             const std::vector<std::string>& lines) {
    // Picks the program printTestText would send, but without a port. The general case never has a
    // paper-mode answer, so a query-enabled CPCL model previews as TextCrLf.
    switch (window) {
        case TestTextWindow::Label:
            if (facts.type1 && !facts.cpclLineExcepted)
                return cpclLabelPerLine(facts, lines);
            return tsplLabelProgram(facts, choices, lines);
        case TestTextWindow::LabelCpcl:
            if (facts.type1)
                return cpclWholeLabel(facts, choices, lines, false);
            return tsplLabelProgram(facts, choices, lines);
        case TestTextWindow::General:
            break;
    }
    const ProgramTypeChoice c = chooseProgramType(facts, std::nullopt);
    return generalProgram(facts, choices, lines, c.type, c.feedByLineBreaks);
}

bool asksPaperMode(const TestTextFacts& facts) {
    // Never true for a V400PRO model, which gets the ZPL TrueType program without asking.
    return !facts.v400pro && facts.protocol == app::kCpcl && facts.queryEnabled;
}

ProgramTypeChoice chooseProgramType(const TestTextFacts& facts, std::optional<int> query) {
    ProgramTypeChoice c;
    // The V400PRO flag wins over the protocol.
    if (facts.v400pro) {
        c.type = TextProgramType::ZplTrueType;
    } else if (facts.protocol == app::kCpcl) {
        c.type = TextProgramType::TextCrLf;
        if (!facts.queryEnabled)
            return c;
        // A query that is enabled but not allowed, or got no byte, keeps TextCrLf and sets
        // queryFailed, which printGeneral reports.
        if (!facts.queryAllowed || !query) {
            c.queryFailed = true;
            return c;
        }
        // The byte's decimal text decides the mode.
        const std::string v = std::to_string(*query);
        std::optional<int> mode;
        // With mapping 1, a byte of 1 gives CPCL and any other byte gives ZPL. With mapping 2, a
        // byte of 0 gives CPCL and any other byte keeps TextCrLf with line-break feeds, so a byte
        // of 5 leads to feeds. Any other mapping keeps plain TextCrLf.
        if (facts.modeMapping == 1)
            mode = v == "1" ? 3 : 4;
        else if (facts.modeMapping == 2)
            mode = v == "0" ? 3 : 0;
        if (mode == 3)
            c.type = TextProgramType::Cpcl;
        else if (mode == 4)
            c.type = TextProgramType::Zpl;
        else if (mode == 0)
            c.feedByLineBreaks = true;
    } else if (facts.protocol == app::kZpl) {
        c.type = TextProgramType::Zpl;
    } else if (facts.protocol == app::kEpl) {
        c.type = TextProgramType::Epl;
    } else {
        c.type = TextProgramType::TextLf;
    }
    return c;
}

// ---- printing -------------------------------------------------------------------

namespace {

bool blank(const std::vector<std::string>& lines) {
    // Text of blanks only counts as blank, since the joined lines are trimmed.
    return app::trimBlanks(crlfJoined(lines)).empty();
}

app::Notice writeFailure(const app::Context& ctx, int code) {
    return commands::Sent{code, {}}.failureNotice(ctx);
}

// Sends the writes of a program in order; a StopFirst write that fails
// ends the program, a Reported one is reported once the rest went out.
void sendProgram(device::PortSession& port, const TestTextProgram& program, TestTextResult& r) {
    r.language = program.language;
    for (const ProgramWrite& w : program.writes) {
        const int code = port.write(w.bytes);
        if (code == device::kOk) {
            // Only successful writes are recorded, so r.sent holds exactly what went out.
            r.sent.push_back(w.bytes);
            continue;
        }
        if (w.check == WriteCheck::Ignored)
            continue;
        r.outcome = TestTextOutcome::WriteFailed;
        r.code = code;
        r.notices.push_back(writeFailure(port.ctx(), code));
        // A failed Reported write sets WriteFailed and sending carries on; a failed StopFirst
        // write returns at once.
        if (w.check == WriteCheck::StopFirst)
            return;
    }
    // The trailing CRLF feeds go out only while the outcome is still Printed, and failures of the
    // feeds themselves are not reported.
    if (r.outcome != TestTextOutcome::Printed)
        return;
    for (int i = 0; i < program.feedLines; ++i) {
        const Bytes crlf = {0x0D, 0x0A};
        if (port.write(crlf) == device::kOk)
            r.sent.push_back(crlf);
    }
}

TestTextResult refused(const app::Context& ctx, const BuiltProgram& built) {
    TestTextResult r;
    r.outcome = TestTextOutcome::Refused;
    r.notices.push_back(built.refusal(ctx));
    return r;
}

TestTextResult emptyText(const app::Context& ctx) {
    TestTextResult r;
    r.outcome = TestTextOutcome::EmptyText;
    r.notices.push_back(
        app::errorNotice("_Err_ImportNull", lang::loadedOrFormText(ctx, "_Err_ImportNull")));
    return r;
}

TestTextResult printLabel(device::Transport& t, TestTextWindow window, const TestTextFacts& facts,
                          const TestTextChoices& choices, const std::vector<std::string>& lines) {
    app::Context& ctx = t.ctx();
    // perLine and whole make the same choice as previewTestText between the CPCL programs; when
    // both are false the TSPL program is sent.
    const bool perLine = window == TestTextWindow::Label && facts.type1 && !facts.cpclLineExcepted;
    const bool whole = window == TestTextWindow::LabelCpcl && facts.type1;
    // Refused before the port opens: the text itself, in the code page it goes in.
    if (perLine || whole) {
        // For the CPCL programs only the lines are checked, in the ANSI code page they are written
        // in.
        if (auto bad = unprintableCharacter(lines, facts.ansiCodePage))
            return refused(ctx, *bad);
    }
    // The TSPL program is built in every case, but its refusal matters only on the TSPL path.
    const BuiltProgram tspl = tsplLabelProgram(facts, choices, lines);
    if (!perLine && !whole && !tspl.ok)
        return refused(ctx, tspl);

    TestTextResult r;
    device::PortSession port(t);
    if (!port.opened()) {
        r.outcome = TestTextOutcome::OpenFailed;
        r.code = port.result();
        r.notices.push_back(port.openErrorNotice());
        return r;
    }
    if (perLine) {
        sendProgram(port, cpclLabelPerLine(facts, lines).program, r);
        return r;
    }
    if (whole) {
        bool feed = false;
        // FORM is added only when the byte read returns a positive result and the byte is
        // non-zero; after a failed read the label prints without it.
        if (facts.getPaperMode) {
            std::uint8_t mode = 0;
            feed = commands::getKeyByte(port, 1, kPaperModeByteKey, mode) > 0 && mode != 0;
        }
        sendProgram(port, cpclWholeLabel(facts, choices, lines, feed).program, r);
        return r;
    }
    // Blank text is refused only on the TSPL path and only after the port opened; the CPCL
    // programs print even blank lines.
    if (blank(lines))
        return emptyText(ctx);
    sendProgram(port, tspl.program, r);
    return r;
}

TestTextResult printGeneral(device::Transport& t, const TestTextFacts& facts,
                            const TestTextChoices& choices, const std::vector<std::string>& lines,
                            const TestTextAnswers& answers) {
    app::Context& ctx = t.ctx();
    // The language choice's code page takes precedence over the printer's ANSI one, both for this
    // check and for the program.
    const int codePage = choices.codePage.value_or(facts.ansiCodePage);
    if (auto bad = unprintableCharacter(lines, codePage))
        return refused(ctx, *bad);

    TestTextResult r;
    const device::LibraryKind library = device::libraryOf(facts.protocol);
    // The printer object is made for the protocol's library before the port opens on that library.
    // An answered model name replaces sdkModelName.
    t.createPrinter(library, answers.printerModel.value_or(ctx.printer.sdkModelName));
    device::PortSession port(t, library);
    if (!port.opened()) {
        r.outcome = TestTextOutcome::OpenFailed;
        r.code = port.result();
        r.notices.push_back(port.openErrorNotice());
        return r;
    }
    // In developer mode blank text is printed too.
    if (!ctx.developer.on() && blank(lines))
        return emptyText(ctx);

    std::optional<int> query;
    if (asksPaperMode(facts) && facts.queryAllowed) {
        std::uint8_t mode = 0;
        // Only a result of exactly 1 counts as an answer; anything else leaves query empty, which
        // chooseProgramType treats as a failed query.
        if (commands::getKeyByte(port, ctx.keyBank, kPaperModeKey, mode) == 1)
            query = mode;
    }
    ProgramTypeChoice choice = chooseProgramType(facts, query);
    // A failed query is reported as information, and the print goes on with the fallback type.
    if (choice.queryFailed)
        r.notices.push_back(app::infoNotice(
            "Lang_All_00010011_11",
            app::fillPlaceholder(lang::loadedOrFormText(ctx, "Lang_All_00010011_11"), "{0}",
                                 lang::loadedOrFormText(ctx, "Lang_Word_ProtocolType"))));
    // An answered program type in 1..6 replaces the chosen type, but the choice's feedByLineBreaks
    // is kept.
    if (answers.programType && *answers.programType >= 1 && *answers.programType <= 6)
        choice.type = static_cast<TextProgramType>(*answers.programType);
    const BuiltProgram built =
        generalProgram(facts, choices, lines, choice.type, choice.feedByLineBreaks);
    // A refusal here comes after the port opened but before anything was written.
    if (!built.ok) {
        r.outcome = TestTextOutcome::Refused;
        r.notices.push_back(built.refusal(ctx));
        return r;
    }
    sendProgram(port, built.program, r);
    return r;
}

}  // namespace

TestTextResult printTestText(device::Transport& t, TestTextWindow window,
                             const TestTextChoices& choices, const std::vector<std::string>& lines,
                             const TestTextAnswers& answers) {
    // The facts are read afresh on every print, so changes to the catalogue or options between
    // prints take effect.
    const TestTextFacts facts = testTextFactsOf(t.ctx());
    if (window == TestTextWindow::General)
        return printGeneral(t, facts, choices, lines, answers);
    return printLabel(t, window, facts, choices, lines);
}

}  // namespace vexa::functions
