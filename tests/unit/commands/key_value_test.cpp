// The key/value routines over the real transport and a scripted line: the
// port belongs to the caller's session, replies, refusals, the hidden trace,
// protocol detection.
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

using device::kOk;
using test::ByteVec;

class KeyValueTest : public ::testing::Test {
  protected:
    // The context gets the temporary folder, a files folder beside the test binary, the recording
    // UI and the fake clock. The transport opens ports through a factory that hands out the shared
    // scripted line, so tests can script replies and read back writes. The members are declared so
    // that dir, ui and clock exist before ctx uses them, and line exists before the transport's
    // factory.
    KeyValueTest()
        : ctx(dir.path(), test::binDir() + "files", ui, clock),
          line(std::make_shared<test::ScriptedLine>()),
          t(ctx, test::scriptedFactory(line)) {
        ctx.texts["_Err_OpenPort"] = "open failed";
        ctx.printer.currentPort = "NET,10.0.0.1";
        // Every traced line is appended to trace, which WireTraceHidesBluetoothPasswords searches.
        ctx.wireTrace = [this](const std::string& l) { trace += l + "\n"; };
        ctx.printer.sdkModelName = "WQ330";
    }
    // at() throws on a missing write, so asking for a write that never happened fails the test
    // instead of reading past the end.
    ByteVec sent(std::size_t i) const { return line->writes.at(i); }

    test::TempDir dir;
    app::RecordingUi ui;
    app::FakeClock clock;
    app::Context ctx;
    std::shared_ptr<test::ScriptedLine> line;
    device::Transport t;
    std::string trace;
};

// The routines work on the session they are given: they never open, close
// or destroy anything; the session's scope closes the port.
TEST_F(KeyValueTest, RoutinesWorkOnTheCallersSessionAndLeaveItsPortToIt) {
    {
        PortSession port(t);
        ASSERT_TRUE(port.opened());
        EXPECT_TRUE(kvDo(port, kvName("calibrate_sensor")).ok());
        EXPECT_EQ(toString(sent(0)), "\x1B\x1C& V1 do \"calibrate_sensor\"\r\n");
        // Twenty zero bytes answer the next read and fill the whole block.
        line->reply(std::vector<std::uint8_t>(20, 0));
        std::uint8_t block[20];
        EXPECT_EQ(kvGetValBytes(port, kvName("printer_status"), block, 20), 20);
        EXPECT_EQ(line->opens, 1);
        EXPECT_EQ(line->closes, 0);
    }
    EXPECT_EQ(line->closes, 1);
    EXPECT_TRUE(t.hasPrinter(device::LibraryKind::Tspl)) << "the object outlives the port";
    EXPECT_TRUE(ui.boxes.empty()) << "routines show nothing";
}

TEST_F(KeyValueTest, WritesOnAPortThatIsNotOpenFailWithTheirCode) {
    line->failOpen = true;
    PortSession port(t);
    ASSERT_FALSE(port.opened());
    const Sent r = kvDo(port, kvName("factory_default"));
    EXPECT_FALSE(r.ok());
    // The open failure shows up as kNotOpen on the first write, and nothing reaches the line.
    EXPECT_EQ(r.code, device::kNotOpen);
    EXPECT_TRUE(line->writes.empty());
    const app::Notice n = r.failureNotice(ctx);
    EXPECT_EQ(n.key, "_Err_WriteData");
    // The notice carries the error code as its only argument.
    EXPECT_EQ(n.args, std::vector<std::string>{std::to_string(device::kNotOpen)});
}

TEST_F(KeyValueTest, GetValReadsTextAfterFiftyMsAndEmptyKeyOnlyCollects) {
    PortSession port(t);
    ASSERT_TRUE(port.opened());
    line->reply({'V', 0, '1', '.', '0'});
    EXPECT_EQ(kvGetVal(port, kvName("version")), "V1.0");
    // A get waits 50 ms before reading. The reply's zero byte is dropped, which gives "V1.0".
    EXPECT_EQ(clock.sleptMs(), 50u);
    EXPECT_EQ(toString(sent(0)), "\x1B\x1C& V1 getval \"version\"\r\n");

    line->pending.push_back({'l', 'a', 't', 'e'});
    // With an empty key, only input already pending is read back.
    EXPECT_EQ(kvGetVal(port, ""), "late");
    EXPECT_EQ(line->writes.size(), 1u) << "an empty key sends nothing";
    // The third argument is the wait: 300 ms plus the earlier 50 makes the 400 ms total. The
    // silent line gives empty text.
    const Reply silent = kvAsk(port, kvName("dpi"), 300);
    EXPECT_TRUE(silent.request.ok()) << "the request went out";
    EXPECT_EQ(silent.text, "") << "silent printer";
    EXPECT_EQ(clock.sleptMs(), 400u);
}

