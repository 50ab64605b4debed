// vexa-cli params for the windows that keep no block (T_frmParaSet_KT,
// T_frmParaSet_KD, T_frmParaSet_P36, T_frmParaSet_U52P) against vexa-sim in
// this process over real TCP: the listing, Set's requests in their order as
// the printer receives them, --verify with a printer that ignores a write,
// backup and restore, the refusals that send nothing, and one JSON document
// also on failure.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/profile.h"
#include "run_program.h"
#include "sim/simulator.h"
#include "test_support.h"

using nlohmann::json;
using vexa::sim::Profile;
using vexa::test::ProgramResult;
using vexa::test::TempDir;

namespace {

const std::string kCli = vexa::test::binDir() + "vexa-cli";

// Reads the English (1033) text for a key from the language file beside the binaries, so a test
// can match a message without copying its wording.
std::string text(const std::string& key) {
    return vexa::app::iniRead(vexa::test::binDir() + "files/UtilityForLabelLanguage.ini", "1033",
                              key);
}

// An emulated printer listening on a loopback port the system picks; the port string is in the NET
// form that vexa-cli's --port takes and is set before start, so cli can use it at once.
struct Printer {
    explicit Printer(Profile profile) : sim(std::move(profile)) {
        port = "NET,127.0.0.1:" + std::to_string(sim.listenTcp("127.0.0.1", 0));
        sim.start();
    }
    // The requests that change the printer, in words, as it received them.
    std::vector<std::string> writes() const {
        // Keeps only the requests that change the printer (setval, setkey, do) and drops every
        // read, so what --verify or a listing reads does not show here. For example, a setval with
        // key density and detail 12 becomes "setval density=12", and a setkey with key 0xd0, bank
        // 1 and detail "E8 FF" becomes "setkey 0xd0 bank 1 E8 FF".
        std::vector<std::string> out;
        for (const auto& r : sim.requests()) {
            if (r.name == "setval")
                out.push_back("setval " + r.key + "=" + r.detail);
            else if (r.name == "setkey")
                out.push_back("setkey " + r.key + " bank " + std::to_string(r.bank) + " " +
                              r.detail);
            else if (r.name == "do")
                out.push_back("do " + r.key);
        }
        return out;
    }
    vexa::sim::Simulator sim;
    std::string port;
};

class CliPlanWindows : public ::testing::Test {
  protected:
    // Language, model and port come first, then the command's own arguments; LOCALAPPDATA and
    // VEXA_SYSTEM_ROOT point at this test's temporary home, so settings written by one test are
    // not seen by another.
    ProgramResult cli(Printer& p, const std::string& model, std::vector<std::string> args) {
        std::vector<std::string> all = {"--lang", "1033", "--model", model, "--port", p.port};
        all.insert(all.end(), args.begin(), args.end());
        ProgramResult r = vexa::test::runProgram(kCli, all,
                                                 {{"LOCALAPPDATA", home.path()},
                                                  {"VEXA_SYSTEM_ROOT", home.path()},
                                                  {"LANG", "en_US.UTF-8"}},
                                                 60000);
        // Waits up to five seconds until the emulator has served what it received, so the request
        // log read next includes everything this run sent.
        p.sim.waitUntilServed(std::chrono::seconds(5));
        return r;
    }
    TempDir home;
};

// One window: the model to name, the sample profile for the emulator, the form the listing must
// report, the assignments handed to set, and the writes expected in order.
struct WindowCase {
    std::string model, sample, form;
    std::vector<std::string> assignments;
    std::vector<std::string> sent;  // what the printer receives, in order
};

// Lets gtest print a failing parameter as its form name instead of as raw bytes.
void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.form;
}

class EveryWindowWithoutABlock : public CliPlanWindows,
                                 public ::testing::WithParamInterface<WindowCase> {};

