// vexa-cli action, info and status against vexa-sim (in this process) over
// real TCP: the bytes each action puts on the wire for a TSPL, a key/value
// and an ESC/POS printer, cancelled questions, the information values with
// a hidden line, the status conditions (named in every language), and the
// failures (silent printer, closed port, refusal on ESC/POS).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/profile.h"
#include "run_program.h"
#include "sim/simulator.h"
#include "test_support.h"

using nlohmann::json;
using vexa::sim::Bytes;
using vexa::test::ProgramResult;
using vexa::test::runProgram;
using vexa::test::TempDir;

namespace {

const std::string kCli = vexa::test::binDir() + "vexa-cli";

// Reads a message by key from the English (1033) section of the language file next to the
// binaries, so the expectations follow that file rather than fixed wording.
std::string text(const std::string& key) {
    return vexa::app::iniRead(vexa::test::binDir() + "files/UtilityForLabelLanguage.ini", "1033",
                              key);
}

Bytes bytesOf(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Builds the key/value request line the printer receives, with the name quoted and a CR LF at the
// end.
Bytes kv(std::string_view verb, std::string_view name) {
    return bytesOf("\x1B\x1C& V1 " + std::string(verb) + " \"" + std::string(name) + "\"\r\n");
}

enum class Kind { Tspl, KeyValue, EscPos };

// The return after the switch is reached only with a value outside the three Kind values.
vexa::sim::Profile profileOf(Kind k) {
    switch (k) {
        case Kind::Tspl:
            return vexa::sim::Profile::tsplLabel();
        case Kind::KeyValue:
            return vexa::sim::Profile::keyValueLabel();
        case Kind::EscPos:
            return vexa::sim::Profile::mobileEscPos();
    }
    return {};
}

const char* modelOf(Kind k) {
    switch (k) {
        case Kind::Tspl:
            return "ZR-B400";
        case Kind::KeyValue:
            return "KD-200";
        case Kind::EscPos:
            return "WQ336";
    }
    return "";
}

// One emulated printer of a kind, and vexa-cli pointed at it.
class Printer {
  public:
    // Listening on port 0 lets the system choose a free port. The chosen port, returned by
    // listenTcp, goes into the port string before the simulator starts serving.
    explicit Printer(Kind kind) : Printer(kind, profileOf(kind)) {}
    Printer(Kind kind, vexa::sim::Profile profile) : kind_(kind), sim_(std::move(profile)) {
        port_ = "NET,127.0.0.1:" + std::to_string(sim_.listenTcp("127.0.0.1", 0));
        sim_.start();
    }
    vexa::sim::Simulator& sim() { return sim_; }

    // A run that does not end within 20 s counts as a hang (exit code -1).
    ProgramResult cli(std::vector<std::string> args, const std::string& language = "1033") {
        // The fixed options come first and args are appended after them. The environment points
        // the CLI's user and system roots at this Printer's temporary folder, so runs do not touch
        // real settings.
        std::vector<std::string> all = {"--lang",       language, "--model",
                                        modelOf(kind_), "--port", port_};
        all.insert(all.end(), args.begin(), args.end());
        ProgramResult r = runProgram(kCli, all,
                                     {{"LOCALAPPDATA", home_.path()},
                                      {"VEXA_SYSTEM_ROOT", home_.path()},
                                      {"LANG", "en_US.UTF-8"}},
                                     20000);
        // The printer takes the last bytes apart on its own thread, and a
        // command without a reply lets vexa-cli end first: wait for it.
        sim_.waitUntilServed(std::chrono::seconds(5));
        return r;
    }

    // The requests of the last run after the language question (if any).
    std::vector<vexa::sim::Request> actionRequests() {
        // auto copies the list, so erasing does not change the simulator's record. The language
        // question and the ppl read are removed, so only the action's own requests remain.
        auto all = sim_.requests();
        std::erase_if(all, [](const vexa::sim::Request& r) {
            return r.name == "protocol_query" || (r.name == "getval" && r.key == "ppl");
        });
        return all;
    }

  private:
    Kind kind_;
    TempDir home_;
    vexa::sim::Simulator sim_;
    std::string port_;
};

struct ActionCase {
    Kind kind;
    const char* action;
    Bytes request;  // what the printer receives
};

// One Printer serves all cases of its kind, and clearRequests before each run keeps earlier
// actions out. For the key/value printer two requests are awaited; once the language question is
// filtered out, exactly one must remain, and its raw bytes must equal the table entry.
TEST(CliAction, EveryActionSendsItsBytesForEachKindOfPrinter) {
    const Bytes front = bytesOf("ZZZFRONT\r\n");
    // The exact bytes each action sends, per kind of printer. Some entries are the same for
    // several kinds, such as sensor-graph, which is one key/value request on all three.
    const ActionCase cases[] = {
        {Kind::Tspl, "config-page", bytesOf("SELFTEST\r\n")},
        {Kind::Tspl, "learn", bytesOf("ZZZLEARN\r\n")},
        {Kind::Tspl, "front-learn", front},
        {Kind::Tspl, "sensor-graph", kv("do", "graph_sensor")},
        {Kind::Tspl, "module-test", bytesOf("ZZZDENSITYTST\r\n")},
        {Kind::Tspl, "factory-reset", {0x1B, 0x21, 0x52}},
        {Kind::KeyValue, "config-page", kv("do", "configguration_page")},
        {Kind::KeyValue, "learn", kv("do", "calibrate_sensor")},
        {Kind::KeyValue, "front-learn", kv("getval", "front_ad")},
        {Kind::KeyValue, "sensor-graph", kv("do", "graph_sensor")},
        {Kind::KeyValue, "module-test", kv("do", "tph_test_page")},
        {Kind::KeyValue, "factory-reset", kv("do", "factory_default")},
        {Kind::EscPos, "config-page", {0x1D, 0x28, 0x41, 0x02, 0x00, 0x00, 0x01}},
        {Kind::EscPos, "learn", bytesOf("ZZZLEARN\r\n")},
        {Kind::EscPos, "front-learn", kv("getval", "front_ad")},
        {Kind::EscPos, "sensor-graph", kv("do", "graph_sensor")},
        {Kind::EscPos, "module-test", {0x12, 0x56}},
        {Kind::EscPos, "factory-reset", {0x1B, 0x1B, 0x20}},
    };
    for (Kind kind : {Kind::Tspl, Kind::KeyValue, Kind::EscPos}) {
        Printer p(kind);
        for (const auto& c : cases) {
            if (c.kind != kind)
                continue;
            SCOPED_TRACE(std::string(modelOf(kind)) + " " + c.action);
            p.sim().clearRequests();
            const ProgramResult r = p.cli({"--yes", "--json", "action", c.action});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            const json answer = json::parse(r.out);
            EXPECT_EQ(answer["result"], "done");
            // Every action says that its request was sent.
            EXPECT_EQ(answer["messages"], json::array({text("SendOkTip")}));
            // The key/value printer is asked for its language first.
            const std::size_t expected = kind == Kind::KeyValue ? 2 : 1;
            ASSERT_TRUE(p.sim().waitForRequests(expected, std::chrono::seconds(3)));
            const auto requests = p.actionRequests();
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].raw, c.request);
        }
    }
}

