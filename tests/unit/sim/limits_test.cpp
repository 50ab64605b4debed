// The bounded emulator: print jobs and received files go to disk as their
// bytes arrive, the stores, the record and the unsent replies have limits,
// an idle client gives way to the next and waiting clients are queued.
#include <gtest/gtest.h>
#include <algorithm>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "sim_fixture.h"

namespace vexa::sim::test {
namespace {

namespace fs = std::filesystem;

// A request whose reply length the tests read as a marker that earlier bytes were handled.
const Bytes kVersionRequest = bytes("ZZZGETVERSION\r\n");

// Polls every 2 ms. It returns false only once the deadline has passed with the condition still
// false, so a slow simulator thread gets the whole timeout.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = kReplyTimeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Size of the one file in the folder whose name starts with stem (0 while there is none).
std::uintmax_t spoolSize(const std::string& folder, const std::string& stem) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (e.path().filename().string().rfind(stem, 0) == 0) {
            return fs::file_size(e.path(), ec);
        }
    }
    return 0;
}

// dir is declared before spool, so it is built first and spool can take its path during member
// initialisation.
class LimitsTest : public SimTest {
  protected:
    vexa::test::TempDir dir;
    std::string spool = dir.path() + "spool";
};

TEST_F(LimitsTest, ALargePrintJobIsWrittenToDiskAsItArrivesAndTheBufferStaysSmall) {
    Options o;
    o.spoolDir = spool;
    o.jobIdle = 10s;  // only the request at the end ends the job
    serve(Profile::tsplLabel(), o);
    Bytes chunk;
    // Repeats one TSPL text line until the chunk holds at least 1 MiB; 32 sends then move about 32
    // MiB.
    while (chunk.size() < (1u << 20)) {
        const Bytes line = bytes("TEXT 10,10,\"0\",0,1,1,\"0123456789\"\r\n");
        chunk.insert(chunk.end(), line.begin(), line.end());
    }
    TcpClient c(port);
    std::uint64_t sent = 0;
    std::size_t peak = 0;
    for (int i = 0; i < 32; ++i) {
        c.send(chunk);
        sent += chunk.size();
        // Waiting after each chunk until the job file has every byte sent shows the spool keeps
        // pace with the stream.
        ASSERT_TRUE(eventually([&] { return spoolSize(spool, "job-") == sent; }))
            << "the job file holds what was sent, " << spoolSize(spool, "job-") << " of " << sent;
        // Sampled once per chunk, after its bytes reached disk; a peak below 256 KiB shows the job
        // is not held in memory.
        peak = std::max(peak, sim->bufferedBytes());
    }
    EXPECT_LT(peak, 256u * 1024) << "bytes held for the connection while 32 MiB went through";
    // Sending the version request is what ends the job, since the 10 s jobIdle cannot run out
    // during the test.
    EXPECT_EQ(c.request(kVersionRequest, 3).size(), 3u);

    ASSERT_EQ(sim->spooledJobs().size(), 1u);
    EXPECT_EQ(fs::file_size(sim->spooledJobs()[0]), sent);
    const Request job = last("raw");
    EXPECT_EQ(job.size, sent);
    // Limits{} gives the default recordBytes, the length of the job's start the record keeps.
    EXPECT_EQ(job.raw, Bytes(chunk.begin(), chunk.begin() + Limits{}.recordBytes))
        << "the record keeps the job's beginning only";
}

TEST_F(LimitsTest, AJobIsCutIntoFilesOfTheProfilesSize) {
    Profile p = Profile::tsplLabel();
    // With 64 KiB files, a program of just over 200000 bytes needs 4 files: 3 full ones of 65536
    // (196608 bytes) and one with the rest.
    p.limits.job = 64 * 1024;
    Options o;
    o.spoolDir = spool;
    serve(p, o);
    Bytes program;
    for (int i = 0; program.size() < 200000; ++i) {
        const Bytes line = bytes("BAR 0," + std::to_string(i) + ",100,1\r\n");
        program.insert(program.end(), line.begin(), line.end());
    }
    {
        TcpClient c(port);
        // The client closes when this block ends, and the test then waits for the fourth file.
        c.send(program);
    }
    ASSERT_TRUE(eventually([&] { return sim->spooledJobs().size() == 4; }));
    std::string joined;
    for (const std::string& job : sim->spooledJobs()) {
        joined += vexa::test::readFile(job);
    }
    EXPECT_EQ(fs::file_size(sim->spooledJobs()[0]), 65536u);
    EXPECT_EQ(fs::file_size(sim->spooledJobs()[2]), 65536u);
    // Joining the files in order must give back the program byte for byte, so no bytes are lost or
    // repeated at a cut.
    EXPECT_EQ(joined, std::string(program.begin(), program.end()));
}

