// Injected faults, each observed from the client side.
#include <gtest/gtest.h>

#include "sim/faults.h"
#include "sim_fixture.h"

namespace vexa::sim::test {
namespace {

// Builds a fault directly with once defaulting to true. FaultParse shows that Fault::parse sets
// once only when a request filter is given.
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
// The full reply to kVersionRequest when no fault applies.
const Bytes kVersion{0x01, 0x03, 0x00, 0x02};

class FaultTest : public SimTest {
  protected:
    // Each test starts serving the same profile afresh, so the faults of one test never reach
    // another.
    void SetUp() override { serve(Profile::keyValueLabel()); }
};

// The once-fault is used up by the first reply it swallows, so the repeat gets the full version.
// The request log still records the reply that was withheld.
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
    // With no argument the last byte is dropped (4 becomes 3). An argument keeps that many bytes,
    // and 0 sends nothing. Each row uses a new client.
    for (const Case& row : {Case{{}, {0x01, 0x03, 0x00}}, Case{1, {0x01}}, Case{0, {}}}) {
        sim->injectFault(fault(FaultKind::ShortReply, row.arg, "get_version"));
        TcpClient c(port);
        c.send(kVersionRequest);
        EXPECT_EQ(c.readFor(kSilence), row.expected);
    }
}

TEST_F(FaultTest, SplitReplyArrivesInTwoPartsWithAPauseBetween) {
    // split:600 sends the first 128 of the 256 block bytes, then waits 600 ms. A read limited to
    // 300 ms therefore sees only that half.
    sim->injectFault(fault(FaultKind::SplitReply, 600, "param_read"));
    TcpClient c(port);
    c.send({0x12, 0x62});
    const Bytes first = c.read(256, 300ms);
    EXPECT_EQ(first.size(), 128u) << "only the first half before the pause";
    const Bytes rest = c.read(256 - first.size());
    EXPECT_EQ(cat(first, rest), sim->paramBlock());
}

// Without a filter and with once false, the fault stays for every reply until clearFaults.
TEST_F(FaultTest, BadChecksumAndBadMarkerCorruptOnlyParameterBlockReplies) {
    sim->injectFault(fault(FaultKind::BadChecksum, {}, {}, false));
    TcpClient c(port);
    const Bytes block = c.request({0x12, 0x62}, 256);
    ASSERT_EQ(block.size(), 256u);
    EXPECT_EQ(block[0], 0x78);
    // The checksum of the first 254 bytes is stored low byte first in bytes 254 and 255. The fault
    // makes that pair stop matching.
    const std::uint16_t s = sum16(block, 0, 254);
    EXPECT_FALSE(block[254] == (s & 0xFF) && block[255] == (s >> 8));
    EXPECT_EQ(c.request(kVersionRequest, 4), kVersion) << "other replies untouched";
    sim->clearFaults();

    sim->injectFault(fault(FaultKind::BadMarker, {}, "param_read"));
    // "ZZZCR" is answered with the parameter block too, and the marker fault changes only byte 0.
    const Bytes marked = c.request(bytes("ZZZCR\n"), 256);
    ASSERT_EQ(marked.size(), 256u);
    EXPECT_NE(marked[0], 0x78);
    EXPECT_TRUE(std::equal(marked.begin() + 1, marked.end(), sim->paramBlock().begin() + 1));
}

TEST_F(FaultTest, DelayHoldsTheReplyBack) {
    // The 800 ms hold means nothing arrives within the first 300 ms, and the full reply follows.
    sim->injectFault(fault(FaultKind::Delay, 800, "getval:ppl"));
    TcpClient c(port);
    c.send(getval("ppl"));
    EXPECT_TRUE(c.read(3, 300ms).empty());
    EXPECT_EQ(c.read(3), bytes("TSC"));
}

TEST_F(FaultTest, DropSendsTheFirstBytesThenClosesTheConnection) {
    // drop:2 sends two bytes and then hangs up. The once-fault is used up, so the next client gets
    // the whole reply.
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
    // A setval has no reply, so the drop closes the connection straight away. The value is still
    // stored.
    sim->injectFault(Fault::parse("drop@setval"));
    TcpClient c(port);
    c.send(setval("density", "3"));
    c.readFor(kSilence);
    EXPECT_TRUE(c.peerClosed());
    EXPECT_EQ(sim->value("density"), "3") << "the request itself was carried out";
}

TEST_F(FaultTest, AFilteredFaultWaitsForItsRequestAndKeyAndAnAlwaysFaultStays) {
    // The parsed fault has a filter and so is once. It skips the ppl request and swallows only the
    // first printer_status reply.
    sim->injectFault(Fault::parse("no-reply@getval:printer_status"));
    sim->injectFault(fault(FaultKind::ShortReply, 1, "getkey", false));
    TcpClient c(port);
    EXPECT_EQ(c.request(getval("ppl"), 3), bytes("TSC"));
    c.send(getval("printer_status"));
    EXPECT_TRUE(c.readFor(kSilence).empty());
    EXPECT_EQ(c.request(getval("printer_status"), 20).size(), 20u);
    // The ShortReply with once false cuts every getkey reply to its first byte, here on both
    // rounds.
    for (int i = 0; i < 2; ++i) {
        c.send(getkey(1, 0xD0, 2));
        EXPECT_EQ(c.readFor(kSilence), (Bytes{0x40}));
    }
}

TEST_F(FaultTest, MatchingFaultsCombine) {
    // Both faults apply: nothing arrives for 200 ms, then the three kept bytes arrive.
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
    // On a terminal a drop cuts the reply but leaves the line open, so the next request is
    // answered in full.
    sim->injectFault(fault(FaultKind::DropAfter, 1, "get_version"));
    c.send(kVersionRequest);
    EXPECT_EQ(c.readFor(kSilence), (Bytes{0x01})) << "a drop cuts the reply on a terminal";
    EXPECT_EQ(c.request(kVersionRequest, 4), kVersion);
}

// The text form is kind[:number][@request[:key]]. The kind ignores case and numbers may be hex, so
// 0x10 gives 16. Only a request filter makes a fault once.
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
    // Refused: an empty or unknown kind, a non-numeric, negative or second argument, an empty
    // filter or key, and an unknown request name.
    for (const char* bad : {"", "explode", "short:x", "delay:-5", "no-reply@", "split:1:2",
                            "drop@nosuch", "drop@getvalue", "short@getval:"}) {
        EXPECT_THROW(Fault::parse(bad), std::invalid_argument) << bad;
    }
    try {
        Fault::parse("drop@nosuch");
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("unknown request \"nosuch\""), std::string::npos)
            << e.what();
    }
}

