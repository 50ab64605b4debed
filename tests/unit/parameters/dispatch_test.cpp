// The parameter-setting button over the real transport and a scripted
// printer, with the shipped data set: which window the dispatch chooses and
// what it shows on the way, the window's read, and Set with its checks,
// boxes and the restart request.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/clock.h"
#include "app/context.h"
#include "app/profile.h"
#include "app/ui.h"
#include "catalogue/catalogue.h"
#include "commands/kv_frames.h"
#include "device/transport.h"
#include "parameters/parameter_actions.h"
#include "params_fixture.h"
#include "scripted_port.h"
#include "test_support.h"

namespace vexa::parameters {
namespace {

using vexa::test::ByteVec;

// Copies the characters byte for byte, with no terminator, so expected requests compare directly
// with what the scripted line recorded as written.
ByteVec bytesOf(std::string_view s) {
    return ByteVec(s.begin(), s.end());
}

// Expected requests as the scripted line records them: the version query, the TSPL block read, the
// TSPL write header that goes before a block, the ESC-style read and write headers, and the
// question a two-language printer is asked. Tests compare line->writes against these in order.
const ByteVec kVersionRequest = bytesOf("ZZZGETVERSION\r\n");
const ByteVec kTsplRead = bytesOf("ZZZCR\n");
const ByteVec kTsplWriteHeader = bytesOf("ZZZCW ");
const ByteVec kEscRead = {0x12, 0x62};
const ByteVec kEscWriteHeader = {0x12, 0x63};
const ByteVec kProtocolQuery = {0x1B, 0x1B, 0x08};
// Built once: the key-value prefix followed by the ppl query text, so the expected request follows
// whatever commands::kKvPrefix holds. The KdFamily row expects exactly this one request.
const ByteVec kPplQuery = [] {
    ByteVec b(commands::kKvPrefix.begin(), commands::kKvPrefix.end());
    const std::string rest = "getval \"ppl\"\r\n";
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}();

// Raw bytes of a block, used both as a scripted reply to a read and as the expected second write
// of a Set.
ByteVec blockBytes(const ParamBlock& b) {
    return ByteVec(b.begin(), b.end());
}

// A shown box reduced to its kind ("info" or "error") and text, so whole sequences compare with ==
// and PrintTo makes gtest failure output readable.
struct Box {
    std::string kind, text;
    bool operator==(const Box&) const = default;
};
void PrintTo(const Box& b, std::ostream* os) {
    *os << b.kind << ": " << b.text;
}

// Fixture: a temporary copy of the shipped data files, a context over it with a recording UI and a
// fake clock, and a transport whose every port opens onto one scripted line. Replies queued on the
// line answer requests in the order they are sent.
class ParameterButton : public ::testing::Test {
  protected:
    // Members are built in declaration order, not in this list's order: dir comes before files_,
    // so copyData() has a directory to copy into; ctx needs files_; t needs line for its factory.
    // Reordering the declarations breaks this.
    ParameterButton()
        : files_(copyData()),
          ctx(dir.path(), files_, ui, clock),
          line(std::make_shared<vexa::test::ScriptedLine>()),
          t(ctx, vexa::test::scriptedFactory(line)) {
        // Cached profiles from an earlier test would hide the freshly copied files, so the cache
        // is emptied first.
        app::clearProfileCache();
        ctx.languageId = "1033";
        // Each message key shown as itself, so boxes are matched by key and not by the language
        // file's wording.
        for (const char* key :
             {"_Err_OpenPort", "_Err_ReadData", "_Err_WriteData", "_Err_CheckSum", "_Err_ParaSet",
              "_ParaSet_OK", "_Err_BTPWD_Len", "Lang_All_00210272_11"})
            ctx.texts[key] = key;
    }

