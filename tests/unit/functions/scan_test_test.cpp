// The scan test: the size checks, the label of a reply, and the attempts on
// a scripted printer (the clock is fake: the pauses take no time).
#include "functions/scan_test.h"

#include "functions_fixture.h"

namespace vexa::functions {
namespace {

using test::bytesOf;
using vexa::test::ByteVec;

class ScanTest : public test::FunctionsFixture {
  protected:
    // Texts for the size checks and the attempt message. The %s and {0}/{1} forms are what the
    // scan code fills.
    ScanTest() {
        for (const char* key : {"FormScanTest_MSGInvalidWidth", "FormScanTest_MSGInvalidHeight"})
            ctx.texts[key] = key;
        ctx.texts["FormScanTest_MSGWidthLimit"] = "at most %smm";
        ctx.texts["FormScanTest_Waiting"] = "attempt {0} of {1}";
        select(netRow("S9"));
    }
    // Collects each message the job waits report, so tests can see the attempt counter.
    ScanResult scan(const ScanLabel& label = {}) {
        device::JobWaits waits(t, [this](const std::string& s) { said.push_back(s); });
        return runScanTest(waits, label);
    }
    std::vector<std::string> said;
};

TEST_F(ScanTest, WidthAndHeightChecks) {
    struct Case {
        std::string width, height;
        std::optional<std::string> message;
    };
    // 108 mm is the widest width accepted, and blanks around a number are allowed. A height with a
    // line break and more text is refused, so only a number reaches the SIZE command.
    const Case cases[] = {
        {"108", "30", std::nullopt},
        {" 50 ", "30", std::nullopt},
        {"109", "30", "at most 108mm"},
        {"abc", "30", "FormScanTest_MSGInvalidWidth"},
        {"", "30", "FormScanTest_MSGInvalidWidth"},
        {"50", "30 mm\r\nSELFTEST", "FormScanTest_MSGInvalidHeight"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width + "/" + c.height);
        const auto n = checkScanLabel(ctx, {c.width, c.height});
        ASSERT_EQ(n.has_value(), c.message.has_value());
        if (n) {
            EXPECT_EQ(n->text, *c.message);
        }
    }
    // The limit reaches the message as its argument, which fills %s.
    EXPECT_EQ(checkScanLabel(ctx, {"109", "30"})->args, std::vector<std::string>{"108"});
}

TEST(ScanProgram, TwoLinesAtTenAndFifty) {
    // The explicit length keeps the trailing NUL, where a plain literal would end. scannedLines
    // splits on CR LF and drops the NUL.
    const auto lines = scannedLines(bytesOf(std::string("123\r\nABC\0", 9)));
    EXPECT_EQ(lines, (std::vector<std::string>{"123", "ABC"}));
    // Line n prints at y 10 + 40n, which gives 10 and 50.
    EXPECT_EQ(toString(scanResultProgram({"50", "30"}, lines)),
              "CLS\r\nSIZE 50 mm,30 mm\r\nTEXT 10,10,\"9\",0,50,50,\"123\"\r\n"
              "TEXT 10,50,\"9\",0,50,50,\"ABC\"\r\n"
              "PRINT 1\r\n");
    // A quote of the scanned code cannot end the text early.
    EXPECT_EQ(toString(scanResultProgram({"50", "30"}, {"A\"B"})),
              "CLS\r\nSIZE 50 mm,30 mm\r\nTEXT 10,10,\"9\",0,50,50,\"A\\[\"]B\"\r\nPRINT 1\r\n");
    // 26 bytes: 6 of prefix, 4 for " do ", 14 for the quoted name and 2 for CR LF. The size check
    // shows the hex escapes end where intended.
    EXPECT_EQ(scanRequest(), bytesOf("\x1B\x1C& V1 do \"scan_trigger\"\r\n"));
    EXPECT_EQ(scanRequest().size(), 26u);
}

TEST_F(ScanTest, PrintsWhatTheScannerRead) {
    // One reply ends the scan at the first attempt. The request and then the print program go over
    // one port session.
    line->reply(bytesOf("123\r\nABC"));
    const ScanResult r = scan();
    EXPECT_EQ(r.outcome, ScanOutcome::Printed);
    EXPECT_EQ(r.attempts, 1);
    ASSERT_EQ(line->writes.size(), 2u);
    EXPECT_EQ(line->writes[0], scanRequest());
    EXPECT_EQ(toString(line->writes[1]), toString(scanResultProgram({}, {"123", "ABC"})));
    EXPECT_EQ(line->opens, 1);
    EXPECT_EQ(line->closes, 1);
    EXPECT_EQ(said.front(), "attempt 1 of 10");
}

TEST_F(ScanTest, TenAttemptsWithoutAReplyThenNothing) {
    const ScanResult r = scan();
    EXPECT_EQ(r.outcome, ScanOutcome::NothingScanned);
    EXPECT_EQ(r.attempts, 10);
    EXPECT_EQ(line->writes.size(), 10u) << "the scan request, once per attempt";
    // Each attempt: 100 ms, then ten looks 100 ms apart.
    EXPECT_EQ(clock.sleptMs(), 10u * 1100u);
    EXPECT_TRUE(r.notices.empty()) << "the window shows no box for it";
    EXPECT_EQ(said.back(), "attempt 10 of 10");
    // The port stays open across all ten attempts, so it closes once.
    EXPECT_EQ(line->closes, 1);
}

// Silent, silent, then answered: the count stops at the attempt that was answered.
TEST_F(ScanTest, TheThirdAttemptIsAnswered) {
    line->silent();
    line->silent();
    line->reply(bytesOf("X"));
    EXPECT_EQ(scan().attempts, 3);
}

TEST_F(ScanTest, StoppedAtTheNextPauseWithThePortClosed) {
    // The stop is requested from the second attempt's message. The scan sees it at the next pause,
    // before that attempt writes, so only the first request goes out; the port still closes.
    device::JobWaits waits(t, [this](const std::string& s) {
        if (s == "attempt 2 of 10")
            t.setStopRequested(true);  // the user closes the window
    });
    const ScanResult r = runScanTest(waits, {});
    // Clears the flag so that it does not carry into later use of the transport.
    t.setStopRequested(false);
    EXPECT_EQ(r.outcome, ScanOutcome::Stopped);
    EXPECT_EQ(line->writes.size(), 1u);
    EXPECT_EQ(line->closes, 1);
}

// The size check runs before any open. The open failure comes back as a notice, not as a box.
TEST_F(ScanTest, RefusedSizeSendsNothingAndAFailedOpenSaysSo) {
    EXPECT_EQ(scan({"109", "30"}).outcome, ScanOutcome::Refused);
    EXPECT_EQ(line->opens, 0);
    line->failOpen = true;
    const ScanResult r = scan();
    EXPECT_EQ(r.outcome, ScanOutcome::OpenFailed);
    EXPECT_EQ(r.notices.at(0).key, "_Err_OpenPort");
}

}  // namespace
}  // namespace vexa::functions
