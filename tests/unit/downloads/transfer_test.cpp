// The transfer engine over the real transport and printer library, against
// the scripted printer: pauses, counts, data, every acknowledgement fault
// and a cancel between packets.
#include <numeric>

#include "download_printer.h"
#include "downloads/transfer.h"

namespace vexa::downloads {
namespace {

using test::AckFault;

class TransferTest : public test::DownloadFixture {
  protected:
    // ASSERT rather than EXPECT, so a connection that does not open with result 0 ends the test
    // before any runner touches the transport.
    void SetUp() override { ASSERT_EQ(io.openConnection(false), 0); }

    // Makes deterministic, non-constant data so a misplaced byte shows up in the received
    // comparison; the i / 256 term shifts the pattern between 256-byte blocks, e.g. i = 0 gives 0
    // but i = 256 gives (1792 + 1) & 0xFF = 1.
    static Bytes sample(std::size_t size) {
        Bytes b(size);
        for (std::size_t i = 0; i < size; ++i)
            b[i] = static_cast<std::uint8_t>((i * 7 + i / 256) & 0xFF);
        return b;
    }

    // Builds a new runner for each call, so only the fixture's io, clock and control carry over
    // between runs; the fault and its key are copied into fixture fields because the runner ends
    // with this call.
    TransferState run(TransferKind kind, const Bytes& data) {
        TransferRunner runner(kind, data, io, clock, control);
        const TransferState s = runner.run();
        fault = runner.fault();
        faultKey = std::string(runner.faultKey());
        return s;
    }