TEST_F(LimitsTest, ADownloadIsWrittenPacketByPacketAndCutAtTheFileLimit) {
    Profile p = Profile::keyValueLabel();
    // 600 KiB is 614400 bytes, below the 1024000 bytes that 1000 packets of 1024 carry.
    p.limits.file = 600 * 1024;
    Options o;
    o.spoolDir = spool;
    serve(p, o);
    TcpClient c(port);
    ASSERT_EQ(c.request(doAction("download", "\"fonts\" \"BIG.TTF\""), 2), bytes("OK"));
    const Bytes payload(1024, 0x5A);
    for (std::uint32_t index = 0; index < 1000; ++index) {
        const Bytes ack = c.request(downloadPacket(index, payload), 12);
        ASSERT_EQ(ack.size(), 12u);
        // Bytes 8 and 9 of the 12-byte ack are read low byte first; 0 is what the test takes as
        // accepted.
        ASSERT_EQ(ack[8] | (ack[9] << 8), 0) << "packet " << index << " accepted";
        if (index % 100 == 99) {
            // Checked every 100 packets: after packet 99 the file holds 102400 bytes, and from
            // packet 599 on it stays at 614400.
            EXPECT_EQ(spoolSize(spool, "file-"),
                      std::min<std::uintmax_t>((index + 1) * 1024u, p.limits.file))
                << "on disk after packet " << index;
        }
    }
    EXPECT_EQ(c.request(downloadPacket(1000, bytes("end")), 12).size(), 12u);
    ASSERT_TRUE(eventually([&] { return sim->spooledFiles().size() == 1; }));
    EXPECT_EQ(fs::file_size(sim->spooledFiles()[0]), p.limits.file);
    const Request stored = last("stored_file");
    // 1000 packets of 1024 bytes plus the final 3-byte packet give 1024003.
    EXPECT_NE(stored.detail.find("1024003 bytes"), std::string::npos) << stored.detail;
    EXPECT_NE(stored.detail.find("cut at 614400 bytes"), std::string::npos) << stored.detail;
    EXPECT_EQ(sim->value("fonts"), "BIG.TTF");
}

TEST_F(LimitsTest, TheStoresRefuseWhatGoesBeyondTheirLimits) {
    Profile p = Profile::keyValueLabel();
    // Two more names than the profile holds fit, so new_1 and new_2 are stored and new_3 is
    // refused.
    p.limits.values = p.values.size() + 2;
    p.limits.valueSize = 64;
    // One more key fits, so (2,1) is stored and (2,2) is refused.
    p.limits.keys = p.keys.size() + 1;
    p.limits.files = 1;
    serve(p);
    TcpClient c(port);
    for (const char* key : {"new_1", "new_2", "new_3"}) {
        c.send(setval(key, "1"));
    }
    c.send(setval("density", "9"));  // a stored name may still change
    c.send(setval("long", std::string(65, 'x')));
    c.send(setkey(2, 1, {0x01}));
    c.send(setkey(2, 2, {0x02}));
    c.send(setkey(1, 0xCE, {0x03}));
    // The eight sends above; waiting for them to be recorded ensures each was handled before the
    // stores are read.
    ASSERT_TRUE(sim->waitForRequests(8, kReplyTimeout));
    EXPECT_EQ(sim->values().size(), p.limits.values);
    EXPECT_EQ(sim->value("new_2"), "1");
    EXPECT_FALSE(sim->value("new_3"));
    EXPECT_EQ(sim->value("density"), "9");
    EXPECT_FALSE(sim->value("long"));
    EXPECT_EQ(sim->keyValue(KeyId{2, 1}), (Bytes{0x01}));
    EXPECT_FALSE(sim->keyValue(KeyId{2, 2}));
    EXPECT_EQ(sim->keyValue(KeyId{1, 0xCE}), (Bytes{0x03}));
    const auto all = sim->requests();
    // Indices follow the send order: 2 is new_3 and 4 is the 65-byte value.
    EXPECT_NE(all[2].detail.find("no room"), std::string::npos) << all[2].detail;
    EXPECT_NE(all[4].detail.find("more than the 64"), std::string::npos) << all[4].detail;

    ASSERT_EQ(c.request(doAction("download", "\"bitmaps\" \"A.BMP\""), 2), bytes("OK"));
    ASSERT_EQ(c.request(downloadPacket(0, bytes("picture")), 12).size(), 12u);
    // With files at 1, a second name is refused with "ER", while the stored name A.BMP is accepted
    // again.
    EXPECT_EQ(c.request(doAction("download", "\"bitmaps\" \"B.BMP\""), 2), bytes("ER"));
    EXPECT_EQ(c.request(doAction("download", "\"bitmaps\" \"A.BMP\""), 2), bytes("OK"))
        << "a stored name may be downloaded again";
}