TEST_P(EveryWindowWithoutABlock, ListedSetInOrderAndReadBack) {
    const WindowCase& c = GetParam();
    Printer p(Profile::sample(c.sample));
    ProgramResult r = cli(p, c.model, {"--json", "params"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json listing = json::parse(r.out);
    EXPECT_EQ(listing["form"], c.form);
    // An empty "unread" list means every field of the window was read from the sample printer; Set
    // needs a full read to resend the fields it was not told to change.
    EXPECT_EQ(listing["unread"], json::array());

    // Clears the listing's requests, so writes() holds only what the set run sent.
    p.sim.clearRequests();
    std::vector<std::string> args = {"params", "set", "--verify"};
    args.insert(args.end(), c.assignments.begin(), c.assignments.end());
    r = cli(p, c.model, args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The run must report that the read-back matched every value; the expected writes below cover
    // the whole window, not only the two assignments.
    EXPECT_NE(r.out.find("sent and read back: every one took"), std::string::npos) << r.out;
    std::vector<std::string> sent = p.writes();
    // What --verify read back afterwards changes nothing.
    EXPECT_EQ(sent, c.sent);
}

// Each instance is named by the form with its 13-character "T_frmParaSet_" prefix cut off, for
// example "T_frmParaSet_KT" gives "KT".
INSTANTIATE_TEST_SUITE_P(
    Forms, EveryWindowWithoutABlock,
    ::testing::Values(
        // KT-550: no serial values (its switches); its Ethernet page is hidden,
        // and the fixed address it read goes back with its dots.
        WindowCase{"KT-550",
                   "kt-label",
                   "T_frmParaSet_KT",
                   {"cmbDensity=12", "txtTearOff=-20"},
                   {"setval ppl=tsc",
                    "setval bt_name=KT550",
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
                    "setval speed=4",
                    "setval sensor_select=transmissive",
                    "setval platenin_locat=on",
                    "setval print_mode=tear",
                    "setval tear_off=-20",
                    "setval stickers_times=0",
                    "do reset_printer"}},
        // KD-200: its own order; "V1.03.000" names the lid value; DHCP on: no address.
        WindowCase{"KD-200",
                   "kv-label",
                   "T_frmParaSet_KD",
                   {"cmbProtocol=ZPL", "cmbDensity=22"},
                   {"setval bt_name=VEXA-KD200",
                    "setval bt_pwd=0000",
                    "setval media_power_up=calibation",
                    "setval reprint_after_error=on",
                    "setval code_page=usa",
                    "setval media_sensor=gap",
                    "setval density=22",
                    "setval eth_dhcp=on",
                    "setval heat_adj=0",
                    "setval speed=3",
                    "setval ppl=zpl",
                    "setval com_baud=9600",
                    "setval com_wordlength=8",
                    "setval com_parity=none",
                    "setval com_stopbits=1",
                    "setval sensor_select=transmissive",
                    "setval platenin_enter_pause=on",
                    "setval print_mode=tear",
                    "setval tear_off=0",
                    "do reset_printer"}},
        // P36B: Bluetooth, its code page with KeyBank, save_param_zone.
        WindowCase{"P36B",
                   "p36",
                   "T_frmParaSet_P36",
                   {"txtPrintToStop=-3", "cmbDetectMode=#2"},
                   {"setkey 0x68 bank 1 50 33 36 2D 30 30 38 38 00 00 00 00",
                    "setkey 0x69 bank 1 31 32 33 34", "setkey 0x6a bank 1 00",
                    "setkey 0xce bank 1 01", "setkey 0xcb bank 1 08", "setkey 0xca bank 1 05",
                    "setkey 0xd0 bank 1 E8 FF", "setkey 0x1a0 bank 1 00",
                    "setkey 0x142 bank 1 10 00", "do save_param_zone", "do reset_printer"}},
        // U52P: the optional rows with KeyBank, the learning length, the restart.
        WindowCase{"U52P",
                   "u52p",
                   "T_frmParaSet_U52P",
                   {"txtPrintToStop=-5", "cmbBuzzerSound=#3"},
                   {"setkey 0xcb bank 1 02", "setkey 0xca bank 1 07", "setkey 0x6c bank 1 05",
                    "setkey 0x194 bank 1 03", "setkey 0x19e bank 1 01", "setkey 0xd0 bank 1 FA FF",
                    "setkey 0xec bank 1 01", "setkey 0xce bank 1 01", "setkey 0x1a0 bank 1 05",
                    "setkey 0xee bank 1 50 00", "do reset_printer"}}),
    [](const auto& info) { return info.param.form.substr(13); });

TEST_F(CliPlanWindows, VerifyNamesTheValueThatDidNotTake) {
    Printer p(Profile::sample("kt-label"));
    // The printer accepts the density write but keeps its old value, which the sample holds as 8,
    // so the read-back finds a mismatch and the run exits 1.
    p.sim.injectFault(vexa::sim::Fault::parse("ignore-write@setval:density"));
    ProgramResult r = cli(p, "KT-550", {"params", "set", "--verify", "cmbDensity=12"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cmbDensity: sent \"12\", the printer has \"8\""), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("1 of the values did not take"), std::string::npos) << r.err;

    // Without --verify: the values were sent, which is all that is known.
    p.sim.injectFault(vexa::sim::Fault::parse("ignore-write@setval:density"));
    r = cli(p, "KT-550", {"params", "set", "cmbDensity=12"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("values sent to the printer, which does not confirm them"),
              std::string::npos)
        << r.out;

    p.sim.injectFault(vexa::sim::Fault::parse("ignore-write@setval:density"));
    // In JSON the result is still "written", since the values went out; the mismatch is reported
    // apart under "verified", and the restart is still the last request sent.
    r = cli(p, "KT-550", {"--json", "params", "set", "--verify", "cmbDensity=12"});
    EXPECT_EQ(r.exitCode, 1);
    const json j = json::parse(r.out);
    EXPECT_EQ(j["result"], "written");
    EXPECT_EQ(j["verified"]["answered"], true);
    EXPECT_EQ(j["verified"]["mismatches"],
              json::array({{{"name", "cmbDensity"}, {"sent", "12"}, {"printer", "8"}}}));
    EXPECT_EQ(j["sent"].back(), "do reset_printer");
}

TEST_F(CliPlanWindows, BackupRestoreAndTheNameTheWindowCorrects) {
    // Two printers built from the same sample: one is changed and backed up, and the backup is
    // restored into the other.
    Printer a(Profile::sample("kt-label"));
    Printer b(Profile::sample("kt-label"));
    ProgramResult r =
        cli(a, "KT-550", {"params", "set", "cmbProtocol=ZPL", "cmbDensity=25", "txtTearOff=-40"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The Bluetooth name the printer answered with its suffix is named before
    // the window writes it without.
    EXPECT_NE(r.err.find("txtBTName: KT550-AB12 \u2192 KT550"), std::string::npos) << r.err;
    const std::string file = home.file("kt.txt");
    r = cli(a, "KT-550", {"params", "backup", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The backup stores the density combo as "#25", and restore reads that form back in.
    EXPECT_NE(vexa::test::readFile(file).find("\ncmbDensity=#25"), std::string::npos);

    r = cli(b, "KT-550", {"params", "restore", "--verify", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Compares the printers' own keys rather than the window's field names, so the restore is
    // judged by what the second printer now holds.
    for (const char* name : {"ppl", "density", "eth_dhcp", "tear_off", "bt_name"})
        EXPECT_EQ(b.sim.value(name), a.sim.value(name)) << name;
}

TEST_F(CliPlanWindows, RefusalsSendNothing) {
    // U52P: the minimum learning length must be 8-999 (the window's message).
    Printer u(Profile::sample("u52p"));
    // Cleared first, so any write the refused command sent would show in writes().
    u.sim.clearRequests();
    ProgramResult r = cli(u, "U52P", {"params", "set", "txtMinLearnLength=7"});
    EXPECT_EQ(r.exitCode, 1);
    // Both bounds of the range must appear in the message; the wording around them is not checked.
    EXPECT_NE(r.err.find("8"), std::string::npos);
    EXPECT_NE(r.err.find("999"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was sent"), std::string::npos) << r.err;
    EXPECT_TRUE(u.writes().empty());

    // KD: a value the printer did not give is named, until a value is given.
    Profile kd = Profile::sample("kv-label");
    // With heat_adj gone from the profile, the printer gives no value for it when asked.
    kd.values.erase("heat_adj");
    Printer p(kd);
    r = cli(p, "KD-200", {"params"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The listing still succeeds and marks the field it could not read, rather than showing an
    // empty or made-up value.
    EXPECT_NE(r.out.find("\ncmbHeatAdj=   (not read from the printer)\n"), std::string::npos)
        << r.out;
    p.sim.clearRequests();
    r = cli(p, "KD-200", {"params", "set", "cmbDensity=9"});
    EXPECT_EQ(r.exitCode, 1);
    // Set refuses because it would have to resend a value it never got; only the first four
    // characters of the field's label text are looked for.
    EXPECT_NE(r.err.find(text("FormParaSet_207_lblHeatAdj").substr(0, 4)), std::string::npos)
        << r.err;
    EXPECT_TRUE(p.writes().empty());
    // Supplying the missing value lets the whole window be sent, and the printer then holds it.
    r = cli(p, "KD-200", {"params", "set", "cmbDensity=9", "cmbHeatAdj=5"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(p.sim.value("heat_adj"), "5");
}

TEST_F(CliPlanWindows, OneJsonDocumentAlsoOnFailure) {
    Printer p(Profile::sample("u52p"));
    // A failed range check has its own document (result "check-failed", exit 1), while an unknown
    // field is a usage error: exit 2 and the generic ok/error document.
    ProgramResult r = cli(p, "U52P", {"--json", "params", "set", "txtMinLearnLength=7"});
    EXPECT_EQ(r.exitCode, 1);
    json j = json::parse(r.out);  // one document
    EXPECT_EQ(j["result"], "check-failed");

    r = cli(p, "U52P", {"--json", "params", "set", "cmbNoSuch=1"});
    EXPECT_EQ(r.exitCode, 2);
    j = json::parse(r.out);
    EXPECT_EQ(j["ok"], false);
    EXPECT_EQ(j["error"]["code"], "usage");
    EXPECT_NE(j["error"]["message"].get<std::string>().find("cmbNoSuch"), std::string::npos);
    EXPECT_NE(r.err.find("cmbNoSuch"), std::string::npos);
}

TEST_F(CliPlanWindows, AValueTheWindowClampsIsNamedAndStrictRefusesIt) {
    Printer p(Profile::sample("kt-label"));
    p.sim.clearRequests();
    // 200 is above the window's range, so the window would send 120; --strict turns that
    // adjustment into a refusal with exit 2 before anything is sent.
    ProgramResult r = cli(p, "KT-550", {"params", "set", "--strict", "txtTearOff=200"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("txtTearOff: 200 \u2192 120"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was sent"), std::string::npos) << r.err;
    EXPECT_TRUE(p.writes().empty());

    r = cli(p, "KT-550", {"--json", "params", "set", "--strict", "txtTearOff=200"});
    EXPECT_EQ(r.exitCode, 2);
    json j = json::parse(r.out);
    EXPECT_EQ(j["ok"], false);
    // In JSON the strict refusal is the generic error document with code "adjusted".
    EXPECT_EQ(j["error"]["code"], "adjusted");
    EXPECT_TRUE(p.writes().empty());

    // Without --strict the clamped value is sent, the adjustment is listed with from and to, and
    // standard error names the accepted range.
    r = cli(p, "KT-550", {"--json", "params", "set", "txtTearOff=200"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    j = json::parse(r.out);
    EXPECT_EQ(j["ok"], true);
    EXPECT_EQ(j["adjusted"][0]["name"], "txtTearOff");
    EXPECT_EQ(j["adjusted"][0]["from"], "200");
    EXPECT_EQ(j["adjusted"][0]["to"], "120");
    EXPECT_NE(r.err.find("txtTearOff: 200 \u2192 120 (the window takes -120 to 120)"),
              std::string::npos)
        << r.err;
    // The printer holds the clamped value, not the one typed.
    EXPECT_EQ(p.sim.value("tear_off"), "120");
}

}  // namespace