    // Adds a model to a list of section ParameterSet in the data files.
    void addToList(const std::string& key, const std::string& model) {
        // Only the copy under the temporary directory is edited; the source data stays as shipped.
        const std::string path = files_ + "PrinterTypeList_Label.ini";
        std::string text = vexa::test::readFile(path);
        // at points at the newline before "KEY=,", so at + key.size() + 3 is just after the comma.
        // Example: key "P47WithBT" found at 100 puts "F27," at 112, giving "P47WithBT=,F27,...". A
        // failed ASSERT here returns from this helper only.
        const auto at = text.find("\n" + key + "=,");
        ASSERT_NE(at, std::string::npos) << key;
        text.insert(at + key.size() + 3, model + ",");
        // Written through dir into files/, the same folder files_ names; the cache is cleared so
        // the next list lookup reads the new member.
        dir.write("files/PrinterTypeList_Label.ini", text);
        app::clearProfileCache();
    }

    // The steps as the window runs them: the core's result, then its
    // notices shown as boxes (the port is closed by then).
    Dispatch dispatch(const std::string& model) {
        // Uses a fixed network connection and an enumerator that finds no devices, so every test
        // dispatches under the same connection.
        return shown(dispatchParameterWindow(t, {model, "NET", "NET,10.0.0.1"},
                                             [] { return std::vector<std::string>{}; }));
    }
    // Read and Set go through shown too, so each call is checked for a closed port and its notices
    // become boxes.
    ParameterRead read(const FormSpec& table) { return shown(readParameters(t, table)); }
    SetResult set(const ParameterForm& form) { return shown(setParameters(t, form)); }
    template <typename Result>
    Result shown(Result r) {
        // Every core call must have closed the TSPL port before returning; this is checked before
        // any notice is shown.
        EXPECT_FALSE(t.portOpen(device::LibraryKind::Tspl)) << "a port left open";
        // Notices reach the UI only here, in the order the core returned them, as the window would
        // show them.
        app::showNotices(ui, r.notices);
        return r;
    }

    // The boxes shown, without the selection's own developer box (the
    // list of models) that every pre-check shows in developer mode.
    std::vector<Box> boxes() const {
        // Drops boxes starting with "Test_PrtList" so tests count only the boxes their case
        // produces.
        std::vector<Box> out;
        for (const auto& b : ui.boxes)
            if (!b.text.starts_with("Test_PrtList"))
                out.push_back({b.kind, b.text});
        return out;
    }

    std::string english(const std::string& key) const {
        // English (1033) text from the copied language file, letting expected messages follow the
        // shipped wording.
        return ctx.ini.readPlain("UtilityForLabelLanguage.ini", "1033", key);
    }

    vexa::test::TempDir dir;

  private:
    // Runs from files_'s initializer, after dir exists. The returned path ends in a slash, which
    // addToList relies on when it appends a file name.
    std::string copyData() {
        std::filesystem::copy(vexa::test::sourceDir() + "data/files", dir.path() + "files",
                              std::filesystem::copy_options::recursive);
        return dir.path() + "files/";
    }
    std::string files_;

