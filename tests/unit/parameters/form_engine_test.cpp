// The parameter-window engine: how each kind of value is shown and written,
// the enabling rules, typed input and Set, on the windows' own tables.
#include "parameters/form_engine.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "params_fixture.h"

using namespace vexa::parameters;
using vexa::parameters::test::checksumRight;
using vexa::parameters::test::everythingShown;
using vexa::parameters::test::randomBlock;
using vexa::parameters::test::TestPrinter;

namespace {

// Looks up a window table by name and throws with the name, so a wrong name fails the test with a
// message instead of dereferencing null.
const FormSpec& form(const char* name) {
    const FormSpec* f = findParameterForm(name);
    if (!f)
        throw std::runtime_error(std::string("no window ") + name);
    return *f;
}

// A window showing a block that is zero but for the bytes a test sets.
struct Open {
    // block is declared before w and zero-filled first. The body then sets the marker and the
    // listed bytes and shows the block, so each Open starts as if a read had returned exactly
    // those bytes.
    Open(const char* name, const TestPrinter& printer = {},
         std::initializer_list<std::pair<int, int>> bytes = {})
        : w(form(name), printer.context()) {
        block[0] = vexa::device::kParamBlockMarker;
        for (auto [at, v] : bytes)
            block[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(v);
        w.showBlock(block);
    }
    std::size_t at(const char* control) const {
        // A negative index means the window has no such control. Throwing here stops it from
        // wrapping to a huge size_t.
        const int i = w.fieldIndex(control);
        if (i < 0)
            throw std::runtime_error(std::string("no field ") + control);
        return static_cast<std::size_t>(i);
    }
    std::string shown(const char* control) const { return w.shownValue(at(control)); }
    // Open always calls showBlock, so the optional from blockToWrite holds a block here. A window
    // that never showed one has none (see the Set tests).
    ParamBlock written() const { return *w.blockToWrite(); }
    void set(const char* control, const std::string& value) {
        // An ASSERT inside this helper returns only from set, not from the test, so the test's
        // later checks still run and report too.
        const ApplyResult r = w.assign(control, value);
        ASSERT_TRUE(r.ok()) << r.message;
    }

    // Only written in the constructor, so after set calls it still holds the block as first shown.
    ParamBlock block{};
    ParameterForm w;
};

}  // namespace

// ---- values shown and written ----

TEST(ShownValues, HeatValueAndSign) {
    struct Case {
        int value, sign;
        const char* shown;
    };
    // Byte 130 holds the value and byte 131 the sign. 0xFB with sign 0xFF reads as -5 (256 − 251).
    // 0xCE with sign 1 reads as -50 (256 − 206), so any non-zero sign means negative. With sign 0,
    // 0xFB is 251, which is not an item, and 7 is not an item either, so item 0 ("-50") is shown.
    for (const Case& c : {Case{0xFB, 0xFF, "-5"}, Case{0x0A, 0x00, "10"}, Case{0, 0, "0"},
                          Case{50, 0, "50"}, Case{0xCE, 0x01, "-50"},  // any non-zero sign
                          Case{7, 0, "-50"},                           // not an item: item 0
                          Case{0xFB, 0x00, "-50"}}) {                  // 251
        Open o("T_frmParaSet_MRW219", {}, {{130, c.value}, {131, c.sign}});
        EXPECT_EQ(o.shown("cmbHeatAdj"), c.shown) << c.value << "/" << c.sign;
    }
    Open o("T_frmParaSet_MRW219");
    // Writing -5 gives 0xFB with sign 0xFF. Writing 10 gives 0x0A with sign 0, so a negative value
    // is written as 256 minus its size.
    o.set("cmbHeatAdj", "-5");
    EXPECT_EQ(o.written()[130], 0xFB);
    EXPECT_EQ(o.written()[131], 0xFF);
    o.set("cmbHeatAdj", "10");
    EXPECT_EQ(o.written()[130], 0x0A);
    EXPECT_EQ(o.written()[131], 0x00);
}

TEST(ShownValues, LengthWordInMillimetres) {
    // Lengths are stored low byte first in eighths of a millimetre. 0x190 = 400 and 400 >> 3 = 50.
    // 0x197 = 407 also gives 50. Writing 500 stores 500 × 8 = 4000.
    Open o("T_frmParaSet_T48", {}, {{70, 0x90}, {71, 0x01}, {68, 0x97}, {69, 0x01}});
    EXPECT_EQ(o.shown("txtLabelMaxLength"), "50");
    EXPECT_EQ(o.shown("txtMarkMaxLength"), "50");  // 0x197 >> 3, rounded down
    o.set("txtLabelMaxLength", "50");
    EXPECT_EQ(o.written()[70], 0x90);
    EXPECT_EQ(o.written()[71], 0x01);
    o.set("txtLabelMaxLength", "500");
    EXPECT_EQ(o.written()[70], 0xA0);  // 4000 = 0x0FA0
    EXPECT_EQ(o.written()[71], 0x0F);
}

TEST(ShownValues, IndexBeyondTheItemsShowsTheFirst) {
    struct Case {
        const char* window;
        const char* control;
        int at, byte;
        const char* shown;
    };
    for (const Case& c : {
             // A stored index with no item shows item 0, e.g. density 16 when items 0..15 exist.
             // The shown text is the item's text, not the byte: MRV7 index 6 shows "7". 207 has no
             // sixth density item and shows "0". U52 has one, but its text is empty.
             Case{"T_frmParaSet_MRW219", "cmbDensity", 34, 16, "0"},
             Case{"T_frmParaSet_MRW219", "cmbDensity", 34, 15, "15"},
             Case{"T_frmParaSet_MRV7", "cmbDensity", 34, 6, "7"},
             Case{"T_frmParaSet_207", "cmbDensity", 34, 5, "0"},
             Case{"T_frmParaSet_U52", "cmbDensity", 57, 5, ""},  // the empty sixth item
             Case{"T_frmParaSet_MRW219", "cmbBaudRate", 4, 4, "115200"},
             Case{"T_frmParaSet_MRW219", "cmbParity", 105, 3, "NONE"},
             Case{"T_frmParaSet_MRW219", "cmbInternationalCharacter", 56, 16, "U.S.A."},
             Case{"T_frmParaSet_MRW219", "cmbInternationalCharacter", 56, 10, "Denmark II"},
         }) {
        Open o(c.window, {}, {{c.at, c.byte}});
        EXPECT_EQ(o.shown(c.control), c.shown) << c.window << " " << c.control;
    }
}

TEST(ShownValues, SpeedNumber) {
    TestPrinter printer;
    // The window offers the numbers 2 up to maxSpeed, and the byte holds the speed number itself.
    // 5 and 6 show as themselves; 0, 1 and 7 are not items and show the first, "2".
    printer.maxSpeed = 6;  // items "2".."6"
    struct Case {
        int byte;
        const char* shown;
    };
    for (const Case& c :
         {Case{0, "2"}, Case{1, "2"}, Case{2, "2"}, Case{5, "5"}, Case{6, "6"}, Case{7, "2"}}) {
        Open o("T_frmParaSet_MRW219", printer, {{132, c.byte}});
        EXPECT_EQ(o.shown("cmbPrintSpeed"), c.shown) << c.byte;
    }
    Open o("T_frmParaSet_MRW219", printer);
    o.set("cmbPrintSpeed", "5");
    EXPECT_EQ(o.written()[132], 5);
    // F27 and T25 offer "2", "3", "4" whatever the model's speed.
    Open f27("T_frmParaSet_F27", printer, {{132, 5}});
    // F27 has a fixed list that ignores maxSpeed, so a stored 5 falls outside it and shows "2".
    EXPECT_EQ(f27.w.itemTexts(f27.at("cmbPrintSpeed")), (ItemTexts{"2", "3", "4"}));
    EXPECT_EQ(f27.shown("cmbPrintSpeed"), "2");
}

TEST(ShownValues, CodePageAndCharacterSet) {
    // 67 is no listed code page and shows as "Default". Set writes 0 for it even when the user
    // changes nothing. WPC775 is code 33, and the PC437 item also writes 0.
    Open o("T_frmParaSet_MRW219", {}, {{55, 67}});
    EXPECT_EQ(o.shown("cmbCodepage"), "Default");
    EXPECT_EQ(o.written()[55], 0);  // Set without a change writes 0
    o.set("cmbCodepage", "WPC775");
    EXPECT_EQ(o.written()[55], 33);
    o.set("cmbCodepage", "PC437(USA:Standard Europe)");
    EXPECT_EQ(o.written()[55], 0);

    Open stored33("T_frmParaSet_MRW219", {}, {{55, 33}});
    EXPECT_EQ(stored33.shown("cmbCodepage"), "WPC775");

    // The character set at byte 56 writes each name's number: Spain I 7, Denmark II 10, China 15.
    for (auto [name, number] :
         {std::pair{"Spain I", 7}, std::pair{"Denmark II", 10}, std::pair{"China", 15}}) {
        o.set("cmbInternationalCharacter", name);
        EXPECT_EQ(o.written()[56], number) << name;
    }
}

TEST(ShownValues, FlagsAndCheckBoxes) {
    // A flag shows 1 for any non-zero byte and is written back as exactly 1 (7 becomes 1). A check
    // box is ticked only for 1, so a 2 shows 0 and is written as 0.
    Open o("T_frmParaSet_P47", everythingShown(), {{76, 7}, {236, 2}, {80, 0}});
    EXPECT_EQ(o.shown("gpbReprintWhenError"), "1");  // any non-zero value
    EXPECT_EQ(o.shown("gpbPrintReprint"), "0");
    EXPECT_EQ(o.shown("chkSimplePairing"), "0");  // ticked only for 1
    EXPECT_EQ(o.written()[76], 1);
    EXPECT_EQ(o.written()[236], 0);
    o.set("chkSimplePairing", "1");
    EXPECT_EQ(o.written()[236], 1);
}

TEST(ShownValues, PaperTypeWrittenTwice) {
    // 207: items label, receipt, black mark; 58 the code, 59 the position + 1.
    Open w207("T_frmParaSet_207", {}, {{58, 9}, {59, 2}});
    EXPECT_EQ(w207.shown("cmbJudgePaperMode"), "_PaperType_Receipt");
    EXPECT_EQ(w207.written()[58], 0);  // the code follows the item
    EXPECT_EQ(w207.written()[59], 2);
    w207.set("cmbJudgePaperMode", "#2");
    EXPECT_EQ(w207.written()[58], 2);
    EXPECT_EQ(w207.written()[59], 3);
    w207.set("cmbJudgePaperMode", "#0");
    EXPECT_EQ(w207.written()[58], 1);
    EXPECT_EQ(w207.written()[59], 1);
    // 59 at 0 gives position −1, which has no item, so the first item, label, is shown.
    Open zero207("T_frmParaSet_207", {}, {{59, 0}});
    EXPECT_EQ(zero207.shown("cmbJudgePaperMode"), "_PaperType_Label");

    // Default layout: auto, label, receipt, black mark; 58 the code, 59 the position.
    Open mrw("T_frmParaSet_MRW", {}, {{59, 3}});
    EXPECT_EQ(mrw.shown("cmbJudgePaperMode"), "_PaperType_BlackMark");
    mrw.set("cmbJudgePaperMode", "_PaperType_Receipt");
    EXPECT_EQ(mrw.written()[58], 0);
    EXPECT_EQ(mrw.written()[59], 2);
    mrw.set("cmbJudgePaperMode", "_PaperType_Label");
    EXPECT_EQ(mrw.written()[58], 1);
    EXPECT_EQ(mrw.written()[59], 1);
}

TEST(ShownValues, VoltageWordBothWays) {
    struct Case {
        unsigned word;
        const char* volts;
    };
    // The word is stored low byte first at 62–63 and shown with one decimal: 620 shows "0.5" and
    // 4095 shows "3.3".
    for (const Case& c : {Case{1241, "1.0"}, Case{0, "0.0"}, Case{4095, "3.3"}, Case{2482, "2.0"},
                          Case{620, "0.5"}}) {
        Open o("T_frmParaSet_MRW", {},
               {{62, static_cast<int>(c.word & 0xFF)}, {63, static_cast<int>(c.word >> 8)}});
        EXPECT_EQ(o.shown("txtVoltageBetweenLabelGap"), c.volts) << c.word;
    }
    struct Typed {
        const char* typed;
        const char* kept;
        unsigned word;
    };
    // The words written match volts × 4096 / 3.3, rounded down: 2.5 gives 3103.03, so 3103, and
    // 0.01 gives 12.41, so 12. Typed input keeps two decimals. "4" is clamped to "3.3", which
    // writes 4096, and an empty box is kept as "0".
    for (const Typed& t : {Typed{"2.5", "2.5", 3103}, Typed{"1.0", "1.0", 1241},
                           Typed{"4", "3.3", 4096}, Typed{"", "0", 0}, Typed{"0.01", "0.01", 12}}) {
        Open o("T_frmParaSet_MRW");
        const ApplyResult r = o.w.assign("txtVoltageBetweenLabelGap", t.typed);
        ASSERT_TRUE(r.ok()) << r.message;
        EXPECT_EQ(r.value, t.kept);
        const ParamBlock b = o.written();
        EXPECT_EQ(b[62] | (b[63] << 8), static_cast<int>(t.word)) << t.typed;
    }
    Open o("T_frmParaSet_MRW");
    // Two dots parse as no number. A comma is refused at the key filter before any parse.
    EXPECT_EQ(o.w.assign("txtVoltageBetweenLabelGap", "1..2").status, ApplyStatus::NotANumber);
    EXPECT_EQ(o.w.assign("txtVoltageBetweenLabelGap", "1,5").status, ApplyStatus::RefusedCharacter);
}

TEST(ShownValues, BluetoothTextsZeroFilled) {
    ParamBlock asRead = randomBlock(7);
    // The nine bytes of "PRT-1 xyz" go to 215–223 over a random block. The shown name stops at the
    // blank.
    const char name[] = "PRT-1 xyz";  // the text ends at the blank
    for (int i = 0; i < 9; ++i)
        asRead[static_cast<std::size_t>(215 + i)] = static_cast<std::uint8_t>(name[i]);
    ParameterForm w(form("T_frmParaSet_P47"), everythingShown().context());
    w.showBlock(asRead);
    EXPECT_EQ(w.shownValue(static_cast<std::size_t>(w.fieldIndex("txtBTName"))), "PRT-1");
    const ParamBlock b = *w.blockToWrite();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[215]), 5), "PRT-1");
    // Set writes the shown name and zero-fills the rest of the field. Bytes 220–230 must be 0, so
    // neither " xyz" nor the random bytes from the read survive.
    for (int i = 220; i < 231; ++i)
        EXPECT_EQ(b[static_cast<std::size_t>(i)], 0) << i;
}

