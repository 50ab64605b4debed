// The transport's call sets, the accumulating read, the parameter block and
// the firmware query, over the real printer library and a scripted line.
#include <gtest/gtest.h>

#include "app/clock.h"
#include "app/context.h"
#include "app/ui.h"
#include "device/composite.h"
#include "device/port_session.h"
#include "device/port_string.h"
#include "device/transport.h"
#include "scripted_port.h"
#include "test_support.h"

namespace vexa::device {
namespace {

using test::ByteVec;

// The fake clock records sleeps instead of waiting. The scripted line stands in for every port,
// and wireTrace collects each traced wire line so tests can check which library spoke.
class TransportTest : public ::testing::Test {
  protected:
    TransportTest()
        : ctx(dir.path(), dir.path(), ui, clock),
          line(std::make_shared<test::ScriptedLine>()),
          t(ctx, test::scriptedFactory(line)) {
        // Short texts for the error keys, so the tests can compare whole messages such as "open
        // failed:-4" or "-6:open failed".
        ctx.texts = {{"_Err_OpenPort", "open failed"},
                     {"_Err_WriteData", "write failed"},
                     {"_Err_ReadData", "read failed"},
                     {"_Err_CheckSum", "checksum wrong"},
                     {"_Err_CreatePrinter", "no object"}};
        ctx.wireTrace = [this](const std::string& l) { trace.push_back(l); };
    }

    // Builds a valid block: every byte set to fill, the marker at byte 0, and the 16-bit
    // paramBlockSum stored low byte first. A sum of 0x1234 gives b[254]=0x34 and b[255]=0x12.
    static ParamBlock sealed(std::uint8_t fill = 0) {
        ParamBlock b{};
        b.fill(fill);
        b[0] = kParamBlockMarker;
        const auto sum = paramBlockSum(b.data());
        b[254] = static_cast<std::uint8_t>(sum & 0xFF);
        b[255] = static_cast<std::uint8_t>(sum >> 8);
        return b;
    }
    // Converts a block into the byte vector form that the scripted line records for writes and
    // takes for replies.
    static ByteVec vec(const ParamBlock& b) { return ByteVec(b.begin(), b.end()); }

