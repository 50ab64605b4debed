// The printer's answers, seen by a raw TCP client.
#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace vexa::sim::test {
namespace {

// Returns by value, so each test gets its own copy and may change it freely.
Profile kvProfile() {
    return Profile::keyValueLabel();
}

// ---------------------------------------------------------------- parameter block

struct BlockRequest {
    // Names the parameter; PrintTo and the suite's name generator both use it.
    const char* label;
    // The request that reads the 256-byte parameter block.
    Bytes read;
    // The bytes sent in front of a 256-byte block to write it.
    Bytes writeHeader;
};

void PrintTo(const BlockRequest& r, std::ostream* os) {
    *os << r.label;
}

// Runs each block test once for each of the two request forms given in the instantiation.
class ParamBlockTest : public SimTest, public ::testing::WithParamInterface<BlockRequest> {};

TEST_P(ParamBlockTest, ReadGivesTheSealedBlockAndAWrittenBlockIsKeptWhenItsChecksumIsRight) {
    Profile profile = Profile::tsplLabel();
    serve(profile);
    TcpClient c(port);

    const Bytes block = c.request(GetParam().read, 256);
    ASSERT_EQ(block.size(), 256u);
    // 0x78 is the marker the block starts with. The last two bytes hold sum16 over bytes 0 to 253,
    // low byte first, so a sum of 0x1234 gives 0x34 then 0x12.
    EXPECT_EQ(block[0], 0x78);
    const std::uint16_t s = sum16(block, 0, 254);
    EXPECT_EQ(block[254], s & 0xFF);
    EXPECT_EQ(block[255], s >> 8);
    EXPECT_EQ(block, profile.paramBlock);
    EXPECT_EQ(block[34], 0x08) << "the profile's density byte";

    const Bytes written = sealedBlock(0x11);
    c.send(cat(GetParam().writeHeader, written));
    // A write gets no reply, so the test waits on the request count (the read plus the write)
    // instead of reading.
    ASSERT_TRUE(sim->waitForRequests(2, kReplyTimeout));
    EXPECT_EQ(last("param_write").detail, "accepted");
    EXPECT_EQ(c.request(GetParam().read, 256), written);
    EXPECT_EQ(sim->paramBlock(), written);
}

TEST_P(ParamBlockTest, AWrittenBlockWithAWrongChecksumOrMarkerIsRefusedAndTheOldOneKept) {
    serve(Profile::tsplLabel());
    const Bytes before = sim->paramBlock();
    Bytes badSum = sealedBlock(0x22);
    // Flipping the low bit of the checksum's low byte leaves the marker right and the sum wrong.
    badSum[254] ^= 0x01;
    Bytes badMarker = sealedBlock(0x22);
    badMarker[0] = 0x79;  // checksum recomputed below, so only the marker is wrong
    const std::uint16_t s = sum16(badMarker, 0, 254);
    badMarker[254] = static_cast<std::uint8_t>(s & 0xFF);
    badMarker[255] = static_cast<std::uint8_t>(s >> 8);

    TcpClient c(port);
    for (const Bytes& bad : {badSum, badMarker}) {
        c.send(cat(GetParam().writeHeader, bad));
        EXPECT_TRUE(c.readFor(kSilence).empty()) << "a block write is never answered";
        EXPECT_EQ(last("param_write").detail.rfind("refused: ", 0), 0u)
            << last("param_write").detail;
    }
    // After both refusals, the block read back is still the one from before.
    EXPECT_EQ(c.request(GetParam().read, 256), before);
}

// Each instance's label becomes its name in the test list.
INSTANTIATE_TEST_SUITE_P(BothRequestForms, ParamBlockTest,
                         ::testing::Values(BlockRequest{"tspl", bytes("ZZZCR\n"), bytes("ZZZCW ")},
                                           BlockRequest{"other", Bytes{0x12, 0x62},
                                                        Bytes{0x12, 0x63}}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- protocol, version, journey

TEST_F(SimTest, ProtocolQueryIsAnsweredWithTheProfileByteOrNotAtAll) {
    struct Case {
        Profile profile;
        Bytes expected;
    };
    Profile silent = Profile::tsplLabel();
    // A profile with no protocol byte answers the query with nothing, which is the third case.
    silent.protocolByte.reset();
    const std::vector<Case> cases{
        {Profile::tsplLabel(), {0x01}}, {Profile::mobileEscPos(), {0x00}}, {silent, {}}};
    // Each serve call starts over with the case's profile, and a new client connects to it.
    for (const Case& c : cases) {
        serve(c.profile);
        TcpClient client(port);
        client.send({0x1B, 0x1B, 0x08});
        EXPECT_EQ(client.readFor(kSilence), c.expected) << c.profile.model;
    }
}

TEST_F(SimTest, VersionAndJourneyRepliesFollowTheProfile) {
    Profile p = Profile::tsplLabel();
    p.versionBytes = {1, 2, 3};
    // The journey is sent as four bytes, high byte first: 10000 is 0x2710, giving 00 00 27 10.
    p.journey = 10000;
    serve(p);
    TcpClient c(port);
    EXPECT_EQ(c.request(bytes("ZZZGETVERSION\r\n"), 3), (Bytes{1, 2, 3}));
    EXPECT_EQ(c.request(bytes("ZZZGETJOURNEY\r\n"), 4), (Bytes{0x00, 0x00, 0x27, 0x10}));
    EXPECT_TRUE(c.readFor(kSilence).empty()) << "nothing beyond the reply";

    // The version reply is as long as versionBytes, and a negative journey is sent in two's
    // complement: -2 gives FF FF FF FE.
    p.versionBytes = {1, 2, 3, 5};
    p.journey = -2;
    serve(p);
    TcpClient c2(port);
    EXPECT_EQ(c2.request(bytes("ZZZGETVERSION\r\n"), 4), (Bytes{1, 2, 3, 5}));
    EXPECT_EQ(c2.request(bytes("ZZZGETJOURNEY\r\n"), 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFE}));
}

// ---------------------------------------------------------------- key/value protocol

TEST_F(SimTest, GetvalAnswersTheValueAndSetvalChangesWhatLaterReadsReturn) {
    serve(kvProfile());
    TcpClient c(port);
    EXPECT_EQ(c.request(getval("version"), 9), bytes("V1.03.000"));
    // setval gets no reply, so the getval after it both checks the value and keeps the client in
    // step.
    c.send(setval("density", "12"));
    EXPECT_EQ(c.request(getval("density"), 2), bytes("12"));
    EXPECT_EQ(sim->value("density"), "12");
    // setval also creates keys the profile lacks, and keeps a value containing blanks whole.
    c.send(setval("new_key", "with blanks"));
    EXPECT_EQ(c.request(getval("new_key"), 11), bytes("with blanks"));

    // The record keeps the key in key and the value in detail.
    const Request set = last("setval");
    EXPECT_EQ(set.key, "new_key");
    EXPECT_EQ(set.detail, "with blanks");
}

TEST_F(SimTest, StatusBlockIsTwentyRawBytesWithTheBitsSetAtRunTime) {
    serve(kvProfile());
    // Set before the client connects; the two bytes land at offsets 17 and 18 of the 20-byte
    // block.
    sim->setStatusBits(0x20, 0x12);
    TcpClient c(port);
    const Bytes status = c.request(getval("printer_status"), 20);
    ASSERT_EQ(status.size(), 20u);
    EXPECT_EQ(status[17], 0x20);
    EXPECT_EQ(status[18], 0x12);
    EXPECT_TRUE(c.readFor(kSilence).empty());
}

TEST_F(SimTest, UnknownKeysAndPrintersWithoutTheProtocolAnswerNothing) {
    serve(kvProfile());
    {
        TcpClient c(port);
        // An unknown key gets no reply at all, for getval and getkey alike, so the client must not
        // wait for one.
        c.send(getval("no_such_key"));
        EXPECT_TRUE(c.readFor(kSilence).empty());
        c.send(getkey(1, 0x7777, 2));
        EXPECT_TRUE(c.readFor(kSilence).empty());
        EXPECT_EQ(c.request(getval("ppl"), 3), bytes("TSC")) << "still in step afterwards";
    }
    // With keyValue off, setval and getval are both ignored: no reply, the stored value unchanged,
    // and the request recorded with "ignored" in its detail.
    Profile plain = Profile::tsplLabel();
    plain.keyValue = false;
    serve(plain);
    sim->setValue("ppl", "TSC");
    TcpClient c(port);
    c.send(cat(setval("ppl", "ZPL"), getval("ppl")));
    EXPECT_TRUE(c.readFor(kSilence).empty());
    EXPECT_EQ(sim->value("ppl"), "TSC");
    EXPECT_NE(last("getval").detail.find("ignored"), std::string::npos);
}

TEST_F(SimTest, KeyFramesReadAndWriteNumberedValuesPerBank) {
    serve(kvProfile());
    TcpClient c(port);
    // The frame from the protocol description: bank 1, key 0x138, length 1.
    const Bytes example{0x1B, 0x1C, 0x26, 0x20, 0x56, 0x31, 0x20, 0x67, 0x65, 0x74,
                        0x6B, 0x65, 0x79, 0x0D, 0x0A, 0x01, 0x38, 0x01, 0x01};
    // getkey must build this frame byte for byte.
    ASSERT_EQ(getkey(1, 0x138, 1), example);
    EXPECT_EQ(c.request(example, 1), (Bytes{0x01}));

    // Values are kept per bank: writing bank 2 leaves key 0xD0 in bank 1 at its profile value, 40
    // 01.
    c.send(setkey(2, 0xD0, {0x50, 0x01}));
    EXPECT_EQ(c.request(getkey(2, 0xD0, 2), 2), (Bytes{0x50, 0x01}));
    EXPECT_EQ(sim->keyValue(KeyId{2, 0xD0}), (Bytes{0x50, 0x01}));
    EXPECT_EQ(c.request(getkey(1, 0xD0, 2), 2), (Bytes{0x40, 0x01})) << "bank 1 unchanged";

    // Text values: the reply has the length asked for, padded or cut.
    c.send(setkey(1, 0x68, bytes("ABCD")));
    // The reply is cut, or padded with zero bytes, to the length in the request: ABCD asked for as
    // 6 bytes gives ABCD 0 0, and asked for as 2 gives AB.
    EXPECT_EQ(c.request(getkey(1, 0x68, 6), 6), (Bytes{'A', 'B', 'C', 'D', 0, 0}));
    EXPECT_EQ(c.request(getkey(1, 0x68, 2), 2), bytes("AB"));
    EXPECT_TRUE(c.readFor(kSilence).empty());

    const Request set = last("getkey");
    EXPECT_EQ(set.bank, 1);
    // The key is recorded as hex text.
    EXPECT_EQ(set.key, "0x68");
}

// ---------------------------------------------------------------- actions

TEST_F(SimTest, FixedCommandsAndDoRequestsAreRecordedAsActions) {
    struct Case {
        Bytes request;
        const char* action;
    };
    // Covers fixed commands and do requests alike; the two config_page rows differ only in their
    // last byte.
    const std::vector<Case> table{
        {bytes("SELFTEST\r\n"), "selftest"},
        {bytes("ZZZLEARN\r\n"), "learn"},
        {Bytes{0x5A, 0x5A, 0x5A, 0x46, 0x52, 0x4F, 0x4E, 0x54, 0x0D, 0x0A}, "front_learn"},
        {bytes("ZZZDENSITYTST\r\n"), "density_test"},
        {bytes("ZZZDFUMODE\r\n"), "dfu_mode"},
        {Bytes{0x1D, 0x28, 0x41, 0x02, 0x00, 0x00, 0x01}, "config_page"},
        {Bytes{0x1D, 0x28, 0x41, 0x02, 0x00, 0x00, 0x02}, "config_page"},
        {Bytes{0x12, 0x56}, "module_test"},
        {Bytes{0x1B, 0x1B, 0x04}, "module_test"},
        {Bytes{0x1D, 0x75, 0x55, 0xAA}, "firmware_entry"},
        {doAction("configguration_page"), "configguration_page"},
        {doAction("calibrate_sensor"), "calibrate_sensor"},
        {doAction("graph_sensor"), "graph_sensor"},
        {doAction("tph_test_page"), "tph_test_page"},
    };
    serve(kvProfile());
    TcpClient c(port);
    std::vector<std::string> expected;
    for (const Case& row : table) {
        c.send(row.request);
        expected.push_back(row.action);
        // Waiting after each send confirms the bytes were taken as one request before the next one
        // goes out.
        ASSERT_TRUE(sim->waitForRequests(expected.size(), kReplyTimeout)) << row.action;
    }
    EXPECT_EQ(sim->actions(), expected);
    EXPECT_TRUE(c.readFor(kSilence).empty()) << "actions are not answered";
    // None of these requests may be taken as print data.
    EXPECT_TRUE(sim->spooledJobs().empty());
    // Index 6 is the second config_page row, whose last byte, 0x02, is recorded as "variant 2".
    EXPECT_EQ(sim->requests()[6].detail, "variant 2");
}

TEST_F(SimTest, FactoryResetRestoresTheProfilesBlockValuesAndKeys) {
    // Three request forms, each of which should return the simulator to its profile.
    const std::vector<Bytes> resets{Bytes{0x1B, 0x21, 0x52}, Bytes{0x1B, 0x1B, 0x20},
                                    doAction("factory_default")};
    for (const Bytes& reset : resets) {
        const Profile profile = kvProfile();
        serve(profile);
        TcpClient c(port);
        c.send(cat(bytes("ZZZCW "), sealedBlock(0x33)));
        c.send(setval("density", "15"));
        c.send(setkey(1, 0xCB, {0x0F}));
        // The block write, setval and setkey get no replies, so the test waits until all three
        // requests are counted.
        ASSERT_TRUE(sim->waitForRequests(3, kReplyTimeout));
        ASSERT_NE(sim->paramBlock(), profile.paramBlock);

        c.send(reset);
        ASSERT_TRUE(sim->waitForRequests(4, kReplyTimeout));
        // The block, density and key 1/0xCB are back at the profile's values, "8" and 0x08.
        EXPECT_EQ(c.request(bytes("ZZZCR\n"), 256), profile.paramBlock);
        EXPECT_EQ(c.request(getval("density"), 1), bytes("8"));
        EXPECT_EQ(c.request(getkey(1, 0xCB, 1), 1), (Bytes{0x08}));
    }
}

// ---------------------------------------------------------------- stream splitting

TEST_F(SimTest, RequestsSplitIntoSingleBytesOrJoinedInOneWriteGetTheSameReplies) {
    serve(kvProfile());
    // Six requests: protocol query, getval, getkey, version, block read in the 0x12 0x62 form, and
    // setkey, which gets no reply.
    const Bytes stream = cat(cat(cat(Bytes{0x1B, 0x1B, 0x08}, getval("ppl")),
                                 cat(getkey(1, 0xCB, 1), bytes("ZZZGETVERSION\r\n"))),
                             cat(Bytes{0x12, 0x62}, setkey(1, 0x6A, {0x01})));
    // The replies in order are 01, "TSC", 08 and the four version bytes; the 256-byte block
    // follows, so total is 9 + 256 = 265.
    const Bytes expected =
        cat(cat(Bytes{0x01}, bytes("TSC")), cat(Bytes{0x08}, Bytes{0x01, 0x03, 0x00, 0x02}));
    const std::size_t total = expected.size() + 256;

    TcpClient joined(port);
    joined.send(stream);
    const Bytes all = joined.read(total);
    joined.close();

    serve(kvProfile());
    TcpClient split(port);
    // Sends one byte per write with 1 ms gaps, to check that requests cut into pieces are put back
    // together.
    for (std::uint8_t b : stream) {
        split.send({b});
        std::this_thread::sleep_for(1ms);
    }
    const Bytes trickled = split.read(total);

    for (const Bytes& got : {all, trickled}) {
        ASSERT_EQ(got.size(), total);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin()));
        // The first byte after the fixed replies is the block's marker, 0x78.
        EXPECT_EQ(got[expected.size()], 0x78);
    }
    // The setkey at the end of the stream has also taken effect.
    ASSERT_TRUE(sim->waitForRequests(6, kReplyTimeout));
    EXPECT_EQ(sim->keyValue(KeyId{1, 0x6A}), (Bytes{0x01}));
    EXPECT_TRUE(sim->spooledJobs().empty());
}