// ---- the T25 window ----

TEST(T25Window, WritesItsOwnBytesAndLeavesTheRest) {
    // T25 layout as checked below: name at 10–18 (nine characters at most), a 0 at 19, password at
    // 20–23, heat value and sign at 90–91. Bytes 24 and 25 must keep their read values.
    // checksumRight shows the checksum is recomputed after the changes.
    const ParamBlock asRead = randomBlock(25);
    ParameterForm w(form("T_frmParaSet_T25"), everythingShown().context());
    w.showBlock(asRead);
    ASSERT_TRUE(w.assign("txtBTName", "ABCDEFGHI").ok());
    EXPECT_EQ(w.assign("txtBTName", "ABCDEFGHIJ").status, ApplyStatus::TooLong);
    ASSERT_TRUE(w.assign("txtBTPWD", "1234").ok());
    ASSERT_TRUE(w.assign("cmbHeatAdj", "10").ok());
    const ParamBlock b = *w.blockToWrite();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[10]), 9), "ABCDEFGHI");
    EXPECT_EQ(b[19], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[20]), 4), "1234");
    EXPECT_EQ(b[24], asRead[24]);
    EXPECT_EQ(b[25], asRead[25]);
    EXPECT_EQ(b[90], 10);
    EXPECT_EQ(b[91], 0);
    EXPECT_TRUE(checksumRight(b));
}

