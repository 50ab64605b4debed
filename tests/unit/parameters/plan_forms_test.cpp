// The four windows that keep no block, through the engine the desktop
// window and the command line use: read against the emulated printer over
// real TCP (the requests in their order, the values shown, the lists that
// follow other values), the edit checks, Set's checks (nothing sent that was
// neither read nor chosen) and the requests Set sends, the failure messages
// (a scripted line where only it can fail a write) and the read-back.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/context.h"
#include "app/ui.h"
#include "commands/kv_frames.h"
#include "device/transport.h"
#include "parameters/field_values.h"
#include "parameters/parameter_actions.h"
#include "params_fixture.h"
#include "scripted_port.h"
#include "sim/simulator.h"
#include "test_support.h"

namespace vexa::parameters {
namespace {

using sim::Profile;
using test::TestPrinter;

// Looks up the form description registered under a window name; if the lookup finds none, the
// failure message carries the name.
const FormSpec& table(const std::string& name) {
    const FormSpec* f = findParameterForm(name);
    EXPECT_NE(f, nullptr) << name;
    return *f;
}

// fieldIndex gives a negative index for a control the form lacks, so the expectation reports the
// control's name before the index is turned into the unsigned position the form's accessors take.
std::size_t at(const ParameterForm& f, const std::string& control) {
    const int i = f.fieldIndex(control);
    EXPECT_GE(i, 0) << control;
    return static_cast<std::size_t>(i);
}

// The value the window shows now for a control named as in the form, after any read, assignment or
// list change.
std::string shown(const ParameterForm& f, const std::string& control) {
    return f.shownValue(at(f, control));
}

// The key/value requests a printer received, in words.
std::vector<std::string> wire(const sim::Simulator& sim) {
    // Each request the simulator recorded becomes one line, so a test can compare whole sequences
    // with a single EXPECT_EQ; for example, a write of density 12 reads "setval density=12".
    std::vector<std::string> out;
    for (const auto& r : sim.requests()) {
        // Request names other than these five are dropped, so only the parameter traffic is
        // compared; setkey lines keep the detail after the bank, which the tests compare as
        // written bytes.
        if (r.name == "getval" || r.name == "do")
            out.push_back(r.name + " " + r.key);
        else if (r.name == "setval")
            out.push_back("setval " + r.key + "=" + r.detail);
        else if (r.name == "getkey")
            out.push_back("getkey " + r.key + " bank " + std::to_string(r.bank));
        else if (r.name == "setkey")
            out.push_back("setkey " + r.key + " bank " + std::to_string(r.bank) + " " + r.detail);
    }
    return out;
}

// A plain prefix filter that keeps the original order; "getval" keeps only reads, while a prefix
// like "set" would keep both setval and setkey lines.
std::vector<std::string> only(const std::vector<std::string>& all, const std::string& verb) {
    std::vector<std::string> out;
    for (const auto& w : all)
        if (w.starts_with(verb))
            out.push_back(w);
    return out;
}

// A read in which every step was answered with the same text.
PlanRead everythingAnswered(const FormSpec& form, const std::string& text) {
    // Builds a complete read without any printer: marked opened, one step per read step of the
    // form's plan, each answered with the same text. Later tests use it to bring a form to a state
    // where Set checks pass.
    PlanRead read;
    read.opened = true;
    // The step list must match the plan's read steps one for one, since steps are matched to the
    // plan by position.
    read.steps.resize(form.plan.read.size());
    for (auto& s : read.steps) {
        s.outcome = StepResult::Outcome::Answered;
        s.value.answered = true;
        s.value.text = text;
    }
    return read;
}

// The KT family as the shipped data set has it (KT-650: DPL by its printer
// name, no anti-adhesion); the tests add lists, features and permissions.
TestPrinter ktPrinter() {
    // Only "_Err_ParamChoose" gets a real text, so a refusal reads "choose: " followed by the
    // label's key, and every other text, status or notice is its own key.
    TestPrinter p;
    p.model = p.printerName = "KT-650";
    // A low speed ceiling; the KT Set tests in this document each assign a print speed of 3 before
    // calling Set.
    p.maxSpeed = 5;
    p.texts = {{"_Err_ParamChoose", "choose: {0}"}};
    return p;
}

class PlanWindow : public ::testing::Test {
  protected:
    // Members are built in declaration order (dir, ui, ctx, t), so the context has its folder and
    // UI before the transport takes it; reordering the member declarations would break this.
    PlanWindow() : ctx(dir.path(), dir.path(), ui), t(ctx) {
        t.state().sdkModelName = "TEST";
        // Gives the transport fixed timing values for every test of this fixture.
        t.setTiming({300, 3000, 5000});
    }

    void serve(Profile profile) {
        sim = std::make_unique<sim::Simulator>(std::move(profile));
        t.state().currentPort = "NET,127.0.0.1:" + std::to_string(sim->listenTcp("127.0.0.1", 0));
        sim->start();
    }

