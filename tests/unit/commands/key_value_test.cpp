// The key/value routines over the real transport and a scripted line: open
// and close policy, replies, refusals, the hidden trace, protocol detection.
#include <gtest/gtest.h>

#include "app/clock.h"
#include "app/context.h"
#include "catalogue/catalogue.h"
#include "commands/detect_protocol.h"
#include "commands/key_value.h"
#include "commands/kv_frames.h"
#include "device/port_session.h"
#include "scripted_port.h"
#include "test_support.h"

namespace vexa::commands {
namespace {

using device::kAlreadyOpen;
using device::kOk;
using test::ByteVec;

class KeyValueTest : public ::testing::Test {
  protected:
    KeyValueTest()
        : ctx(dir.path(), test::binDir() + "files", ui, clock),
          line(std::make_shared<test::ScriptedLine>()),
          t(ctx, test::scriptedFactory(line)) {
        ctx.texts["_Err_OpenPort"] = "open failed";
        ctx.printer.currentPort = "NET,10.0.0.1";
        ctx.wireTrace = [this](const std::string& l) { trace += l + "\n"; };
        EXPECT_EQ(t.tsplCreatePrinter("WQ330"), kOk);
    }
    ByteVec sent(std::size_t i) const { return line->writes.at(i); }

    test::TempDir dir;
    app::RecordingUi ui;
    app::FakeClock clock;
    app::Context ctx;
    std::shared_ptr<test::ScriptedLine> line;
    device::Transport t;
    std::string trace;
};

TEST_F(KeyValueTest, KvOpenAcceptsFiveButKvOpenOnceDoesNot) {
    ASSERT_EQ(t.escCreatePrinter("WQ336"), kOk);
    ctx.printer.currentSdk = app::kEsc;  // ESC: a second open answers 5 unchanged
    ASSERT_TRUE(kvOpen(t));
    EXPECT_TRUE(kvOpen(t));
    EXPECT_EQ(ctx.printer.lastIoResult, kAlreadyOpen);
    EXPECT_TRUE(ui.boxes.empty());

    EXPECT_FALSE(kvOpenOnce(t));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "open failed:5");
    EXPECT_FALSE(t.kvPortOpened) << "a failed open is not remembered as open";
    kvCloseIfOpen(t);
    EXPECT_EQ(line->closes, 0) << "nothing to close";

    t.escClosePort();
    EXPECT_TRUE(kvOpenOnce(t));
    EXPECT_TRUE(t.kvPortOpened);
    EXPECT_TRUE(kvOpenOnce(t));
    EXPECT_EQ(line->opens, 2);
    kvCloseIfOpen(t);
    EXPECT_FALSE(t.kvPortOpened);
    EXPECT_EQ(line->closes, 2);
}

TEST_F(KeyValueTest, KvDoSendsClosesAndDestroysTheObject) {
    EXPECT_TRUE(kvDo(t, kvName("factory_default")));
    EXPECT_EQ(toString(sent(0)), "\x1B\x1C& V1 do \"factory_default\"\r\n");
    EXPECT_EQ(line->closes, 1);
    EXPECT_EQ(t.tsplHandle, nullptr);
    EXPECT_FALSE(kvDo(t, kvName("factory_default"))) << "no object: the open fails";
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "open failed:-6");
}

// A port the caller opened belongs to the caller: the routines send on it and
// leave it open; the caller's session closes it and then destroys the object.
TEST_F(KeyValueTest, RoutinesLeaveAPortTheCallerOpenedToTheCaller) {
    {
        device::TsplPortSession port(t);
        ASSERT_TRUE(port.opened());
        EXPECT_TRUE(kvDo(t, kvName("calibrate_sensor")));
        line->reply(std::vector<std::uint8_t>(20, 0));
        std::uint8_t block[20];
        EXPECT_EQ(kvGetValBytes(t, kvName("printer_status"), block, 20), 20);
        EXPECT_EQ(line->opens, 1);
        EXPECT_EQ(line->closes, 0);
        EXPECT_NE(t.tsplHandle, nullptr);
    }
    EXPECT_EQ(line->closes, 1);
    EXPECT_EQ(t.tsplHandle, nullptr);
    // The next session creates the object again for the selected printer.
    ctx.printer.sdkModelName = "WQ330";
    device::TsplPortSession again(t);
    EXPECT_TRUE(again.opened());
}