TEST(T25Window, PasswordRequiredOnlyWhileTheBluetoothBoxesAreEnabled) {
    // Without T25_ParameterSetting_WithBT the boxes are disabled and a block
    // without a 4-character password can still be set.
    Open plain("T_frmParaSet_T25");
    // With a default TestPrinter the Bluetooth boxes are disabled, so an empty password does not
    // block Set. cmbProtocol stays visible but disabled.
    EXPECT_FALSE(plain.w.state(plain.at("txtBTPWD")).enabled);
    EXPECT_EQ(plain.w.checkBeforeSet(), SetCheck::Ok);
    EXPECT_FALSE(plain.w.state(plain.at("cmbProtocol")).enabled);
    EXPECT_TRUE(plain.w.state(plain.at("cmbProtocol")).visible);

    Open bt("T_frmParaSet_T25", everythingShown());
    // With the boxes enabled the password length is checked: empty and "12" are refused, "1234"
    // passes. T25 also asks for a printer reset after Set.
    EXPECT_EQ(bt.w.checkBeforeSet(), SetCheck::PasswordLength);  // empty password
    bt.set("txtBTPWD", "12");
    EXPECT_EQ(bt.w.checkBeforeSet(), SetCheck::PasswordLength);
    bt.set("txtBTPWD", "1234");
    EXPECT_EQ(bt.w.checkBeforeSet(), SetCheck::Ok);
    EXPECT_TRUE(bt.w.table().resetPrinterAfterSet);
    EXPECT_EQ(bt.w.assign("txtBTPWD", "12a4").status, ApplyStatus::RefusedCharacter);
}

