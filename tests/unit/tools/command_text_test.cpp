// The command test's pages: hexadecimal and text and the way between them,
// the number fields, command files, and repeated sending on a scripted
// printer (fake clock).
#include "tools/command_text.h"

#include <sys/stat.h>

#include "../functions/functions_fixture.h"
#include "functions/command_test.h"

namespace vexa::tools {
namespace {

using functions::test::bytesOf;

class CommandText : public functions::test::FunctionsFixture {
  protected:
    CommandText() {
        // These texts fill the refusals checked below: in the 1252 case {0} becomes the character
        // with its code point and {1} the code page, giving "Ж (U+0416) not in 1252".
        ctx.texts["_Err_CodePageChar"] = "{0} not in {1}";
        ctx.texts["_Err_CodePageBytes"] = "no text in {0}";
        ctx.texts["_Err_FileToBig"] = "too large";
        // Every test starts on code page 936, so the Chinese round trip below encodes as two bytes
        // per character; the refusal test switches to 1252 and back.
        ctx.options.printerCodePage = 936;
    }
};

TEST_F(CommandText, HexAndTextRoundTrips) {
    struct Case {
        std::string text, hex;
    };
    // Each byte is written as two hex digits and a space, the last one included; a lone "\n" goes
    // out as 0D 0A and comes back as "\n"; empty text gives an empty page both ways.
    for (const Case& c : {Case{"ABC", "41 42 43 "}, Case{"中文", "D6 D0 CE C4 "},
                          Case{"A\nB", "41 0D 0A 42 "}, Case{"", ""}}) {
        SCOPED_TRACE(c.text);
        const PageText hex = textPageToHex(ctx, c.text);
        ASSERT_TRUE(hex.ok);
        EXPECT_EQ(hex.text, c.hex);
        const PageText back = hexPageToText(ctx, hex.text);
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.text, c.text);
    }
}

TEST_F(CommandText, BytesOfAPage) {
    // A 0x prefix and commas are accepted as well as lower case, runs of spaces and CRLF between
    // tokens.
    EXPECT_EQ(hexPageBytes(ctx, "0x1B,0x40").bytes, (Bytes{0x1B, 0x40}));
    EXPECT_EQ(hexPageBytes(ctx, " 1b 40\r\n0a ").bytes, (Bytes{0x1B, 0x40, 0x0A}));
    const PageBytes bad = hexPageBytes(ctx, "1B 4G 40");
    EXPECT_FALSE(bad.ok);
    // The refusal gives the zero-based position of the bad token ("4G" is token 1) and the token
    // itself after the bar.
    EXPECT_EQ(bad.refusal.text, "Command Error!1|4G");
    // Text pages are sent with each LF widened to CRLF.
    EXPECT_EQ(textPageBytes(ctx, "SIZE 40 mm\n").bytes, bytesOf("SIZE 40 mm\r\n"));
}

TEST_F(CommandText, WhatCannotBeConvertedStaysAsItIs) {
    ctx.options.printerCodePage = 1252;
    const PageText hex = textPageToHex(ctx, "Жук");
    EXPECT_FALSE(hex.ok);
    EXPECT_EQ(hex.refusal.text, "Ж (U+0416) not in 1252");
    ctx.options.printerCodePage = 936;
    // D6 is taken as the first byte of a two-byte character whose second byte never comes, so the
    // whole page is refused rather than half converted.
    const PageText text = hexPageToText(ctx, "41 D6");  // half of a double-byte character
    EXPECT_FALSE(text.ok);
    EXPECT_EQ(text.refusal.text, "no text in 936");
}

TEST(CommandFields, ChecksOnLeavingTheBoxes) {
    struct Case {
        std::string typed;
        int interval, length;
    };
    // An empty or zero entry falls back to 100 ms and 1 byte; the interval never drops below 100
    // (50 becomes 100) and the read length is capped at 256 (300 and 1000 become 256).
    for (const Case& c : {Case{"", 100, 1}, Case{"0", 100, 1}, Case{"50", 100, 50},
                          Case{"100", 100, 100}, Case{"300", 300, 256}, Case{"1000", 1000, 256}}) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(checkSendInterval(c.typed).value, c.interval);
        EXPECT_EQ(checkReadLength(c.typed).value, c.length);
    }
    EXPECT_EQ(checkReadLength("300").why, "above 256 bytes");
    EXPECT_FALSE(checkReadLength("12").adjusted);
}