// ---------------------------------------------------------------- applyFaults, pure

struct DeliveryCase {
    const char* what;
    std::vector<const char*> faults;  // as on the command line
    const char* request;              // name or name:key
    // std::nullopt means the request has no reply. That is not the same as an empty reply, which
    // still gives one write.
    std::optional<Bytes> reply;
    // false stands for a terminal, where a drop cuts the reply without hanging up.
    bool tcp;
    // Expected writes: (ms after, bytes, hang up)
    std::vector<std::tuple<int, Bytes, bool>> writes;
    // Indexes into faults of the once-faults this request used up.
    std::vector<std::size_t> usedUp;
};

// A 256-byte parameter block with the 0x78 marker at byte 0.
Bytes block256() {
    Bytes b(256, 0x11);
    b[0] = 0x78;
    return b;
}

// XORs one byte. Bad-checksum expectations flip the last two reply bytes with 0xFF and 0x5A, such
// as bytes 10 and 11 of the 12-byte acknowledgement.
Bytes flipped(Bytes b, std::size_t i, std::uint8_t mask) {
    b[i] ^= mask;
    return b;
}

// Writes carry their time from the start. Take short:3, split:50 and delay:200 together: the three
// bytes split as 1 then 2, sent at 200 ms and 250 ms. delay:100 with a bare delay totals 600 ms,
// and bad-marker turns 0x1B into 0xE4. Unfiltered faults, and faults whose request or key does not
// match, are never used up.
TEST(FaultDelivery, WhatIsSentForEachFaultAndCombination) {
    const Bytes v{0x01, 0x03, 0x00, 0x02};
    const Bytes ack(12, 0x22);
    const std::vector<DeliveryCase> cases{
        {"no fault", {}, "get_version", v, true, {{0, v, false}}, {}},
        {"no reply, no fault", {}, "learn", std::nullopt, true, {}, {}},
        {"an empty reply is still a write", {}, "getval:x", Bytes{}, true, {{0, {}, false}}, {}},
        {"no-reply", {"no-reply@get_version"}, "get_version", v, true, {}, {0}},
        {"no-reply waits for its request",
         {"no-reply@getval"},
         "get_version",
         v,
         true,
         {{0, v, false}},
         {}},
        {"no-reply without a reply is not used up",
         {"no-reply@learn"},
         "learn",
         std::nullopt,
         true,
         {},
         {}},
        {"short default", {"short"}, "get_version", v, true, {{0, {1, 3, 0}, false}}, {}},
        {"short:1", {"short:1@get_version"}, "get_version", v, true, {{0, {1}, false}}, {0}},
        {"short:9 keeps all", {"short:9"}, "get_version", v, true, {{0, v, false}}, {}},
        {"split",
         {"split:300"},
         "get_version",
         v,
         true,
         {{0, {1, 3}, false}, {300, {0, 2}, false}},
         {}},
        {"split of one byte", {"split"}, "protocol_query", Bytes{1}, true, {{0, {1}, false}}, {}},
        {"bad-checksum on the block",
         {"bad-checksum"},
         "param_read",
         block256(),
         true,
         {{0, flipped(flipped(block256(), 254, 0xFF), 255, 0x5A), false}},
         {}},
        {"bad-checksum on an acknowledgement",
         {"bad-checksum@download_packet"},
         "download_packet:0",
         ack,
         true,
         {{0, flipped(flipped(ack, 10, 0xFF), 11, 0x5A), false}},
         {0}},
        {"bad-checksum leaves other replies",
         {"bad-checksum@get_version"},
         "get_version",
         v,
         true,
         {{0, v, false}},
         {}},
        {"bad-marker",
         {"bad-marker"},
         "ota_frame:0",
         Bytes{0x1B, 0x1C, 0x26},
         true,
         {{0, {0xE4, 0x1C, 0x26}, false}},
         {}},
        {"delay", {"delay:700"}, "get_version", v, true, {{700, v, false}}, {}},
        {"delays add up", {"delay:100", "delay"}, "get_version", v, true, {{600, v, false}}, {}},
        {"drop on TCP", {"drop:2@get_version"}, "get_version", v, true, {{0, {1, 3}, true}}, {0}},
        {"drop on a terminal cuts only",
         {"drop:2@get_version"},
         "get_version",
         v,
         false,
         {{0, {1, 3}, false}},
         {0}},
        {"drop of a request without a reply",
         {"drop@setval"},
         "setval:density",
         std::nullopt,
         true,
         {{0, {}, true}},
         {0}},
        {"an unfiltered drop needs a reply",
         {"drop"},
         "setval:density",
         std::nullopt,
         true,
         {},
         {}},
        {"no-reply and drop: hang up, nothing sent",
         {"no-reply", "drop:3"},
         "get_version",
         v,
         true,
         {{0, {}, true}},
         {}},
        {"short, split and delay combine",
         {"short:3", "split:50", "delay:200"},
         "get_version",
         v,
         true,
         {{200, {1}, false}, {250, {3, 0}, false}},
         {}},
        {"split then drop: the second half hangs up",
         {"split:10", "drop:4"},
         "get_version",
         v,
         true,
         {{0, {1, 3}, false}, {10, {0, 2}, true}},
         {}},
        {"name:key filter, any case",
         {"no-reply@GETVAL:Printer_Status", "short:1@getval:ppl"},
         "getval:printer_status",
         v,
         true,
         {},
         {0}},
        {"only matching once-faults are used up",
         {"delay:5", "short:1@getkey", "no-reply@getval"},
         "getval:ppl",
         v,
         true,
         {},
         {2}},
    };
    for (const DeliveryCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Fault> faults;
        for (const char* f : c.faults) {
            faults.push_back(Fault::parse(f));
        }
        const std::string request = c.request;
        // Splits at the first colon. Without one the key is empty, so a filter such as getval:ppl
        // cannot match.
        const auto colon = request.find(':');
        const std::string name = request.substr(0, colon);
        const std::string key = colon == std::string::npos ? "" : request.substr(colon + 1);
        // applyFaults only plans the writes, so these cases need neither a socket nor a clock.
        const Delivery d = applyFaults(name, key, c.reply, faults, c.tcp);
        ASSERT_EQ(d.writes.size(), c.writes.size());
        Bytes all;
        for (std::size_t i = 0; i < c.writes.size(); ++i) {
            const auto& [after, bytes, hangUp] = c.writes[i];
            EXPECT_EQ(d.writes[i].after.count(), after) << "write " << i;
            EXPECT_EQ(d.writes[i].bytes, bytes) << "write " << i;
            EXPECT_EQ(d.writes[i].hangUp, hangUp) << "write " << i;
            all.insert(all.end(), bytes.begin(), bytes.end());
        }
        // sent must equal all write bytes joined in order.
        EXPECT_EQ(d.sent, all);
        EXPECT_EQ(d.usedUp, c.usedUp);
    }
}

}  // namespace
}  // namespace vexa::sim::test
