// Picture and font-library downloads end to end over the real transport and
// the scripted printer, and the font test print.
#include <QImage>

#include "download_printer.h"
#include "downloads/font_library.h"
#include "downloads/picture_download.h"
#include "imaging/picture_reader.h"

namespace vexa::downloads {
namespace {

using test::AckFault;
using test::keysOf;

// Builds on the DownloadFixture context, transport, scripted printer, clock and directory, adding
// a picture reader and a transfer control shared by every download in a test.
class StoredDownloadTest : public test::DownloadFixture {
  protected:
    // A white picture, black in its first column.
    std::string picture(const std::string& name, int w, int h) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::white);
        for (int y = 0; y < h; ++y)
            img.setPixelColor(0, y, Qt::black);
        const std::string path = dir.file(name);
        EXPECT_TRUE(img.save(QString::fromStdString(path), "PNG"));
        return path;
    }
    // The default remaining capacity is 1 << 20 = 1048576 bytes, far more than any test picture
    // needs.
    StoredDownloadResult downloadPng(const std::string& path, long long remaining = 1 << 20) {
        PictureDownloadRequest r;
        r.path = path;
        r.remainingCapacity = remaining;
        return downloadPicture(ctx, io, reader, r, control);
    }

    imaging::QtPictureReader reader;
    TransferControl control;
};

// The 100 x 50 picture becomes the 732-byte bitmap worked out in the bitmap tests. As a picture it
// gets one packet, and its stored name takes the E_ prefix and the .GRF ending. The printer is
// asked for its dpi first, then the download starts, then the list and both capacities are read
// back.
TEST_F(StoredDownloadTest, PictureGoesInAsOnePacket) {
    printer->values["bitmaps"] = "E_logo.GRF,R_old.GRF";
    const auto r = downloadPng(picture("logo.png", 100, 50));
    EXPECT_EQ(r.outcome, StoredDownloadOutcome::Done);
    EXPECT_EQ(keysOf(r.notices), std::vector<std::string>{"_DownloadSuccess"});
    EXPECT_EQ(r.storedName, "E_logo.GRF");
    EXPECT_EQ(r.dataSize, 732);
    EXPECT_EQ(r.packetCount, 1);
    EXPECT_EQ(printer->requests,
              (std::vector<std::string>{
                  "getval \"dpi\"", "do \"download\" \"bitmaps\" \"E_logo.GRF\"",
                  "getval \"bitmaps\"", "getval \"use_capacity\"", "getval \"remain_capacity\""}));
    // Each pair is a packet index and its data length.
    EXPECT_EQ(packetShapes(), (std::vector<std::pair<std::uint32_t, int>>{{0, 732}}));
    // The bitmap as received: header, then row 0 begins with one black dot.
    ASSERT_EQ(printer->received.size(), 732u);
    // The first row byte 0x80 is the black dot of column 0.
    EXPECT_EQ(Bytes(printer->received.begin(), printer->received.begin() + 6),
              (Bytes{13, 0, 7, 0, 0x80, 0x00}));
    // The filler of pictures is 00.
    EXPECT_EQ(printer->packets[0][10 + 732], 0x00);
    ASSERT_TRUE(r.entries);
    EXPECT_EQ(r.entries->size(), 2u);
    ASSERT_TRUE(r.space);
    EXPECT_EQ(r.space->remaining, 1048576);
    EXPECT_FALSE(portOpen());
    // 100 ms before the "OK", 200 ms after the packet, 1000 ms after the
    // last, 50 ms before each of the three replies after it, 50 ms for "dpi".
    EXPECT_EQ(clock.sleptMs(), 50u + 100 + 200 + 1000 + 3 * 50);
}

// The check refuses only a capacity smaller than the bitmap: 731 is refused before any packet is
// sent, and exactly 732 is accepted.
TEST_F(StoredDownloadTest, CapacityOfExactlyThePictureIsEnough) {
    const std::string path = picture("logo.png", 100, 50);
    const auto refused = downloadPng(path, 731);
    EXPECT_EQ(refused.outcome, StoredDownloadOutcome::NoSpace);
    EXPECT_EQ(keysOf(refused.notices), std::vector<std::string>{"mNoSP"});
    EXPECT_EQ(refused.notices[0].kind, NoticeKind::Warning);
    EXPECT_TRUE(printer->packets.empty());
    EXPECT_FALSE(portOpen());
    EXPECT_EQ(downloadPng(path, 732).outcome, StoredDownloadOutcome::Done);
}

