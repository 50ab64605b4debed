// The main window's device actions over the real transport and a scripted
// printer: every branch's bytes by model and language, the questions, the
// pre-check and the open failure.
#include "functions/device_actions.h"

#include "catalogue/catalogue.h"
#include "functions_fixture.h"

namespace vexa::functions {
namespace {

using test::bytesOf;
using test::ByteVec;
using test::kvRequest;
using FunctionsFixture = test::FunctionsFixture;

// The configuration-page request expected from TSPL models and from models given the selftest
// permission.
const ByteVec kSelfTest = bytesOf("SELFTEST\r\n");
// The front-detection learning request expected for front-learning models that take no key/value
// request.
const ByteVec kFrontLearn = {0x5A, 0x5A, 0x5A, 0x46, 0x52, 0x4F, 0x4E, 0x54, 0x0D, 0x0A};

// One message the action showed, reduced to its kind and text so whole lists can be compared with
// the defaulted ==.
struct Box {
    std::string kind, text;
    bool operator==(const Box&) const = default;
};

// Designated initialisers let each case set only what differs from these defaults: the
// configuration page on a model not asked its language, ending Done with protocol 1 and a yes to
// any question.
struct BranchCase {
    const char* name = "";
    std::string model = {};
    DeviceAction action = DeviceAction::PrintConfigInfo;
    ByteVec detectReply = {};        // the answer to the language question (models that are asked)
    std::vector<ByteVec> sent = {};  // every write after the language detection
    std::vector<Box> boxes = {};
    ActionOutcome outcome = ActionOutcome::Done;
    std::string listAlso = {};     // "KEY" the model is listed under as well
    std::string permissions = {};  // lines for our commands library ("" = not loaded)
    bool answer = true;            // to a question
    // Checked both in the result and in ctx.printer.currentSdk, so the detected language must
    // outlast the click.
    int protocol = 1;              // currentSdk detected, and kept after the click
};

void PrintTo(const BranchCase& c, std::ostream* os) {
    *os << c.name;
}

class ActionBranchTest : public test::FunctionsFixture,
                         public ::testing::WithParamInterface<BranchCase> {};

// Registers any extra catalogue listing and the commands library before the click, because both
// decide which branch runs.
TEST_P(ActionBranchTest, SendsTheBranchBytesAndClosesThePort) {
    const BranchCase& c = GetParam();
    if (!c.listAlso.empty())
        addToCapability(c.listAlso, c.model);
    if (!c.permissions.empty())
        useCommandsLibrary(c.permissions);
    ui.defaultAnswer = c.answer;
    const bool asked = !c.detectReply.empty();
    // A reply is queued only for models that are asked; XB-80 has none queued, so its language
    // question is written, goes unanswered, and the printer is taken as protocol 0.
    if (asked)
        line->reply(c.detectReply);

    const ActionResult r = click(test::FunctionsFixture::netRow(c.model), c.action);

    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.protocol, c.protocol);
    EXPECT_EQ(ctx.printer.currentSdk, c.protocol);
    // When a reply was queued, the first write is the language question and is left out, so sent
    // lists only the action's own bytes.
    std::vector<ByteVec> after(line->writes.begin() + (asked ? 1 : 0), line->writes.end());
    EXPECT_EQ(after, c.sent);
    std::vector<Box> boxes;
    for (const auto& b : ui.boxes)
        boxes.push_back({b.kind, b.text});
    // Every action that ran says at the end that its request was sent.
    std::vector<Box> expected = c.boxes;
    // Only an action that ran to Done adds the closing SendOkTip message; cancelled, refused and
    // information outcomes do not.
    if (c.outcome == ActionOutcome::Done)
        expected.push_back({"info", "SendOkTip"});
    EXPECT_EQ(boxes, expected);
    // Equal open and close counts show that every branch closes what it opened, including those
    // that open nothing.
    EXPECT_EQ(line->opens, line->closes) << "the port is left closed";
    // The click must not drop the TSPL printer object held for the selection.
    EXPECT_TRUE(t.hasPrinter(device::LibraryKind::Tspl)) << "the selection's object stays";
    if (c.outcome == ActionOutcome::Done) {
        EXPECT_TRUE(r.sent);
    }
}

// Our commands library as shipped (ZR-B400: confirm front learning; MRV7:
// factory reset by key/value).
const char* kShippedLibrary = "; as shipped";

// The question expected before front learning on models that must confirm it.
const Box kAskFront{"ask", "feeds paper.\nContinue?"};
// The question expected before every factory reset.
const Box kAskRestore{"ask", "FormMain_Label_MSGRestore"};

using A = DeviceAction;
// The reply queued for KD-200 and ZR-B400Q; with it, those cases keep the default protocol 1.
const ByteVec kTsc = bytesOf("TSC");

// Each case's name becomes its test name through the lambda at the end, so a failing branch is
// reported by name.
INSTANTIATE_TEST_SUITE_P(
    Branches, ActionBranchTest,
    ::testing::Values(
        // configuration page
        BranchCase{.name = "ConfigTsplSelfTest", .model = "ZR-B400", .sent = {kSelfTest}},
        BranchCase{.name = "ConfigSelftestPermissionOnEscPos",
                   .model = "WQ336",
                   .sent = {kSelfTest},
                   .permissions = "[Permission:WQ336]\n0301000001=2",
                   .protocol = 0},
        BranchCase{.name = "ConfigKeyValueForGds",
                   .model = "KD-200",
                   .detectReply = kTsc,
                   .sent = {kvRequest("do", "configguration_page")}},
        BranchCase{.name = "ConfigKeyValueForPrintSelfEvenOnEscPos",
                   .model = "WQ336",
                   .sent = {kvRequest("do", "configguration_page")},
                   .listAlso = "P36_PrintSelf",
                   .protocol = 0},
        BranchCase{.name = "ConfigKeyValueForCpcl",
                   .model = "P36L",
                   .sent = {kvRequest("do", "configguration_page")},
                   .protocol = 3},
        BranchCase{.name = "ConfigEscPosMrw",
                   .model = "WQ336",
                   .sent = {{0x1D, 0x28, 0x41, 0x02, 0x00, 0x00, 0x01}},
                   .protocol = 0},
        BranchCase{.name = "ConfigEscPosOther",
                   .model = "F58",
                   .sent = {{0x1D, 0x28, 0x41, 0x02, 0x00, 0x00, 0x02}},
                   .protocol = 0},
        BranchCase{.name = "ConfigSilentAskedPrinterTakenAsEscPos",
                   .model = "XB-80",
                   .sent = {{0x1B, 0x1B, 0x08}, {0x1D, 0x28, 0x41, 0x02, 0x00, 0x00, 0x02}},
                   .protocol = 0},
        // label learning
        BranchCase{.name = "LearnTspl",
                   .model = "ZR-B400",
                   .action = A::StartLearn,
                   .sent = {bytesOf("ZZZLEARN\r\n")}},
        BranchCase{.name = "LearnGds",
                   .model = "KD-200",
                   .action = A::StartLearn,
                   .detectReply = kTsc,
                   .sent = {kvRequest("do", "calibrate_sensor")}},
        BranchCase{.name = "LearnP36",
                   .model = "P36",
                   .action = A::StartLearn,
                   .sent = {kvRequest("do", "calibrate_sensor")}},
        // front-detection learning
        BranchCase{.name = "FrontDetectionModel",
                   .model = "ZR-B400",
                   .action = A::FrontLearn,
                   .sent = {kFrontLearn},
                   .boxes = {}},
        BranchCase{.name = "FrontByKeyValue",
                   .model = "KD-200",
                   .action = A::FrontLearn,
                   .detectReply = kTsc,
                   .sent = {kvRequest("getval", "front_ad")},
                   .boxes = {}},
        BranchCase{.name = "FrontConfirmListOk",
                   .model = "ZR-B400Q",
                   .action = A::FrontLearn,
                   .detectReply = kTsc,
                   .sent = {kvRequest("getval", "front_ad")},
                   .boxes = {kAskFront}},
        // Asked before the port opens: Cancel sends nothing at all, not even
        // the language question.
        BranchCase{.name = "FrontConfirmListCancel",
                   .model = "ZR-B400Q",
                   .action = A::FrontLearn,
                   .boxes = {kAskFront},
                   .outcome = ActionOutcome::Cancelled,
                   .answer = false},
        BranchCase{.name = "FrontConfirmByPermission",
                   .model = "ZR-B400",
                   .action = A::FrontLearn,
                   .sent = {kFrontLearn},
                   .boxes = {kAskFront},
                   .permissions = kShippedLibrary},
        BranchCase{.name = "FrontOnEscPosGoesOverTheOpenPort",
                   .model = "WQ336",
                   .action = A::FrontLearn,
                   .sent = {kvRequest("getval", "front_ad")},
                   .boxes = {},
                   .protocol = 0},
        // label-sensor graph
        BranchCase{.name = "SensorGraph",
                   .model = "ZR-B400",
                   .action = A::LabelSensorPrintImage,
                   .sent = {kvRequest("do", "graph_sensor")}},
        BranchCase{.name = "SensorGraphEscPos",
                   .model = "WQ336",
                   .action = A::LabelSensorPrintImage,
                   .sent = {kvRequest("do", "graph_sensor")},
                   .protocol = 0},
        // module test
        BranchCase{.name = "ModuleGds",
                   .model = "KD-200",
                   .action = A::ModelTest,
                   .detectReply = kTsc,
                   .sent = {kvRequest("do", "tph_test_page")}},
        BranchCase{.name = "ModuleTspl",
                   .model = "ZR-B400",
                   .action = A::ModelTest,
                   .sent = {bytesOf("ZZZDENSITYTST\r\n")}},
        BranchCase{.name = "ModuleOtherCmd",
                   .model = "F58",
                   .action = A::ModelTest,
                   .sent = {{0x1B, 0x1B, 0x04}},
                   .protocol = 0},
        BranchCase{.name = "ModuleEscPos",
                   .model = "WQ336",
                   .action = A::ModelTest,
                   .sent = {{0x12, 0x56}},
                   .protocol = 0},
        // factory settings
        BranchCase{.name = "FactoryTspl",
                   .model = "ZR-B400",
                   .action = A::FactorySetting,
                   .sent = {{0x1B, 0x21, 0x52}},
                   .boxes = {kAskRestore}},
        BranchCase{.name = "FactoryEscPosMrw",
                   .model = "WQ336",
                   .action = A::FactorySetting,
                   .sent = {{0x1B, 0x1B, 0x20}},
                   .boxes = {kAskRestore},
                   .protocol = 0},
        BranchCase{.name = "FactoryEscPosOther",
                   .model = "F58",
                   .action = A::FactorySetting,
                   .sent = {{0x1B, 0x21, 0x52}},
                   .boxes = {kAskRestore},
                   .protocol = 0},
        BranchCase{.name = "FactoryGds",
                   .model = "KD-200",
                   .action = A::FactorySetting,
                   .detectReply = kTsc,
                   .sent = {kvRequest("do", "factory_default")},
                   .boxes = {kAskRestore}},
        BranchCase{.name = "FactoryByPermission",
                   .model = "MRV7",
                   .action = A::FactorySetting,
                   .sent = {kvRequest("do", "factory_default")},
                   .boxes = {kAskRestore},
                   .permissions = kShippedLibrary},
        BranchCase{.name = "FactoryCancelSendsNothing",
                   .model = "ZR-B400",
                   .action = A::FactorySetting,
                   .boxes = {kAskRestore},
                   .outcome = ActionOutcome::Cancelled,
                   .answer = false},
        // printer information
        BranchCase{.name = "InformationOpensTheWindow",
                   .model = "ZR-B400",
                   .action = A::PrinterInformation,
                   .outcome = ActionOutcome::ShowInformation},
        BranchCase{.name = "InformationRefusedOnEscPos",
                   .model = "WQ336",
                   .action = A::PrinterInformation,
                   .boxes = {{"error", "_Err_ProtocolFunction"}},
                   .outcome = ActionOutcome::Refused,
                   .protocol = 0}),
    [](const ::testing::TestParamInfo<BranchCase>& i) { return std::string(i.param.name); });

// With the open failing, the click ends with one message made of the error code, a newline and the
// port's own reason, and nothing is written.
TEST_F(FunctionsFixture, OpenFailureEndsTheClickUnlessInDeveloperMode) {
    line->failOpen = true;
    EXPECT_EQ(click(netRow("ZR-B400"), DeviceAction::StartLearn).outcome,
              ActionOutcome::OpenFailed);
    ASSERT_EQ(ui.boxes.size(), 1u);
    // The code, then why (the scripted port's own words: no text of its cause).
    EXPECT_EQ(ui.boxes[0].text, "_Err_OpenPort:-4\nNET,10.0.0.1: scripted open failure");
    EXPECT_TRUE(line->writes.empty());

    // A developer sees the action run on: the detected language, then the
    // failing request, which is reported with its code.
    ui.boxes.clear();
    // In developer mode the failed open no longer stops the click: it shows the detected protocol,
    // then reports the failed write, and the outcome is Done while sent stays false.
    ctx.developer.switchOn();
    line->failOpen = false;
    line->failWrite = true;
    const ActionResult r = click(netRow("ZR-B400"), DeviceAction::StartLearn);
    EXPECT_EQ(r.outcome, ActionOutcome::Done);
    EXPECT_FALSE(r.sent);
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[0].text, "Test:ProtocolType:1");
    EXPECT_EQ(ui.boxes[1].kind, "error");
    // rfind(prefix, 0) == 0 checks only that the text starts with _Err_WriteData:, since the code
    // after it is not fixed here.
    EXPECT_EQ(ui.boxes[1].text.rfind("_Err_WriteData:", 0), 0u) << ui.boxes[1].text;
}