  protected:
    app::RecordingUi ui;
    app::FakeClock clock;
    app::Context ctx;
    // Shared with the factory, so all ports write to and read from this one script, and its opens
    // and closes counters cover every session.
    std::shared_ptr<vexa::test::ScriptedLine> line;
    device::Transport t;
};

// ---- the dispatch ----

struct DispatchCase {
    const char* name = "";
    std::string model = {};
    std::string alsoListed = {};        // "KEY" the model is added to
    std::vector<ByteVec> replies = {};  // to the requests in order (empty: silent)
    std::string form = {};              // chosen window
    DispatchOutcome outcome = DispatchOutcome::Window;
    std::vector<ByteVec> sent = {};     // every request
    std::optional<bool> firmware = {};  // the firmware query's answer
    // Expected both in Dispatch::protocol and in ctx.printer.currentSdk; rows that leave it out
    // expect 1.
    int protocol = 1;
};

class DispatchTable : public ParameterButton, public ::testing::WithParamInterface<DispatchCase> {};

// Queues the row's replies, dispatches, then checks the chosen window, the firmware answer, the
// protocol in both places, the exact requests, balanced opens and closes, and that a table comes
// back exactly when the outcome is Window, named as the form.
TEST_P(DispatchTable, ChoosesTheWindowOfTheFirstListThatHoldsTheModel) {
    const DispatchCase& c = GetParam();
    if (!c.alsoListed.empty())
        addToList(c.alsoListed, c.model);
    // An empty reply makes the line stay silent for that request, as in Mrv7Silent.
    for (const auto& r : c.replies)
        r.empty() ? line->silent() : line->reply(r);
    const Dispatch d = dispatch(c.model);
    EXPECT_EQ(d.outcome, c.outcome);
    EXPECT_EQ(d.form, c.form);
    EXPECT_EQ(d.firmwareAtLeast, c.firmware);
    EXPECT_EQ(d.protocol, c.protocol);
    EXPECT_EQ(ctx.printer.currentSdk, c.protocol);
    EXPECT_EQ(line->writes, c.sent);
    EXPECT_TRUE(ui.boxes.empty()) << ui.boxes[0].text;
    EXPECT_EQ(line->opens, line->closes) << "the port is closed before the window reads";
    EXPECT_EQ(d.table != nullptr, c.outcome == DispatchOutcome::Window);
    if (d.table) {
        EXPECT_EQ(d.table->name, c.form);
    }
}

// Each row is named by its name field, which must stay unique and a valid test name. Version rows
// trace as follows: DQ-207B replying 01 03 00 gets firmware true and T_frmParaSet_207, 01 02 09
// gets false and the _Alto window, and the single byte 02 also gets false. U52 replying 00 09 09
// gets its _Alto window.
INSTANTIATE_TEST_SUITE_P(
    Rows, DispatchTable,
    ::testing::Values(DispatchCase{"LabelModel", "ZR-B400", {}, {}, "T_frmParaSet_T48"},
                      DispatchCase{"InNoList", "NOSUCH-9", {}, {}, "T_frmParaSet_MRW"},
                      DispatchCase{"WjOnly", "WJ-60", {}, {}, "T_frmParaSet_MRW"},
                      // The first row that holds the model wins.
                      DispatchCase{"P47BeforeKt",
                                   "P47",
                                   "KT_ParameterSetting",
                                   {},
                                   "T_frmParaSet_P47",
                                   DispatchOutcome::Window,
                                   {},
                                   std::nullopt,
                                   0},
                      DispatchCase{
                          "S9BeforeT48", "S9", "T48_ParameterSetting", {}, "T_frmParaSet_S9"},
                      // A printer that speaks two languages is asked which one.
                      DispatchCase{"AskedLanguage",
                                   "XB-80",
                                   {},
                                   {{0x00}},
                                   "T_frmParaSet_XBZ",
                                   DispatchOutcome::Window,
                                   {kProtocolQuery},
                                   std::nullopt,
                                   0},
                      // Rows 12, 16 and 18: the whole version chooses.
                      DispatchCase{"U52New",
                                   "U52",
                                   {},
                                   {{0x01, 0x00, 0x00}},
                                   "T_frmParaSet_U52",
                                   DispatchOutcome::Window,
                                   {kVersionRequest},
                                   true,
                                   0},
                      DispatchCase{"U52Old",
                                   "U52",
                                   {},
                                   {{0x00, 0x09, 0x09}},
                                   "T_frmParaSet_U52_Alto",
                                   DispatchOutcome::Window,
                                   {kVersionRequest},
                                   false,
                                   0},
                      DispatchCase{"Dq207bMajor2",
                                   "DQ-207B",
                                   {},
                                   {{0x02, 0x00, 0x00}},
                                   "T_frmParaSet_207",
                                   DispatchOutcome::Window,
                                   {kVersionRequest},
                                   true},
                      // Minor and patch count: 1.03.0 meets 1.03.0, 1.02.9 does not.
                      DispatchCase{"Dq207b1030",
                                   "DQ-207B",
                                   {},
                                   {{0x01, 0x03, 0x00}},
                                   "T_frmParaSet_207",
                                   DispatchOutcome::Window,
                                   {kVersionRequest},
                                   true},
                      DispatchCase{"Dq207b1029",
                                   "DQ-207B",
                                   {},
                                   {{0x01, 0x02, 0x09}},
                                   "T_frmParaSet_207_Alto",
                                   DispatchOutcome::Window,
                                   {kVersionRequest},
                                   false},
                      // One byte is no whole version: not confirmed, the variant.
                      DispatchCase{"Dq207bOneByte",
                                   "DQ-207B",
                                   {},
                                   {{0x02}},
                                   "T_frmParaSet_207_Alto",
                                   DispatchOutcome::Window,
                                   {kVersionRequest},
                                   false},
                      DispatchCase{"Mrv7Silent",
                                   "MRV7",
                                   {},
                                   {{}},
                                   "T_frmParaSet_MRV7_Alto",
                                   DispatchOutcome::Window,
                                   {kVersionRequest},
                                   false},
                      // The windows that keep no block are tables of the same engine.
                      DispatchCase{"KdFamily",
                                   "KD-200",
                                   {},
                                   {bytesOf("TSC")},
                                   "T_frmParaSet_KD",
                                   DispatchOutcome::Window,
                                   {kPplQuery}}),
    [](const auto& info) { return std::string(info.param.name); });

// Capabilities are loaded before the lists are edited. NEW-1, added to the F58 list afterwards, is
// still found because that row's list is read at the click; NEW-2 in the P47 list is not, so it
// falls through to the default MRW window.
TEST_F(ParameterButton, ListsOfRows8And9And11AreReadAtTheClick) {
    catalogue::catalogueOf(ctx).reloadCapabilities();
    addToList("F58_ParameterSetting", "NEW-1");  // row 8: read now
    addToList("P47_ParameterSetting", "NEW-2");  // row 2: the list loaded before
    EXPECT_EQ(dispatch("NEW-1").form, "T_frmParaSet_F58");
    EXPECT_EQ(dispatch("NEW-2").form, "T_frmParaSet_MRW");
}

// The dispatch stops before any port is opened: a single info box carrying the identification's
// message and no request.
TEST_F(ParameterButton, PreCheckRefusalShowsItsMessageAndSendsNothing) {
    // A name sold with several USB identities, on USB, with no such device.
    const Dispatch d = shown(dispatchParameterWindow(t, {"Orvix 3", "USB", "USB"},
                                                     [] { return std::vector<std::string>{}; }));
    EXPECT_EQ(d.outcome, DispatchOutcome::Stopped);
    EXPECT_EQ(d.table, nullptr);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].kind, "info");
    EXPECT_EQ(ui.boxes[0].text, "Lang_All_00210272_11");  // the identification's message
    EXPECT_EQ(line->opens, 0);
    EXPECT_TRUE(line->writes.empty());
}