// 865 dots is one past the 864 limit at the default resolution, but within the 1248 limit at 300
// dpi.
TEST_F(StoredDownloadTest, WidthLimitFollowsTheResolution) {
    const std::string path = picture("wide.png", 865, 4);
    const auto at203 = downloadPng(path);
    EXPECT_EQ(at203.outcome, StoredDownloadOutcome::TooWide);
    EXPECT_EQ(keysOf(at203.notices), std::vector<std::string>{"_E_ITW"});
    EXPECT_FALSE(portOpen());
    printer->values["dpi"] = "300";
    EXPECT_EQ(downloadPng(path).outcome, StoredDownloadOutcome::Done);
    // 2.5 x 500 = 1250 dots: too wide even at 300 dpi.
    PictureDownloadRequest r;
    r.path = picture("w500.png", 500, 4);
    r.magnification = Magnification{5};
    r.remainingCapacity = 1 << 20;
    EXPECT_EQ(downloadPicture(ctx, io, reader, r, control).outcome, StoredDownloadOutcome::TooWide);
}

// Every refusal happens before any request reaches the printer, as the check after the loop shows.
// Only the two unreadable files open the port first.
TEST_F(StoredDownloadTest, RefusalsBeforeAnythingIsSent) {
    const struct {
        std::string path;
        StoredDownloadOutcome outcome;
        std::string key;
        bool opened;
    } cases[] = {
        {"", StoredDownloadOutcome::Nothing, "", false},
        {dir.file("my logo.png"), StoredDownloadOutcome::BadName, "msgASCIIFileName", false},
        {dir.file(std::string(29, 'a') + ".png"), StoredDownloadOutcome::BadName,
         "_Err_FileNameLength", false},
        {dir.file("missing.png"), StoredDownloadOutcome::Missing, "_Err_FileNotExist", false},
        {dir.write("notes.txt", "text"), StoredDownloadOutcome::NotConvertible, "_E_IC", true},
        {dir.write("broken.png", "not a picture"), StoredDownloadOutcome::NotConvertible, "_E_IC",
         true},
    };
    for (const auto& c : cases) {
        // The open count is reset for each row, so each row's opened flag reflects only its own
        // download.
        printer->opens = 0;
        const auto r = downloadPng(c.path);
        EXPECT_EQ(r.outcome, c.outcome) << c.path;
        EXPECT_EQ(keysOf(r.notices),
                  c.key.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.key})
            << c.path;
        EXPECT_EQ(printer->opens > 0, c.opened) << c.path;
        EXPECT_FALSE(portOpen());
    }
    EXPECT_TRUE(printer->requests.empty());
}

// A failed open reports code -4 with a cause line. A missing reply to the download command stops
// before any packet.
TEST_F(StoredDownloadTest, PortAndStartFailures) {
    const std::string path = picture("logo.png", 10, 10);
    printer->failOpen = true;
    auto r = downloadPng(path);
    EXPECT_EQ(r.outcome, StoredDownloadOutcome::OpenFailed);
    EXPECT_EQ(r.notices.at(0).text, "_Err_OpenPort:-4\n_Err_Cause_Other");

    printer->failOpen = false;
    printer->answerDownload = false;
    r = downloadPng(path);
    EXPECT_EQ(r.outcome, StoredDownloadOutcome::NoDownloadOk);
    EXPECT_EQ(keysOf(r.notices), std::vector<std::string>{"FormGDL_ErrIO"});
    EXPECT_TRUE(printer->packets.empty());
    EXPECT_FALSE(portOpen());
}

// A bad acknowledgement sum on packet 0 fails the transfer. The list is not read back afterwards,
// and the port is still closed.
TEST_F(StoredDownloadTest, PacketFaultClosesTheConnection) {
    printer->fault = AckFault::BadSum;
    printer->faultAt = 0;
    const auto r = downloadPng(picture("logo.png", 10, 10));
    EXPECT_EQ(r.outcome, StoredDownloadOutcome::Failed);
    EXPECT_EQ(r.fault, TransferFault::AckSum);
    EXPECT_EQ(keysOf(r.notices), std::vector<std::string>{"_Err_CheckSum"});
    EXPECT_FALSE(r.entries);
    EXPECT_FALSE(portOpen());
}