// Without --yes and with no terminal the confirmation counts as cancelled. The run exits 1, prints
// the restore warning on stderr, and leaves the density at the 12 set above.
TEST(CliAction, QuestionsAreAnsweredCancelWithoutATerminalAndNothingIsSent) {
    Printer p(Kind::KeyValue);
    p.sim().setValue("density", "12");
    ProgramResult r = p.cli({"action", "factory-reset"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(text("FormMain_Label_MSGRestore")), std::string::npos) << r.err;
    // Asked before the printer is connected: not even the language question goes out.
    EXPECT_TRUE(p.sim().requests().empty());
    EXPECT_EQ(p.sim().value("density"), "12");

    // Answered OK, the printer goes back to its profile's values.
    p.sim().clearRequests();
    r = p.cli({"--yes", "action", "factory-reset"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Two requests: the language question, then factory_default. The density of 8 comes from the
    // profile and replaces the 12.
    ASSERT_TRUE(p.sim().waitForRequests(2, std::chrono::seconds(3)));
    EXPECT_EQ(p.sim().actions().back(), "factory_default");
    EXPECT_EQ(p.sim().value("density"), "8");

    // Our commands library asks before a ZR-B400 learns its front sensor.
    Printer tspl(Kind::Tspl);
    r = tspl.cli({"action", "front-learn"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(tspl.actionRequests().empty());
}

// The TSPL printer's JSON gives null for the production date. In the key/value printer's plain
// output the firmware label is two messages joined with no space between them.
TEST(CliInfo, ShowsTheValuesTheWindowShows) {
    Printer tspl(Kind::Tspl);
    ProgramResult r = tspl.cli({"--json", "info"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // 123456 / 10 x 3 / 100 metres; 02 01 07; no production date for this model.
    const json expected = {{"produce_date", nullptr},
                           {"print_length", "370.368 (m)"},
                           {"firmware_version", "V 2.1.7"}};
    EXPECT_EQ(json::parse(r.out), expected);

    Printer keyValue(Kind::KeyValue);
    r = keyValue.cli({"info"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, text("FormPrinterInformation_lblProduceDate") + " 20240301\n" +
                         text("FormPrinterInformation_lblPrintLength") + " 25.4m\n" +
                         text("Lang_All_00210351_11") + text("Lang_All_00010002_11") +
                         " V1.03.000\n");

    // An ESC/POS printer gives exit 1, an empty stdout and the protocol-function error on stderr.
    Printer esc(Kind::EscPos);
    r = esc.cli({"info"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(text("_Err_ProtocolFunction")), std::string::npos) << r.err;
}

// Even with no reply the JSON still has each key, each holding the read-error text, and the exit
// code is 1.
TEST(CliInfo, SilentPrinterGivesTheReadErrorForEachValue) {
    Printer p(Kind::Tspl);
    p.sim().injectFault(vexa::sim::Fault::parse("no-reply"));
    const ProgramResult r = p.cli({"--json", "info"});
    EXPECT_EQ(r.exitCode, 1);
    const json j = json::parse(r.out);
    EXPECT_EQ(j["print_length"], text("_Err_ReadData"));
    EXPECT_EQ(j["firmware_version"], text("_Err_ReadData"));
}

// With the default bits only stand-by is listed. Bits 0x20 and 0x12 give stand-by, label end and
// cover open in that order. Bits 0 and 0 give an empty list, so stand-by also comes from the bits
// and is not always shown.
TEST(CliStatus, ListsTheConditionsInTheWindowsOrder) {
    Printer p(Kind::KeyValue);
    ProgramResult r = p.cli({"status"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, text("FormPrinterStatus_StandBy") + "\n");

    p.sim().setStatusBits(0x20, 0x12);
    r = p.cli({"--json", "status"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(json::parse(r.out)["conditions"],
              json::array({text("FormPrinterStatus_StandBy"), text("FormPrinterStatus_LabelEnd"),
                           text("FormPrinterStatus_CoverOpen")}));

    p.sim().setStatusBits(0, 0);
    r = p.cli({"--json", "status"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(json::parse(r.out), json::parse(R"({"conditions": []})"));

    // An ESC/POS printer answers the same request.
    Printer esc(Kind::EscPos);
    esc.sim().setStatusBits(0x02, 0x00);
    r = esc.cli({"status"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, text("FormPrinterStatus_CutterError") + "\n");
}

// With every condition on, the status output must list all 14 keys, in the table's order, for each
// language. shown also fails the test when a key has no text in that language. The info lines must
// match the same values as in English.
TEST(CliLanguages, StatusAndInfoNameEveryConditionAndValueInEachLanguage) {
    const char* languages[] = {"2052", "1033", "1028", "1041", "1049", "1034",
                               "1046", "1042", "7",    "1040", "1036"};
    const char* conditions[] = {
        "FormPrinterStatus_HeadTooHot",       "FormPrinterStatus_StandBy",
        "FormPrinterStatus_Printing",         "FormPrinterStatus_TOF_Error",
        "FormPrinterStatus_LabelEnd",         "FormPrinterStatus_RibbonEnd",
        "FormPrinterStatus_LabelSeizing",     "FormPrinterStatus_LabelJumpping",
        "FormPrinterStatus_LabelCalibrating", "FormPrinterStatus_CutterError",
        "FormPrinterStatus_FormError",        "FormPrinterStatus_MemoryWriteError",
        "FormPrinterStatus_IllegalCommand",   "FormPrinterStatus_CoverOpen"};
    Printer p(Kind::KeyValue);
    p.sim().setStatusBits(0x3F, 0xFF);  // every condition
    for (const char* language : languages) {
        SCOPED_TRACE(language);
        const auto shown = [language](const std::string& key) {
            const std::string t = vexa::app::iniRead(
                vexa::test::binDir() + "files/UtilityForLabelLanguage.ini", language, key);
            EXPECT_FALSE(t.empty()) << key;
            return t;
        };
        ProgramResult r = p.cli({"status"}, language);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::string expected;
        for (const char* key : conditions)
            expected += shown(key) + "\n";
        EXPECT_EQ(r.out, expected);

        r = p.cli({"info"}, language);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, shown("FormPrinterInformation_lblProduceDate") + " 20240301\n" +
                             shown("FormPrinterInformation_lblPrintLength") + " 25.4m\n" +
                             shown("Lang_All_00210351_11") + shown("Lang_All_00010002_11") +
                             " V1.03.000\n");
    }
}

// With the key/value protocol off, status prints nothing on stdout and reports the read error.
TEST(CliStatus, FailedReadsAndClosedPortsExitOne) {
    // No key/value protocol: no status block.
    vexa::sim::Profile plain = vexa::sim::Profile::tsplLabel();
    plain.keyValue = false;
    Printer tspl(Kind::Tspl, plain);
    ProgramResult r = tspl.cli({"status"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(text("_Err_ReadData")), std::string::npos) << r.err;

    Printer short19(Kind::KeyValue);
    // With this fault injected on the getval printer_status request, status must also fail with
    // the read error.
    short19.sim().injectFault(vexa::sim::Fault::parse("short:19@getval:printer_status"));
    r = short19.cli({"status"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(text("_Err_ReadData")), std::string::npos) << r.err;

    // Nothing listens: the open message with its code and why.
    std::uint16_t closed = 0;
    {
        vexa::sim::Simulator probe(vexa::sim::Profile::tsplLabel());
        closed = probe.listenTcp("127.0.0.1", 0);
    }
    TempDir home;
    r = runProgram(kCli,
                   {"--lang", "1033", "--model", "ZR-B400", "--port",
                    "NET,127.0.0.1:" + std::to_string(closed), "status"},
                   {{"LOCALAPPDATA", home.path()}, {"VEXA_SYSTEM_ROOT", home.path()}}, 20000);
    EXPECT_EQ(r.exitCode, 1);
    std::string refused = text("_Err_Cause_Refused");
    // The {0} placeholder of the refusal text is replaced with host and port. rfind at position 0
    // checks that stderr starts with the open-port message, its code -4 and the cause, each on its
    // own line.
    refused.replace(refused.find("{0}"), 3, "127.0.0.1:" + std::to_string(closed));
    EXPECT_EQ(r.err.rfind(text("_Err_OpenPort") + ":-4\n" + refused + "\n", 0), 0u) << r.err;
}

}  // namespace