// A port that cannot open ends the dispatch with one error box whose text begins with the open key
// and a colon, and nothing is written.
TEST_F(ParameterButton, OpenFailureEndsTheClick) {
    line->failOpen = true;
    const Dispatch d = dispatch("ZR-B400");
    EXPECT_EQ(d.outcome, DispatchOutcome::OpenFailed);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].kind, "error");
    EXPECT_TRUE(ui.boxes[0].text.starts_with("_Err_OpenPort:")) << ui.boxes[0].text;
    EXPECT_TRUE(line->writes.empty());
}

// In developer mode the dispatch goes on past the failed open and still chooses a window. After
// filtering, four boxes: the open error with its code, the model's description, the chosen-list
// message, and a second open error with code and key the other way round.
TEST_F(ParameterButton, DeveloperModeShowsTheChoiceAndGoesOnWithoutAPort) {
    ctx.developer.switchOn();
    line->failOpen = true;
    const Dispatch d = dispatch("MRV7");
    // The version query cannot open the port either: its own box (the code
    // first), then the variant window.
    EXPECT_EQ(d.outcome, DispatchOutcome::Window);
    EXPECT_EQ(d.form, "T_frmParaSet_MRV7_Alto");
    ASSERT_EQ(boxes().size(), 4u) << ::testing::PrintToString(boxes());
    // The open errors' first lines (a second line says why).
    std::vector<Box> shown = boxes();
    for (auto& box : shown)
        box.text = box.text.substr(0, box.text.find('\n'));
    // The code is whatever follows the open key and colon in the first box; the last box must
    // begin with that same code.
    const std::string code = shown[0].text.substr(std::string("_Err_OpenPort:").size());
    const std::string list = catalogue::catalogueOf(ctx).capability("MRV7_ParameterSetting");
    std::string chosen = english("Lang_Pos_00010030_11");
    // The expected message is the English text with its "{0}" placeholder replaced by the MRV7
    // list.
    chosen.replace(chosen.find("{0}"), 3, list);
    EXPECT_EQ(shown, (std::vector<Box>{{"error", "_Err_OpenPort:" + code},
                                       {"info",
                                        "Test - PrtDefName:MRV7,PrtBasName:MRV7,ProtocolType:1,"
                                        "Desc:TSPL"},
                                       {"info", chosen},
                                       {"error", code + ":_Err_OpenPort"}}));
}