// ---- edit boxes ----

TEST(EditBoxes, CheckValueOnLeaving) {
    struct Case {
        const char* window;
        const char* control;
        const char* typed;
        const char* kept;
    };
    // Each kept value is what both assign returns and the window then shows. Empty boxes become
    // their minimum: 0, or 38 for MRW's minimum length. The MRW219 minimum length has no range, so
    // 450 is kept. Maxima seen: 255, 400, 500, 100 and 89.
    for (const Case& c : {
             Case{"T_frmParaSet_MRW219", "txtStopPrint", "", "0"},
             Case{"T_frmParaSet_MRW219", "txtStopPrint", "300", "255"},
             Case{"T_frmParaSet_MRW219", "txtLabelMaxLength", "12", "38"},
             Case{"T_frmParaSet_MRW219", "txtMarkMaxLength", "450", "400"},
             Case{"T_frmParaSet_MRW219", "txtLabelMinLength", "450", "450"},  // no range
             Case{"T_frmParaSet_MRW219", "txtLabelMinLength", "", "0"},
             Case{"T_frmParaSet_T48", "txtLabelMinLength", "501", "500"},
             Case{"T_frmParaSet_MRW", "txtLabelMinLength", "", "38"},
             Case{"T_frmParaSet_MRW", "txtValleyThresholdRate", "101", "100"},
             Case{"T_frmParaSet_207", "txtLabelMaxLength", "999", "500"},
             Case{"T_frmParaSet_U52", "txtHOrigin", "90", "89"},
             Case{"T_frmParaSet_U52", "txtPrintToStop", "95", "89"},
             Case{"T_frmParaSet_MRW219", "txtIP1", "300", "255"},
         }) {
        Open o(c.window);
        const ApplyResult r = o.w.assign(c.control, c.typed);
        ASSERT_TRUE(r.ok()) << c.control << ": " << r.message;
        EXPECT_EQ(r.value, c.kept) << c.window << " " << c.control << " '" << c.typed << "'";
        EXPECT_EQ(o.shown(c.control), c.kept);
    }
    Open o("T_frmParaSet_MRW219");
    // The written byte 114 follows the kept value, not the typed one: "" writes 0 and "300" writes
    // 255.
    o.set("txtStopPrint", "");
    EXPECT_EQ(o.written()[114], 0);
    o.set("txtStopPrint", "300");
    EXPECT_EQ(o.written()[114], 255);
}