    // The window's read, shown.
    ParameterForm read(const std::string& name, const TestPrinter& printer,
                       std::vector<std::size_t>* progress = nullptr) {
        // One context serves both the read and the form, so the capability, feature, permission
        // and text lookups agree between them. The progress callback appends each step number it
        // is given, and only when the caller passed a vector.
        const FormContext c = printer.context();
        lastRead = readParameters(t, table(name), c, [progress](std::size_t step) {
            if (progress)
                progress->push_back(step);
        });
        ParameterForm f(table(name), c);
        // The raw read is kept in lastRead so tests can check its notices apart from what the form
        // shows.
        showRead(f, lastRead);
        return f;
    }
    SetResult set(const ParameterForm& f) {
        // Set returns once the engine is done, but the wait lets the simulator finish serving, so
        // wire() afterwards holds every request, up to five seconds.
        SetResult r = setParameters(t, f);
        sim->waitUntilServed(std::chrono::seconds(5));
        return r;
    }

    // Declaration order is initialization order: dir and ui first, then ctx, then t, which takes
    // ctx.
    vexa::test::TempDir dir;
    app::RecordingUi ui;
    app::Context ctx;
    device::Transport t;
    // Empty until serve() is called; set() and wire() dereference it, so every test of this
    // fixture serves a profile first.
    std::unique_ptr<sim::Simulator> sim;
    // The read of the most recent read() call; P36ReadsItsKeysWithKeyBankAndWritesWithBankOne sets
    // it directly.
    ParameterRead lastRead;
};

// ---- the dual-protocol windows ----

TEST_F(PlanWindow, KtReadsEveryValueInItsOrderWithItsStatusTexts) {
    // The sample KT profile answers every key this window reads, so the read ends with no notices
    // and Set enabled.
    serve(Profile::sample("kt-label"));
    std::vector<std::size_t> progress;
    const ParameterForm f = read("T_frmParaSet_KT", ktPrinter(), &progress);
    EXPECT_TRUE(lastRead.notices.empty());
    EXPECT_TRUE(f.canSet());
    // ppl is asked twice, first and again just before code_page, so the expected list holds it
    // twice; only() leaves other request kinds out of the comparison.
    EXPECT_EQ(only(wire(*sim), "getval"),
              (std::vector<std::string>{"getval ppl",           "getval version",
                                        "getval bt_mac",        "getval bt_name",
                                        "getval bt_pwd",        "getval media_power_up",
                                        "getval sw_ribbon",     "getval reprint_after_error",
                                        "getval media_sensor",  "getval density",
                                        "getval eth_dhcp",      "getval eth_ip",
                                        "getval eth_mask",      "getval eth_gateway",
                                        "getval heat_adj",      "getval speed",
                                        "getval ppl",           "getval code_page",
                                        "getval com_baud",      "getval com_wordlength",
                                        "getval com_stopbits",  "getval com_parity",
                                        "getval print_mode",    "getval tear_off",
                                        "getval sensor_select", "getval platenin_locat"}));
    // A status text before each of those reads, naming the value.
    ASSERT_EQ(progress.size(), 26u);
    // The tenth step reported lines up with the tenth read above, getval density.
    EXPECT_EQ(readStatusText(f, progress[9]), "Lang_All_00210207_16");  // texts are keys here

    EXPECT_EQ(shown(f, "cmbProtocol"), "TSPL");
    EXPECT_EQ(shown(f, "txtBTName"), "KT550");  // "KT550-AB12" without the printer's suffix
    EXPECT_EQ(shown(f, "txtBTPWD"), "1234");
    EXPECT_EQ(shown(f, "cmbDHCP"), "OFF");
    // The address is spread over four boxes; joining them with dots gives the whole address back
    // for one comparison.
    EXPECT_EQ(shown(f, "txtIP1") + "." + shown(f, "txtIP2") + "." + shown(f, "txtIP3") + "." +
                  shown(f, "txtIP4"),
              "192.168.1.150");
    EXPECT_EQ(shown(f, "cmbCodepage"), "United States(437)");
    EXPECT_EQ(shown(f, "cmbDensity"), "8");
    // Sixteen items for the TSPL protocol shown above; the KD test below sees a different count
    // once ZPL is chosen.
    EXPECT_EQ(f.items(at(f, "cmbDensity")).size(), 16u);  // "tsc": 0-15
    EXPECT_EQ(shown(f, "g5"), "1");
    EXPECT_EQ(shown(f, "RadioGroup1"), "1");
    EXPECT_EQ(shown(f, "cmbReleasePaper"), "");  // no anti-adhesion without its permission
    // The name is shown otherwise than the printer holds it, and said so.
    const auto corrections = f.corrections();
    ASSERT_EQ(corrections.size(), 1u);
    EXPECT_EQ(corrections[0].control, "txtBTName");
    EXPECT_EQ(corrections[0].read, "KT550-AB12");
    EXPECT_EQ(corrections[0].shown, "KT550");
}

TEST_F(PlanWindow, KtSetSendsItsValuesInOrderThenRestarts) {
    serve(Profile::sample("kt-label"));
    ParameterForm f = read("T_frmParaSet_KT", ktPrinter());
    // All four assignments must be accepted for ok to hold; the tear-off value is taken even
    // though it lies outside the box's range.
    ASSERT_TRUE(applyAssignments(f, {{"cmbDensity", "12"},
                                     {"cmbPrintSpeed", "3"},
                                     {"txtTearOff", "-130"},
                                     {"txtBTName", "Shelf7"}})
                    .ok);
    EXPECT_EQ(shown(f, "txtTearOff"), "-120");  // clamped when the box is left
    // Clearing after the read leaves only Set's own requests in wire().
    sim->clearRequests();
    const SetResult r = set(f);
    ASSERT_TRUE(r.ok()) << (r.notices.empty() ? "" : r.notices[0].text);
    EXPECT_FALSE(r.done);  // the window says nothing after Set
    // Set writes in its own order, not the read order (code_page before media_sensor, print_mode
    // before tear_off), writes unchanged values that were read, such as bt_pwd, and ends with the
    // restart. The addresses go out with a dot after the last part.
    EXPECT_EQ(wire(*sim), (std::vector<std::string>{"setval ppl=tsc",
                                                    "setval bt_name=Shelf7",
                                                    "setval bt_pwd=1234",
                                                    "setval media_power_up=calibation",
                                                    "setval sw_ribbon=off",
                                                    "setval reprint_after_error=on",
                                                    "setval code_page=437",
                                                    "setval media_sensor=gap",
                                                    "setval density=12",
                                                    "setval eth_dhcp=off",
                                                    "setval eth_ip=192.168.1.150.",
                                                    "setval eth_mask=255.255.255.0.",
                                                    "setval eth_gateway=192.168.1.1.",
                                                    "setval heat_adj=0",
                                                    "setval speed=3",
                                                    "setval com_baud=115200",
                                                    "setval com_wordlength=8",
                                                    "setval com_stopbits=1",
                                                    "setval com_parity=none",
                                                    "setval sensor_select=transmissive",
                                                    "setval platenin_locat=on",
                                                    "setval print_mode=tear",
                                                    "setval tear_off=-120",
                                                    "do reset_printer"}));
    // The values were kept: a second read shows them.
    const ParameterForm again = read("T_frmParaSet_KT", ktPrinter());
    EXPECT_EQ(shown(again, "cmbDensity"), "12");
    EXPECT_EQ(shown(again, "txtBTName"), "Shelf7");
}

TEST_F(PlanWindow, DhcpOnWritesNoAddressAndSwitchesRemoveValues) {
    serve(Profile::sample("kt-label"));
    ParameterForm f = read("T_frmParaSet_KT", ktPrinter());
    // Switching DHCP on disables the address boxes at once, before any Set.
    ASSERT_TRUE(applyAssignments(f, {{"cmbDHCP", "ON"}, {"cmbPrintSpeed", "3"}}).ok);
    EXPECT_FALSE(f.state(at(f, "txtIP1")).enabled);
    sim->clearRequests();
    ASSERT_TRUE(set(f).ok());
    // Every write line is checked, so a single address, mask or gateway write fails the test with
    // its text.
    for (const auto& w : wire(*sim)) {
        EXPECT_FALSE(w.starts_with("setval eth_ip") || w.starts_with("setval eth_mask") ||
                     w.starts_with("setval eth_gateway"))
            << w;
    }

    // KT-450 has no DHCP, IP, mask or gateway switch; NotHaveBT no Bluetooth.
    TestPrinter kt450 = ktPrinter();
    kt450.model = "KT-450";
    kt450.features = {{"KtNoDhcp", 1}, {"KtNoIp", 1}, {"KtNoMask", 1}, {"KtNoGateway", 1}};
    // listedIn uses the model, so the list becomes ",KT-450," from empty.
    kt450.listedIn("NotHaveBT");
    // Cleared before the read, so the check below covers the read's getval lines and Set's writes
    // alike.
    sim->clearRequests();
    ParameterForm g = read("T_frmParaSet_KT", kt450);
    ASSERT_TRUE(applyAssignments(g, {{"cmbPrintSpeed", "3"}}).ok);
    ASSERT_TRUE(set(g).ok());
    for (const auto& w : wire(*sim)) {
        EXPECT_TRUE(w.find("eth_") == std::string::npos && w.find("bt_") == std::string::npos) << w;
    }
    // Without Bluetooth the Bluetooth tab itself is hidden, not only its writes.
    EXPECT_FALSE(g.pageVisible("tabsBT"));
}

TEST_F(PlanWindow, AntiAdhesionOnlyWithItsPermissionAndAnEmptyAnswerIsSaid) {
    Profile p = Profile::sample("kt-label");
    // With the value erased the simulator gives an empty answer for it, which the read reports as
    // a notice rather than stopping.
    p.values.erase("stickers_times");
    serve(p);
    TestPrinter allowed = ktPrinter();
    // The anti-adhesion row depends on this permission; the test's second half leaves it out.
    allowed.permissions = {{"0135000001", 1}};
    ParameterForm f = read("T_frmParaSet_KT", allowed);
    // The anti-adhesion value is read last, after every KT read listed in the first test.
    EXPECT_EQ(only(wire(*sim), "getval").back(), "getval stickers_times");
    ASSERT_EQ(lastRead.notices.size(), 1u);
    EXPECT_EQ(lastRead.notices[0].key, "Lang_All_00010011_11");
    // The row is marked Failed, so it holds no value that Set could send.
    EXPECT_EQ(f.readState(at(f, "cmbReleasePaper")), ReadState::Failed);
    EXPECT_TRUE(f.pageVisible("tabsUserParaB"));
    // Set refuses to send an anti-adhesion level nobody read or chose.
    ASSERT_TRUE(applyAssignments(f, {{"cmbPrintSpeed", "3"}}).ok);
    // A speed is assigned first so the only remaining reason to refuse is the unread anti-adhesion
    // level.
    EXPECT_EQ(f.checkBeforeSet(), SetCheck::NeedsChoice);
    sim->clearRequests();
    const SetResult refused = set(f);
    EXPECT_EQ(refused.outcome, SetOutcome::NeedsChoice);
    // The refusal comes before any request: not even a read or restart reaches the simulator.
    EXPECT_TRUE(wire(*sim).empty());
    ASSERT_EQ(refused.notices.size(), 1u);
    // The "{0}" in ktPrinter's text is replaced by the row's label key.
    EXPECT_EQ(refused.notices[0].text, "choose: Lang_All_00210024_11");
    ASSERT_TRUE(applyAssignments(f, {{"cmbReleasePaper", "5"}}).ok);
    // Once a level is chosen the tip text is the three keys joined without spaces, since each text
    // is its own key.
    EXPECT_EQ(f.tipText(at(f, "cmbReleasePaper")),
              "Lang_All_00210024_11Lang_All_00010002_11Lang_All_00210027_11");
    ASSERT_TRUE(set(f).ok());
    // The chosen level reaches the printer and the simulator keeps it.
    EXPECT_EQ(sim->value("stickers_times"), "5");

    // Without the permission: neither read nor written.
    sim->clearRequests();
    // Same simulator, same erased value, but this printer lacks the permission, so the empty
    // answer never comes into play.
    ParameterForm g = read("T_frmParaSet_KT", ktPrinter());
    ASSERT_TRUE(applyAssignments(g, {{"cmbPrintSpeed", "3"}}).ok);
    ASSERT_TRUE(set(g).ok());
    for (const auto& w : wire(*sim)) {
        EXPECT_EQ(w.find("stickers_times"), std::string::npos) << w;
    }
    EXPECT_FALSE(g.pageVisible("tabsUserParaB"));
}

TEST_F(PlanWindow, SetNeverSendsWhatWasNotReadUnlessChosen) {
    Profile p = Profile::sample("kt-label");
    // heat_adj has no value in the simulator, so its row is read without an answer.
    p.values.erase("heat_adj");
    serve(p);
    ParameterForm f = read("T_frmParaSet_KT", ktPrinter());
    ASSERT_TRUE(applyAssignments(f, {{"cmbPrintSpeed", "3"}}).ok);
    // setRefusal gives the reason, the rows behind it, the text key and the filled text in one
    // result; here the unread heat adjustment is the only row named.
    const SetRefusal refusal = f.setRefusal();
    EXPECT_EQ(refusal.check, SetCheck::NeedsChoice);
    EXPECT_EQ(refusal.fields, std::vector<std::string>{"cmbHeatAdj"});
    EXPECT_EQ(refusal.key, "_Err_ParamChoose");
    EXPECT_EQ(refusal.text, "choose: FormParaSet_207_lblHeatAdj");
    // The command line's assignment (or the user's choice) settles it.
    ASSERT_TRUE(applyAssignments(f, {{"cmbHeatAdj", "-10"}}).ok);
    EXPECT_EQ(f.checkBeforeSet(), SetCheck::Ok);
    // The Bluetooth password: 4 characters.
    ASSERT_TRUE(applyAssignments(f, {{"txtBTPWD", "12"}}).ok);
    EXPECT_EQ(f.checkBeforeSet(), SetCheck::PasswordLength);
}

TEST_F(PlanWindow, KdFollowsTheFirmwareAndTheProtocol) {
    // The kv-label profile answers the KD window; its firmware version decides which values are
    // read.
    serve(Profile::sample("kv-label"));
    TestPrinter kd;
    kd.model = kd.printerName = "KD-200";
    kd.maxSpeed = 3;
    // This list sets the tear-off limit checked at the end of the test.
    kd.listedIn("IsTealOff90");
    ParameterForm f = read("T_frmParaSet_KD", kd);
    const auto reads = only(wire(*sim), "getval");
    ASSERT_GE(reads.size(), 3u);
    // Here the version is asked before the protocol, unlike the KT order.
    EXPECT_EQ(reads[0], "getval version");
    EXPECT_EQ(reads[1], "getval ppl");
    EXPECT_EQ(reads.back(), "getval platenin_enter_pause");  // "V1.03.000" is not "1.00"
    EXPECT_EQ(shown(f, "cmbProtocol"), "TSPL");
    EXPECT_EQ(shown(f, "cmbCodepage"), "Simplified Chinese GBK(936)");
    EXPECT_TRUE(f.corrections().empty());

    // The protocol chooses the density items and the code-page list; back
    // to the printer's protocol, its code page is shown again.
    ASSERT_TRUE(f.assign("cmbProtocol", "ZPL").ok());
    EXPECT_EQ(f.items(at(f, "cmbDensity")).size(), 31u);
    EXPECT_EQ(shown(f, "cmbDensity"), "15");
    EXPECT_EQ(f.items(at(f, "cmbCodepage")).size(), 21u);
    EXPECT_EQ(shown(f, "cmbCodepage"), "USA(USA)");
    ASSERT_TRUE(f.assign("cmbProtocol", "TSPL").ok());
    // Coming back to TSPL gives density 7 and the printer's code page again, not the ZPL choices.
    EXPECT_EQ(shown(f, "cmbDensity"), "7");
    EXPECT_EQ(shown(f, "cmbCodepage"), "Simplified Chinese GBK(936)");

    // The paper type chooses the detection method.
    ASSERT_TRUE(f.assign("cmbJudgePaperMode", "#0").ok());
    EXPECT_EQ(shown(f, "RadioGroup1"), "1");
    ASSERT_TRUE(f.assign("cmbJudgePaperMode", "#2").ok());
    EXPECT_EQ(shown(f, "RadioGroup1"), "0");

    // The tear-off limit of IsTealOff90, and its hint.
    EXPECT_EQ(f.typeText(at(f, "txtTearOff"), "100").value, "90");
    EXPECT_EQ(f.hintText(at(f, "txtTearOff")), "-90~+90");

    sim->clearRequests();
    ASSERT_TRUE(set(f).ok());
    const auto sets = only(wire(*sim), "setval");
    ASSERT_FALSE(sets.empty());
    // The Bluetooth name comes from the profile's value, unchanged by this test.
    EXPECT_EQ(sets.front(), "setval bt_name=VEXA-KD200");
    EXPECT_EQ(sets.back(), "setval tear_off=90");
    EXPECT_EQ(wire(*sim).back(), "do reset_printer");
    // The firmware-dependent value read last is written back and kept, as is the protocol.
    EXPECT_EQ(sim->value("platenin_enter_pause"), "on");
    EXPECT_EQ(sim->value("ppl"), "tsc");
}

// ---- the mobile-series windows ----

TestPrinter p36Printer() {
    TestPrinter p;
    p.model = p.printerName = "P36";
    // AntiAdhesion and both permissions bring the anti-adhesion and Bluetooth-related rows into
    // the P36 window.
    p.features = {{"AntiAdhesion", 1}};
    p.permissions = {{"0123000053", 1}, {"0142020002", 1}};
    return p;
}

TEST_F(PlanWindow, P36ReadsItsKeysWithKeyBankAndWritesWithBankOne) {
    Profile p = Profile::sample("p36");
    // Factory mode: KeyBank 0. The printer keeps its keys in bank 0 too.
    for (auto [id, value] : Profile::sample("p36").keys)
        p.keys[{0, id.key}] = value;
    serve(p);
    TestPrinter printer = p36Printer();
    printer.listedIn("P36_WithBT");
    // The lambda runs at once, so the context can be const while keyBank is changed from its
    // default.
    const FormContext c = [&] {
        FormContext x = printer.context();
        x.keyBank = 0;
        return x;
    }();
    lastRead = readParameters(t, table("T_frmParaSet_P36"), c);
    ParameterForm f(table("T_frmParaSet_P36"), c);
    showRead(f, lastRead);
    EXPECT_TRUE(lastRead.notices.empty());
    // The speed range comes first by key/value reads, then every key is read from bank 0, the bank
    // the context names.
    EXPECT_EQ(wire(*sim), (std::vector<std::string>{
                              "getval max_speed", "getval min_speed", "getkey 0x68 bank 0",
                              "getkey 0x69 bank 0", "getkey 0x6a bank 0", "getkey 0xce bank 0",
                              "getkey 0xcb bank 0", "getkey 0xca bank 0", "getkey 0xd0 bank 0",
                              "getkey 0x1a0 bank 0", "getkey 0x142 bank 0"}));
    // The printer's speed range, 3 to 6.
    EXPECT_EQ(f.itemTexts(at(f, "cmbPrintSpeed")), (std::vector<std::string>{"3", "4", "5", "6"}));
    EXPECT_EQ(shown(f, "cmbPrintSpeed"), "5");
    EXPECT_EQ(shown(f, "cmbDetectMode"), "FormParaSet_P47_cmbDetectMode_Item2");  // byte 2
    EXPECT_EQ(shown(f, "txtPrintToStop"), "5");                                   // 40 dots
    EXPECT_EQ(shown(f, "txtBTName"), "P36-0088");
    EXPECT_EQ(shown(f, "chkSimplePairing"), "1");
    EXPECT_EQ(f.hintText(at(f, "txtPrintToStop")), "(-10~10)mm");
    EXPECT_EQ(f.tipText(at(f, "cmbReleasePaper")),
              "Lang_All_00210024_11Lang_All_00010002_11Lang_All_00210026_11");

    ASSERT_TRUE(applyAssignments(f, {{"txtPrintToStop", "-3"}, {"cmbDetectMode", "#1"}}).ok);
    sim->clearRequests();
    const SetResult r = set(f);
    ASSERT_TRUE(r.ok());
    // Set reports success with a message here, unlike the KT window.
    ASSERT_TRUE(r.done);
    EXPECT_EQ(r.done->key, "_ParaSet_OK");
    // Despite the read bank, most keys are written to bank 1; 0x1a0 and 0x142 are written to bank
    // 0. Writes are followed by saving the parameter zone and then the restart.
    EXPECT_EQ(wire(*sim),
              (std::vector<std::string>{"setkey 0x68 bank 1 50 33 36 2D 30 30 38 38 00 00 00 00",
                                        "setkey 0x69 bank 1 31 32 33 34", "setkey 0x6a bank 1 00",
                                        "setkey 0xce bank 1 02", "setkey 0xcb bank 1 08",
                                        "setkey 0xca bank 1 05", "setkey 0xd0 bank 1 E8 FF",
                                        "setkey 0x1a0 bank 0 00", "setkey 0x142 bank 0 10 00",
                                        "do save_param_zone", "do reset_printer"}));
}

TEST_F(PlanWindow, P36StopsAtTheFirstKeyItCannotReadAndKeepsSetDisabled) {
    Profile p = Profile::sample("p36");
    // Removing one key makes the printer give no answer for it.
    p.keys.erase({1, 0xCB});
    serve(p);
    // The default context is used, so reads go to bank 1, as the last getkey shows.
    const ParameterForm f = read("T_frmParaSet_P36", p36Printer());
    ASSERT_EQ(lastRead.notices.size(), 1u);
    EXPECT_EQ(lastRead.notices[0].key, "_Err_ReadData");
    // No key after the failing one is asked: the read ends at 0xcb.
    EXPECT_EQ(only(wire(*sim), "getkey").back(), "getkey 0xcb bank 1");
    // A read that stops leaves Set disabled, unlike a row left empty by an empty answer.
    EXPECT_FALSE(f.canSet());
    EXPECT_EQ(shown(f, "cmbDensity"), "");  // no item
    EXPECT_EQ(shown(f, "cmbPrintSpeed"), "");
}

TestPrinter u52pPrinter() {
    TestPrinter p;
    p.model = p.printerName = "U52P";
    // U52PStopTwosComplement is a feature the print-to-stop tests rely on.
    p.features = {{"AntiAdhesion", 1}, {"U52PStopTwosComplement", 1}};
    p.permissions = {{"0121000001", 1}, {"0125000001", 1}, {"0140000001", 1}};
    return p;
}

TEST_F(PlanWindow, U52pOptionalRowsAndItsRangeCheck) {
    Profile p = Profile::sample("u52p");
    // The reprint switch is an optional row, so its missing answer gives a notice and the read
    // goes on.
    p.keys.erase({1, 0xEC});  // the reprint switch does not answer
    serve(p);
    ParameterForm f = read("T_frmParaSet_U52P", u52pPrinter());
    ASSERT_EQ(lastRead.notices.size(), 1u);
    EXPECT_EQ(lastRead.notices[0].key, "Lang_All_00010011_11");
    // The notice text equals the key, so the row's label cannot be seen in it.
    EXPECT_EQ(lastRead.notices[0].text, "Lang_All_00010011_11");  // "{0}" is the row's label
    EXPECT_EQ(shown(f, "txtPrintToStop"), "-1");
    EXPECT_EQ(shown(f, "cmbDensity"), "3");
    EXPECT_EQ(shown(f, "txtMinLearnLength"), "80");
    EXPECT_EQ(f.hintText(at(f, "txtMinLearnLength")),
              "8~999Lang_All_00210105_11 (Lang_Pos_00010004_11)");
    // The unread switch must be chosen; the learning length must be 8-999.
    EXPECT_EQ(f.checkBeforeSet(), SetCheck::NeedsChoice);
    ASSERT_TRUE(applyAssignments(f, {{"cmbReprint", "#1"}, {"txtMinLearnLength", "7"}}).ok);
    EXPECT_TRUE(f.chosen(at(f, "cmbReprint")));
    // Once the switch is chosen, the length 7 below the range is the next refusal.
    const SetRefusal range = f.setRefusal();
    EXPECT_EQ(range.check, SetCheck::CheckFailed);
    EXPECT_EQ(range.key, "Lang_All_00010021_11");
    EXPECT_FALSE(range.error);  // an information box
    // Text that is not a number fails the same range check.
    ASSERT_TRUE(applyAssignments(f, {{"txtMinLearnLength", "abc"}}).ok);
    EXPECT_EQ(f.checkBeforeSet(), SetCheck::CheckFailed);
    ASSERT_TRUE(applyAssignments(f, {{"txtMinLearnLength", "120"}, {"txtPrintToStop", "99"}}).ok);
    // The box takes two characters (three for U52PStopWideBox) and -99..99.
    EXPECT_EQ(f.typeText(at(f, "txtPrintToStop"), "150").status, ApplyStatus::TooLong);
    TestPrinter wide = u52pPrinter();
    wide.features["U52PStopWideBox"] = 1;
    // A form without any read is enough to test typing rules, which depend only on the context.
    ParameterForm w(table("T_frmParaSet_U52P"), wide.context());
    // With the wide box three characters fit and 150 is clamped to 99.
    EXPECT_EQ(w.typeText(at(w, "txtPrintToStop"), "150").value, "99");
    EXPECT_EQ(w.typeText(at(w, "txtPrintToStop"), "-99").value, "-99");
    sim->clearRequests();
    const SetResult r = set(f);
    ASSERT_TRUE(r.ok());
    // The U52P success message differs from P36's, and the write list below has no save_param_zone
    // before the restart.
    EXPECT_EQ(r.done->key, "msgSRP");
    EXPECT_EQ(wire(*sim),
              (std::vector<std::string>{
                  "setkey 0xcb bank 1 02", "setkey 0xca bank 1 07", "setkey 0x6c bank 1 05",
                  "setkey 0x194 bank 1 02", "setkey 0x19e bank 1 01", "setkey 0xd0 bank 1 63 00",
                  "setkey 0xec bank 1 00", "setkey 0xce bank 1 01", "setkey 0x1a0 bank 1 05",
                  "setkey 0xee bank 1 78 00", "do reset_printer"}));

    // Without the permissions the rows are read only: no value, not sent.
    TestPrinter plain = u52pPrinter();
    // Without permissions the optional rows are not writable; only the read count, state and hint
    // change.
    plain.permissions.clear();
    sim->clearRequests();
    const ParameterForm g = read("T_frmParaSet_U52P", plain);
    // Seven getkey requests instead of the ten a fully permitted read makes.
    EXPECT_EQ(only(wire(*sim), "getkey").size(), 7u);  // six keys and the anti-adhesion value
    EXPECT_FALSE(g.state(at(g, "cmbReprint")).active);
    EXPECT_EQ(g.hintText(at(g, "cmbReprint")), "Lang_Pos_00010003_11");
    EXPECT_EQ(g.shownValue(at(g, "txtMinLearnLength")), "");
}

TEST_F(PlanWindow, ReadBackNamesTheValuesThatDidNotTake) {
    serve(Profile::sample("kt-label"));
    ParameterForm f = read("T_frmParaSet_KT", ktPrinter());
    ASSERT_TRUE(
        applyAssignments(f, {{"cmbDensity", "11"}, {"cmbPrintSpeed", "3"}, {"cmbParity", "EVEN"}})
            .ok);
    // The simulator acknowledges the density write but keeps its old value, so Set itself still
    // succeeds.
    sim->injectFault(sim::Fault::parse("ignore-write@setval:density"));
    ASSERT_TRUE(set(f).ok());
    // The read-back compares each sent value with what the printer now holds, waiting up to 3000
    // ms.
    const VerifyResult v = verifyParameters(t, f, 3000);
    EXPECT_TRUE(v.answered);
    ASSERT_EQ(v.mismatches.size(), 1u);
    EXPECT_EQ(v.mismatches[0].control, "cmbDensity");
    EXPECT_EQ(v.mismatches[0].sent, "11");
    EXPECT_EQ(v.mismatches[0].printer, "8");
    // The parity assigned as "EVEN" is written as lowercase "even", and the read-back counts it as
    // matching.
    EXPECT_EQ(sim->value("com_parity"), "even");
}

TEST_F(PlanWindow, BackupOfAWindowWithoutABlockRestoresItsValues) {
    serve(Profile::sample("kt-label"));
    ParameterForm source = read("T_frmParaSet_KT", ktPrinter());
    // Density 25 is outside the 16 TSPL items (0-15), so it is valid only after ZPL has rebuilt
    // the list.
    ASSERT_TRUE(applyAssignments(source, {{"cmbProtocol", "ZPL"}, {"cmbDensity", "25"}}).ok);
    // The backup goes through its text form and parse, so both directions are tested together.
    const BackupParse parsed = parseBackup(backupText(source));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    ParameterForm target = read("T_frmParaSet_KT", ktPrinter());
    const auto r = restoreBackup(target, parsed.backup);
    ASSERT_TRUE(r.ok) << r.failure.message;
    // Only visible fields are compared, since hidden rows may show nothing in either form.
    for (std::size_t i = 0; i < target.fieldCount(); ++i) {
        if (target.state(i).visible) {
            EXPECT_EQ(target.shownValue(i), source.shownValue(i)) << target.field(i).control;
        }
    }
    EXPECT_EQ(shown(target, "cmbDensity"), "25");  // the ZPL list came first
}

// ---- failures only a scripted line can make ----

class ScriptedPlanWindow : public ::testing::Test {
  protected:
    // The clock is given to the context here, and line is declared before t, so the factory gets a
    // live line. The address has no port and no server behind it: every byte comes from the
    // scripted line.
    ScriptedPlanWindow()
        : ctx(dir.path(), dir.path(), ui, clock),
          line(std::make_shared<vexa::test::ScriptedLine>()),
          t(ctx, vexa::test::scriptedFactory(line)) {
        t.state().sdkModelName = "TEST";
        t.state().currentPort = "NET,10.0.0.9";
    }
    // A U52P read: the answer to each key in the order they are asked.
    ParameterForm readU52p() {
        for (Bytes b :
             std::vector<Bytes>{{2}, {7}, {5}, {2}, {1}, {0xFE, 0xFF}, {1}, {1}, {5}, {0x50, 0x00}})
            line->reply(b);
        const FormContext c = u52pPrinter().context();
        ParameterForm f(table("T_frmParaSet_U52P"), c);
        showRead(f, readParameters(t, table("T_frmParaSet_U52P"), c));
        line->writes.clear();
        return f;
    }