TEST_F(LimitsTest, TheRecordKeepsTheLatestRequestsAndTheirFirstBytes) {
    Profile p = Profile::keyValueLabel();
    // Only the 16 latest of 40 requests stay, and only the first 8 bytes of each.
    p.limits.recorded = 16;
    p.limits.recordBytes = 8;
    serve(p);
    TcpClient c(port);
    for (int i = 0; i < 40; ++i) {
        c.send(doAction("selftest_" + std::to_string(i)));
    }
    ASSERT_TRUE(sim->waitForRequests(40, kReplyTimeout));
    const auto all = sim->requests();
    ASSERT_EQ(all.size(), 16u);
    EXPECT_EQ(all.back().key, "selftest_39");
    // The 8 kept bytes are the prefix and the 'd' that follows it, while size below keeps the full
    // length.
    EXPECT_EQ(all.back().raw, cat(kPrefix, Bytes{'d'}));
    EXPECT_EQ(all.back().size, doAction("selftest_39").size());
    EXPECT_EQ(sim->actions().size(), 16u);
    // The action list has the same bound: 40 minus 16 leaves selftest_24 through selftest_39.
    EXPECT_EQ(sim->actions().front(), "selftest_24");
}

TEST_F(LimitsTest, TheRecordIsARingThatNeverHoldsMoreThanItsMemory) {
    EXPECT_EQ(Limits{}.recordMemory, 16u << 20);  // the default the docs name
    Profile p = Profile::keyValueLabel();
    // At about 6 KB per entry, 64 KiB holds roughly 10 entries, so fewer than the 100 sent stay
    // but at least 8.
    p.limits.recordMemory = 64 * 1024;
    serve(p);
    TcpClient c(port);
    const std::string value(3000, 'v');
    for (int i = 0; i < 100; ++i) {
        // The keys cycle through big_0 to big_3, so request 99 is big_3.
        c.send(setval("big_" + std::to_string(i % 4), value));
    }
    ASSERT_TRUE(sim->waitForRequests(100, kReplyTimeout));
    const auto all = sim->requests();
    std::size_t held = 0;
    for (const Request& rq : all) {
        // Counts the same fields the memory limit is checked against below, each string's length
        // plus the struct itself.
        held += sizeof(Request) + rq.name.size() + rq.key.size() + rq.detail.size() +
                rq.raw.size() + rq.reply.size() + rq.channel.size();
    }
    EXPECT_LE(held, 64u * 1024);
    EXPECT_LT(all.size(), 100u);
    EXPECT_GE(all.size(), 8u);  // the latest are there (each holds about 6 KB)
    EXPECT_EQ(all.back().key, "big_3");
    // The raw bytes are whole here, unlike the job test, since the default recordBytes exceeds
    // this request's size.
    EXPECT_EQ(all.back().raw.size(), setval("big_3", value).size());
}