// A front-learning write that fails shows a single error and no SendOkTip, and the result is not
// marked sent.
TEST_F(FunctionsFixture, FrontLearningThatCannotBeWrittenIsNotReportedAsSent) {
    line->failWrite = true;
    const ActionResult r = click(netRow("ZR-B400"), DeviceAction::FrontLearn);
    EXPECT_FALSE(r.sent);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].kind, "error");
    EXPECT_EQ(ui.boxes[0].text.rfind("_Err_WriteData:", 0), 0u) << ui.boxes[0].text;
}

// A printer row, the USB device identities present, and whether the action should go ahead or stop
// at the pre-check.
struct PreCheckCase {
    const char* name;
    device::PrinterRow row;
    std::vector<std::string> usbDevices;
    bool goAhead;
};

void PrintTo(const PreCheckCase& c, std::ostream* os) {
    *os << c.name;
}

class PreCheckTest : public test::FunctionsFixture,
                     public ::testing::WithParamInterface<PreCheckCase> {};

// Going ahead means the learning request is the last write and SendOkTip the only message;
// stopping means nothing is opened and one information box is shown.
TEST_P(PreCheckTest, IdentifiesNamesWithSeveralUsbIdentities) {
    const PreCheckCase& c = GetParam();
    usbDevices = c.usbDevices;
    const ActionResult r = click(c.row, DeviceAction::StartLearn);
    if (c.goAhead) {
        EXPECT_EQ(r.outcome, ActionOutcome::Done);
        ASSERT_FALSE(line->writes.empty());
        EXPECT_EQ(line->writes.back(), bytesOf("ZZZLEARN\r\n"));
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, "SendOkTip");
    } else {
        EXPECT_EQ(r.outcome, ActionOutcome::Stopped);
        EXPECT_EQ(line->opens, 0) << "nothing is opened or sent";
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].kind, "info");
        EXPECT_EQ(ui.boxes[0].text, "Lang_All_00210272_11");
    }
}