    vexa::test::TempDir dir;
    app::RecordingUi ui;
    app::FakeClock clock;
    app::Context ctx;
    std::shared_ptr<vexa::test::ScriptedLine> line;
    device::Transport t;
};

TEST_F(ScriptedPlanWindow, AFailedOptionalWriteSkipsTheOtherOptionalWrites) {
    ParameterForm f = readU52p();
    ASSERT_EQ(f.checkBeforeSet(), SetCheck::Ok);
    // Six writes succeed; the seventh is the first to fail.
    line->failAfterWrites = 6;  // the seventh write, the reprint switch, fails
    const SetResult r = setParameters(t, f);
    // An information box naming the row; the paper mode and the
    // anti-adhesion value are left out; the minimum length goes on, and its
    // write fails too (the line is down): the error, and Set ends.
    ASSERT_EQ(r.notices.size(), 2u);
    EXPECT_EQ(r.notices[0].key, "Lang_All_00010013_11");
    EXPECT_EQ(r.notices[0].kind, app::NoticeKind::Info);
    EXPECT_EQ(r.notices[1].key, "_Err_WriteData");
    EXPECT_EQ(r.outcome, SetOutcome::WriteFailed);
    EXPECT_FALSE(r.done);
    std::vector<std::string> sent;
    // A request without a field name is listed by its own name; the six listed are the writes
    // before the failing one, so neither failed write appears.
    for (const auto& w : r.requests)
        sent.push_back(w.field.empty() ? w.name : w.field);
    EXPECT_EQ(sent, (std::vector<std::string>{"cmbDensity", "cmbPrintSpeed", "cmbBaudRate",
                                              "cmbBuzzerSound", "cmbBackLight", "txtPrintToStop"}));
}

TEST_F(ScriptedPlanWindow, WhenThePortDoesNotOpenU52pStillRestartsAndKtGivesUp) {
    ParameterForm f = readU52p();
    // Every open fails from here on.
    line->failOpen = true;
    int opensBefore = line->opens;
    const SetResult r = setParameters(t, f);
    EXPECT_EQ(r.outcome, SetOutcome::OpenFailed);
    // U52P opens a second time for the restart even after the first open failed, and still reports
    // OpenFailed with two notices.
    EXPECT_EQ(line->opens - opensBefore, 2);  // the values' session and the restart's
    EXPECT_FALSE(r.done);
    ASSERT_EQ(r.notices.size(), 2u);
    EXPECT_EQ(r.notices[0].key, "_Err_OpenPort");

    // A KT window that read everything: Set opens once, sends nothing, no restart.
    const FormSpec& kt = table("T_frmParaSet_KT");
    ParameterForm k(kt, ktPrinter().context());
    // Every step answered "1234" is enough for the KT checks to pass, so only the open can stop
    // Set.
    k.showPlanRead(everythingAnswered(kt, "1234"));
    ASSERT_EQ(k.checkBeforeSet(), SetCheck::Ok) << k.setRefusal().text;
    opensBefore = line->opens;
    const SetResult s = setParameters(t, k);
    EXPECT_EQ(s.outcome, SetOutcome::OpenFailed);
    // KT tries once and gives up: no requests, no restart.
    EXPECT_EQ(line->opens - opensBefore, 1);
    EXPECT_FALSE(s.resetSent);
    EXPECT_TRUE(s.requests.empty());
}

TEST(WriteRequests, TheBluetoothPasswordIsNeverShownInWords) {
    TestPrinter bt = p36Printer();
    bt.listedIn("P36_WithBT");
    const FormSpec& p36 = table("T_frmParaSet_P36");
    ParameterForm f(p36, bt.context());
    // Every step gets the same text and two bytes, then the two speed steps are set apart so 5
    // lies within the speed range.
    PlanRead read = everythingAnswered(p36, "9876");
    for (auto& s : read.steps)
        s.value.bytes = {1, 0};
    read.steps[0].value.text = "7";  // max_speed
    read.steps[1].value.text = "4";  // min_speed
    f.showPlanRead(read);
    ASSERT_TRUE(applyAssignments(f, {{"txtBTPWD", "4321"},
                                     {"cmbDensity", "1"},
                                     {"cmbPrintSpeed", "5"},
                                     {"cmbDetectMode", "#0"},
                                     {"cmbCodepage", "#0"}})
                    .ok);
    // writeRequests is built from the form alone, so no transport or printer is involved.
    ASSERT_EQ(f.checkBeforeSet(), SetCheck::Ok) << f.setRefusal().text;
    bool found = false;
    for (const auto& w : f.writeRequests())
        if (w.key == 0x69) {
            found = true;
            // The text gives only the password's length and byte count, never its characters.
            EXPECT_EQ(describeRequest(w), "setkey 0x69 bank 1: \"(4 characters)\" in 4 bytes");
        }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace vexa::parameters