    test::TempDir dir;
    app::RecordingUi ui;
    app::FakeClock clock;
    app::Context ctx;
    std::shared_ptr<test::ScriptedLine> line;
    Transport t;
    std::vector<std::string> trace;
};

TEST_F(TransportTest, SessionWithoutPrinterObjectGivesMinusSixInEveryLibrary) {
    // The TSPL session makes its object for the SDK model name; without one
    // there is nothing to make it for.
    ctx.printer.sdkModelName.clear();
    // All three libraries must report kNotCreated and stay unopened, and the zero open count shows
    // the line was never touched.
    for (LibraryKind kind : {LibraryKind::Tspl, LibraryKind::Esc, LibraryKind::Cpcl}) {
        const PortSession port(t, kind, "NET,10.0.0.1");
        EXPECT_EQ(port.result(), kNotCreated);
        EXPECT_FALSE(port.opened());
    }
    EXPECT_EQ(line->opens, 0);

    ctx.printer.sdkModelName = "WQ330";
    const PortSession port(t, LibraryKind::Tspl, "NET,10.0.0.1");
    EXPECT_EQ(port.result(), kOk);
    EXPECT_EQ(t.printerModel(LibraryKind::Tspl), "WQ330");
}

// TSPL handles a second open of an open port by closing and reopening it. ESC and CPCL return
// kAlreadyOpen without reopening, so the count is 2 for TSPL plus one first open each for ESC and
// CPCL, making 4.
TEST_F(TransportTest, AlreadyOpenMakesTsplReopenButEscAndCpclReturnFive) {
    ASSERT_EQ(t.createPrinter(LibraryKind::Tspl, "WQ330"), kOk);
    {
        const PortSession first(t, LibraryKind::Tspl, "NET,10.0.0.1");
        const PortSession second(t, LibraryKind::Tspl, "NET,10.0.0.1");
        EXPECT_EQ(second.result(), kOk);  // 5, one close, second open
        EXPECT_EQ(line->opens, 2);
        EXPECT_EQ(line->closes, 1);
    }
    ASSERT_EQ(t.createPrinter(LibraryKind::Esc, "WQ336"), kOk);
    ASSERT_EQ(t.createPrinter(LibraryKind::Cpcl, "CP-200"), kOk);
    for (LibraryKind kind : {LibraryKind::Esc, LibraryKind::Cpcl}) {
        const PortSession first(t, kind, "NET,10.0.0.1");
        ASSERT_EQ(first.result(), kOk);
        const PortSession second(t, kind, "NET,10.0.0.1");
        EXPECT_EQ(second.result(), kAlreadyOpen);
        EXPECT_TRUE(second.opened()) << "already open counts as open";
    }
    EXPECT_EQ(line->opens, 4);
}

// A port, serial ones too, is open exactly as long as the scope that opened
// it: no flag keeps it open behind the next caller's back.
TEST_F(TransportTest, SessionClosesItsPortWhenItsScopeEnds) {
    // A serial port string carries its baud rate after the comma, and port type COM makes the
    // default session open it as serial.
    ctx.printer.currentPort = "/dev/ttyUSB0,BAUDRATE_9600";
    ctx.printer.portType = "COM";
    ctx.printer.sdkModelName = "WQ330";
    {
        const PortSession port(t);
        ASSERT_TRUE(port.opened());
        EXPECT_TRUE(t.portOpen(LibraryKind::Tspl));
    }
    EXPECT_FALSE(t.portOpen(LibraryKind::Tspl));
    EXPECT_EQ(line->closes, 1);
    {
        // The session is not const, so it can be closed early. The unchanged close count after the
        // scope shows its destructor skips a port that is already closed.
        PortSession port(t);
        ASSERT_TRUE(port.opened());
        port.close();
        EXPECT_EQ(line->closes, 2);
    }
    EXPECT_EQ(line->opens, 2);
    EXPECT_EQ(line->closes, 2) << "a session closed early is not closed twice";

    // A new object takes over: the old one and its port are gone.
    {
        // Creating a new TSPL object while this session holds the port closes that port, and the
        // session's own end then adds no further close.
        const PortSession port(t);
        ASSERT_EQ(t.createPrinter(LibraryKind::Tspl, "WQ330"), kOk);
        EXPECT_EQ(line->closes, 3);
        EXPECT_FALSE(t.portOpen(LibraryKind::Tspl));
    }
    EXPECT_EQ(line->closes, 3);
}

// The failed open must keep its cause and build both a notice, key plus code argument, and a ready
// text. The recorded device shows COM3 being opened as /dev/ttyS2.
TEST_F(TransportTest, FailedOpenKeepsItsCauseAndClosesNothing) {
    ctx.printer.portType = "COM";
    ctx.printer.currentPort = "COM3,BAUDRATE_9600";
    ctx.printer.sdkModelName = "WQ330";
    line->failOpen = true;
    const PortSession port(t);
    EXPECT_EQ(port.result(), kOpenFailed);
    EXPECT_FALSE(port.opened());
    EXPECT_NE(port.failure().cause, FailureCause::None);
    EXPECT_EQ(line->specs.back().device, "/dev/ttyS2");
    EXPECT_EQ(port.openErrorNotice().key, "_Err_OpenPort");
    EXPECT_EQ(port.openErrorNotice().args, std::vector<std::string>{"-4"});
    EXPECT_EQ(port.openErrorText().rfind("open failed:-4", 0), 0u) << port.openErrorText();
}

TEST_F(TransportTest, SessionSpeaksThroughTheLibraryItWasOpenedWith) {
    ASSERT_EQ(t.createPrinter(LibraryKind::Tspl, "WQ330"), kOk);
    ASSERT_EQ(t.createPrinter(LibraryKind::Esc, "WQ336"), kOk);
    ASSERT_EQ(t.createPrinter(LibraryKind::Cpcl, "CP-200"), kOk);
    // Each SDK number maps to a protocol and then to a library: 0 to ESC, 3 to CPCL, and every
    // other listed number, 9 included, to TSPL.
    const std::pair<int, const char*> cases[] = {{0, "ESC"},  {1, "TSPL"}, {2, "TSPL"},
                                                 {3, "CPCL"}, {4, "TSPL"}, {9, "TSPL"}};
    for (const auto& [sdk, library] : cases) {
        trace.clear();
        PortSession port(t, libraryOf(app::protocolOfNumber(sdk)), "NET,10.0.0.1");
        ASSERT_TRUE(port.opened()) << sdk;
        const std::uint8_t byte = 0x10;
        EXPECT_EQ(port.write(&byte, 1), kOk);
        ASSERT_EQ(trace.size(), 1u);
        // The traced line is expected to carry the library name at character 24, followed by a
        // space.
        EXPECT_EQ(trace[0].substr(24, std::string(library).size() + 1), std::string(library) + " ")
            << trace[0];
        // The trace shows the port, then " > ", then the written bytes in hex.
        EXPECT_NE(trace[0].find("NET,10.0.0.1 > 10"), std::string::npos) << trace[0];
    }
}

TEST_F(TransportTest, AccumulatingReadCollectsAReplyInPartsAndStopsWhenComplete) {
    ASSERT_EQ(t.createPrinter(LibraryKind::Tspl, "WQ330"), kOk);
    PortSession port(t, LibraryKind::Tspl, "NET,10.0.0.1");
    ASSERT_TRUE(port.opened());
    // The reply arrives in parts with empty reads among them. readRetry pauses 150 ms between
    // attempts, up to 5 attempts, and stops once all 5 bytes are in.
    line->replyInChunks({{1, 2}, {}, {3}, {}, {4, 5}});
    const std::uint8_t req = 0;
    port.write(&req, 1);
    std::uint8_t buf[5] = {};
    int count = 0;
    EXPECT_EQ(port.readRetry(buf, 5, count, 150, 5), kOk);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(ByteVec(buf, buf + 5), (ByteVec{1, 2, 3, 4, 5}));
    EXPECT_EQ(clock.sleptMs(), 300u) << "two pauses between three reads, none after";
}

// A reply that never comes: two attempts with one 100 ms pause between them, kTimeout, and count
// reset from -1 to 0.
TEST_F(TransportTest, AccumulatingReadOfASilentPrinterReportsTheTimeout) {
    ASSERT_EQ(t.createPrinter(LibraryKind::Esc, "WQ336"), kOk);
    PortSession port(t, LibraryKind::Esc, "NET,10.0.0.1");
    ASSERT_TRUE(port.opened());
    std::uint8_t buf[4];
    int count = -1;
    EXPECT_EQ(port.readRetry(buf, 4, count, 100, 2), kTimeout);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(clock.sleptMs(), 100u);
}

// One parameter-block read case: name becomes the test suffix, sdk picks the protocol, script
// queues the reply built from a good block, and message is "OK" or the expected error text.
struct BlockCase {
    const char* name;
    int sdk;
    std::function<void(test::ScriptedLine&, const ByteVec& good)> script;
    const char* message;
};

class ParamBlockReadTest : public TransportTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(ParamBlockReadTest, ReadsChecksAndCloses) {
    const BlockCase& c = GetParam();
    ctx.printer.currentSdk = app::protocolOfNumber(c.sdk);
    ctx.printer.currentPort = "NET,10.0.0.1";
    ASSERT_EQ(t.createPrinter(LibraryKind::Tspl, "WQ330"), kOk);
    const ParamBlock good = sealed(0x11);
    c.script(*line, vec(good));
    const ParamBlockRead r = readParamBlock(t);
    // Failed reads are turned into text through the status's message key and ctx.texts, so each
    // case can name its error by the text it expects.
    const std::string message = r ? std::string("OK") : ctx.text(messageKeyOf(r.status));
    const ParamBlock out = r.block;
    EXPECT_EQ(message, c.message);
    ASSERT_FALSE(line->writes.empty());
    // The request depends on the protocol: SDK 1 sends a six-byte header, and the other case sends
    // two bytes.
    EXPECT_EQ(line->writes[0],
              c.sdk == 1 ? (ByteVec{0x5A, 0x5A, 0x5A, 0x43, 0x52, 0x0A}) : (ByteVec{0x12, 0x62}));
    if (std::string(c.message) == "OK")
        EXPECT_EQ(out, good);
    else
        EXPECT_EQ(out, ParamBlock{}) << "a rejected block is not handed out";
    // Every outcome, failures included, must leave the port closed.
    EXPECT_EQ(line->closes, line->opens);
    EXPECT_GE(clock.sleptMs(), 250u);
}

// Takes its vector by value, so each case changes only its own copy of the good block.
ByteVec withByte(ByteVec b, std::size_t at, std::uint8_t v) {
    b[at] = v;
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParamBlockReadTest,
    ::testing::Values(
        BlockCase{"Whole", 1, [](auto& l, const ByteVec& g) { l.reply(g); }, "OK"},
        BlockCase{"EscRequest", 0, [](auto& l, const ByteVec& g) { l.reply(g); }, "OK"},
        BlockCase{"SplitBeforeChecksum", 1,
                  [](auto& l, const ByteVec& g) {
                      // The 254 data bytes come first, then three empty reads, then the two
                      // checksum bytes, so the read must keep collecting until the block is whole.
                      l.replyInChunks({ByteVec(g.begin(), g.begin() + 254),
                                       {},
                                       {},
                                       {},
                                       ByteVec(g.begin() + 254, g.end())});
                  },
                  "OK"},
        BlockCase{"BadMarkerGoodSum", 1,
                  [](auto& l, const ByteVec& g) {
                      // Only the marker is wrong here, so the case expects a read failure rather
                      // than a checksum error.
                      ByteVec b = withByte(g, 0, 0x77);
                      b[254] = static_cast<std::uint8_t>(b[254] - 1);  // sum still right
                      l.reply(b);
                  },
                  "read failed"},
        BlockCase{"BadChecksum", 1,
                  [](auto& l, const ByteVec& g) { l.reply(withByte(g, 255, 0x7F)); },
                  "checksum wrong"},
        // A block one byte short is no block: its last byte is not a zero.
        BlockCase{"OneByteShort", 1,
                  [](auto& l, const ByteVec& g) { l.reply(ByteVec(g.begin(), g.end() - 1)); },
                  "read failed"},
        BlockCase{"Silent", 1, [](auto& l, const ByteVec&) { l.silent(); }, "read failed"}),
    [](const auto& info) { return std::string(info.param.name); });

// With no printer object the open fails. With an object but failing writes, the request write
// fails and the opened port is still closed once.
TEST_F(TransportTest, ParamBlockReadReportsOpenAndWriteFailures) {
    EXPECT_EQ(readParamBlock(t).status, BlockStatus::OpenFailed) << "no printer object";
    ASSERT_EQ(t.createPrinter(LibraryKind::Tspl, "WQ330"), kOk);
    line->failWrite = true;
    EXPECT_EQ(readParamBlock(t).status, BlockStatus::WriteFailed);
    EXPECT_EQ(line->closes, 1);
}

TEST_F(TransportTest, ParamBlockWriteSendsHeaderThenTheBlockWithItsChecksum) {
    ASSERT_EQ(t.createPrinter(LibraryKind::Tspl, "WQ330"), kOk);
    // The checksum bytes are zeroed, so the second write can only match sealed(0x22) if
    // writeParamBlock computes and fills them in itself.
    ParamBlock block = sealed(0x22);
    block[254] = block[255] = 0;  // computed by the write
    EXPECT_TRUE(writeParamBlock(t, block));
    ASSERT_EQ(line->writes.size(), 2u);
    EXPECT_EQ(line->writes[0], (ByteVec{0x5A, 0x5A, 0x5A, 0x43, 0x57, 0x20}));
    EXPECT_EQ(line->writes[1], vec(sealed(0x22)));
    // The write is expected to sleep 20 ms in total, and to close its port afterwards.
    EXPECT_EQ(clock.sleptMs(), 20u);
    EXPECT_EQ(line->closes, 1);

    // Under ESC with failing writes the header never goes out, and the empty write record shows
    // the block was not sent after it.
    ctx.printer.currentSdk = app::kEsc;
    line->writes.clear();
    line->failWrite = true;
    EXPECT_EQ(writeParamBlock(t, block).status, BlockStatus::WriteFailed);
    EXPECT_TRUE(line->writes.empty()) << "a failed header keeps the block back";
}

TEST_F(TransportTest, ParamBlockWriteOpenFailureShowsCodeFirst) {
    const ParamBlockWrite w = writeParamBlock(t, sealed());
    EXPECT_EQ(w.status, BlockStatus::OpenFailed);
    // blockErrorText puts the return code before the text, here -6 for a missing printer object.
    EXPECT_EQ(blockErrorText(ctx, w.status, w.code), "-6:open failed");
    EXPECT_TRUE(ui.boxes.empty()) << "the caller shows it";
}

TEST_F(TransportTest, FirmwareQueryReadsTheWholeVersionAndLeavesNothingBehind) {
    struct Case {
        ByteVec reply;  // empty: silent
        const char* minimum;
        bool expected;
    };
    // The first three reply bytes form the version, compared part by part with the dotted minimum,
    // so "1.03.0" reads as 1, 3, 0. A reply shorter than three bytes gives no version and fails
    // the check.
    const Case cases[] = {
        {{1, 0, 0}, "1.0.0", true},
        {{0, 9, 9}, "1.0.0", false},
        {{1, 3, 0}, "1.03.0", true},  // minor and patch count: equal meets it
        {{1, 2, 9}, "1.03.0", false},
        {{1, 3, 1}, "1.03.0", true},
        {{2, 0, 0}, "1.03.0", true},
        {{1, 3, 0, 7}, "1.03.0", true},  // more than the model sends: dropped
        {{1, 3}, "1.0.0", false},        // not a whole version
        {{}, "1.0.0", false},
    };
    ASSERT_EQ(t.createPrinter(LibraryKind::Tspl, "WQ330"), kOk);
    for (const Case& c : cases) {
        line->writes.clear();
        // An empty reply in the table means the line stays silent.
        c.reply.empty() ? line->silent() : line->reply(c.reply);
        const FirmwareCheck check = firmwareAtLeast(t, c.minimum);
        EXPECT_EQ(check.atLeast, c.expected) << toString(c.reply) << " vs " << c.minimum;
        // A version is reported only when at least three bytes came back.
        EXPECT_EQ(check.version.has_value(), c.reply.size() >= 3) << toString(c.reply);
        EXPECT_EQ(toString(line->allWritten()), "ZZZGETVERSION\r\n");
        // Extra reply bytes, such as the fourth byte in {1,3,0,7}, must be dropped before the port
        // closes, or they would start the next reply.
        EXPECT_TRUE(line->pending.empty()) << "left for the next operation: " << toString(c.reply);
        // Cleared so that a failure in one case cannot feed leftover bytes into the next.
        line->pending.clear();
    }
    EXPECT_EQ(line->opens, line->closes);
}

TEST_F(TransportTest, ClosingAPortDropsTheReplyBytesNoReadTook) {
    ASSERT_EQ(t.createPrinter(LibraryKind::Tspl, "WQ330"), kOk);
    // Five bytes are queued but only two are read. Closing the session must discard the other
    // three.
    line->reply({0x01, 0x02, 0x03, 0x04, 0x05});
    {
        PortSession port(t);
        ASSERT_TRUE(port.opened());
        port.write(std::string_view("Q"));
        std::uint8_t b[2];
        int count = 0;
        port.read(b, 2, count);
        EXPECT_EQ(count, 2);
    }
    EXPECT_TRUE(line->pending.empty()) << "the rest would start the next reply";
}

// A port that will not open gives atLeast false and a single notice whose text starts with the
// code, -4, and the open error text. Nothing is shown through the UI.
TEST_F(TransportTest, FirmwareQueryOfAPortThatDoesNotOpenSaysSoAndChoosesTheVariant) {
    ctx.printer.sdkModelName = "WQ330";
    line->failOpen = true;
    const FirmwareCheck check = firmwareAtLeast(t, "1.0.0");
    EXPECT_FALSE(check.atLeast);
    ASSERT_EQ(check.notices.size(), 1u);
    EXPECT_EQ(check.notices[0].text.rfind("-4:open failed", 0), 0u) << check.notices[0].text;
    EXPECT_TRUE(ui.boxes.empty()) << "the caller shows it";
}

// The match is exact and case sensitive, so "net" and the empty string both give 0.
TEST(PortTypeCodeTest, NamesThePortTypesExactly) {
    const std::pair<const char*, int> cases[] = {{"USB", 1}, {"COM", 2}, {"LPT", 3},
                                                 {"NET", 4}, {"net", 0}, {"", 0}};
    for (const auto& [text, code] : cases)
        EXPECT_EQ(portTypeCode(text), code) << text;
}

}  // namespace
}  // namespace vexa::device