TEST_F(CommandText, CommandFiles) {
    // The explicit length of 7 keeps the bytes exactly as given, the ESC byte and the CR LF pair
    // included.
    const std::string file = dir.write("cmd.bin", std::string("\x1B@AB\r\nC", 7));
    const CommandFile f = loadCommandFile(ctx, file);
    ASSERT_TRUE(f.ok) << f.error;
    EXPECT_EQ(commandFilePage(ctx, f.bytes, true), "1B 40 41 42 0D 0A 43 ");
    // The text view turns CR LF back into LF and leaves the ESC byte as it is.
    EXPECT_EQ(commandFilePage(ctx, f.bytes, false), "\x1B@AB\nC");

    EXPECT_NE(loadCommandFile(ctx, dir.path()).error.find("not a regular file"), std::string::npos);
    const std::string fifo = dir.path() + "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The FIFO has no writer, so opening and reading it could block; the loader has to refuse it
    // before reading.
    EXPECT_FALSE(loadCommandFile(ctx, fifo).ok) << "a pipe is not read (it could never end)";
    // One byte over kCommandFileLimit is refused with the fixture's "too large" text.
    const std::string big = dir.write("big.bin", std::string(kCommandFileLimit + 1, 'x'));
    EXPECT_NE(loadCommandFile(ctx, big).error.find("too large"), std::string::npos);
    EXPECT_FALSE(loadCommandFile(ctx, dir.path() + "missing").ok);
}

TEST_F(CommandText, RepeatedSendingCountsEveryTickAndReadsAfterEach) {
    select(netRow("WQ336"));
    functions::CommandTestSession session(t);
    // One scripted answer per send: a byte, nothing, another byte; the silent tick shows up as an
    // empty reply below.
    line->reply({0x01});
    line->silent();
    line->reply({0x03});
    device::JobWaits waits(t);
    std::vector<int> counts;
    // Sends three times with a 250 ms interval and reads up to 16 bytes after each; the callback
    // gets the running count.
    const functions::RepeatedSending r =
        functions::sendRepeatedly(session, waits, {0x1B, 0x1B, 0x08}, 250, 16, 3,
                                  [&](int sent, const Bytes&) { counts.push_back(sent); });
    EXPECT_EQ(r.sent, 3);
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(r.replies, (std::vector<Bytes>{{0x01}, {}, {0x03}}));
    // Fake time only: each of the three sends costs 350 ms, the 250 ms interval plus a further 100
    // ms.
    EXPECT_EQ(clock.sleptMs(), 3u * (250 + 100));
    EXPECT_TRUE(session.isOpen()) << "the port stays open between sends";

    // Stopped (the Stop button, the window closing): at the next pause.
    device::JobWaits stopping(t, [&](const std::string&) {});
    // A count of 0 does not end the loop here; only the stop request raised by the callback after
    // the second send does, and it takes effect before a third send.
    const functions::RepeatedSending s = functions::sendRepeatedly(
        session, stopping, {0x40}, 100, 0, 0, [&](int sent, const Bytes&) {
            if (sent == 2)
                t.setStopRequested(true);
        });
    // Cleared so that the stop request is not left set on t after this test.
    t.setStopRequested(false);
    EXPECT_EQ(s.sent, 2);
    EXPECT_TRUE(s.stopped);
}

}  // namespace
}  // namespace vexa::tools