TEST_F(KeyValueTest, KeyReadsGiveCountsAndLittleEndianWords) {
    PortSession port(t);
    ASSERT_TRUE(port.opened());
    line->reply({0x50, 0x01});
    std::uint16_t word = 0;
    // The call returns the count of bytes read; 0x50 then 0x01 form 0x0150, low byte first.
    EXPECT_EQ(getKeyWord(port, 1, 0xEE, word), 2);
    EXPECT_EQ(word, 0x0150);

    std::uint8_t byte = 0xAA;
    line->silent();
    EXPECT_EQ(getKeyByte(port, 1, 0xCE, byte), -1) << "a silent printer is a failed read";
    // On failure the output byte is left unchanged.
    EXPECT_EQ(byte, 0xAA);
    // Offset 15 of the second write is the bank byte of the key frame.
    EXPECT_EQ(sent(1)[15], 1) << "the paper mode asks bank 1";
    // Both reads reuse the one port, so the line was opened once.
    EXPECT_EQ(line->opens, 1);
}

TEST_F(KeyValueTest, RefusedRequestIsNeverSent) {
    PortSession port(t);
    ASSERT_TRUE(port.opened());
    // The embedded quote makes the builder refuse the value.
    const Sent r = kvSetVal(port, kvName("bt_name"), "x\" \"y");
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.code, device::kInvalidArgument);
    EXPECT_FALSE(r.refusal.empty());
    EXPECT_TRUE(line->writes.empty());
    // For a refused request the notice shows the refusal text instead of a keyed message.
    EXPECT_EQ(r.failureNotice(ctx).text, r.refusal);
    EXPECT_TRUE(ui.boxes.empty()) << "the caller says it";
}

TEST_F(KeyValueTest, WireTraceHidesBluetoothPasswords) {
    PortSession port(t);
    ASSERT_TRUE(port.opened());
    EXPECT_TRUE(kvSetVal(port, kvName("bt_pwd"), "8642").ok());
    // The same password also goes out through key 0x69, which the trace treats as secret too.
    EXPECT_TRUE(setKeyText(port, 1, 0x69, "8642", 4, false).ok());
    line->reply(toBytes("8642"));
    EXPECT_EQ(kvGetVal(port, kvName("bt_pwd")), "8642");
    // The password bytes do reach the line; only the trace hides them.
    EXPECT_EQ(toString(line->allWritten()).find("8642") != std::string::npos, true);
    // "38 36 34 32" is the hex trace form of "8642".
    EXPECT_EQ(trace.find("38 36 34 32"), std::string::npos) << trace;
    EXPECT_NE(trace.find("bytes (hidden)"), std::string::npos) << trace;
    EXPECT_TRUE(kvSetVal(port, kvName("bt_name"), "8642").ok());
    EXPECT_NE(trace.find("38 36 34 32"), std::string::npos) << "other values stay visible";
}

TEST_F(KeyValueTest, ProtocolDetectionByListsByPplAndByTheQueryByte) {
    // Loads the model lists that detection consults.
    catalogue::setupCatalogue(ctx);
    PortSession port(t);
    ASSERT_TRUE(port.opened());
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
        // Writes are cleared so each case counts only its own request.
        line->writes.clear();
        // Models on the CPCL or ESC list are decided from the list alone, so only the other models
        // expect a query.
        const bool asks = std::string(c.model) != "CP-200" && std::string(c.model) != "WQ336";
        if (asks) {
            if (c.reply)
                line->reply(*c.reply);
            else
                line->silent();
        }
        bool answered = false;
        // answered is true when a list decided or the printer replied. The silent cases fall back
        // to 4 for the GDS model and 0 for XB-80.
        EXPECT_EQ(detectProtocol(port, &answered), c.protocol) << c.model;
        EXPECT_EQ(answered, c.answered) << c.model;
        EXPECT_EQ(line->writes.size(), asks ? 1u : 0u) << c.model;
        if (std::string(c.model) == "XB-80") {
            EXPECT_EQ(sent(0), (ByteVec{0x1B, 0x1B, 0x08}));
        }
    }
}

}  // namespace
}  // namespace vexa::commands