// The USB identity these cases take as a ZR-B400; with it present, both P47 and Orvix 3 rows go
// ahead.
const char* kZrB400Pair = "USB\\VID_5E10&PID_0A01\\0001";

// Only USB rows under names the catalogue links to several identities are checked: a network row,
// or a ZR-B400 row, goes ahead with no devices listed.
INSTANTIATE_TEST_SUITE_P(
    Names, PreCheckTest,
    ::testing::Values(
        PreCheckCase{"UnconfirmedOnUsbStops", {"Orvix 3", "USB", "USB"}, {}, false},
        PreCheckCase{
            "ForeignDeviceStops", {"P47", "USB", "USB"}, {"USB\\VID_1234&PID_0001"}, false},
        PreCheckCase{"ConfirmedGoesAhead", {"P47", "USB", "USB"}, {kZrB400Pair}, true},
        PreCheckCase{"ReplacedNameGoesAhead", {"Orvix 3", "USB", "USB"}, {kZrB400Pair}, true},
        PreCheckCase{"NetworkPortIsNotIdentified", {"Orvix 3", "NET", "NET,10.0.0.1"}, {}, true},
        PreCheckCase{"OtherNamesAreNotIdentified", {"ZR-B400", "USB", "USB"}, {}, true}),
    [](const ::testing::TestParamInfo<PreCheckCase>& i) { return std::string(i.param.name); });