// For a model in no list, the second box after filtering is the last row's developer text.
TEST_F(ParameterButton, DeveloperBoxOfTheLastRow) {
    ctx.developer.switchOn();
    dispatch("NOSUCH-9");
    ASSERT_EQ(boxes().size(), 2u) << ::testing::PrintToString(boxes());
    EXPECT_EQ(boxes()[1].text, "Other Prt...(...)");
}

// ---- the window's context ----

TEST_F(ParameterButton, FrozenContextAnswersWhatTheWindowAsks) {
    // The form gets the table and the context the dispatch froze. Changing the live model and
    // emptying the language file afterwards must not change what the form reports: the group stays
    // enabled and the item keeps its English text.
    const Dispatch d = dispatch("P47C");  // P47WithBT
    ASSERT_EQ(d.form, "T_frmParaSet_P47");
    ParameterForm form(*d.table, d.context);
    // The live state changes; the window's view does not.
    ctx.printer.currentModel = "other";
    dir.write("files/UtilityForLabelLanguage.ini", "");
    app::clearProfileCache();
    EXPECT_TRUE(form.groupEnabled("gpbBluetooth"));
    EXPECT_EQ(form.itemTexts(static_cast<std::size_t>(form.fieldIndex("cmbDetectMode")))[0],
              "Continuous paper");
}

// ---- read and Set ----

ParamBlock sealed(std::initializer_list<std::pair<int, std::vector<int>>> fields) {
    // The marker goes in byte 0 first, then the given bytes at their offsets, so a field at offset
    // 0 would replace the marker and the last two bytes are always overwritten by the sum.
    ParamBlock b{};
    b[0] = device::kParamBlockMarker;
    for (const auto& [at, bytes] : fields)
        for (std::size_t i = 0; i < bytes.size(); ++i)
            b[static_cast<std::size_t>(at) + i] = static_cast<std::uint8_t>(bytes[i]);
    const std::uint16_t sum = device::paramBlockSum(b.data());
    // The sum is stored low byte first: a sum of 0x1234 gives 0x34 in byte 254 and 0x12 in byte
    // 255.
    b[254] = static_cast<std::uint8_t>(sum & 0xFF);
    b[255] = static_cast<std::uint8_t>(sum >> 8);
    return b;
}