TEST_F(LimitsTest, TheLogIsRenamedAtItsLimitAndBegunAnewOrStopsWithANote) {
    const auto lines = [](const std::string& path) {
        std::vector<std::string> out;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            out.push_back(line);
        }
        return out;
    };
    Options o;
    o.logPath = dir.path() + "sim.log";
    // 200 setval lines are far more than 4096 bytes of log, so at least one rename to .1 happens.
    o.logLimit = 4096;
    serve(Profile::keyValueLabel(), o);
    {
        TcpClient c(port);
        for (int i = 0; i < 200; ++i) {
            c.send(setval("density", std::to_string(i % 15)));
        }
        ASSERT_TRUE(sim->waitForRequests(200, kReplyTimeout));
    }
    ASSERT_TRUE(fs::exists(o.logPath + ".1"));
    EXPECT_LE(fs::file_size(o.logPath), 4096u);
    EXPECT_LE(fs::file_size(o.logPath + ".1"), 4096u);
    ASSERT_FALSE(lines(o.logPath).empty());
    EXPECT_NE(
        lines(o.logPath).front().find("log continued: the lines before are in " + o.logPath + ".1"),
        std::string::npos);
    // The newest request is in the file (a reply or "closed" may follow it).
    const auto now = lines(o.logPath);
    // Searches from the end, since a reply or close line may follow the newest request.
    const auto newest = std::find_if(now.rbegin(), now.rend(), [](const std::string& line) {
        return line.find("setval density") != std::string::npos;
    });
    ASSERT_NE(newest, now.rend());
    EXPECT_NE(newest->find("setval density (" + sim->requests().back().detail + ")"),
              std::string::npos)
        << *newest;
    // Stops the first simulator, so its log file is closed before the second run starts.
    sim.reset();

    // Where FILE.1 cannot be made (a folder stands there), the log stops.
    o.logPath = dir.path() + "stuck.log";
    // A folder named .1 makes the rename impossible.
    fs::create_directory(o.logPath + ".1");
    serve(Profile::keyValueLabel(), o);
    TcpClient c(port);
    for (int i = 0; i < 200; ++i) {
        c.send(setval("density", "1"));
    }
    ASSERT_TRUE(sim->waitForRequests(200, kReplyTimeout));
    const auto stuck = lines(o.logPath);
    ASSERT_FALSE(stuck.empty());
    EXPECT_NE(stuck.back().find("log stopped at its limit of 4096 bytes: " + o.logPath +
                                ".1 is no file to rename it to"),
              std::string::npos)
        << stuck.back();
    // The 200 bytes of slack leave room for the note written past the limit.
    EXPECT_LE(fs::file_size(o.logPath), 4096u + 200);
    EXPECT_TRUE(fs::is_directory(o.logPath + ".1"));
}

TEST_F(LimitsTest, AClientThatDoesNotReadItsRepliesIsNotReadFromEither) {
    Profile p = Profile::keyValueLabel();
    // Unsent replies are bounded at 64 KiB; once they reach it the simulator must stop reading
    // requests.
    p.limits.output = 64 * 1024;
    serve(p);
    // 100000 block reads: 25.6 MB of replies, far more than the socket buffers hold.
    constexpr int kCount = 100000;
    Bytes burst;
    for (int i = 0; i < kCount; ++i) {
        // Each two-byte request is answered with the 256-byte parameter block, per the reads
        // below.
        burst.insert(burst.end(), {0x12, 0x62});
    }
    TcpClient c(port);
    // Sends on its own thread because the simulator stops reading and the send blocks.
    // MSG_NOSIGNAL turns a closed socket into an error return instead of SIGPIPE.
    std::thread sender([&] {
        std::size_t done = 0;
        while (done < burst.size()) {
            const ssize_t n =
                ::send(c.fd(), burst.data() + done, burst.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return;
            }
            done += static_cast<std::size_t>(n);
        }
    });
    // Wait until the simulator stops taking requests.
    std::size_t seen = 0;
    // Counts as stopped once the record has not grown for 30 samples in a row, about 300 ms.
    for (int quiet = 0; quiet < 30;) {
        std::this_thread::sleep_for(10ms);
        const std::size_t now = sim->requests().size();
        quiet = now == seen ? quiet + 1 : 0;
        seen = now;
    }
    EXPECT_LT(seen, static_cast<std::size_t>(kCount)) << "it stopped reading";
    // The 192 KiB bound covers the 64 KiB of replies plus requests read but not yet answered.
    EXPECT_LT(sim->bufferedBytes(), 192u * 1024) << "unsent replies and unread requests held";

    const Bytes block = sim->paramBlock();
    int whole = 0;
    // Reading the replies frees room, so the simulator resumes taking requests. Each reply must be
    // the whole block, in order.
    while (whole < kCount && c.read(256) == block) {
        ++whole;
    }
    if (whole < kCount) {
        ::shutdown(c.fd(), SHUT_RDWR);  // lets the sender go
    }
    sender.join();
    EXPECT_EQ(whole, kCount) << "every reply arrives whole and in order; recorded "
                             << sim->requests().size() << ", held " << sim->bufferedBytes();
    EXPECT_TRUE(sim->waitForRequests(kCount, kReplyTimeout));
}