TEST(EditBoxes, KeyFiltersAndLengthRefuse) {
    struct Case {
        const char* window;
        const char* control;
        const char* typed;
        ApplyStatus status;
    };
    // The key filter refuses '-' and 'e' in number boxes, and a blank or a leading space in F27
    // Bluetooth texts. Length limits: three digits for txtStopPrint, ten characters for the F27
    // name, four for its password.
    for (const Case& c : {
             Case{"T_frmParaSet_MRW219", "txtStopPrint", "-1", ApplyStatus::RefusedCharacter},
             Case{"T_frmParaSet_MRW219", "txtStopPrint", "1e2", ApplyStatus::RefusedCharacter},
             Case{"T_frmParaSet_MRW219", "txtStopPrint", "1000", ApplyStatus::TooLong},
             Case{"T_frmParaSet_F27", "txtBTName", "my printer", ApplyStatus::RefusedCharacter},
             Case{"T_frmParaSet_F27", "txtBTName", "ABCDEFGHIJK", ApplyStatus::TooLong},
             Case{"T_frmParaSet_F27", "txtBTName", "ABCDEFGHIJ", ApplyStatus::Ok},
             Case{"T_frmParaSet_F27", "txtBTPWD", "12345", ApplyStatus::TooLong},
             // The F58 boxes have no key filter, only their length.
             Case{"T_frmParaSet_F58", "txtBTName", "my printer", ApplyStatus::Ok},
             Case{"T_frmParaSet_F58", "txtBTPWD", "ab c", ApplyStatus::Ok},
         }) {
        Open o(c.window, everythingShown());
        EXPECT_EQ(o.w.assign(c.control, c.typed).status, c.status)
            << c.window << " " << c.control << " '" << c.typed << "'";
    }
}

// ---- rules ----

TEST(Rules, AddressBoxesFollowTheAddressMode) {
    // Static address is item 0: boxes enabled.
    Open o("T_frmParaSet_MRW219", {}, {{84, 0}, {88, 192}, {89, 168}, {90, 1}, {91, 20}});
    // Byte 84 at 0 selects the static item, so the address boxes start enabled.
    EXPECT_TRUE(o.w.state(o.at("txtIP1")).enabled);
    o.set("cmbDHCP", "#1");  // assigned automatically
    for (const char* box : {"txtIP1", "txtSubnet4", "txtGateway2"})
        EXPECT_FALSE(o.w.state(o.at(box)).enabled) << box;
    // A normal assign to a disabled box is refused with Disabled.
    EXPECT_EQ(o.w.assign("txtIP1", "10").status, ApplyStatus::Disabled);
    // Disabled boxes are still written: the values shown go back.
    ParamBlock asRead = o.block;
    asRead[88] = 10;
    ParameterForm w(form("T_frmParaSet_MRW219"), TestPrinter{}.context());
    w.showBlock(asRead);
    ASSERT_TRUE(w.assign("cmbDHCP", "#1").ok());
    // The third argument, true, writes the disabled box as a restore does. 300 is clamped to 255,
    // while 89 keeps the 168 that was read.
    ASSERT_TRUE(w.assign("txtIP1", "300", true).ok());  // a restore writes it anyway
    const ParamBlock b = *w.blockToWrite();
    EXPECT_EQ(b[84], 1);
    EXPECT_EQ(b[88], 255);
    EXPECT_EQ(b[89], 168);
    // In the order of a command line: the mode first, then the address.
    Open order("T_frmParaSet_MRW219", {}, {{84, 1}});
    order.set("cmbDHCP", "#0");
    order.set("txtIP1", "10");
    EXPECT_EQ(order.written()[88], 10);
}

