// Connections: TCP clients one after another, the pseudo-terminal across
// clients, both at once, and stopping with a client attached.
#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace vexa::sim::test {
namespace {

const Bytes kVersionRequest = bytes("ZZZGETVERSION\r\n");

TEST_F(SimTest, TcpClientsAreServedOneAfterAnother) {
    serve(Profile::keyValueLabel());
    for (int i = 0; i < 3; ++i) {
        TcpClient c(port);
        EXPECT_EQ(c.request(kVersionRequest, 4).size(), 4u) << "client " << i;
    }
    // A client that connects while another is served waits for its turn.
    auto first = std::make_unique<TcpClient>(port);
    EXPECT_EQ(first->request(kVersionRequest, 4).size(), 4u);
    TcpClient second(port);
    second.send(kVersionRequest);
    EXPECT_TRUE(second.readFor(kSilence).empty());
    first.reset();
    EXPECT_EQ(second.read(4).size(), 4u);

    EXPECT_EQ(sim->connectionCount(), 5);
    const auto all = sim->requests();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all.front().channel, "tcp#1");
    EXPECT_EQ(all.back().channel, "tcp#5");
}

TEST_F(SimTest, PseudoTerminalHasTheBaudRateAndSurvivesClientsClosingAndReopening) {
    serve(Profile::keyValueLabel());
    const std::string device = sim->openPty(9600);
    ASSERT_EQ(device.rfind("/dev/pts/", 0), 0u) << device;
    for (int i = 0; i < 3; ++i) {
        PtyClient c(device);
        EXPECT_EQ(c.speed(), B9600);
        EXPECT_EQ(c.request(getval("ppl"), 3), bytes("TSC")) << "client " << i;
    }
    EXPECT_EQ(last("getval").channel, "pty");
}

TEST_F(SimTest, AReplyTheLastTerminalClientLeftUnreadDoesNotReachTheNextOne) {
    serve(Profile::keyValueLabel());
    const std::string device = sim->openPty(115200);
    {
        PtyClient c(device);
        c.send(bytes("ZZZCR\n"));
        ASSERT_TRUE(sim->waitForRequests(1, kReplyTimeout));
        std::this_thread::sleep_for(100ms);  // the block is in the terminal, unread
    }
    std::this_thread::sleep_for(200ms);  // the simulator notices the close
    PtyClient next(device);
    EXPECT_TRUE(next.readFor(kSilence).empty());
    EXPECT_EQ(next.request(getval("ppl"), 3), bytes("TSC"));
}

TEST_F(SimTest, TcpAndTerminalClientsAreServedAtTheSameTime) {
    serve(Profile::keyValueLabel());
    PtyClient serial(sim->openPty(115200));
    TcpClient net(port);
    // Each write is taken in before the other port asks: the two lines are
    // independent, so nothing orders them otherwise.
    serial.send(setval("speed", "2"));
    ASSERT_TRUE(sim->waitForRequests(1, kReplyTimeout));
    EXPECT_EQ(net.request(getval("speed"), 1), bytes("2")) << "one printer behind both ports";
    net.send(setval("speed", "5"));
    ASSERT_TRUE(sim->waitForRequests(3, kReplyTimeout));
    EXPECT_EQ(serial.request(getval("speed"), 1), bytes("5"));
}

TEST_F(SimTest, StopEndsServingWithAClientAttachedAndSpoolsItsPendingJob) {
    vexa::test::TempDir dir;
    Options o;
    o.spoolDir = dir.path() + "spool";
    o.jobIdle = 10s;
    serve(Profile::tsplLabel(), o);
    TcpClient c(port);
    c.send(bytes("CLS\r\nPRINT 1\r\n"));
    ASSERT_EQ(c.request(kVersionRequest, 3).size(), 3u);  // the job is in, it ended there
    c.send(bytes("CLS\r\n"));
    std::this_thread::sleep_for(100ms);
    sim->stop();
    EXPECT_FALSE(sim->running());
    c.readFor(kSilence);
    EXPECT_TRUE(c.peerClosed());
    const auto jobs = sim->spooledJobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(vexa::test::readFile(jobs[1]), "CLS\r\n");
    sim->stop();  // twice is harmless
}

TEST(SimListen, ABusyPortIsReportedAndAnUnknownBaudRateRefused) {
    Simulator a(Profile{});
    const std::uint16_t port = a.listenTcp("127.0.0.1", 0);
    Simulator b(Profile{});
    try {
        b.listenTcp("127.0.0.1", port);
        FAIL() << "bound a busy port";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(std::to_string(port)), std::string::npos) << e.what();
    }
    EXPECT_THROW(b.openPty(12345), std::invalid_argument);
}

}  // namespace
}  // namespace vexa::sim::test