TEST_F(LimitsTest, AnIdleClientIsDisconnectedAndTheNextOneServed) {
    Profile p = Profile::keyValueLabel();
    // The 300 ms timeout is shorter than the kSilence wait and the sleeps below.
    p.limits.idleTimeout = 300ms;
    serve(p);
    TcpClient idle(port);
    ASSERT_TRUE(eventually([&] { return sim->connectionCount() == 1; }));
    TcpClient next(port);
    // The simulator serves one client at a time, so this reply comes only after the idle client is
    // dropped.
    EXPECT_EQ(next.request(kVersionRequest, 4).size(), 4u) << "served after the idle one left";
    idle.readFor(kSilence);
    EXPECT_TRUE(idle.peerClosed());

    // Talking keeps a client, and so does waiting for a reply that is late.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(next.request(getval("ppl"), 3), bytes("TSC")) << i;
        std::this_thread::sleep_for(100ms);
    }
    // The 600 ms delay is longer than the idle timeout, but the connection must survive while its
    // reply is pending.
    sim->injectFault(Fault::parse("delay:600@get_version"));
    EXPECT_EQ(next.request(kVersionRequest, 4).size(), 4u);
    EXPECT_FALSE(next.peerClosed());
    next.readFor(600ms);
    EXPECT_TRUE(next.peerClosed()) << "idle again afterwards";
    // Two connections were served in all: the idle one and next.
    EXPECT_EQ(sim->connectionCount(), 2);
}

TEST_F(LimitsTest, SixtyFourClientsWaitInTheListenQueue) {
    serve(Profile::keyValueLabel());
    TcpClient served(port);  // the others queue behind it
    ASSERT_TRUE(eventually([&] { return sim->connectionCount() == 1; }));
    std::vector<int> fds;
    std::vector<pollfd> polls;
    for (int i = 0; i < 64; ++i) {
        // Non-blocking, so connect returns at once, typically with EINPROGRESS; completion is seen
        // through POLLOUT below.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fds.push_back(fd);
        polls.push_back({fd, POLLOUT, 0});
    }
    // A queued connection completes at once; one beyond the queue waits
    // for the SYN to be sent again, a second later.
    int connected = 0;
    // The 500 ms deadline is shorter than the one-second SYN retry, so any socket beyond the queue
    // would still be pending at the end.
    const auto end = std::chrono::steady_clock::now() + 500ms;
    while (connected < 64 && std::chrono::steady_clock::now() < end) {
        ::poll(polls.data(), polls.size(), 50);
        // Recounted from scratch on every pass, since poll rewrites revents each time.
        connected = 0;
        for (const pollfd& p : polls) {
            int error = 1;
            socklen_t len = sizeof error;
            if ((p.revents & POLLOUT) &&
                ::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0) {
                ++connected;
            }
        }
    }
    EXPECT_EQ(connected, 64);
    for (int fd : fds) {
        ::close(fd);
    }
}

}  // namespace
}  // namespace vexa::sim::test