TEST(Rules, Mrv7AddressModeItemsAreOnOff) {
    // The MRV7 items are inverted compared with MRW219: byte 84 at 0 shows "ON" and disables the
    // boxes, and "OFF" enables them and writes 1.
    Open o("T_frmParaSet_MRV7", {}, {{84, 0}});
    EXPECT_EQ(o.shown("cmbDHCP"), "ON");  // DHCP on
    EXPECT_FALSE(o.w.state(o.at("txtIP1")).enabled);
    o.set("cmbDHCP", "OFF");
    EXPECT_TRUE(o.w.state(o.at("txtIP1")).enabled);
    EXPECT_EQ(o.written()[84], 1);
}

TEST(Rules, BluetoothGroups) {
    TestPrinter plain;
    // F27: disabled but written.
    Open f27("T_frmParaSet_F27", plain, {{199, 'A'}, {162, 1}});
    EXPECT_TRUE(f27.w.state(f27.at("txtBTName")).visible);
    EXPECT_FALSE(f27.w.state(f27.at("txtBTName")).enabled);
    EXPECT_EQ(f27.w.checkBeforeSet(), SetCheck::Ok);  // no password asked while disabled
    // With everything shown the boxes are enabled, and a password must be given before Set passes.
    Open f27bt("T_frmParaSet_F27", everythingShown());
    EXPECT_TRUE(f27bt.w.state(f27bt.at("txtBTName")).enabled);
    EXPECT_EQ(f27bt.w.checkBeforeSet(), SetCheck::PasswordLength);
    EXPECT_EQ(f27bt.w.assign("txtBTPWD", " 123").status, ApplyStatus::RefusedCharacter);
    f27bt.set("txtBTPWD", "1234");
    EXPECT_EQ(f27bt.w.checkBeforeSet(), SetCheck::Ok);

    // F58: hidden, so its bytes stay as read.
    const ParamBlock asRead = randomBlock(58);
    ParameterForm f58(form("T_frmParaSet_F58"), plain.context());
    f58.showBlock(asRead);
    EXPECT_FALSE(f58.state(static_cast<std::size_t>(f58.fieldIndex("txtBTName"))).visible);
    EXPECT_FALSE(f58.groupVisible("gpbBluetooth"));
    EXPECT_EQ(f58.assign("txtBTName", "X").status, ApplyStatus::Hidden);
    const ParamBlock b = *f58.blockToWrite();
    for (int i = 9; i <= 31; ++i)
        EXPECT_EQ(b[static_cast<std::size_t>(i)], asRead[static_cast<std::size_t>(i)]) << i;

    // P47: by the model list, or by the printer name's built-in list.
    Open p47("T_frmParaSet_P47", plain);
    EXPECT_FALSE(p47.w.groupEnabled("gpbBluetooth"));
    // One named feature, P47Bluetooth, is enough to enable the P47 group and its check box.
    TestPrinter named;
    named.features["P47Bluetooth"] = 1;
    Open p47named("T_frmParaSet_P47", named);
    EXPECT_TRUE(p47named.w.groupEnabled("gpbBluetooth"));
    EXPECT_TRUE(p47named.w.state(p47named.at("chkSimplePairing")).enabled);
}

TEST(Rules, F58ProtocolListAndPermission) {
    // Without permission 0142030002: disabled, no item, byte 61 as read.
    const ParamBlock asRead = randomBlock(61);
    ParameterForm off(form("T_frmParaSet_F58"), TestPrinter{}.context());
    off.showBlock(asRead);
    const std::size_t protocol = static_cast<std::size_t>(off.fieldIndex("cmbProtocol"));
    EXPECT_FALSE(off.state(protocol).active);
    EXPECT_FALSE(off.state(protocol).enabled);
    EXPECT_EQ(off.value(protocol).index, -1);
    EXPECT_EQ(off.hintKey(protocol), "FormParaSet_F58_lblProtocolNotSupported");
    EXPECT_EQ((*off.blockToWrite())[61], asRead[61]);
    EXPECT_EQ(off.assign("cmbProtocol", "#0", true).status, ApplyStatus::Disabled);

    struct Case {
        bool fixedList;
        int p1002, p1006;
        std::vector<Item> items;
    };
    // With that permission the items depend on F58ProtocolFixed and on permissions 0142031002 and
    // 0142031006. Each case gives the items in order.
    for (const Case& c : {
             Case{true, 0, 0, {{"Lang_All_00010006_15", 0}, {"Lang_All_00010006_14", 1}}},
             Case{false, 1, 1, {{"Lang_All_00010006_12", 0}, {"Lang_All_00010006_16", 1}}},
             Case{false, 0, 1, {{"Lang_All_00010006_16", 1}}},
             Case{false, 0, 0, {}},
         }) {
        TestPrinter p;
        p.features["F58ProtocolFixed"] = c.fixedList ? 1 : 0;
        p.permissions = {{"0142030002", 1}, {"0142031002", c.p1002}, {"0142031006", c.p1006}};
        Open o("T_frmParaSet_F58", p, {{61, 1}});
        EXPECT_EQ(o.w.items(o.at("cmbProtocol")), c.items);
        EXPECT_EQ(o.w.hintKey(o.at("cmbProtocol")), "FormParaSet_F58_lblProtocolSupported");
        // An empty list has no chosen item, and byte 61 is written as read (1).
        if (c.items.empty()) {
            EXPECT_EQ(o.w.value(o.at("cmbProtocol")).index, -1);
            EXPECT_EQ(o.written()[61], 1);
        } else {
            // The byte's value chooses the item; the chosen item's value is written.
            EXPECT_EQ(
                o.w.items(o.at(
                    "cmbProtocol"))[static_cast<std::size_t>(o.w.value(o.at("cmbProtocol")).index)]
                    .value,
                1);
            // Choosing #0 writes that item's value, which may differ from its position; e.g. in
            // the third case #0 writes 1.
            o.set("cmbProtocol", "#0");
            EXPECT_EQ(o.written()[61], c.items[0].value);
        }
    }
}