// A sealed block with 9 at offset 34 is read back unchanged with one TSPL read request and no box;
// the same block with one checksum bit flipped is reported as ChecksumFailed with a single
// checksum error box.
TEST_F(ParameterButton, ReadShowsTheBlockOrTheFailure) {
    const Dispatch d = dispatch("ZR-B400");
    // The dispatch's own requests are cleared so only the read's requests are compared.
    line->writes.clear();
    const ParamBlock block = sealed({{34, {9}}});
    line->reply(blockBytes(block));
    ParameterRead r = read(*d.table);
    ASSERT_TRUE(r);
    EXPECT_EQ(r.block.block, block);
    EXPECT_EQ(line->writes, std::vector<ByteVec>{kTsplRead});
    EXPECT_TRUE(ui.boxes.empty());

    ParamBlock broken = block;
    broken[254] ^= 1;
    line->reply(blockBytes(broken));
    r = read(*d.table);
    EXPECT_EQ(r.block.status, device::BlockStatus::ChecksumFailed);
    EXPECT_EQ(boxes(), (std::vector<Box>{{"error", "_Err_CheckSum"}}));
}

// Listing the model as two-language makes the dispatch ask its language; answered TSPL it opens
// the default window. The read asks again, gets ESC/POS this time, and so reads with the ESC
// header.
TEST_F(ParameterButton, DefaultWindowAsksTheLanguageAgainBeforeReading) {
    addToList("HaveTwoProtocol", "NOSUCH-9");
    line->reply({0x01});  // the dispatch's question: TSPL
    const Dispatch d = dispatch("NOSUCH-9");
    ASSERT_EQ(d.form, "T_frmParaSet_MRW");
    ASSERT_EQ(d.protocol, app::kTspl);
    line->writes.clear();
    line->reply({0x00});  // now ESC/POS
    line->reply(blockBytes(sealed({})));
    ASSERT_TRUE(read(*d.table));
    EXPECT_EQ(line->writes, (std::vector<ByteVec>{kProtocolQuery, kEscRead}));
}

// Set refuses while nothing has been read; after a block is shown and the density changed, it
// writes the header then exactly blockToWrite(), shows the OK box and leaves every port closed.
TEST_F(ParameterButton, SetWritesTheBlockAndReports) {
    const Dispatch d = dispatch("ZR-B400");
    const ParamBlock block = test::randomBlock(7);
    ParameterForm form(*d.table, d.context);
    EXPECT_EQ(set(form).outcome, SetOutcome::NothingRead);
    form.showBlock(block);
    ASSERT_TRUE(form.assign("cmbDensity", "#3").ok());
    line->writes.clear();
    const SetResult r = set(form);
    EXPECT_TRUE(r.ok());
    ASSERT_TRUE(r.sent);
    EXPECT_EQ(*r.sent, *form.blockToWrite());
    EXPECT_EQ(line->writes, (std::vector<ByteVec>{kTsplWriteHeader, blockBytes(*r.sent)}));
    EXPECT_EQ(boxes(), (std::vector<Box>{{"info", "_ParaSet_OK"}}));
    EXPECT_EQ(line->opens, line->closes);
}

// A failed open shows two boxes, the open error first and then the Set failure; a failed write
// shows only the Set failure.
TEST_F(ParameterButton, SetFailures) {
    const Dispatch d = dispatch("ZR-B400");
    ParameterForm form(*d.table, d.context);
    form.showBlock(sealed({}));
    line->failOpen = true;
    SetResult r = set(form);
    EXPECT_EQ(r.outcome, SetOutcome::OpenFailed);
    ASSERT_EQ(ui.boxes.size(), 2u);
    const std::string firstLine = ui.boxes[0].text.substr(0, ui.boxes[0].text.find('\n'));
    EXPECT_TRUE(firstLine.ends_with(":_Err_OpenPort")) << ui.boxes[0].text;
    EXPECT_EQ(ui.boxes[1].text, "_Err_ParaSet");

    // Boxes from the first half are cleared so the second check sees only this Set's boxes.
    ui.boxes.clear();
    line->failOpen = false;
    line->failWrite = true;
    r = set(form);
    EXPECT_EQ(r.outcome, SetOutcome::WriteFailed);
    EXPECT_EQ(boxes(), (std::vector<Box>{{"error", "_Err_ParaSet"}}));
    EXPECT_FALSE(r.ok());
}

