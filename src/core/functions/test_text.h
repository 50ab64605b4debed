// Test-text printing: a few typed lines printed as a small label or receipt
// in the printer's own command language, by one of three windows (the TSPL
// label window, its CPCL twin and the general window for CPCL, ZPL, EPL,
// ESC/POS and plain text).
//
// Every program is built by a pure function from what the model lists say
// (TestTextFacts), the user's choices and the lines; printTestText runs
// them on the printer. Text the chosen code page cannot hold is refused
// before the port opens, with the character named; it is never sent as "?".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/context.h"
#include "app/notice.h"
#include "app/text_utils.h"
#include "device/transport.h"

namespace vexa::functions {

// ---- the three windows ----

enum class TestTextWindow {
    Label,      // T_frmPrintTextLabel: TSPL printers
    LabelCpcl,  // T_frmPrintTextLabelCpclP36bt: FTNNo_btnPrintText_Form1
    General,    // T_frmPrintText: every other language
};
const char* testTextWindowName(TestTextWindow window);
// The window the print-text button opens for the selected printer, after
// the detection of its command language.
TestTextWindow testTextWindowFor(app::Context& ctx);

// What the model lists say about test text for the selected printer.
struct TestTextFacts {
    app::Protocol protocol = app::kTspl;  // currentSdk
    std::string paperWidth = "48";        // mm: the label windows' widest label
    int ansiCodePage = 936;               // the printer code page of the options
    bool type1 = false;                   // FTNNo_PrintText_Type1
    bool cpclLineExcepted = false;        // printer name in the per-line CPCL exception list
    bool getPaperMode = false;            // FTNNo_PrintText_GetPaperMode
    bool kt550 = false;                   // KT550_PrintText
    bool v400pro = false;                 // V400PRO_PrintText
    bool vectorFont = false;              // UseVectorFont (model + ",")
    bool send1B53First = false;           // Send1B53First (model + ",")
    bool printableHeightRow = false;      // the general window's printable-height row
    bool lineSplit = false;               // CPCL: one TEXT command per line
    bool rowHeightRow = false;            // the general window's row-height row
    bool queryAllowed = false;            // PtQueryAllowed
    bool queryEnabled = false;            // PtQueryEnabled
    int modeMapping = 0;                  // PtModeMapping: 1, 2, 3 or 0
    int feedCount = 0;                    // PtFeedCount: 3 or 0
    bool sizesHidden = false;             // FTNNo_PrintableWidth_NotVisible
    bool languageHidden = false;          // FTNNo_PrintTextLanguage_NotVisible
    bool languageDisabled = false;        // P36_PrintTextLanguageDisable
};
TestTextFacts testTextFactsOf(app::Context& ctx);

// ---- the user's choices ----

inline constexpr int kUtf8CodePage = 65001;

struct TestTextChoices {
    // The language box ticked with this code page (65001: UTF-8); none: the
    // text goes in the printer code page of the options.
    std::optional<int> codePage;
    // Label windows: millimetres, as the size checks left them.
    std::string width = "30";
    std::string height = "30";
    // General window: the combo texts.
    std::string printableHeight = "160";
    std::string rowHeight = "30";
    bool utf8() const { return codePage == kUtf8CodePage; }
};

// The items of the language list (FormPrintText_cmbLanguage_Item) with
// their code pages (FormPrintText_cmbLanguage_ItemCode), in order; a pair
// whose code is no number is left out.
struct LanguageItem {
    std::string text;
    int codePage = 0;
};
std::vector<LanguageItem> testTextLanguages(const app::Context& ctx);

// A value the user typed, as a check left it.
struct CheckedValue {
    std::string value;
    bool adjusted = false;
    std::string why;  // in words, for the command line ("below 10 mm")
};
// The size checks on leaving a size box: the width between 10 and the paper
// width, the height between 10 and 210 (a box that holds no number counts
// as below 10).
CheckedValue checkLabelWidth(std::string_view text, const std::string& paperWidth);
CheckedValue checkLabelHeight(std::string_view text);
// The general window's boxes: a text that is no number becomes 80 / 30.
CheckedValue checkPrintableHeight(std::string_view text);
CheckedValue checkRowHeight(std::string_view text);

// The lines of a typed text: CR LF becomes LF, then the text is split at
// LF; a line break at the very end starts no line.
std::vector<std::string> splitTestTextLines(std::string_view text);

// ---- the programs ----

// How a failed write is met.
enum class WriteCheck {
    Ignored,    // not reported
    StopFirst,  // reported, and nothing more is sent
    Reported,   // reported after the rest
};

struct ProgramWrite {
    Bytes bytes;
    WriteCheck check = WriteCheck::Ignored;
};

// The general window's program types.
enum class TextProgramType {
    ZplTrueType = 1,  // ZPL in the SIMSUN.TTF font (V400PRO)
    TextCrLf = 2,     // the text and CR LF
    Zpl = 3,
    Epl = 4,
    TextLf = 5,  // the text and LF
    Cpcl = 6,
};

struct TestTextProgram {
    std::vector<ProgramWrite> writes;  // in order, one library write each
    std::string language;              // "tspl", "cpcl", "zpl", "epl" or "txt"
    int feedLines = 0;                 // CR LF writes after a program that went out
};

// A program, or the character its code page cannot hold.
struct BuiltProgram {
    bool ok = true;
    TestTextProgram program;
    std::string badCharacter;  // "Ж (U+0416)"
    int codePage = 0;
    // The refusal in the window's words ("_Err_CodePageChar").
    app::Notice refusal(const app::Context& ctx) const;
};

// TSPL label window, step 2: one CPCL label per line.
BuiltProgram cpclLabelPerLine(const TestTextFacts& facts, const std::vector<std::string>& lines);
// The TSPL label program (both label windows): the "viet_mode" request for
// KT550 with UTF-8, CLS, SIZE, one TEXT per line 54 dots apart, PRINT 1.
BuiltProgram tsplLabelProgram(const TestTextFacts& facts, const TestTextChoices& choices,
                              const std::vector<std::string>& lines);
// The CPCL twin's one label for the whole text (feed: FORM before PRINT).
BuiltProgram cpclWholeLabel(const TestTextFacts& facts, const TestTextChoices& choices,
                            const std::vector<std::string>& lines, bool feed);
// The general window's program of a type; feedByLineBreaks: the paper-mode
// query chose feeding (PtFeedCount CR LF after it).
BuiltProgram generalProgram(const TestTextFacts& facts, const TestTextChoices& choices,
                            const std::vector<std::string>& lines, TextProgramType type,
                            bool feedByLineBreaks = false);

// The general window's choice of a program type. query: the byte the
// paper-mode query answered (none: not allowed or failed); it is asked only
// for CPCL printers with PtQueryEnabled.
struct ProgramTypeChoice {
    TextProgramType type = TextProgramType::TextLf;
    bool feedByLineBreaks = false;
    bool queryFailed = false;  // the information box "Failed to read: Protocol type"
};
bool asksPaperMode(const TestTextFacts& facts);
ProgramTypeChoice chooseProgramType(const TestTextFacts& facts, std::optional<int> query);

// The program a window sends as far as it is known without the printer:
// the paper-mode byte of the CPCL twin reads 0 (no feeding) and the general
// window's query goes unanswered.
BuiltProgram previewTestText(const TestTextFacts& facts, TestTextWindow window,
                             const TestTextChoices& choices, const std::vector<std::string>& lines);

// The "viet_mode" request (setval "viet_mode" "2").
Bytes vietModeRequest();

// The first character of the lines that `codePage` cannot hold; none when
// every line converts.
std::optional<BuiltProgram> unprintableCharacter(const std::vector<std::string>& lines,
                                                 int codePage);

// ---- printing ----

enum class TestTextOutcome {
    Printed,      // the program went out
    OpenFailed,   // the port did not open
    EmptyText,    // nothing to print
    Refused,      // a character the code page cannot hold; nothing was sent
    WriteFailed,  // a checked write failed
};

// Developer-mode answers, asked before the port opens.
struct TestTextAnswers {
    std::optional<std::string> printerModel;  // "set PrinterModel"
    std::optional<int> programType;           // "PrintTextType:"
};

struct TestTextResult {
    TestTextOutcome outcome = TestTextOutcome::Printed;
    std::string language;  // of the program sent
    std::vector<Bytes> sent;
    int code = 0;  // the library's result of the failed step
    app::Notices notices;
};

// Prints the lines from `window` on the selected printer. The port is
// closed again in every case.
TestTextResult printTestText(device::Transport& t, TestTextWindow window,
                             const TestTextChoices& choices, const std::vector<std::string>& lines,
                             const TestTextAnswers& answers = {});

}  // namespace vexa::functions