    // Shared by every run() in a test, so a progress callback set by a test stays in effect and
    // state() and progress() describe the most recent run.
    TransferControl control;
    TransferFault fault = TransferFault::None;
    std::string faultKey;
};

// 1025 bytes need two 1024-byte packets: packet 0 is full and packet 1 carries one byte, so the
// remaining 1023 payload bytes must be 0xFF filler.
TEST_F(TransferTest, FontPacketsCarryTheFileThenFiller) {
    const Bytes data = sample(1025);
    EXPECT_EQ(run(TransferKind::Font, data), TransferState::Done);
    EXPECT_EQ(packetShapes(), (std::vector<std::pair<std::uint32_t, int>>{{0, 1024}, {1, 1}}));
    EXPECT_EQ(printer->received, data);
    const Bytes& last = printer->packets[1];
    // Offsets 11 up to 1034 are the 1023 bytes after the single data byte, which this test takes
    // to sit at offset 10.
    EXPECT_TRUE(std::all_of(last.begin() + 11, last.begin() + 1034,
                            [](std::uint8_t b) { return b == 0xFF; }));
    // 1000 ms after the first packet, 30 ms after the next; no closing pause.
    EXPECT_EQ(clock.sleptMs(), 1030u);
}

// An empty font still sends one packet with no data, while an empty picture sends none; the packet
// log is cleared between the two runs because the scripted printer keeps it across runs.
TEST_F(TransferTest, EmptyDataFollowsEachKindsRule) {
    EXPECT_EQ(run(TransferKind::Font, {}), TransferState::Done);
    EXPECT_EQ(packetShapes(), (std::vector<std::pair<std::uint32_t, int>>{{0, 0}}));

    printer->packets.clear();
    EXPECT_EQ(run(TransferKind::Picture, {}), TransferState::Done);
    EXPECT_TRUE(printer->packets.empty());
}

// One paced transfer: the kind, the data size, how many reads stay quiet before the
// acknowledgement, the expected (packet, data length) pairs and the total sleep.
struct PaceCase {
    TransferKind kind;
    std::size_t size;
    int slowReads;  // quiet reads before the first acknowledgement
    std::vector<std::pair<std::uint32_t, int>> shapes;
    std::uint64_t sleptMs;
};

// Picture and font library pause 200 ms per packet plus 1000 ms after the last, so 2048 bytes in
// three packets give 3 * 200 + 1000 = 1600; a font pauses 1000 ms after the first packet and 30 ms
// after each later one.
TEST_F(TransferTest, PacketsAndPausesOfEachKind) {
    const PaceCase cases[] = {
        {TransferKind::Font, 2048, 0, {{0, 1024}, {1, 1024}}, 1030},
        // 2048 bytes: the third packet carries nothing; 200 ms per packet,
        // 1000 ms after the last.
        {TransferKind::Picture, 2048, 0, {{0, 1024}, {1, 1024}, {2, 0}}, 1600},
        {TransferKind::FontLibrary, 2048, 0, {{0, 1024}, {1, 1024}, {2, 0}}, 1600},
        // A late acknowledgement costs the kind's pause per quiet read.
        {TransferKind::Picture, 10, 2, {{0, 10}}, 200 + 2 * 150 + 1000},
        {TransferKind::FontLibrary, 10, 2, {{0, 10}}, 200 + 2 * 300 + 1000},
        {TransferKind::Font, 10, 4, {{0, 10}}, 1000 + 4 * 150},
    };
    for (const auto& c : cases) {
        printer->packets.clear();
        printer->received.clear();
        // Any quiet reads turn on the Slow fault, and faultAt 0 puts it on the first packet; the
        // Font case with 4 quiet reads sleeps 1000 + 4 * 150 = 1600 ms.
        printer->fault = c.slowReads ? AckFault::Slow : AckFault::None;
        printer->faultAt = 0;
        printer->slowReads = c.slowReads;
        // The clock's total keeps growing across cases, so each case measures only the difference.
        const std::uint64_t before = clock.sleptMs();
        const Bytes data = sample(c.size);
        EXPECT_EQ(run(c.kind, data), TransferState::Done) << c.size;
        EXPECT_EQ(packetShapes(), c.shapes);
        EXPECT_EQ(printer->received, data);
        EXPECT_EQ(clock.sleptMs() - before, c.sleptMs);
    }
}

// 2500 bytes make three packets (1024, 1024, 452); packetsWritten counts how many of them reached
// the printer.
struct FaultCase {
    const char* name;
    TransferKind kind;
    AckFault fault;
    int slowReads;
    TransferFault expected;
    const char* key;
    std::size_t packetsWritten;  // of three
};

// Lets googletest print a case by its name instead of its raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class TransferFaultTest : public TransferTest, public ::testing::WithParamInterface<FaultCase> {};

// Packet 1 of three goes wrong; no packet follows it.
TEST_P(TransferFaultTest, StopsAtTheFaultWithItsMessage) {
    // faultAt 1 puts the fault on the second packet. A bad acknowledgement still leaves two
    // packets written and two counted as sent, while a dropped write leaves one of each.
    const FaultCase& c = GetParam();
    printer->fault = c.fault;
    printer->faultAt = 1;
    printer->slowReads = c.slowReads;
    const TransferState s = run(c.kind, sample(2500));
    EXPECT_EQ(printer->packets.size(), c.packetsWritten);
    // Four quiet reads are still within time, so the transfer finishes with no fault key; five
    // quiet reads become AckMissing.
    if (c.expected == TransferFault::None) {
        EXPECT_EQ(s, TransferState::Done);
        EXPECT_EQ(faultKey, "");
        return;
    }
    EXPECT_EQ(s, TransferState::Failed);
    EXPECT_EQ(fault, c.expected);
    EXPECT_EQ(faultKey, c.key);
    EXPECT_EQ(control.state(), TransferState::Failed);
    EXPECT_EQ(control.progress().packetsSent, c.expected == TransferFault::WriteFailed ? 1 : 2);
}

// Font faults other than the checksum report FormDownloadFont_ErrIO, picture and font-library I/O
// faults report FormGDL_ErrIO, and a wrong sum reports _Err_CheckSum for every kind.
INSTANTIATE_TEST_SUITE_P(
    Faults, TransferFaultTest,
    ::testing::Values(FaultCase{"picture NG status", TransferKind::Picture, AckFault::Refused, 0,
                                TransferFault::AckRefused, "FormGDL_ErrIO", 2},
                      FaultCase{"picture wrong sum", TransferKind::Picture, AckFault::BadSum, 0,
                                TransferFault::AckSum, "_Err_CheckSum", 2},
                      FaultCase{"picture missing acknowledgement", TransferKind::Picture,
                                AckFault::Silent, 0, TransferFault::AckMissing, "FormGDL_ErrIO", 2},
                      FaultCase{"picture half an acknowledgement", TransferKind::Picture,
                                AckFault::Short, 0, TransferFault::AckMissing, "FormGDL_ErrIO", 2},
                      FaultCase{"picture wrong echo", TransferKind::Picture, AckFault::Echo, 0,
                                TransferFault::AckEcho, "FormGDL_ErrIO", 2},
                      FaultCase{"picture drop mid-transfer", TransferKind::Picture, AckFault::Drop,
                                0, TransferFault::WriteFailed, "FormGDL_ErrIO", 1},
                      FaultCase{"picture slow acknowledgement in time", TransferKind::Picture,
                                AckFault::Slow, 4, TransferFault::None, "", 3},
                      FaultCase{"picture acknowledgement too slow", TransferKind::Picture,
                                AckFault::Slow, 5, TransferFault::AckMissing, "FormGDL_ErrIO", 2},
                      FaultCase{"font NG status", TransferKind::Font, AckFault::Refused, 0,
                                TransferFault::AckRefused, "FormDownloadFont_ErrIO", 2},
                      FaultCase{"font wrong sum", TransferKind::Font, AckFault::BadSum, 0,
                                TransferFault::AckSum, "_Err_CheckSum", 2},
                      FaultCase{"font drop mid-transfer", TransferKind::Font, AckFault::Drop, 0,
                                TransferFault::WriteFailed, "FormDownloadFont_ErrIO", 1},
                      FaultCase{"font library wrong echo", TransferKind::FontLibrary,
                                AckFault::Echo, 0, TransferFault::AckEcho, "FormGDL_ErrIO", 2},
                      FaultCase{"font library acknowledgement too slow", TransferKind::FontLibrary,
                                AckFault::Slow, 5, TransferFault::AckMissing, "FormGDL_ErrIO", 2}));

// The callback fires after each acknowledged packet. Cancelling inside it once two packets are
// sent stops the run before packet 3, so 5000 bytes (five packets) end Cancelled with two writes
// and two callbacks.
TEST_F(TransferTest, ProgressAfterEveryPacketAndCancelBetweenPackets) {
    std::vector<TransferProgress> seen;
    control.onProgress = [&](const TransferProgress& p) {
        seen.push_back(p);
        if (p.packetsSent == 2)
            control.requestCancel();
    };
    EXPECT_EQ(run(TransferKind::Picture, sample(5000)), TransferState::Cancelled);
    // Packet 2 was acknowledged; packet 3 never went.
    EXPECT_EQ(printer->packets.size(), 2u);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].packetsSent, 1);
    EXPECT_EQ(seen[0].packetCount, 5);
    EXPECT_EQ(seen[0].bytesSent, 1024);
    EXPECT_EQ(seen[1].bytesSent, 2048);
    EXPECT_EQ(seen[1].dataSize, 5000);
    // No queued reply is left on the scripted printer once the cancelled run ends.
    EXPECT_TRUE(printer->pending.empty());
}