TEST(Rules, P47ReprintGroupsFollowTheDetectMode) {
    // Detect mode byte 60 at 0 disables both reprint groups, and choosing #2 enables them.
    Open o("T_frmParaSet_P47", {}, {{60, 0}});
    EXPECT_FALSE(o.w.state(o.at("gpbReprintWhenError")).enabled);
    EXPECT_FALSE(o.w.state(o.at("gpbPrintReprint")).enabled);
    o.set("cmbDetectMode", "#2");
    EXPECT_TRUE(o.w.state(o.at("gpbReprintWhenError")).enabled);
    EXPECT_TRUE(o.w.state(o.at("gpbPrintReprint")).enabled);
    TestPrinter listed;
    listed.listedIn("ReprintDisenable");
    // A model in the ReprintDisenable list keeps the groups disabled even with the mode byte at 1.
    Open never("T_frmParaSet_P47", listed, {{60, 1}});
    EXPECT_FALSE(never.w.state(never.at("gpbReprintWhenError")).enabled);
    // The U52 windows have no such rule.
    Open u52("T_frmParaSet_U52", listed);
    EXPECT_TRUE(u52.w.state(u52.at("gpbReprintWhenError")).enabled);
}

TEST(Rules, P47PrintStopPageIsHiddenAndKeepsItsByte) {
    // The P47 "other" page is hidden for a default printer, so txtPrintToStop is hidden and byte 8
    // keeps its read value. U52 shows the same byte as an enabled box.
    const ParamBlock asRead = randomBlock(47);
    ParameterForm p47(form("T_frmParaSet_P47"), TestPrinter{}.context());
    p47.showBlock(asRead);
    EXPECT_FALSE(p47.pageVisible("tabsOther"));
    EXPECT_TRUE(p47.pageVisible("tabsBasic"));
    EXPECT_FALSE(p47.state(static_cast<std::size_t>(p47.fieldIndex("txtPrintToStop"))).visible);
    EXPECT_EQ((*p47.blockToWrite())[8], asRead[8]);
    Open u52("T_frmParaSet_U52", {}, {{8, 12}});
    EXPECT_TRUE(u52.w.state(u52.at("txtPrintToStop")).enabled);
    EXPECT_EQ(u52.shown("txtPrintToStop"), "12");
}

TEST(Rules, LanguageGroup) {
    // OnlyChinese (model + ","): hidden, its bytes stay as read.
    TestPrinter chinese;
    chinese.lists["OnlyChinese"] = ",M1,";
    const ParamBlock asRead = randomBlock(936);
    // With the OnlyChinese list set, each of these six windows hides the language group. The code
    // page's first byte, at[0], is written as read.
    for (const char* name : {"T_frmParaSet_MRW219", "T_frmParaSet_MRV7", "T_frmParaSet_207",
                             "T_frmParaSet_T25", "T_frmParaSet_MRW", "T_frmParaSet_U52"}) {
        ParameterForm w(form(name), chinese.context());
        w.showBlock(asRead);
        EXPECT_FALSE(w.groupVisible("gpbLanguage")) << name;
        const ParamBlock b = *w.blockToWrite();
        const int cp = w.table().field("cmbCodepage")->at[0];
        EXPECT_EQ(b[static_cast<std::size_t>(cp)], asRead[static_cast<std::size_t>(cp)]) << name;
    }
    // MRV7 also carries an onlyChineseShrink value of 15.
    EXPECT_EQ(form("T_frmParaSet_MRV7").onlyChineseShrink, 15);
    // J63S: disabled (not hidden) for QTN-318, written as shown.
    TestPrinter qtn;
    qtn.model = "QTN-318";
    // For QTN-318 the J63S group is disabled but visible. A refused change still leaves the shown
    // value written: the stored 67 shows as Default, which writes 0.
    Open j63s("T_frmParaSet_J63S", qtn, {{55, 67}});
    EXPECT_TRUE(j63s.w.groupVisible("gpbLanguage"));
    EXPECT_FALSE(j63s.w.groupEnabled("gpbLanguage"));
    EXPECT_EQ(j63s.w.assign("cmbCodepage", "WPC775").status, ApplyStatus::Disabled);
    EXPECT_EQ(j63s.written()[55], 0);
    TestPrinter ln;
    ln.model = "LN-J63S";
    Open other("T_frmParaSet_J63S", ln);
    EXPECT_TRUE(other.w.groupEnabled("gpbLanguage"));
}