TEST_F(SimTest, MalformedInputNeverStopsTheSimulator) {
    Options o;
    // The short job idle time ends any job the garbage starts well within the 150 ms read below.
    o.jobIdle = 100ms;
    serve(kvProfile(), o);
    const std::vector<Bytes> garbage{
        cat(kPrefix, bytes("getval\r\n")),               // no key
        cat(kPrefix, bytes("setval \"only_key\"\r\n")),  // no value
        cat(kPrefix, bytes("frobnicate \"x\"\r\n")),     // unknown verb
        // an OTA frame announcing a 2 GB chunk
        cat(cat(kPrefix, bytes("do \"ota\"\r\n")),
            Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}),
        cat(kPrefix, Bytes(5000, 'A')),             // no line end at all
        Bytes{0xDD, 0xCC, 0xBB, 0xAA, 0, 0, 0, 0},  // cut packet
        Bytes{0x00, 0xFF, 0x1B},
    };
    // Each piece of garbage goes on its own connection, which is then closed; a new client must
    // still get the normal reply.
    for (const Bytes& g : garbage) {
        TcpClient c(port);
        c.send(g);
        c.readFor(150ms);
        c.close();
        TcpClient next(port);
        EXPECT_EQ(next.request(getval("ppl"), 3), bytes("TSC"));
    }
    EXPECT_TRUE(sim->running());
}

}  // namespace
}  // namespace vexa::sim::test