// The transfer steps one packet at a time for a front end that drives it.
TEST_F(TransferTest, StepSendsOnePacketAtATime) {
    // 3000 bytes give three packets (1024, 1024, 952). step() reports Running until the last
    // packet, and once Done a further step writes nothing.
    TransferRunner runner(TransferKind::Font, sample(3000), io, clock, control);
    EXPECT_EQ(runner.packetCount(), 3);
    EXPECT_EQ(runner.step(), TransferState::Running);
    EXPECT_EQ(printer->packets.size(), 1u);
    EXPECT_EQ(runner.step(), TransferState::Running);
    EXPECT_EQ(runner.step(), TransferState::Done);
    EXPECT_EQ(runner.step(), TransferState::Done);
    EXPECT_EQ(printer->packets.size(), 3u);
}

// An I/O whose reads deliver all 12 bytes of the acknowledgement and still
// report failure (the printer library never does; another transport may).
class FailingReadIo final : public PrinterIo {
  public:
    int createPrinter() override { return 0; }
    int openPort() override { return 0; }
    void closePort() override {}
    int openConnection(bool) override { return 0; }
    void closeConnection() override {}
    void releaseConnection() override {}
    int sendRequest(const Bytes&) override { return 0; }
    // Every value question fails with -8; the transfer path tested here does not use it.
    ValueReply askValue(const std::string&) override { return {{}, -8}; }
    int writeData(const std::uint8_t* data, int count) override {
        last.assign(data, data + count);
        return 0;
    }
    using PrinterIo::writeData;
    // Answers with an acknowledgement that echoes the last written packet but has status NG and a
    // corrupted sum, and reports a timeout although all 12 bytes arrived.
    ReadResult readRetry(std::uint8_t* buffer, int, int, int) override {
        auto ack = encodeAcknowledgement(last.data(), 0x4E47);  // status "NG"
        ack[10] ^= 0xFF;                                        // and a wrong sum
        std::copy(ack.begin(), ack.end(), buffer);
        return {12, device::kTimeout};
    }
    // The most recent packet written, kept so readRetry can echo it.
    Bytes last;
};

// The run still completes both packets of 2000 bytes despite the NG status and wrong sum, so a
// read that reports failure is judged by its echo alone.
TEST_F(TransferTest, EchoFromAFailedReadIsAccepted) {
    FailingReadIo failing;
    TransferRunner runner(TransferKind::Font, sample(2000), failing, clock, control);
    EXPECT_EQ(runner.run(), TransferState::Done);
    EXPECT_EQ(runner.packetsSent(), 2);
}

}  // namespace
}  // namespace vexa::downloads