// ---- command-line style assignments ----

TEST(Assign, NamesItemsAndNumbers) {
    Open o("T_frmParaSet_MRW219");
    // Without '#', a value is matched against the item texts, so "16" is no item. "#n" picks by
    // position within 0 to count − 1.
    EXPECT_EQ(o.w.assign("cmbNothing", "1").status, ApplyStatus::UnknownField);
    EXPECT_EQ(o.w.assign("cmbDensity", "16").status, ApplyStatus::NotAnItem);
    EXPECT_EQ(o.w.assign("cmbDensity", "#16").status, ApplyStatus::NotAnItem);
    EXPECT_EQ(o.w.assign("cmbDensity", "#-1").status, ApplyStatus::NotAnItem);
    EXPECT_TRUE(o.w.assign("cmbDensity", "#15").ok());
    EXPECT_EQ(o.shown("cmbDensity"), "15");
    // Item texts match regardless of case. A group takes 0 or 1, or the item's text.
    EXPECT_TRUE(o.w.assign("cmbParity", "even").ok());  // case does not matter
    EXPECT_EQ(o.shown("cmbParity"), "EVEN");
    EXPECT_TRUE(o.w.assign("gpbAutoPosition", "1").ok());
    EXPECT_EQ(o.w.assign("gpbAutoPosition", "2").status, ApplyStatus::NotAnItem);
    EXPECT_TRUE(o.w.assign("gpbSmallLabel", "_Support").ok());  // or its text
    EXPECT_EQ(o.shown("gpbSmallLabel"), "1");
    // The refusal message names the control and the items it accepts, quoted, such as "2".
    const ApplyResult refused = o.w.assign("cmbStopBits", "3");
    EXPECT_NE(refused.message.find("cmbStopBits"), std::string::npos);
    EXPECT_NE(refused.message.find("\"2\""), std::string::npos);
    // Each accepted assign reached the block: density 15, parity EVEN as 2, and the two groups as
    // 1.
    const ParamBlock b = o.written();
    EXPECT_EQ(b[34], 15);
    EXPECT_EQ(b[105], 2);
    EXPECT_EQ(b[83], 1);
    EXPECT_EQ(b[101], 1);
}

// ---- Set ----

TEST(Set, NothingIsSentWithoutAGoodRead) {
    // A window that never showed a block refuses Set with NoBlock and has no block to write, for
    // every window.
    for (const FormSpec& f : parameterForms()) {
        ParameterForm w(f, everythingShown().context());
        EXPECT_EQ(w.checkBeforeSet(), SetCheck::NoBlock) << f.name;
        EXPECT_FALSE(w.blockToWrite().has_value()) << f.name;
    }
    // The default window stays open after a failed read (Set disabled), as
    // does the P47 window; the other block windows close.
    for (const FormSpec& f : parameterForms()) {
        if (!f.usesBlock())
            continue;
        const bool staysOpen = f.name == "T_frmParaSet_MRW" || f.name == "T_frmParaSet_P47";
        EXPECT_EQ(f.readFailure == ReadFailure::StayOpenSetDisabled, staysOpen) << f.name;
        const bool restarts = f.name == "T_frmParaSet_F27" || f.name == "T_frmParaSet_T25";
        EXPECT_EQ(f.resetPrinterAfterSet, restarts) << f.name;
        EXPECT_EQ(f.detectsProtocolBeforeRead, f.name == "T_frmParaSet_MRW") << f.name;
    }
}

TEST(Set, DefaultsBeforeAReadAndChecksum) {
    Open o("T_frmParaSet_MRW219");
    const ParamBlock b = o.written();
    // The written block has 0x78 at byte 0 and a checksum that checks.
    EXPECT_EQ(b[0], 0x78);
    EXPECT_TRUE(checksumRight(b));
    // Before any block is shown the window already shows defaults: 0 for txtStopPrint and 9600 for
    // cmbBaudRate.
    ParameterForm fresh(form("T_frmParaSet_MRW219"), TestPrinter{}.context());
    EXPECT_EQ(fresh.shownValue(static_cast<std::size_t>(fresh.fieldIndex("txtStopPrint"))), "0");
    EXPECT_EQ(fresh.shownValue(static_cast<std::size_t>(fresh.fieldIndex("cmbBaudRate"))), "9600");
}
