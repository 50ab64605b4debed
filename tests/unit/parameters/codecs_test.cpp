// The conversions between what a printer holds for a named value or a key
// and what the window shows, one table per conversion: the printer's answer
// and the value shown, and what Set sends for a value shown.
#include <gtest/gtest.h>

#include "parameters/codecs.h"
#include "parameters/form_engine.h"
#include "params_fixture.h"

using namespace vexa;
using namespace vexa::parameters;

namespace {

const FieldSpec& fieldOf(const std::string& form, const std::string& control) {
    const FormSpec* f = findParameterForm(form);
    EXPECT_NE(f, nullptr) << form;
    const FieldSpec* field = f ? f->field(control) : nullptr;
    EXPECT_NE(field, nullptr) << form << " " << control;
    static const FieldSpec none;
    return field ? *field : none;
}

std::vector<Item> itemsFor(const FieldSpec& f) {
    return itemsOf(f, test::TestPrinter{}.context());
}

PrinterValue answer(std::string text) {
    PrinterValue v;
    v.answered = !text.empty();
    v.text = std::move(text);
    return v;
}

PrinterValue keyAnswer(Bytes bytes) {
    PrinterValue v;
    v.answered = !bytes.empty();
    v.bytes = std::move(bytes);
    return v;
}

// ---- named values ----

struct NamedCase {
    const char* form;
    const char* control;
    std::string read;
    Decoded status;
    int index;          // the item shown (lists, choices)
    std::string shown;  // the text shown (boxes), or the item's text
};

void PrintTo(const NamedCase& c, std::ostream* os) {
    *os << c.control << " \"" << c.read << "\"";
}

class NamedValueRead : public ::testing::TestWithParam<NamedCase> {};

TEST_P(NamedValueRead, ShowsWhatTheWindowShows) {
    const NamedCase& c = GetParam();
    const FieldSpec& f = fieldOf(c.form, c.control);
    const auto items = itemsFor(f);
    std::vector<FieldValue> out(f.codec == Codec::Address ? 4 : 1);
    for (auto& v : out)
        v.text = "kept";
    const DecodeResult r = decodeValue(f, items, answer(c.read), {}, out);
    EXPECT_EQ(r.status, c.status) << r.why;
    if (controlTypeOf(f) == ControlType::Edit) {
        EXPECT_EQ(out[0].text, c.shown);
    } else {
        ASSERT_EQ(out[0].index, c.index);
        EXPECT_EQ(items[static_cast<std::size_t>(c.index)].text, c.shown);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, NamedValueRead,
    ::testing::Values(
        // The Bluetooth name loses a "-XXXX" its printer adds (6 characters or more).
        NamedCase{"T_frmParaSet_KT", "txtBTName", "Printer-AB12", Decoded::Corrected, -1,
                  "Printer"},
        NamedCase{"T_frmParaSet_KT", "txtBTName", "AB-1", Decoded::Shown, -1, "AB-1"},
        NamedCase{"T_frmParaSet_KT", "txtBTName", "A-BCDE", Decoded::Corrected, -1, "A"},
        NamedCase{"T_frmParaSet_KT", "txtBTName", "ABCDEF", Decoded::Shown, -1, "ABCDEF"},
        // An address: only an answer longer than 6 characters is split.
        NamedCase{"T_frmParaSet_KT", "txtIP1", "0.0.0.0", Decoded::Shown, -1, "0"},
        NamedCase{"T_frmParaSet_KT", "txtIP1", "1.2.3.4", Decoded::Shown, -1, "1"},
        NamedCase{"T_frmParaSet_KT", "txtIP1", "1.2.34", Decoded::Unread, -1, "kept"},
        // "tsc" is TSPL; the list's text compares without case.
        NamedCase{"T_frmParaSet_KD", "cmbProtocol", "tsc", Decoded::Shown, 0, "TSPL"},
        NamedCase{"T_frmParaSet_KD", "cmbProtocol", "TSPL", Decoded::Shown, 0, "TSPL"},
        NamedCase{"T_frmParaSet_KD", "cmbProtocol", "zpl", Decoded::Shown, 1, "ZPL"},
        NamedCase{"T_frmParaSet_KD", "cmbProtocol", "dpl", Decoded::NotAnItem, 0, "TSPL"},
        // Keyword lists and the words of two-item choices.
        NamedCase{"T_frmParaSet_KT", "cmbJudgePaperMode", "black mark", Decoded::Shown, 1,
                  "_PaperType_BlackMark"},
        NamedCase{"T_frmParaSet_KT", "cmbJudgePaperMode", "label", Decoded::NotAnItem, 0,
                  "_PaperType_Label"},
        NamedCase{"T_frmParaSet_KT", "gpbAutoPosition", "none", Decoded::Shown, 0, "_Disable"},
        NamedCase{"T_frmParaSet_KT", "gpbAutoPosition", "calibation", Decoded::Shown, 1, "_Enable"},
        NamedCase{"T_frmParaSet_KT", "gpbAutoPosition", "feed", Decoded::NotAnItem, 1, "_Enable"},
        NamedCase{"T_frmParaSet_KT", "gpbPrintType", "on", Decoded::Shown, 1, "_PrintType2"},
        NamedCase{"T_frmParaSet_KT", "gpbPrintType", "ON", Decoded::NotAnItem, 0, "_PrintType1"},
        NamedCase{"T_frmParaSet_KT", "RadioGroup1", "reflective", Decoded::Shown, 0,
                  "FormParaSet_KD_SST_1"},
        NamedCase{"T_frmParaSet_KT", "g5", "off", Decoded::Shown, 0, "_Off"},
        NamedCase{"T_frmParaSet_KT", "cmbDHCP", "off", Decoded::Shown, 1, "OFF"},
        // The code page of the TSPL list, by the code in its parentheses.
        NamedCase{"T_frmParaSet_KT", "cmbCodepage", "437", Decoded::Shown, 9, "United States(437)"},
        NamedCase{"T_frmParaSet_KT", "cmbCodepage", "8859-1", Decoded::Shown, 33, "Latin1(8859-1)"},
        NamedCase{"T_frmParaSet_KT", "cmbCodepage", "99", Decoded::NotAnItem, 0, "USA(USA)"},
        // Lists compared by text ignoring case; the level list by value.
        NamedCase{"T_frmParaSet_KT", "cmbParity", "none", Decoded::Shown, 0, "NONE"},
        NamedCase{"T_frmParaSet_KT", "cmbDensity", "16", Decoded::NotAnItem, 0, "0"},
        NamedCase{"T_frmParaSet_KT", "cmbReleasePaper", " 5 ", Decoded::Shown, 5, "5"},
        NamedCase{"T_frmParaSet_KT", "cmbReleasePaper", "0", Decoded::Shown, 0,
                  "Lang_All_00210026_11"},
        NamedCase{"T_frmParaSet_KT", "cmbReleasePaper", "200", Decoded::NotAnItem, 0,
                  "Lang_All_00210026_11"},
        // No answer: the control keeps what it showed.
        NamedCase{"T_frmParaSet_KT", "txtTearOff", "", Decoded::Unread, -1, "kept"},
        NamedCase{"T_frmParaSet_KT", "txtTearOff", "-12", Decoded::Shown, -1, "-12"}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(NamedValueRead, AnAddressFillsItsFourBoxes) {
    const FieldSpec& f = fieldOf("T_frmParaSet_KT", "txtGateway1");
    std::vector<FieldValue> out(4);
    ASSERT_EQ(decodeValue(f, {}, answer("192.168.1.1."), {}, out).status, Decoded::Shown);
    EXPECT_EQ(out[0].text + "|" + out[1].text + "|" + out[2].text + "|" + out[3].text,
              "192|168|1|1");
}

struct NamedWrite {
    const char* form;
    const char* control;
    std::vector<FieldValue> shown;
    std::optional<std::string> sent;  // none: nothing is sent
};

class NamedValueWrite : public ::testing::TestWithParam<NamedWrite> {};

TEST_P(NamedValueWrite, SendsWhatTheWindowSends) {
    const NamedWrite& c = GetParam();
    const FieldSpec& f = fieldOf(c.form, c.control);
    const auto v = encodeValue(f, itemsFor(f), c.shown, {});
    ASSERT_EQ(v.has_value(), c.sent.has_value());
    if (v) {
        EXPECT_TRUE(v->isText);
        EXPECT_EQ(v->text, *c.sent);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, NamedValueWrite,
    ::testing::Values(
        // "tspl" goes out as "tsc"; the other names as shown (lower-cased by setval).
        NamedWrite{"T_frmParaSet_KT", "cmbProtocol", {{0, {}}}, "tsc"},
        NamedWrite{"T_frmParaSet_KT", "cmbProtocol", {{1, {}}}, "ZPL"},
        NamedWrite{"T_frmParaSet_KT", "cmbProtocol", {{-1, {}}}, std::nullopt},
        // Four filled boxes, each followed by a dot; a blank box: nothing.
        NamedWrite{"T_frmParaSet_KT",
                   "txtIP1",
                   {{-1, "10"}, {-1, "0"}, {-1, "0"}, {-1, "7"}},
                   "10.0.0.7."},
        NamedWrite{"T_frmParaSet_KT",
                   "txtIP1",
                   {{-1, "10"}, {-1, " "}, {-1, "0"}, {-1, "7"}},
                   std::nullopt},
        NamedWrite{"T_frmParaSet_KT", "gpbAutoPosition", {{1, {}}}, "calibation"},
        NamedWrite{"T_frmParaSet_KT", "gpbAutoPosition", {{0, {}}}, "none"},
        NamedWrite{"T_frmParaSet_KT", "RadioGroup1", {{1, {}}}, "transmissive"},
        NamedWrite{"T_frmParaSet_KT", "cmbDHCP", {{0, {}}}, "on"},
        NamedWrite{"T_frmParaSet_KT", "cmbPrintMode", {{2, {}}}, "cutter"},
        // The code between the last "(" and the last character.
        NamedWrite{"T_frmParaSet_KT", "cmbCodepage", {{9, {}}}, "437"},
        NamedWrite{"T_frmParaSet_KT", "cmbCodepage", {{33, {}}}, "8859-1"},
        NamedWrite{"T_frmParaSet_KT", "cmbReleasePaper", {{0, {}}}, "0"},
        NamedWrite{"T_frmParaSet_KT", "cmbReleasePaper", {{12, {}}}, "12"},
        NamedWrite{"T_frmParaSet_KT", "txtBTName", {{-1, "Shelf 7"}}, "Shelf 7"}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(ParenCode, TheLastParenthesesHoldTheCode) {
    EXPECT_EQ(parenCodeOf("Latin 2 (Cyrillic II/Slavic)(852)"), "852");
    EXPECT_EQ(parenCodeOf("USA(USA)"), "USA");
    EXPECT_EQ(parenCodeOf("WPC1252"), "WPC125");  // no "(": the text without its last character
    EXPECT_EQ(parenCodeOf(""), "");
}

// ---- keys ----

struct KeyCase {
    const char* form;
    const char* control;
    Bytes read;
    int index;          // lists and check boxes; -1 for boxes
    std::string shown;  // boxes
    Bytes sent;         // what Set sends for that value again (empty: nothing)
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.control;
}

class KeyRoundTrip : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyRoundTrip, ReadShownAndSentAgain) {
    const KeyCase& c = GetParam();
    const FieldSpec& f = fieldOf(c.form, c.control);
    CodecRules rules;
    rules.twosComplementStop = true;  // U52P
    const auto items = itemsFor(f);
    std::vector<FieldValue> out(1);
    decodeValue(f, items, keyAnswer(c.read), rules, out);
    if (controlTypeOf(f) == ControlType::Edit)
        EXPECT_EQ(out[0].text, c.shown);
    else
        EXPECT_EQ(out[0].index, c.index);
    const auto v = encodeValue(f, items, out, rules);
    ASSERT_EQ(v.has_value(), !c.sent.empty());
    if (v) {
        EXPECT_FALSE(v->isText);
        EXPECT_EQ(v->bytes, c.sent);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, KeyRoundTrip,
    ::testing::Values(
        // P36: paper item 1 is byte 2, byte 1 is item 2; a byte outside 0-2 shows nothing.
        KeyCase{"T_frmParaSet_P36", "cmbDetectMode", {2}, 1, {}, {2}},
        KeyCase{"T_frmParaSet_P36", "cmbDetectMode", {1}, 2, {}, {1}},
        KeyCase{"T_frmParaSet_P36", "cmbDetectMode", {5}, -1, {}, {}},
        // P36: density by its number; a number that is no item shows nothing.
        KeyCase{"T_frmParaSet_P36", "cmbDensity", {8}, 8, {}, {8}},
        KeyCase{"T_frmParaSet_P36", "cmbDensity", {16}, -1, {}, {}},
        // P36: the print stop in dots, shown as whole mm; negative dots too.
        KeyCase{"T_frmParaSet_P36", "txtPrintToStop", {40, 0}, -1, "5", {40, 0}},
        KeyCase{"T_frmParaSet_P36", "txtPrintToStop", {0xE8, 0xFF}, -1, "-3", {0xE8, 0xFF}},
        KeyCase{"T_frmParaSet_P36", "txtPrintToStop", {43, 0}, -1, "5", {40, 0}},
        // P36: simple pairing is on for 0.
        KeyCase{"T_frmParaSet_P36", "chkSimplePairing", {0}, 1, {}, {0}},
        KeyCase{"T_frmParaSet_P36", "chkSimplePairing", {7}, 0, {}, {1}},
        // P36: the code page, a 16-bit value of the mobile list.
        KeyCase{"T_frmParaSet_P36", "cmbCodepage", {16, 0}, 10, {}, {16, 0}},
        // U52P: a speed byte of 7 is item "7"; 3 and 11 are no item.
        KeyCase{"T_frmParaSet_U52P", "cmbPrintSpeed", {7}, 2, {}, {7}},
        KeyCase{"T_frmParaSet_U52P", "cmbPrintSpeed", {3}, -1, {}, {}},
        KeyCase{"T_frmParaSet_U52P", "cmbPrintSpeed", {11}, -1, {}, {}},
        // U52P: list positions; a position past the items shows nothing.
        KeyCase{"T_frmParaSet_U52P", "cmbBaudRate", {5}, 5, {}, {5}},
        KeyCase{"T_frmParaSet_U52P", "cmbBaudRate", {6}, -1, {}, {}},
        KeyCase{"T_frmParaSet_U52P", "cmbReprint", {0}, 1, {}, {0}},
        KeyCase{"T_frmParaSet_U52P", "cmbDetectMode", {1}, 1, {}, {1}},
        KeyCase{"T_frmParaSet_U52P", "txtMinLearnLength", {0x50, 0x01}, -1, "336", {0x50, 0x01}},
        // U52P (two's-complement model): -1 is stored as 0xFFFE.
        KeyCase{"T_frmParaSet_U52P", "txtPrintToStop", {0xFE, 0xFF}, -1, "-1", {0xFE, 0xFF}},
        KeyCase{"T_frmParaSet_U52P", "txtPrintToStop", {99, 0}, -1, "99", {99, 0}}),
    [](const auto& info) { return std::to_string(info.index); });

// The print-stop distance of the U52P family under its three model lists.
struct StopCase {
    bool plain, twos;
    int typed;
    Bytes sent;
    int shownAgain;
};

TEST(StopDistance, BothByteFormsAndTheirReading) {
    const StopCase cases[] = {
        // Two's complement: -1 is sent as -2 (one's complement), 0xFFFE.
        {false, true, -1, {0xFE, 0xFF}, -1},
        {false, true, -99, {0x9C, 0xFF}, -99},
        {false, true, 20, {20, 0}, 20},
        // The truncating form: the remainder modulo 256, then the quotient
        // toward zero (-2 gives FE 00); read back from the low byte.
        {false, false, -1, {0xFE, 0x00}, -1},
        {false, false, -99, {0x9C, 0x00}, -99},
        {false, false, 30, {30, 0}, 30},
        // The models that keep the value as typed.
        {true, false, -2, {0xFE, 0x00}, -2},
        {true, true, -2, {0xFE, 0xFF}, -2},
        {true, true, 99, {99, 0}, 99},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.typed) + (c.plain ? " plain" : "") +
                     (c.twos ? " twos" : " truncating"));
        CodecRules rules;
        rules.plainStop = c.plain;
        rules.twosComplementStop = c.twos;
        const Bytes b = stopDistanceBytes(c.typed, rules);
        EXPECT_EQ(b, c.sent);
        EXPECT_EQ(stopDistanceShown(static_cast<unsigned>(b[0] | (b[1] << 8)), rules),
                  c.shownAgain);
    }
    // A word above 99 read by a model of the two's-complement list: w - 65535.
    EXPECT_EQ(stopDistanceShown(0xFFFE, {false, false, true}), -1);
    EXPECT_EQ(stopDistanceShown(0xFF00, {false, false, true}), -255);
}

TEST(KeyText, TrimmedAndSentAsText) {
    const FieldSpec& f = fieldOf("T_frmParaSet_P36", "txtBTName");
    PrinterValue v;
    v.answered = true;
    v.text = "P36-0088";
    std::vector<FieldValue> out(1);
    ASSERT_EQ(decodeValue(f, {}, v, {}, out).status, Decoded::Shown);
    EXPECT_EQ(out[0].text, "P36-0088");  // keys keep the name as read
    out[0].text = "  Shelf ";
    const auto sent = encodeValue(f, {}, out, {});
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->isText);
    EXPECT_EQ(sent->text, "Shelf");
}

}  // namespace