// The cancel is requested before the call, so no packet goes out and no notice is given. The next
// action must still open the printer afresh.
TEST_F(StoredDownloadTest, CancelReleasesTheConnectionAndTheNextActionWorks) {
    control.requestCancel();
    const auto r = downloadPng(picture("logo.png", 10, 10));
    EXPECT_EQ(r.outcome, StoredDownloadOutcome::Cancelled);
    EXPECT_TRUE(r.notices.empty());
    EXPECT_TRUE(printer->packets.empty());
    EXPECT_FALSE(portOpen());
    EXPECT_FALSE(t.hasPrinter(device::LibraryKind::Tspl));  // the printer object is given up too
    EXPECT_TRUE(showSpace(ctx, io, Storage::Flash).space.ok);
}

// Font libraries take no picture reader: the file bytes are sent as they are.
class FontLibraryTest : public StoredDownloadTest {
  protected:
    StoredDownloadResult download(const std::string& path, long long remaining = 1 << 20) {
        FontLibraryRequest r;
        r.path = path;
        r.remainingCapacity = remaining;
        return downloadFontLibrary(ctx, io, r, control);
    }
};

// 2048 bytes are a whole multiple of 1024, so the WholePlusOne rule adds an empty third packet.
// The received bytes still equal the file exactly.
TEST_F(FontLibraryTest, TwoKilobytesGoAsThreePackets) {
    printer->values["fonts"] = "E_f1.ttf";
    const std::string data(2048, 'x');
    const auto r = download(dir.write("f1.ttf", data));
    EXPECT_EQ(r.outcome, StoredDownloadOutcome::Done);
    EXPECT_EQ(r.storedName, "E_f1.ttf");
    EXPECT_EQ(packetShapes(),
              (std::vector<std::pair<std::uint32_t, int>>{{0, 1024}, {1, 1024}, {2, 0}}));
    EXPECT_EQ(printer->received, Bytes(data.begin(), data.end()));
    EXPECT_EQ(printer->requests.front(), "do \"download\" \"fonts\" \"E_f1.ttf\"");
    EXPECT_EQ(printer->requests[1], "getval \"fonts\"");
    ASSERT_TRUE(r.entries);
    EXPECT_EQ(r.entries->at(0).name, "f1.ttf");
    EXPECT_FALSE(portOpen());
    EXPECT_EQ(downloadTotalText(ctx, r.packetCount), "FormDLF_DLI2");
}

// 100 bytes do not fit in 99. Five slow reads fail the transfer with an I/O notice, and each
// failure leaves the port closed.
TEST_F(FontLibraryTest, FailuresOfItsOwn) {
    const std::string path = dir.write("f.prtf", std::string(100, 'p'));
    EXPECT_EQ(download(path, 99).outcome, StoredDownloadOutcome::NoSpace);
    EXPECT_FALSE(portOpen());
    printer->fault = AckFault::Slow;
    printer->slowReads = 5;
    const auto slow = download(path);
    EXPECT_EQ(slow.outcome, StoredDownloadOutcome::Failed);
    EXPECT_EQ(keysOf(slow.notices), std::vector<std::string>{"FormGDL_ErrIO"});
    EXPECT_FALSE(portOpen());
    EXPECT_EQ(download(dir.file("gone.ttf")).outcome, StoredDownloadOutcome::Missing);
}

TEST_F(FontLibraryTest, ShowingTheWindowListsAndSizes) {
    printer->values["fonts"] = "R_a.ttf,E_b.ttf";
    const FontManagerView view = loadFontManager(ctx, io);
    ASSERT_TRUE(view.entries);
    // The R_ prefix of the first listed font gives Ram storage.
    EXPECT_EQ(view.entries->at(0).storage, Storage::Ram);
    EXPECT_TRUE(view.space.ok);
    EXPECT_FALSE(portOpen());
}