// The question comes before the printer is touched, and from the action
// itself: a caller that has not asked it gets it back with nothing opened.
TEST_F(FunctionsFixture, QuestionIsReturnedBeforeAnythingIsOpened) {
    // Called without answers, the core returns the question key instead of asking, before any port
    // is opened or message shown.
    const ActionResult r =
        runDeviceAction(t, netRow("ZR-B400"), DeviceAction::FactorySetting, {}, usb());
    EXPECT_EQ(r.outcome, ActionOutcome::NeedsAnswer);
    EXPECT_EQ(r.question, "FormMain_Label_MSGRestore");
    EXPECT_EQ(line->opens, 0);
    EXPECT_TRUE(line->writes.empty());
    EXPECT_TRUE(ui.boxes.empty()) << "the core asks nobody";

    // A recorded "no" cancels the reset, still without opening the port.
    ActionAnswers no;
    no.confirmed = false;
    EXPECT_EQ(
        runDeviceAction(t, netRow("ZR-B400"), DeviceAction::FactorySetting, no, usb()).outcome,
        ActionOutcome::Cancelled);
    EXPECT_EQ(line->opens, 0);
    // Learning has no question, so it returns an empty key.
    EXPECT_EQ(questionBeforeAction(ctx, DeviceAction::StartLearn), "") << "learning asks nothing";
}

// Each entry must map back from its button and, when it has a non-empty command, from that
// command; an empty command or an unknown button gives no action.
TEST_F(FunctionsFixture, ActionNamesAndPaperWidth) {
    for (const auto& a : deviceActions()) {
        EXPECT_EQ(actionOfButton(a.button), a.action);
        if (*a.command) {
            EXPECT_EQ(actionOfCommand(a.command), a.action);
        }
    }
    EXPECT_FALSE(actionOfCommand(""));
    EXPECT_FALSE(actionOfButton("btnPrintText"));

    // P36 is expected to take a 72 paper width and WQ336 an 80 width.
    select(netRow("P36"));
    EXPECT_EQ(paperWidthForModel(ctx), "72");
    select(netRow("WQ336"));
    EXPECT_EQ(paperWidthForModel(ctx), "80");
}

}  // namespace
}  // namespace vexa::functions