// F27 and T25: the 4-character password while the Bluetooth boxes are
// enabled, and the restart request after the write.
struct BluetoothCase {
    const char* name = "";
    std::string model = {};
    // List the model is added to before dispatch; the two F27 rows differ only by this list and by
    // whether a password is required.
    std::string alsoListed = {};
    // Written raw into the block at the password field's first byte; "123" and "12" are shorter
    // than the 4 characters Set needs.
    std::string password = {};  // in the block
    bool passwordRequired = false;
    ByteVec writeHeader = {};
};

class BluetoothSet : public ParameterButton, public ::testing::WithParamInterface<BluetoothCase> {};

// The password sits in the shown block. When the rule applies, the first Set is refused with one
// box and no write; after assigning "4321" Set runs again. Either way it must end in three writes:
// the header, the block, and the reset request.
TEST_P(BluetoothSet, PasswordCheckAndRestart) {
    const BluetoothCase& c = GetParam();
    if (!c.alsoListed.empty())
        addToList(c.alsoListed, c.model);
    const Dispatch d = dispatch(c.model);
    ParameterForm form(*d.table, d.context);
    // Offset of the password field's first byte, taken from the chosen table.
    const int at = d.table->field("txtBTPWD")->at[0];
    // Characters widened to ints to match sealed's field list.
    std::vector<int> pwd(c.password.begin(), c.password.end());
    form.showBlock(sealed({{at, pwd}}));
    line->writes.clear();

    SetResult r = set(form);
    if (c.passwordRequired) {
        EXPECT_EQ(r.outcome, SetOutcome::PasswordLength);
        EXPECT_EQ(boxes(), (std::vector<Box>{{"error", "_Err_BTPWD_Len"}}));
        EXPECT_TRUE(line->writes.empty());
        ASSERT_TRUE(form.assign("txtBTPWD", "4321").ok());
        ui.boxes.clear();
        r = set(form);
    }
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.resetRequired);
    ASSERT_EQ(line->writes.size(), 3u);
    EXPECT_EQ(line->writes[0], c.writeHeader);
    // The reset request must be byte for byte what buildKvDo produces for reset_printer with 936.
    EXPECT_EQ(line->writes[2], commands::buildKvDo(commands::kvName("reset_printer"), 936).bytes);
    EXPECT_EQ(boxes(), (std::vector<Box>{{"info", "_ParaSet_OK"}}));
    EXPECT_EQ(line->opens, line->closes);
}

// The header and block are written, the reset request fails: the outcome stays Written but the
// reset is not sent and the result is not ok. The write error box comes before the OK box.
TEST_F(ParameterButton, RestartRequestThatCannotBeSentIsSaid) {
    const Dispatch d = dispatch("T25R");
    ParameterForm form(*d.table, d.context);
    form.showBlock(sealed({}));
    line->writes.clear();
    line->failAfterWrites = 2;  // the header and the block go out, then the line breaks
    const SetResult r = set(form);
    EXPECT_EQ(r.outcome, SetOutcome::Written);
    EXPECT_FALSE(r.resetSent);
    EXPECT_FALSE(r.ok());
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_TRUE(ui.boxes[0].text.starts_with("_Err_WriteData:")) << ui.boxes[0].text;
    EXPECT_EQ(ui.boxes[1].text, "_ParaSet_OK");
}

// Rows named by their name field; T25 asks for a password with its own boxes, T25R never does.
INSTANTIATE_TEST_SUITE_P(
    Windows, BluetoothSet,
    ::testing::Values(
        BluetoothCase{"F27WithBluetooth", "F27", "P47WithBT", "123", true, kEscWriteHeader},
        BluetoothCase{"F27WithoutBluetooth", "F27", "", "", false, kEscWriteHeader},
        BluetoothCase{"T25WithBluetooth", "T25", "", "12", true, kTsplWriteHeader},
        // T25R has no Bluetooth boxes: no password can be asked.
        BluetoothCase{"T25WithoutBluetooth", "T25R", "", "", false, kTsplWriteHeader}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexa::parameters