// The default protocol gives SIZE, CLS, TEXT and PRINT lines. Protocol 4 gives ^XA lines naming
// the font with its E_ prefix. The KD-200 model has its own lines with ^CI28 and the E: form.
TEST_F(FontLibraryTest, TestPrintOfEachKind) {
    const StoredEntry font{Storage::Flash, "f1.ttf"};
    FontTestRequest request;
    request.text = "ABC";
    request.widthMm = 40;
    request.heightMm = 30;
    auto r = printFontTest(ctx, io, &font, request);
    EXPECT_TRUE(r.sent);
    ASSERT_EQ(printer->others.size(), 1u);
    EXPECT_EQ(std::string(printer->others[0].begin(), printer->others[0].end()),
              "SIZE 40 mm,30 mm\r\nCLS\r\nTEXT 10,10,\"f1.ttf\",0,48,48,\"ABC\"\r\nPRINT 1,1\r\n");
    EXPECT_FALSE(portOpen());

    ctx.printer.currentSdk = app::protocolOfNumber(4);
    r = printFontTest(ctx, io, &font, request);
    EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()),
              "^XA\r\n^A@N,50,50,E_f1.ttf\r\n^FO100,100\r\n^FDABC^FS\r\n^XZ\r\n");

    ctx.printer.currentModel = "KD-200";  // its own lines, whatever the protocol
    ctx.printer.currentSdk = app::protocolOfNumber(1);
    request.text = "\xE4\xB8\xAD";  // one Chinese character, sent as UTF-8
    request.utf8 = true;
    r = printFontTest(ctx, io, &font, request);
    EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()),
              "^XA\r\n^CI28\r\n^FO50,50\r\n^A@N,40,40,E:f1.ttf\r\n^FD\xE4\xB8\xAD^FS\r\n^XZ\r\n");

    // The same character in the printer code page (GBK).
    request.utf8 = false;
    // With utf8 false, the same character is converted to the printer code page before sending.
    r = printFontTest(ctx, io, &font, request);
    EXPECT_NE(std::string(r.bytes.begin(), r.bytes.end()).find("^FD\xD6\xD0^FS"),
              std::string::npos);
}

// A quote, a line break or 256 characters are refused before the port is opened, and a null font
// never opens it.
TEST_F(FontLibraryTest, TestPrintRefusalsAndSizes) {
    const StoredEntry font{Storage::Flash, "f1.ttf"};
    FontTestRequest request;
    request.text = "say \"hi\"";
    auto r = printFontTest(ctx, io, &font, request);
    EXPECT_FALSE(r.sent);
    ASSERT_EQ(r.notices.size(), 1u);
    EXPECT_EQ(r.notices[0].key, "");
    request.text = "two\r\nlines";
    EXPECT_FALSE(printFontTest(ctx, io, &font, request).sent);
    request.text = std::string(256, 'a');
    EXPECT_FALSE(printFontTest(ctx, io, &font, request).sent);
    EXPECT_EQ(printer->opens, 0);
    EXPECT_FALSE(printFontTest(ctx, io, nullptr, FontTestRequest{}).opened);

    // The fields clamp when they are left; the test print clamps the same way.
    EXPECT_EQ(clampSizeField("5", kMinPrintableMm, 72), 10);
    EXPECT_EQ(clampSizeField("300", kMinPrintableMm, kMaxPrintableHeightMm), 210);
    EXPECT_EQ(clampSizeField("", kMinPrintableMm, 72), 10);
    EXPECT_EQ(clampSizeField("55", kMinPrintableMm, 72), 55);
    request.text = "A";
    request.widthMm = 5;
    request.heightMm = 300;
    r = printFontTest(ctx, io, &font, request);
    EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.begin() + 18), "SIZE 10 mm,210 mm\r");
    // The size fields take digits and backspace but not a minus sign.
    EXPECT_TRUE(sizeFieldAccepts('7'));
    EXPECT_TRUE(sizeFieldAccepts('\b'));
    EXPECT_FALSE(sizeFieldAccepts('-'));

    // Printers that are neither TSPL nor ZPL have no test print.
    ctx.printer.currentSdk = app::protocolOfNumber(0);
    EXPECT_FALSE(offersFontTest(ctx));
    EXPECT_FALSE(printFontTest(ctx, io, &font, request).opened);
}

TEST_F(FontLibraryTest, WriteFailureShowsItsMessage) {
    const StoredEntry font{Storage::Flash, "f1.ttf"};
    FontTestRequest request;
    request.text = "A";
    printer->fault = AckFault::None;
    printer->dropped = false;
    // The port breaks as soon as it is opened.
    ASSERT_EQ(io.openConnection(false), 0);
    printer->dropped = true;
    const auto r = printFontTest(ctx, io, &font, request);
    EXPECT_FALSE(r.sent);
    EXPECT_EQ(keysOf(r.notices), std::vector<std::string>{"_Err_WriteData"});
    EXPECT_FALSE(portOpen());
}

}  // namespace
}  // namespace vexa::downloads