TEST_F(KeyValueTest, GetValReadsTextAfterFiftyMsAndEmptyKeyOnlyCollects) {
    ASSERT_TRUE(kvOpen(t));
    line->reply({'V', 0, '1', '.', '0'});
    EXPECT_EQ(kvGetVal(t, kvName("version")), "V1.0");
    EXPECT_EQ(clock.sleptMs(), 50u);
    EXPECT_EQ(toString(sent(0)), "\x1B\x1C& V1 getval \"version\"\r\n");

    line->pending.push_back({'l', 'a', 't', 'e'});
    EXPECT_EQ(kvGetVal(t, ""), "late");
    EXPECT_EQ(line->writes.size(), 1u) << "an empty key sends nothing";
    EXPECT_EQ(kvGetValWait(t, kvName("dpi"), 300), "") << "silent printer";
    EXPECT_EQ(clock.sleptMs(), 400u);
}

TEST_F(KeyValueTest, KeyReadsGiveCountsAndLittleEndianWords) {
    line->reply({0x50, 0x01});
    std::uint16_t word = 0;
    EXPECT_EQ(getKeyWord(t, 1, 0xEE, word), 2);
    EXPECT_EQ(word, 0x0150);
    EXPECT_EQ(line->closes, 1);
    EXPECT_EQ(t.tsplHandle, nullptr);

    ASSERT_EQ(t.tsplCreatePrinter("WQ330"), kOk);
    ctx.keyBank = 0;
    std::uint8_t byte = 0xAA;
    line->silent();
    EXPECT_EQ(getPaperModeByte(t, true, byte), -1) << "a silent printer is a failed read";
    EXPECT_EQ(byte, 0xAA);
    EXPECT_EQ(sent(1)[15], 1) << "the paper mode asks bank 1";
    EXPECT_EQ(getKeyByte(t, 1, 0xCE, byte), 0) << "no object: failed open gives 0";
}

TEST_F(KeyValueTest, RefusedRequestIsNeverSent) {
    ASSERT_TRUE(kvOpen(t));
    EXPECT_FALSE(kvSetVal(t, kvName("bt_name"), "x\" \"y"));
    EXPECT_TRUE(line->writes.empty());
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].kind, "error");
    EXPECT_EQ(ctx.printer.lastIoResult, device::kInvalidArgument);
}

TEST_F(KeyValueTest, WireTraceHidesBluetoothPasswords) {
    ASSERT_TRUE(kvOpen(t));
    EXPECT_TRUE(kvSetVal(t, kvName("bt_pwd"), "8642"));
    EXPECT_TRUE(setKeyText(t, 1, 0x69, "8642", 4, false));
    line->reply(toBytes("8642"));
    EXPECT_EQ(kvGetVal(t, kvName("bt_pwd")), "8642");
    EXPECT_EQ(toString(line->allWritten()).find("8642") != std::string::npos, true);
    EXPECT_EQ(trace.find("38 36 34 32"), std::string::npos) << trace;
    EXPECT_NE(trace.find("bytes (hidden)"), std::string::npos) << trace;
    EXPECT_TRUE(kvSetVal(t, kvName("bt_name"), "8642"));
    EXPECT_NE(trace.find("38 36 34 32"), std::string::npos) << "other values stay visible";
}

TEST_F(KeyValueTest, ProtocolDetectionByListsByPplAndByTheQueryByte) {
    catalogue::setupCatalogue(ctx);
    ASSERT_TRUE(kvOpen(t));
    struct Case {
        const char* model;
        std::optional<ByteVec> reply;
        int protocol;
        bool answered;
    };
    const Case cases[] = {
        {"CP-200", {}, 3, true},              // CPCL list, nothing asked
        {"WQ336", {}, 0, true},               // ESC list
        {"KD-200", toBytes("tsc"), 1, true},  // GDS: "ppl", case ignored
        {"KD-200", toBytes("EPL"), 5, true},
        {"KD-200", std::nullopt, 4, false},  // GDS, empty reply
        {"XB-80", ByteVec{3}, 3, true},      // HaveTwoProtocol: 1B 1B 08
        {"XB-80", std::nullopt, 0, false},
    };
    for (const Case& c : cases) {
        ctx.printer.currentModel = c.model;
        line->writes.clear();
        const bool asks = std::string(c.model) != "CP-200" && std::string(c.model) != "WQ336";
        if (asks) {
            if (c.reply)
                line->reply(*c.reply);
            else
                line->silent();
        }
        bool answered = false;
        EXPECT_EQ(detectProtocol(t, &answered), c.protocol) << c.model;
        EXPECT_EQ(answered, c.answered) << c.model;
        EXPECT_EQ(line->writes.size(), asks ? 1u : 0u) << c.model;
        if (std::string(c.model) == "XB-80") {
            EXPECT_EQ(sent(0), (ByteVec{0x1B, 0x1B, 0x08}));
        }
    }
}

}  // namespace
}  // namespace vexa::commands
