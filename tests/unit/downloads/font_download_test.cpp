// Font download: the start request and its "OK", the states, every message
// of its failure table, over the real transport and the scripted printer.
#include <filesystem>

#include "download_printer.h"
#include "downloads/font_download.h"

namespace vexa::downloads {
namespace {

using test::AckFault;
using test::keysOf;

// Each test gets a fresh fixture. `control` is declared before `download` because members are
// initialised in declaration order, and `download` holds the fixture's `ctx` and `io` together
// with this `control`.
class FontDownloadTest : public test::DownloadFixture {
  protected:
    // Writes `size` copies of 'F' and returns the path. RunsFromStartToSuccess compares the
    // printer's received bytes against that same content.
    std::string fontFile(std::size_t size) {
        return dir.write("fonts/font.bin", std::string(size, 'F'));
    }
    TransferControl control;
    FontDownload download{ctx, io, control};
};

// Name lookup accepts "big5" and "Ascii" in any case but rejects "utf8". The command text between
// the frame's prefix and the CR LF is the same text the scripted printer records as the request in
// RunsFromStartToSuccess.
TEST(FontEncoding, ListAndArgument) {
    EXPECT_EQ(fontEncodingNames()[1], "BIG5");
    EXPECT_EQ(fontEncodingArgument(FontEncoding::Big5), "big5");
    EXPECT_EQ(fontEncodingFromName("big5"), FontEncoding::Big5);
    EXPECT_EQ(fontEncodingFromName("Ascii"), FontEncoding::Ascii);
    EXPECT_EQ(fontEncodingFromName("utf8"), std::nullopt);
    const commands::Frame f = fontDownloadRequest(FontEncoding::Big5, 936);
    ASSERT_TRUE(f.ok);
    const std::string wire(f.bytes.begin(), f.bytes.end());
    EXPECT_EQ(wire, "\x1B\x1C& V1 do \"userfont_download\" \"big5\"\r\n");
}

// `resize_file` sets the size without writing content. Exactly `kFontFileLimit` bytes passes
// (nullopt), one byte more gives `_Err_FileToBig`, and a path that was never written gives
// `_Err_FileNotExist`.
TEST_F(FontDownloadTest, ChooserTakesFilesUpToTheLimit) {
    const std::string path = dir.file("big.ttf");
    dir.write("big.ttf", "");
    std::filesystem::resize_file(path, kFontFileLimit);
    EXPECT_EQ(checkChosenFontFile(ctx, path), std::nullopt);
    std::filesystem::resize_file(path, kFontFileLimit + 1);
    EXPECT_EQ(checkChosenFontFile(ctx, path)->key, "_Err_FileToBig");
    EXPECT_EQ(checkChosenFontFile(ctx, dir.file("none.ttf"))->key, "_Err_FileNotExist");
}

// A file of 0 bytes was "downloaded successfully" with nothing stored: it is
// refused by the chooser and by the download, before the port opens.
TEST_F(FontDownloadTest, AnEmptyFileIsRefusedBeforeThePortOpens) {
    dir.write("empty.ttf", "");
    const std::string path = dir.file("empty.ttf");
    // The ASSERT guards the dereference on the next line.
    ASSERT_TRUE(checkChosenFontFile(ctx, path));
    EXPECT_EQ(checkChosenFontFile(ctx, path)->key, "_Err_FileEmpty");
    EXPECT_EQ(download.start(path, FontEncoding::Big5), FontDownloadOutcome::NotStarted);
    ASSERT_EQ(download.notices().size(), 1u);
    EXPECT_EQ(download.notices()[0].key, "_Err_FileEmpty");
    // Zero opens and no requests show that the empty check runs before the port is touched.
    EXPECT_EQ(printer->opens, 0);
    EXPECT_TRUE(printer->requests.empty());
}

TEST_F(FontDownloadTest, RunsFromStartToSuccess) {
    // 2500 bytes rounds up to 3 KB. A single `step` sends one packet, so the progress text reads
    // "1 of 3 KB": `{2}` is filled with packets sent and `{1}` with the total.
    EXPECT_EQ(download.start(fontFile(2500), FontEncoding::Big5), FontDownloadOutcome::Running);
    EXPECT_EQ(download.state(), DownloadState::Running);
    EXPECT_EQ(printer->requests, std::vector<std::string>{"do \"userfont_download\" \"big5\""});
    EXPECT_EQ(download.totalKilobytes(), 3);
    EXPECT_EQ(download.step(), DownloadState::Running);
    EXPECT_EQ(download.progressText("{2} of {1} KB"), "1 of 3 KB");
    EXPECT_EQ(control.progress().packetsSent, 1);
    EXPECT_EQ(download.run(), FontDownloadOutcome::Done);
    EXPECT_EQ(download.state(), DownloadState::Idle);
    EXPECT_EQ(keysOf(download.notices()), std::vector<std::string>{"_DownloadSuccess"});
    EXPECT_EQ(download.notices()[0].kind, NoticeKind::Success);
    EXPECT_EQ(printer->received, Bytes(2500, 'F'));
    EXPECT_FALSE(portOpen());
    // 100 ms before the "OK", 1000 ms after the first packet, 30 after the others.
    EXPECT_EQ(clock.sleptMs(), 100u + 1000 + 30 + 30);
}

TEST_F(FontDownloadTest, AnEmptyFileSendsNoPacket) {
    // It sent one empty packet and said "Done" with nothing stored.
    const auto r = downloadFont(ctx, io, fontFile(0), FontEncoding::Gbk, control);
    EXPECT_EQ(r.outcome, FontDownloadOutcome::NotStarted);
    EXPECT_TRUE(packetShapes().empty());
}

// One row of the start-failure table. `setUp` alters the printer script or printer state before
// `start`. `keys` lists the expected notice keys in order, and `firstText` is the first notice's
// full text.
struct StartCase {
    const char* name;
    void (*setUp)(test::PrinterScript&, app::PrinterState&);
    bool fileExists;
    FontDownloadOutcome outcome;
    std::vector<std::string> keys;
    std::string firstText;
};

TEST_F(FontDownloadTest, StartFailures) {
    const StartCase cases[] = {
        {"file missing",
         [](test::PrinterScript&, app::PrinterState&) {},
         false,
         FontDownloadOutcome::NotStarted,
         {"_Err_FileNotExist"},
         "_Err_FileNotExist"},
        {"port not opened",
         [](test::PrinterScript& p, app::PrinterState&) { p.failOpen = true; },
         true,
         FontDownloadOutcome::NotStarted,
         {"_Err_OpenPort"},
         "_Err_OpenPort\n_Err_Cause_Other"},
        // The printer object cannot be made; the start goes on and the open fails.
        {"no printer object",
         [](test::PrinterScript&, app::PrinterState& s) { s.sdkModelName = ""; },
         true,
         FontDownloadOutcome::NotStarted,
         {"_Err_CreatePrinter", "_Err_OpenPort"},
         "_Err_CreatePrinter:-2"},
        {"no OK",
         [](test::PrinterScript& p, app::PrinterState&) { p.answerDownload = false; },
         true,
         FontDownloadOutcome::NoStartOk,
         {"FormDownloadFont_ErrIO"},
         "FormDownloadFont_ErrIO"},
    };
    for (const auto& c : cases) {
        *printer = test::PrinterScript{};
        ctx.printer.sdkModelName = "WQ330";
        c.setUp(*printer, ctx.printer);
        const std::string path = c.fileExists ? fontFile(10) : dir.file("missing.bin");
        EXPECT_EQ(download.start(path, FontEncoding::Gbk), c.outcome) << c.name;
        EXPECT_EQ(keysOf(download.notices()), c.keys) << c.name;
        EXPECT_EQ(download.notices().front().text, c.firstText) << c.name;
        EXPECT_EQ(download.state(), DownloadState::Idle) << c.name;
        EXPECT_FALSE(portOpen()) << c.name;
        // No case may send a packet or leave the port open, whatever stage it failed at.
        EXPECT_TRUE(printer->packets.empty()) << c.name;
    }
    // An empty path yields `Nothing`, and the notices left by the last table case are gone, so
    // each `start` begins with an empty notice list.
    EXPECT_EQ(download.start("", FontEncoding::Gbk), FontDownloadOutcome::Nothing);
    EXPECT_TRUE(download.notices().empty());
}

TEST_F(FontDownloadTest, PacketFailureHaltsUntilStopped) {
    // With a bad-checksum acknowledgement at `faultAt` 1, two packets reach the printer before the
    // 3000-byte run fails with `AckSum`. The port is closed, but the state stays `Halted` rather
    // than `Idle`.
    printer->fault = AckFault::BadSum;
    printer->faultAt = 1;
    download.start(fontFile(3000), FontEncoding::Jis);
    EXPECT_EQ(download.run(), FontDownloadOutcome::Failed);
    EXPECT_EQ(download.state(), DownloadState::Halted);
    EXPECT_EQ(download.fault(), TransferFault::AckSum);
    EXPECT_EQ(keysOf(download.notices()), std::vector<std::string>{"_Err_CheckSum"});
    EXPECT_EQ(printer->packets.size(), 2u);
    EXPECT_FALSE(portOpen());
    // Steps do nothing more while halted; the button press stops without a message.
    EXPECT_EQ(download.step(), DownloadState::Halted);
    // Stopping from `Halted` returns to `Idle` and adds no notice, so the single checksum notice
    // is still the only one.
    download.stop();
    EXPECT_EQ(download.state(), DownloadState::Idle);
    EXPECT_EQ(download.notices().size(), 1u);
}

TEST_F(FontDownloadTest, CancelBetweenPacketsClosesThePortQuietly) {
    // `onProgress` is called after each packet. Cancelling once the first packet has been counted
    // means the 5000-byte file is cut short after one packet, with no notices and the port closed.
    control.onProgress = [&](const TransferProgress& p) {
        if (p.packetsSent == 1)
            control.requestCancel();
    };
    const auto r = downloadFont(ctx, io, fontFile(5000), FontEncoding::Euc, control);
    EXPECT_EQ(r.outcome, FontDownloadOutcome::Cancelled);
    EXPECT_TRUE(r.notices.empty());
    EXPECT_EQ(r.packetsSent, 1);
    EXPECT_EQ(printer->packets.size(), 1u);
    EXPECT_FALSE(portOpen());
}

}  // namespace
}  // namespace vexa::downloads
