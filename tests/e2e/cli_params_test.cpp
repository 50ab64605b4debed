// vexa-cli params against vexa-sim (in this process) over real TCP: each of
// the eighteen parameter-block windows for a model of the shipped data set —
// read, change two fields, write, read back — with every byte the window does
// not show sent back as read and the checksum right; backup and restore
// between two printers; the refusals that send nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "app/checksums.h"
#include "app/profile.h"
#include "parameters/form_spec.h"
#include "run_program.h"
#include "sim/simulator.h"
#include "test_support.h"

using nlohmann::json;
using vexa::sim::Bytes;
using vexa::sim::Profile;
using vexa::test::ProgramResult;
using vexa::test::TempDir;

namespace {

const std::string kCli = vexa::test::binDir() + "vexa-cli";

// Looks a key up in the shipped language file under section lang (1033 by default). Expected
// messages and list items are compared against these texts, so the tests follow the data set's
// wording instead of spelling it out.
std::string text(const std::string& key, const std::string& lang = "1033") {
    return vexa::app::iniRead(vexa::test::binDir() + "files/UtilityForLabelLanguage.ini", lang,
                              key);
}

struct Printer {
    explicit Printer(Profile profile) : sim(std::move(profile)) {
        port = "NET,127.0.0.1:" + std::to_string(sim.listenTcp("127.0.0.1", 0));
        sim.start();
    }
    // Counts the recorded requests named param_write, which is the number of times a whole
    // parameter block reached the printer.
    std::size_t writes() const {
        std::size_t n = 0;
        for (const auto& r : sim.requests())
            n += r.name == "param_write" ? 1 : 0;
        return n;
    }
    // The printer takes a request apart on its own thread: vexa-cli may have
    // ended before the block it sent is recorded.
    std::size_t writesAfterWait(std::size_t n) const {
        // Polls every 5 ms for at most five seconds. Afterwards it returns the count seen, not a
        // bool, so the caller's EXPECT_EQ shows how many writes arrived when there were too few or
        // too many.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (writes() < n && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return writes();
    }
    vexa::sim::Simulator sim;
    std::string port;
};

// Points both LOCALAPPDATA and VEXA_SYSTEM_ROOT at one temporary home, so every run reads and
// writes its settings there and shares them with the other runs of the same test.
class CliParams : public ::testing::Test {
  protected:
    ProgramResult cli(const Printer& p, const std::string& model, std::vector<std::string> args,
                      const std::string& lang = "1033") {
        // The global options --lang, --model and --port come before the subcommand arguments the
        // caller gives.
        std::vector<std::string> all = {"--lang", lang, "--model", model, "--port", p.port};
        all.insert(all.end(), args.begin(), args.end());
        ProgramResult r = vexa::test::runProgram(kCli, all,
                                                 {{"LOCALAPPDATA", home.path()},
                                                  {"VEXA_SYSTEM_ROOT", home.path()},
                                                  {"LANG", "en_US.UTF-8"}},
                                                 30000);
        // The printer takes the last bytes apart on its own thread, and a
        // command without a reply lets vexa-cli end first: wait for it.
        p.sim.waitUntilServed(std::chrono::seconds(5));
        return r;
    }
    // Runs "--json params". On failure it records a non-fatal failure and returns an empty object,
    // so that later lookups give null and json::parse never sees empty output.
    json listing(const Printer& p, const std::string& model) {
        const ProgramResult r = cli(p, model, {"--json", "params"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0 ? json::parse(r.out) : json::object();
    }
    TempDir home;
};

// The bytes of the fields a listing shows with a value.
std::set<int> shownBytes(const json& listing) {
    const auto* table = vexa::parameters::findParameterForm(listing["form"].get<std::string>());
    std::set<int> bytes;
    if (!table)
        return bytes;
    for (const auto& [name, value] : listing["fields"].items()) {
        if (value.is_null())
            continue;
        for (int at : vexa::parameters::fieldBytes(*table->field(name)))
            bytes.insert(at);
    }
    return bytes;
}

// A value starting with '#' picks an entry of a list by position, and the listed value is that
// entry's text. For T_frmParaSet_MRV7, cmbDensity=#6 is listed as "7", and for
// T_frmParaSet_MRW219, cmbParity=#2 is listed as "EVEN".
struct Change {
    std::string assignment;  // NAME=VALUE
    json shown;              // the field's value listed afterwards
};

// When version is empty the sample's own version answer is kept. For DQ-207B on sample dq207b, no
// version gives T_frmParaSet_207, while {0x01,0x00,0x00} gives T_frmParaSet_207_Alto.
struct FormCase {
    std::string form;
    std::string model;
    std::string sample;
    Bytes version;  // the firmware's answer, when it chooses the window
    std::vector<Change> changes;
    bool restarts = false;  // reset_printer after the write
};

// Makes gtest print a failing case by its form name instead of dumping the whole struct.
void PrintTo(const FormCase& c, std::ostream* os) {
    *os << c.form;
}

class EveryWindow : public CliParams, public ::testing::WithParamInterface<FormCase> {};

TEST_P(EveryWindow, ReadChangeWriteReadBack) {
    const FormCase& c = GetParam();
    Profile profile = Profile::sample(c.sample);
    if (!c.version.empty())
        profile.versionBytes = c.version;
    Printer p(profile);
    // The block is taken before vexa-cli touches the printer, so every later byte comparison is
    // against what the printer first held.
    const Bytes before = p.sim.paramBlock();

    const json first = listing(p, c.model);
    ASSERT_EQ(first["form"], c.form);
    // "form" and "fields", and the values the window shows otherwise than read.
    ASSERT_EQ(first.size() - first.count("adjusted"), 2u) << first.dump();

    std::vector<std::string> args = {"params", "set"};
    for (const auto& ch : c.changes)
        args.push_back(ch.assignment);
    const ProgramResult set = cli(p, c.model, args);
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(set.out, text("_ParaSet_OK") + "\n");
    // Both changes must go out in one block write, not one write per assignment.
    EXPECT_EQ(p.writesAfterWait(1), 1u);

    const Bytes after = p.sim.paramBlock();
    // checkParamBlock returns an empty string for a block whose checks pass, so any text here
    // describes what is wrong with the written block.
    EXPECT_EQ(vexa::sim::checkParamBlock(after), "");
    const std::set<int> shown = shownBytes(first);
    // Only bytes that some listed field covers may differ. Every other byte among the 254 must go
    // back exactly as it was read.
    for (int at = 0; at < 254; ++at)
        if (!shown.count(at)) {
            EXPECT_EQ(after[static_cast<std::size_t>(at)], before[static_cast<std::size_t>(at)])
                << "byte " << at << " is shown by no field";
        }
    // Guards against a set that wrote the same block back unchanged.
    EXPECT_NE(after, before);

    const json second = listing(p, c.model);
    std::set<std::string> changed;
    for (const auto& ch : c.changes) {
        // The field name is the part of the assignment before the first '='.
        const std::string name = ch.assignment.substr(0, ch.assignment.find('='));
        changed.insert(name);
        EXPECT_EQ(second["fields"][name], ch.shown) << name;
        // A case whose value the field already held would pass without proving anything, so the
        // first listing must show something different.
        EXPECT_NE(first["fields"][name], ch.shown) << name << " was already so";
    }
    // Fields that were not assigned must keep their listed value, which also catches a write that
    // moved a neighbouring field.
    for (const auto& [name, value] : first["fields"].items())
        if (!changed.count(name)) {
            EXPECT_EQ(second["fields"][name], value) << name;
        }
    const auto actions = p.sim.actions();
    // reset_printer must occur exactly once when the case expects a restart, and never otherwise.
    EXPECT_EQ(std::count(actions.begin(), actions.end(), "reset_printer"), c.restarts ? 1 : 0);
}

// The name generator drops the 13-character "T_frmParaSet_" prefix, so "T_frmParaSet_P47" becomes
// the test name "P47".
INSTANTIATE_TEST_SUITE_P(
    Forms, EveryWindow,
    ::testing::Values(
        FormCase{"T_frmParaSet_207_KTR209M",
                 "DQ-209M",
                 "dq207b",
                 {},
                 {{"cmbDensity=#5", "5"}, {"txtStopPrint=30", "30"}}},
        FormCase{"T_frmParaSet_P47",
                 "P47",
                 "p47",
                 {},
                 {{"cmbDetectMode=#2", text("FormParaSet_P47_cmbDetectMode_Item3")},
                  {"txtHOrigin=12", "12"}}},
        FormCase{"T_frmParaSet_J63S",
                 "QTN-318",
                 "tspl-label",
                 {},
                 {{"cmbDensity=#3", "3"}, {"gpbAutoPosition=0", 0}}},
        FormCase{"T_frmParaSet_XBZ",
                 "XB-80",
                 "tspl-label",
                 {},
                 {{"txtLabelMaxLength=60", "60"}, {"cmbDensity=#10", "10"}}},
        FormCase{"T_frmParaSet_F27",
                 "F27",
                 "tspl-label",
                 {},
                 {{"cmbJudgePaperMode=#0", text("_PaperType_Receipt")}, {"cmbPrintSpeed=2", "2"}},
                 true},
        FormCase{"T_frmParaSet_F58",
                 "F58",
                 "tspl-label",
                 {},
                 {{"cmbDensity=#1", "1"}, {"txtStopPrint=5", "5"}}},
        FormCase{"T_frmParaSet_T25",
                 "T25",
                 "t25",
                 {},
                 {{"txtBTName=MyT25", "MyT25"}, {"cmbKero=#0", text("FormParaSet_MRW_cmbKero1")}},
                 true},
        FormCase{"T_frmParaSet_J63D",
                 "LN-J63D",
                 "tspl-label",
                 {},
                 {{"gpbSmallLabel=1", 1}, {"cmbHeatAdj=-10", "-10"}}},
        FormCase{"T_frmParaSet_U52",
                 "U52",
                 "p47",
                 {},
                 {{"cmbBuzzerSound=#3", "3"}, {"txtVOrigin=20", "20"}}},
        FormCase{"T_frmParaSet_U52_Alto",
                 "NQ52",
                 "p47",
                 {0x00, 0x09, 0x00},
                 {{"gpbPowerProtect=0", 0}, {"cmbPrintSpeed=#1", "3"}}},
        FormCase{"T_frmParaSet_MRW",
                 "WQ336",
                 "mobile-escpos",
                 {},
                 {{"txtValleyThresholdRate=50", "50"}, {"txtVoltageBetweenLabelGap=2.0", "2.0"}}},
        FormCase{"T_frmParaSet_MRW219",
                 "MRW219",
                 "tspl-label",
                 {},
                 {{"cmbParity=#2", "EVEN"}, {"txtLabelMinLength=15", "15"}}},
        FormCase{"T_frmParaSet_T48",
                 "ZR-B400",
                 "tspl-label",
                 {},
                 {{"txtMarkMaxLength=80", "80"}, {"cmbInternationalCharacter=#7", "Spain I"}}},
        FormCase{"T_frmParaSet_207",
                 "DQ-207B",
                 "dq207b",
                 {},
                 {{"txtIP4=99", "99"}, {"cmbJudgePaperMode=#2", text("_PaperType_BlackMark")}}},
        FormCase{"T_frmParaSet_207_Alto",
                 "DQ-207B",
                 "dq207b",
                 {0x01, 0x00, 0x00},
                 {{"cmbHeatAdj=5", "5"}, {"cmbPrintSpeed=#0", "2"}}},
        FormCase{"T_frmParaSet_MRV7",
                 "MRV7",
                 "tspl-label",
                 {},
                 {{"cmbDensity=#6", "7"}, {"gpbPrintType=1", 1}}},
        FormCase{"T_frmParaSet_MRV7_Alto",
                 "MRV7B",
                 "tspl-label",
                 {0x00, 0x05, 0x00},
                 {{"txtGateway4=254", "254"}, {"cmbDensity=#3", "3"}}},
        FormCase{"T_frmParaSet_S9",
                 "S9",
                 "tspl-label",
                 {},
                 {{"gpbReprintWhenError=0", 0}, {"txtStopPrint=100", "100"}}}),
    [](const auto& info) { return info.param.form.substr(13); });

TEST_F(CliParams, ListingGivesEveryShownFieldWithItsValue) {
    Printer p(Profile::sample("tspl-label"));
    const json j = listing(p, "MRW219");
    const json& f = j["fields"];
    EXPECT_EQ(f["cmbBaudRate"], "115200");  // byte 4 = 4
    EXPECT_EQ(f["cmbDensity"], "8");
    EXPECT_EQ(f["gpbAutoPosition"], 1);
    EXPECT_EQ(f["txtLabelMaxLength"], "200");
    // Address assigned automatically: the boxes are disabled and still listed.
    EXPECT_EQ(f["cmbDHCP"], text("FormParaSet_207_cmbDHCP_Item2"));
    EXPECT_EQ(f["txtIP1"], "192");
    // Every field of the form appears in the listing, disabled ones included, so the field count
    // equals the form table's count.
    EXPECT_EQ(f.size(), vexa::parameters::findParameterForm("T_frmParaSet_MRW219")->fields.size());

    // In words, in the chosen language.
    const ProgramResult r = cli(p, "MRW219", {"params"}, "2052");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("form: T_frmParaSet_MRW219 (label layout)\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\ncmbDHCP=" + text("FormParaSet_207_cmbDHCP_Item2", "2052") + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\ntxtIP1=192   (disabled)\n"), std::string::npos) << r.out;
}

TEST_F(CliParams, RefusedValuesSendNothing) {
    Printer p(Profile::sample("tspl-label"));
    const Bytes before = p.sim.paramBlock();
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* message;
    };
    // Each of these is a usage error with exit code 2. The message must contain the quoted part,
    // and the block must be neither written nor changed.
    const Case cases[] = {
        {{"cmbNoSuch=1"}, 2, "cmbNoSuch: T_frmParaSet_MRW219 has no such field"},
        {{"cmbDensity=99"}, 2, "'99' is not a value of a list"},
        // Named by its row and control; the rule in the window's words.
        {{"txtIP1=10"},
         2,
         "IP address (txtIP1): the field is disabled for this printer (it is enabled when IP "
         "address mode is set to \"Static IP\")"},
        {{"txtStopPrint=1a"}, 2, "holds a character the box does not take"},
        {{"txtStopPrint=1000"}, 2, "the box takes at most 3 characters"},
        {{"cmbDensity"}, 2, "expected NAME=VALUE"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"params", "set"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult r = cli(p, "MRW219", args);
        EXPECT_EQ(r.exitCode, c.exit) << c.args[0] << ": " << r.err;
        // The disabled-field message names the rule by the row's caption ("IP address mode"),
        // never by the control's name, which the next check enforces for every case.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Words a person reads: no other control's name, no Markdown.
        EXPECT_EQ(r.err.find("cmbDHCP"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('`'), std::string::npos) << r.err;
    }
    // No write happened across all six refusals, and the printer's block is unchanged byte for
    // byte.
    EXPECT_EQ(p.writes(), 0u);
    EXPECT_EQ(p.sim.paramBlock(), before);

    // The static address first, then a box it enables.
    const ProgramResult r = cli(p, "MRW219", {"params", "set", "txtIP1=10", "cmbDHCP=#0"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(p.writesAfterWait(1), 1u);
    EXPECT_EQ(p.sim.paramBlock()[84], 0);
    EXPECT_EQ(p.sim.paramBlock()[88], 10);
}

TEST_F(CliParams, BluetoothPasswordOfFourCharacters) {
    Profile profile = Profile::sample("t25");
    // The edit is followed by sealParamBlock, so the block the simulator serves is sealed again
    // after the change.
    profile.paramBlock[23] = 0;  // "123"
    vexa::sim::sealParamBlock(profile.paramBlock);
    Printer p(profile);
    ProgramResult r = cli(p, "T25", {"params", "set", "cmbDensity=#2"});
    // A set that leaves the stored three-character password alone is refused with exit 1 and the
    // password-length text, and nothing is sent.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(text("_Err_BTPWD_Len")), std::string::npos) << r.err;
    EXPECT_EQ(p.writes(), 0u);
    // Giving a four-character password in the same set lets the write through. Bytes 20 to 23 then
    // hold it, and the JSON reply reports a printer reset.
    r = cli(p, "T25", {"--json", "params", "set", "cmbDensity=#2", "txtBTPWD=9876"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(p.writesAfterWait(1), 1u);
    const json j = json::parse(r.out);
    EXPECT_EQ(j["result"], "written");
    EXPECT_EQ(j["reset_printer"], true);
    EXPECT_EQ(j["messages"], json::array({text("_ParaSet_OK")}));
    const Bytes block = p.sim.paramBlock();
    EXPECT_EQ(Bytes(block.begin() + 20, block.begin() + 24), Bytes({'9', '8', '7', '6'}));
}

TEST_F(CliParams, BackupOfOnePrinterRestoredIntoAnother) {
    Printer a(Profile::sample("tspl-label"));
    Printer b(Profile::sample("tspl-label"));
    // A dealer's printer: a static address, other density and lengths.
    ASSERT_EQ(cli(a, "MRW219",
                  {"params", "set", "cmbDHCP=#0", "txtIP1=10", "txtIP4=7", "cmbDensity=#12",
                   "txtLabelMaxLength=90", "cmbHeatAdj=-15"})
                  .exitCode,
              0);
    ASSERT_EQ(a.writesAfterWait(1), 1u);
    // The backup goes into the temporary home, which is later scanned for leftover temporary
    // files.
    const std::string file = home.file("printer-a.txt");
    // The backup is made under 2052 and restored under 1033. The file stores list entries by
    // position ("cmbDHCP=#0") rather than by their translated text, so the language does not carry
    // into the file.
    ProgramResult r = cli(a, "MRW219", {"params", "backup", file}, "2052");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string saved = vexa::test::readFile(file);
    EXPECT_NE(saved.find("\nform=T_frmParaSet_MRW219\n"), std::string::npos);
    EXPECT_NE(saved.find("\ncmbDHCP=#0"), std::string::npos) << saved;
    // A finished backup must leave no file containing ".tmp" in the folder.
    for (const auto& e : std::filesystem::directory_iterator(home.path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();

    const Bytes bBefore = b.sim.paramBlock();
    r = cli(b, "MRW219", {"params", "restore", file}, "1033");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(b.writesAfterWait(1), 1u);
    // The listing of printer A decides which bytes count as shown when the two blocks are
    // compared.
    const json listing = this->listing(a, "MRW219");
    const Bytes blockA = a.sim.paramBlock();
    const Bytes blockB = b.sim.paramBlock();
    const std::set<int> shown = shownBytes(listing);
    ASSERT_FALSE(shown.empty());
    // For each of the 254 bytes, a shown byte must equal A's byte after the restore. A byte no
    // field shows must keep B's own earlier value and never be copied from A.
    for (int at = 0; at < 254; ++at) {
        const auto i = static_cast<std::size_t>(at);
        if (shown.count(at))
            EXPECT_EQ(blockB[i], blockA[i]) << "shown byte " << at;
        else
            EXPECT_EQ(blockB[i], bBefore[i]) << "byte " << at << " is shown by no field";
    }
    EXPECT_EQ(this->listing(b, "MRW219")["fields"], listing["fields"]);
}

// Lines of a backup written by hand, with the end line the program writes:
// the count of settings and the CRC-32 of the lines before it.
std::string sealed(const std::string& lines) {
    int settings = 0;
    for (std::size_t at = 0; at < lines.size(); at = lines.find('\n', at) + 1)
        if (lines[at] != '#' && lines.compare(at, 5, "form=") != 0)
            ++settings;
    char sum[16];
    std::snprintf(sum, sizeof sum, "%08X",
                  static_cast<unsigned>(vexa::app::firmwareCrc32(
                      reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size())));
    return lines + "end=" + std::to_string(settings) + " " + sum + "\n";
}

TEST_F(CliParams, RestoreRefusesAFileOfAnotherWindowOrACutOne) {
    Printer p(Profile::sample("tspl-label"));
    const std::string backup = home.file("whole.txt");
    // A genuine backup from the same printer supplies the whole file and the truncated variants
    // below.
    ASSERT_EQ(cli(p, "ZR-B400", {"params", "backup", backup}).exitCode, 0);
    const std::string whole = vexa::test::readFile(backup);
    // Cut in the middle of a value, as a full disk or a killed copy leaves it.
    const std::size_t value = whole.find("\ntxt");
    ASSERT_NE(value, std::string::npos) << whole;
    const std::string cut = whole.substr(0, whole.find('=', value) + 2);
    struct Case {
        std::string text;
        const char* message;
    };
    // Every case is refused with exit 1 and the quoted message. The sealed cases differ from a
    // good file only in their content, since their end lines are correct.
    const Case cases[] = {
        {sealed("form=T_frmParaSet_XBZ\ncmbDensity=#2\n"),
         "the file was made for T_frmParaSet_XBZ; this printer has T_frmParaSet_T48"},
        {sealed("form=T_frmParaSet_T48\ncmbDensity=#2\ntxtBTName=x\n"),
         "txtBTName: T_frmParaSet_T48 has no such field"},
        {sealed("form=T_frmParaSet_T48\ncmbDensity=#99\n"), "'#99' is not a value of a list"},
        {sealed("cmbDensity=#2\n"), "line 1: the file must name its window"},
        {cut, "no end line"},
        {"form=T_frmParaSet_T48\ncmbDensity=#2\n", "no end line"},
        {whole.substr(0, whole.rfind("end=") + 6), "end line"},  // cut inside it
    };
    for (const Case& c : cases) {
        const std::string file = home.write("backup.txt", c.text);
        const ProgramResult r = cli(p, "ZR-B400", {"params", "restore", file});
        EXPECT_EQ(r.exitCode, 1) << c.text;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    const ProgramResult r = cli(p, "ZR-B400", {"params", "restore", home.file("missing.txt")});
    EXPECT_EQ(r.exitCode, 1);
    // None of the refused restores, nor the one of a missing file, reached the printer.
    EXPECT_EQ(p.writes(), 0u);
}

TEST_F(CliParams, BackupIntoAFolderThatIsNotThere) {
    Printer p(Profile::sample("tspl-label"));
    const std::string file = home.file("no/such/folder/backup.txt");
    // A backup into a folder that does not exist fails with exit 1, and no file is created along
    // the way.
    const ProgramResult r = cli(p, "ZR-B400", {"params", "backup", file});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot be written"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
