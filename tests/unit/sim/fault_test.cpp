// Injected faults, each observed from the client side.
#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace vexa::sim::test {
namespace {

Fault fault(FaultKind kind, std::optional<int> arg = {}, std::string request = {},
            bool once = true) {
    Fault f;
    f.kind = kind;
    f.arg = arg;
    f.request = std::move(request);
    f.once = once;
    return f;
}

const Bytes kVersionRequest = bytes("ZZZGETVERSION\r\n");
const Bytes kVersion{0x01, 0x03, 0x00, 0x02};

class FaultTest : public SimTest {
  protected:
    void SetUp() override { serve(Profile::keyValueLabel()); }
};

TEST_F(FaultTest, NoReplySwallowsTheAnswerOnce) {
    sim->injectFault(fault(FaultKind::NoReply, {}, "get_version"));
    TcpClient c(port);
    c.send(kVersionRequest);
    EXPECT_TRUE(c.readFor(kSilence).empty());
    EXPECT_EQ(c.request(kVersionRequest, 4), kVersion) << "used up by the first reply";
    EXPECT_TRUE(last("get_version").reply == kVersion);
}

TEST_F(FaultTest, ShortReplyKeepsTheGivenNumberOfBytesOrAllButTheLast) {
    struct Case {
        std::optional<int> arg;
        Bytes expected;
    };
    for (const Case& row : {Case{{}, {0x01, 0x03, 0x00}}, Case{1, {0x01}}, Case{0, {}}}) {
        sim->injectFault(fault(FaultKind::ShortReply, row.arg, "get_version"));
        TcpClient c(port);
        c.send(kVersionRequest);
        EXPECT_EQ(c.readFor(kSilence), row.expected);
    }
}

TEST_F(FaultTest, SplitReplyArrivesInTwoPartsWithAPauseBetween) {
    sim->injectFault(fault(FaultKind::SplitReply, 600, "param_read"));
    TcpClient c(port);
    c.send({0x12, 0x62});
    const Bytes first = c.read(256, 300ms);
    EXPECT_EQ(first.size(), 128u) << "only the first half before the pause";
    const Bytes rest = c.read(256 - first.size());
    EXPECT_EQ(cat(first, rest), sim->paramBlock());
}

TEST_F(FaultTest, BadChecksumAndBadMarkerCorruptOnlyParameterBlockReplies) {
    sim->injectFault(fault(FaultKind::BadChecksum, {}, {}, false));
    TcpClient c(port);
    const Bytes block = c.request({0x12, 0x62}, 256);
    ASSERT_EQ(block.size(), 256u);
    EXPECT_EQ(block[0], 0x78);
    const std::uint16_t s = sum16(block, 0, 254);
    EXPECT_FALSE(block[254] == (s & 0xFF) && block[255] == (s >> 8));
    EXPECT_EQ(c.request(kVersionRequest, 4), kVersion) << "other replies untouched";
    sim->clearFaults();

    sim->injectFault(fault(FaultKind::BadMarker, {}, "param_read"));
    const Bytes marked = c.request(bytes("ZZZCR\n"), 256);
    ASSERT_EQ(marked.size(), 256u);
    EXPECT_NE(marked[0], 0x78);
    EXPECT_TRUE(std::equal(marked.begin() + 1, marked.end(), sim->paramBlock().begin() + 1));
}

TEST_F(FaultTest, DelayHoldsTheReplyBack) {
    sim->injectFault(fault(FaultKind::Delay, 800, "getval:ppl"));
    TcpClient c(port);
    c.send(getval("ppl"));
    EXPECT_TRUE(c.read(3, 300ms).empty());
    EXPECT_EQ(c.read(3), bytes("TSC"));
}

TEST_F(FaultTest, DropSendsTheFirstBytesThenClosesTheConnection) {
    sim->injectFault(fault(FaultKind::DropAfter, 2, "get_version"));
    {
        TcpClient c(port);
        EXPECT_EQ(c.request(kVersionRequest, 4), (Bytes{0x01, 0x03}));
        c.readFor(kSilence);
        EXPECT_TRUE(c.peerClosed());
    }
    TcpClient next(port);
    EXPECT_EQ(next.request(kVersionRequest, 4), kVersion) << "the next client is served";
}

TEST_F(FaultTest, DropOnARequestWithoutReplyClosesAtOnce) {
    sim->injectFault(Fault::parse("drop@setval"));
    TcpClient c(port);
    c.send(setval("density", "3"));
    c.readFor(kSilence);
    EXPECT_TRUE(c.peerClosed());
    EXPECT_EQ(sim->value("density"), "3") << "the request itself was carried out";
}

TEST_F(FaultTest, AFilteredFaultWaitsForItsRequestAndKeyAndAnAlwaysFaultStays) {
    sim->injectFault(Fault::parse("no-reply@getval:printer_status"));
    sim->injectFault(fault(FaultKind::ShortReply, 1, "getkey", false));
    TcpClient c(port);
    EXPECT_EQ(c.request(getval("ppl"), 3), bytes("TSC"));
    c.send(getval("printer_status"));
    EXPECT_TRUE(c.readFor(kSilence).empty());
    EXPECT_EQ(c.request(getval("printer_status"), 20).size(), 20u);
    for (int i = 0; i < 2; ++i) {
        c.send(getkey(1, 0xD0, 2));
        EXPECT_EQ(c.readFor(kSilence), (Bytes{0x40}));
    }
}

TEST_F(FaultTest, MatchingFaultsCombine) {
    sim->injectFault(fault(FaultKind::ShortReply, 3, "get_version"));
    sim->injectFault(fault(FaultKind::Delay, 600, "get_version"));
    TcpClient c(port);
    c.send(kVersionRequest);
    EXPECT_TRUE(c.read(4, 200ms).empty());
    EXPECT_EQ(c.readFor(1500ms), (Bytes{0x01, 0x03, 0x00}));
}

TEST_F(FaultTest, FaultsApplyOnThePseudoTerminalToo) {
    const std::string device = sim->openPty(115200);
    sim->injectFault(fault(FaultKind::ShortReply, 2, "get_version"));
    PtyClient c(device);
    c.send(kVersionRequest);
    EXPECT_EQ(c.readFor(kSilence), (Bytes{0x01, 0x03}));
    sim->injectFault(fault(FaultKind::DropAfter, 1, "get_version"));
    c.send(kVersionRequest);
    EXPECT_EQ(c.readFor(kSilence), (Bytes{0x01})) << "a drop cuts the reply on a terminal";
    EXPECT_EQ(c.request(kVersionRequest, 4), kVersion);
}

TEST(FaultParse, TextFormsAndErrors) {
    struct Case {
        const char* text;
        FaultKind kind;
        std::optional<int> arg;
        const char* request;
        bool once;
    };
    const std::vector<Case> good{
        {"no-reply", FaultKind::NoReply, {}, "", false},
        {"short:3", FaultKind::ShortReply, 3, "", false},
        {"split:50@param_read", FaultKind::SplitReply, 50, "param_read", true},
        {"BAD-CHECKSUM", FaultKind::BadChecksum, {}, "", false},
        {"bad-marker@param_read", FaultKind::BadMarker, {}, "param_read", true},
        {"delay:1000@getval:printer_status", FaultKind::Delay, 1000, "getval:printer_status", true},
        {"drop:0x10", FaultKind::DropAfter, 16, "", false},
    };
    for (const Case& c : good) {
        const Fault f = Fault::parse(c.text);
        EXPECT_EQ(f.kind, c.kind) << c.text;
        EXPECT_EQ(f.arg, c.arg) << c.text;
        EXPECT_EQ(f.request, c.request) << c.text;
        EXPECT_EQ(f.once, c.once) << c.text;
    }
    for (const char* bad : {"", "explode", "short:x", "delay:-5", "no-reply@", "split:1:2"}) {
        EXPECT_THROW(Fault::parse(bad), std::invalid_argument) << bad;
    }
}

}  // namespace
}  // namespace vexa::sim::test
