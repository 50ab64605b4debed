// Firmware: OTA frames and their CRC-32, package layouts, the transfers by
// OTA and as a package over the real transport and the scripted printer
// (every pause counted by the fake clock), the routing of the firmware
// buttons and the outside update program.
#include <sys/stat.h>

#include <filesystem>

#include "app/checksums.h"
#include "catalogue/catalogue.h"
#include "download_printer.h"
#include "downloads/firmware_package.h"
#include "downloads/firmware_route.h"
#include "downloads/firmware_update.h"
#include "downloads/ota_frame.h"
#include "downloads/update_program.h"

namespace vexa::downloads {
namespace {

using test::keysOf;

// Reads four bytes at `at` as a little-endian unsigned value, e.g. 00 20 00 00 gives 8192. The
// caller must leave four bytes from `at`. The tests read an OTA frame's offset at 17, its length
// at 21 and its CRC at 25, the same places the scripted port reads.
std::uint32_t le32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Byte i is (i * 13 + i / 251) & 0xFF: 0 gives 0, 1 gives 13, 251 gives 3264 & 0xFF = 192. Since
// 13 is odd, i * 13 alone would repeat every 256 bytes. The i / 251 term shifts it, so a chunk
// sent at the wrong offset still shows as a different image.
Bytes sample(std::size_t size) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<std::uint8_t>((i * 13 + i / 251) & 0xFF);
    return b;
}

// Writes v as four little-endian chars, negative values in two's complement: -4096 becomes 00 F0
// FF FF. The string is built with length 4, so zero bytes stay in it. This lets the script's
// string-valued getval answers carry binary numbers such as pack_length.
std::string le32Text(std::int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[static_cast<std::size_t>(i)] =
            static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
    return s;
}

// A section header: size, type, name and version (padded with blanks).
Bytes sectionHeader(std::int32_t size, std::int32_t type, std::string_view name,
                    std::string_view version) {
    // Layout: the size at 4..7, the type at 8..11, the name from 12 and the version from 44. Both
    // fields sit on blanks because the fill comes before the copies. A name longer than 32
    // characters would run into the version field.
    Bytes h(kSectionHeaderSize, 0);
    h[0] = 0xA5;  // not ours: passed on as it is
    const std::string s = le32Text(size), t = le32Text(type);
    std::copy(s.begin(), s.end(), h.begin() + 4);
    std::copy(t.begin(), t.end(), h.begin() + 8);
    std::fill(h.begin() + 12, h.end(), ' ');
    std::copy(name.begin(), name.end(), h.begin() + 12);
    std::copy(version.begin(), version.end(), h.begin() + 44);
    return h;
}

// Each pair is (declared size, payload bytes actually written), and these may differ so that
// broken packages can be built. {20, 19} claims one byte more than it holds. Section n gets type
// n, name "partn" and version "V1.n". Headers follow their payloads directly: with a 76-byte
// header and 100 payload bytes, the second header starts at 176.
Bytes package(const std::vector<std::pair<std::int32_t, std::size_t>>& sections) {
    Bytes out;
    int n = 0;
    for (const auto& [size, payload] : sections) {
        ++n;
        const Bytes h =
            sectionHeader(size, n, "part" + std::to_string(n), "V1." + std::to_string(n));
        out.insert(out.end(), h.begin(), h.end());
        const Bytes p = sample(payload);
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// ---- frames and files ----------------------------------------------------------

TEST(OtaFrame, CarriesOffsetLengthCrcAndTheChunk) {
    const std::string abc = "abc";
    const Bytes frame =
        encodeOtaFrame(8192, std::span(reinterpret_cast<const std::uint8_t*>(abc.data()), 3));
    // A frame is a 29-byte head followed by the chunk itself.
    ASSERT_EQ(frame.size(), 29u + 3);
    EXPECT_EQ(std::string(frame.begin(), frame.begin() + 17), "\x1B\x1C& V1 do \"ota\"\r\n");
    EXPECT_EQ(le32(frame, 17), 8192u);
    EXPECT_EQ(le32(frame, 21), 3u);
    // The CRC of the chunk sits at 25. The "123456789" check value below pins firmwareCrc32 on its
    // own, apart from framing.
    EXPECT_EQ(le32(frame, 25), 0x359A672Fu);
    EXPECT_EQ(std::string(frame.begin() + 29, frame.end()), "abc");
    const std::string digits = "123456789";
    EXPECT_EQ(app::firmwareCrc32(reinterpret_cast<const std::uint8_t*>(digits.data()), 9),
              0xD202D277u);
    // The empty chunk: CRC FF FF FF FF, no filler.
    const Bytes empty = encodeOtaFrame(0, {});
    // An empty chunk gives a frame that is only the head.
    EXPECT_EQ(empty.size(), 29u);
    EXPECT_EQ(le32(empty, 25), 0xFFFFFFFFu);
}

// checkOtaReply judges the reply bytes together with the count actually read. Seven bytes is
// Missing even when the content is right. A wrong third byte is Foreign. A nonzero byte 7 is
// Refused, and status 2 is enough.
TEST(OtaFrame, ReplyRule) {
    const struct {
        Bytes reply;
        int count;
        OtaReplyVerdict verdict;
    } cases[] = {
        {{0x1B, 0x1C, 0x26, 9, 9, 9, 9, 0}, 8, OtaReplyVerdict::Accepted},  // 3..6 not examined
        {{0x1B, 0x1C, 0x26, 0, 0, 0, 0, 0}, 7, OtaReplyVerdict::Missing},
        {{0x1B, 0x1C, 0x27, 0, 0, 0, 0, 0}, 8, OtaReplyVerdict::Foreign},
        {{0x1B, 0x1C, 0x26, 0, 0, 0, 0, 2}, 8, OtaReplyVerdict::Refused},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkOtaReply(c.reply.data(), c.count), c.verdict);
}

// sectionSteps is one step for the header plus one per started 1024 bytes: 0 gives 1, 1024 gives 2
// and 1025 gives 3. So 100 bytes take 2 steps and 3000 bytes take 4, 6 in all, the same count as
// the package writes checked further down.
TEST(PackageLayout, SectionsStepsAndRefusals) {
    // 100 and 3000 bytes: 1 + 1 + 1 + 3 steps; the second header at 176.
    const PackageLayout two = readPackageLayout(package({{100, 100}, {3000, 3000}}));
    ASSERT_TRUE(two.ok());
    EXPECT_EQ(two.steps, 6);
    ASSERT_EQ(two.sections.size(), 2u);
    EXPECT_EQ(two.sections[1].headerOffset, 176);
    EXPECT_EQ(two.sections[1].name, "part2");  // up to the first byte of 32 or less
    EXPECT_EQ(two.sections[1].version, "V1.2");
    EXPECT_EQ(two.sections[1].type, 2);
    EXPECT_EQ(two.sections[1].size, 3000);
    EXPECT_EQ(sectionSteps(0), 1);
    EXPECT_EQ(sectionSteps(1024), 2);
    EXPECT_EQ(sectionSteps(1025), 3);

    // Byte 12 is the first byte of the name field.
    Bytes high = package({{10, 10}});
    // 0xE9 comes out as C3 A9, the two-byte UTF-8 form of the code point of the same value.
    high[12] = 0xE9;  // a single-byte character above 127 becomes one character
    EXPECT_EQ(readPackageLayout(high).sections[0].name,
              "\xC3\xA9"
              "art1");

    // The refusal cases and what each shows. Declaring 20 bytes with 19 present runs past the end
    // in section 2. A size of -76 would lead back to the section's own header at 0. 75 zero bytes
    // are shorter than one header. 30 bytes left after a whole section are a cut second header.
    const struct {
        Bytes file;
        PackageProblem problem;
        int section;
    } refused[] = {
        {{}, PackageProblem::Empty, 0},
        {package({{10, 10}, {20, 19}}), PackageProblem::PastEnd, 2},
        {package({{-76, 0}, {5, 5}}), PackageProblem::NegativeSize, 1},
        {Bytes(75, 0), PackageProblem::CutHeader, 1},
        {[] {
             Bytes b = package({{10, 10}});
             b.resize(b.size() + 30, 0);
             return b;
         }(),
         PackageProblem::CutHeader, 2},
    };
    for (const auto& c : refused) {
        const PackageLayout l = readPackageLayout(c.file);
        // The problem's name is streamed so a failure shows which case broke.
        EXPECT_EQ(l.problem, c.problem) << packageProblemName(c.problem);
        EXPECT_EQ(l.problemSection, c.section) << packageProblemName(c.problem);
    }
}

// ---- the transfers ---------------------------------------------------------------

class FirmwareTest : public test::DownloadFixture {
  protected:
    // pack_length is answered with 4096 as four little-endian bytes, so OTA chunks are 4096 bytes
    // unless a test changes the value.
    FirmwareTest() {
        printer->values["pack_length"] = le32Text(4096);
        catalogue::catalogueOf(ctx);
    }
    // Both model fields are set together, as the fixture sets them.
    void model(const std::string& name) {
        ctx.printer.currentModel = name;
        ctx.printer.sdkModelName = name;
    }
    // Both wrappers pass the shared `control`, so a progress callback or a cancel request that a
    // test puts there reaches the transfer.
    FirmwareResult ota(const Bytes& image) { return updateByOta(ctx, io, image, control); }
    FirmwareResult sendPackage(const Bytes& file) {
        // sendPackage expects a well-formed package. Broken layouts are tested directly through
        // readPackageLayout.
        const PackageLayout layout = readPackageLayout(file);
        EXPECT_TRUE(layout.ok());
        return sendFirmwarePackage(ctx, io, file, layout, control);
    }
    // (offset, length) of every OTA frame written.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> frames() const {
        // Offsets and lengths are read back from the written bytes, at the same places the
        // scripted port decodes them.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        for (const Bytes& f : printer->otaFrames)
            out.emplace_back(le32(f, 17), le32(f, 21));
        return out;
    }

    TransferControl control;
};

// 10000 bytes split as 4096 + 4096 + 1808. Progress is reported after each frame as 4, 8 and then
// 10 KB for the whole 10000 bytes.
TEST_F(FirmwareTest, OtaTenThousandBytesInChunksOf4096) {
    model("P36");  // FTN_Dfu_Head_BinType1: "enter_ota", then the port again
    // After "enter_ota" the scripted port refuses the next two opens, so the third try at
    // reconnecting succeeds.
    printer->opensRefusedAfterOta = 2;
    std::vector<long long> kilobytes;
    control.onProgress = [&](const TransferProgress& p) { kilobytes.push_back(p.kilobytesSent); };
    const Bytes image = sample(10000);
    const FirmwareResult r = ota(image);
    EXPECT_EQ(r.outcome, FirmwareOutcome::Done);
    EXPECT_EQ(keysOf(r.notices), std::vector<std::string>{"_DownloadSuccess"});
    EXPECT_TRUE(r.updateMode);
    EXPECT_EQ(r.chunkSize, 4096);
    EXPECT_EQ(frames(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                            {0, 4096}, {4096, 4096}, {8192, 1808}}));
    EXPECT_EQ(printer->image, image);
    EXPECT_EQ(kilobytes, (std::vector<long long>{4, 8, 10}));
    EXPECT_EQ(otaProgressText("{2} of {1} KB", control.progress()), "10 of 10 KB");
    // After entering update mode, the chunk size is the only key/value request. The frames
    // themselves are recognised separately and are not counted as requests.
    EXPECT_EQ(printer->requests,
              (std::vector<std::string>{"do \"enter_ota\"", "getval \"pack_length\""}));
    EXPECT_FALSE(portOpen());
    // Three reconnects of 1000 ms (two refused), 50 ms before the chunk
    // size, 10 ms after each frame.
    EXPECT_EQ(clock.sleptMs(), 3 * 1000u + 50 + 3 * 10);
}

// U52P enters update mode by a raw command. The command lands in `others`, not in `requests`. The
// pause is 4000 ms, then 50 ms before the chunk size and 10 ms after the single frame.
TEST_F(FirmwareTest, OtaEntersUpdateModeByTheModelsCommand) {
    model("U52P");  // no "enter_ota": 1D 75 55 AA, 4 s, the port again
    const FirmwareResult r = ota(sample(100));
    EXPECT_EQ(r.outcome, FirmwareOutcome::Done);
    ASSERT_EQ(printer->others.size(), 1u);
    EXPECT_EQ(printer->others[0], (Bytes{0x1D, 0x75, 0x55, 0xAA}));
    EXPECT_EQ(printer->requests, std::vector<std::string>{"getval \"pack_length\""});
    EXPECT_EQ(frames(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 100}}));
    EXPECT_EQ(clock.sleptMs(), 4000u + 50 + 10);
}

// The port never opens again, so no frame is written. updateMode is still true because the printer
// was already told to enter update mode.
TEST_F(FirmwareTest, OtaGivesUpWhenThePrinterDoesNotComeBack) {
    model("P36");
    printer->opensRefusedAfterOta = 1000;
    const FirmwareResult r = ota(sample(100));
    EXPECT_EQ(r.outcome, FirmwareOutcome::NoUpdateMode);
    EXPECT_EQ(keysOf(r.notices), std::vector<std::string>{"FormDownloadFont_ErrIO"});
    EXPECT_TRUE(r.updateMode);
    EXPECT_TRUE(printer->otaFrames.empty());
    // One try a second until more than 15 s have passed.
    EXPECT_EQ(clock.sleptMs(), 16000u);
    EXPECT_FALSE(portOpen());
}

// Only a four-byte answer above zero is taken. Chunk size 1 sends a 3-byte image as three 1-byte
// frames. Zero, a negative value, a three-byte answer and no answer all stop before any frame.
TEST_F(FirmwareTest, OtaChunkSizeMustBeFourBytesAboveZero) {
    model("U52P");
    const struct {
        std::optional<std::string> reply;
        bool ok;
    } cases[] = {
        {le32Text(1), true},      {le32Text(0), false},
        {le32Text(-4096), false}, {std::string("\x00\x10\x00", 3), false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        // The script keeps its records across transfers, so each case clears the frames it counts.
        printer->otaFrames.clear();
        // Erasing the key leaves getval unanswered, which reads as a timeout.
        if (c.reply)
            printer->values["pack_length"] = *c.reply;
        else
            printer->values.erase("pack_length");
        const FirmwareResult r = ota(sample(3));
        EXPECT_EQ(r.outcome, c.ok ? FirmwareOutcome::Done : FirmwareOutcome::NoChunkSize);
        EXPECT_EQ(printer->otaFrames.size(), c.ok ? 3u : 0u);
        EXPECT_FALSE(portOpen());
    }
}

// One OTA fault case. `status` is the status byte given to the faulty frame. `reply`, when set,
// replaces that frame's whole reply. `lastQuietReads` is the number of quiet reads before the last
// frame's reply. `fault` is the expected outcome. `frames` is the number of frames expected to be
// written.
struct OtaFaultCase {
    const char* name;
    std::uint8_t status;
    std::optional<Bytes> reply;
    int lastQuietReads;
    TransferFault fault;
    std::size_t frames;
};

TEST_F(FirmwareTest, OtaReplyFaults) {
    model("U52P");
    const OtaFaultCase cases[] = {
        {"refused", 3, std::nullopt, 0, TransferFault::ReplyRefused, 2},
        {"foreign", 0, Bytes{0x1B, 0x1C, 0x00, 0, 0, 0, 0, 0}, 0, TransferFault::ReplyForeign, 2},
        {"short", 0, Bytes{0x1B, 0x1C, 0x26}, 0, TransferFault::ReplyMissing, 2},
        {"silent", 0, Bytes{}, 0, TransferFault::ReplyMissing, 2},
        // The last frame's reply may take 30 rounds of 5 reads; later is too late.
        {"last reply late", 0, std::nullopt, 149, TransferFault::None, 3},
        {"last reply too late", 0, std::nullopt, 150, TransferFault::ReplyMissing, 3},
    };
    for (const auto& c : cases) {
        // A failed case can leave replies queued in `pending`, and the next case must not read
        // them.
        printer->otaFrames.clear();
        printer->pending.clear();
        // Reply faults hit the second frame, at offset 4096, so the transfer stops after two
        // frames. The late-reply cases spoil no frame. They delay only the reply of the 1808-byte
        // last frame, which is shorter than the first. With 150 reads allowed, 149 quiet reads
        // leave the reply on the last allowed read, and 150 exhaust them all.
        printer->otaFaultAt = c.lastQuietReads ? 0xFFFFFFFF : 4096;
        printer->otaStatus = c.status;
        // An empty Bytes{} replaces the reply with nothing, so the port queues no reply at all
        // ("silent"). Three bytes give a short reply.
        printer->otaReply = c.reply;
        printer->lastReplyQuietReads = c.lastQuietReads;
        const FirmwareResult r = ota(sample(10000));
        EXPECT_EQ(printer->otaFrames.size(), c.frames) << c.name;
        EXPECT_EQ(r.fault, c.fault) << c.name;
        EXPECT_FALSE(portOpen()) << c.name;
        if (c.fault == TransferFault::None) {
            EXPECT_EQ(r.outcome, FirmwareOutcome::Done) << c.name;
            continue;
        }
        EXPECT_EQ(r.outcome, FirmwareOutcome::Failed) << c.name;
        EXPECT_EQ(keysOf(r.notices), std::vector<std::string>{"FormDownloadFont_ErrIO"}) << c.name;
        if (c.fault == TransferFault::ReplyRefused) {
            // faultCode carries the printer's refused status, the 3 set above.
            EXPECT_EQ(r.faultCode, 3) << c.name;
        }
    }
}

TEST_F(FirmwareTest, OtaStopsBetweenFramesAndSaysTheUpdateModeStays) {
    model("U52P");
    // Cancelling from the first progress report lets exactly one frame out. The stop notice
    // reports that the printer stays in update mode.
    control.onProgress = [&](const TransferProgress& p) {
        if (p.packetsSent == 1)
            control.requestCancel();
    };
    const FirmwareResult r = ota(sample(10000));
    EXPECT_EQ(r.outcome, FirmwareOutcome::Cancelled);
    EXPECT_EQ(printer->otaFrames.size(), 1u);
    EXPECT_EQ(keysOf(r.notices), std::vector<std::string>{"_Msg_FirmwareStopped"});
    EXPECT_TRUE(r.updateMode);
    EXPECT_FALSE(portOpen());
}

// Every text equals its key here, so the success notice shows as "_DownloadSuccess" followed by
// the restart hint's key.
TEST_F(FirmwareTest, PackageOfTwoSections) {
    model("KT-550");  // in UpdateRestart: the restart hint follows the success
    const Bytes file = package({{100, 100}, {3000, 3000}});
    std::vector<std::pair<int, long long>> seen;  // section, steps done
    control.onProgress = [&](const TransferProgress& p) {
        seen.emplace_back(p.section, p.packetsSent);
    };
    const FirmwareResult r = sendPackage(file);
    EXPECT_EQ(r.outcome, FirmwareOutcome::Done);
    ASSERT_EQ(r.notices.size(), 1u);
    EXPECT_EQ(r.notices[0].text, "_DownloadSuccess\r\nmsgRP");
    EXPECT_EQ(printer->requests, std::vector<std::string>{"do \"dfu\""});
    std::vector<std::size_t> writes;
    for (const Bytes& w : printer->packageWrites)
        writes.push_back(w.size());
    // Header, 100 payload bytes, header, then 3000 bytes as 1024 + 1024 + 952.
    EXPECT_EQ(writes, (std::vector<std::size_t>{76, 100, 76, 1024, 1024, 952}));
    EXPECT_EQ(printer->package, file);
    EXPECT_EQ(r.frameCount, 6);
    // There is one progress report per write, with its section. A last report with section 0
    // follows once the final verdict is in.
    EXPECT_EQ(seen, (std::vector<std::pair<int, long long>>{
                        {1, 1}, {1, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {0, 6}}));
    EXPECT_EQ(packageProgressText("{2}/{1}", control.progress()), "6/6");
    EXPECT_FALSE(portOpen());
    // 100 ms before each header's verdict, the chunks 10 ms apart, the
    // final verdict at the first read.
    EXPECT_EQ(clock.sleptMs(), 2 * 100u + 2 * 10);
}

// A header verdict stops the transfer straight after that header. A failure at section 2 leaves 3
// writes (header, payload, header). A failure at section 1 leaves only its header. A final verdict
// comes after all 6 writes.
TEST_F(FirmwareTest, PackageVerdicts) {
    model("KD-200");
    const struct {
        int section;  // 0: the final verdict
        std::uint8_t code;
        std::string key;
        std::size_t writes;
    } cases[] = {
        {2, 1, "FormGDL_err_Type", 3},         {2, 2, "FormGDL_err_Head", 3},
        {1, 3, "FormGDL_err_Crc", 1},          {0, 4, "FormGDL_err_Storage ", 6},
        {0, 5, "FormGDL_err_StorageCheck", 6}, {0, 6, "FormGDL_err_Name", 6},
        {0, 9, "FormGDL_err_Other", 6},
    };
    for (const auto& c : cases) {
        printer->packageWrites.clear();
        // The package-mode counters persist in the script, so they are reset for each case. "dfu"
        // turns package mode on again for each transfer.
        printer->sections = 0;
        printer->payloadLeft = 0;
        printer->pending.clear();
        printer->verdictSection = c.section;
        printer->verdictCode = c.code;
        // Only the verdict under test is nonzero. In the header cases the final verdict is 0 and
        // is never reached.
        printer->finalVerdict = c.section == 0 ? c.code : 0;
        const FirmwareResult r = sendPackage(package({{100, 100}, {3000, 3000}}));
        EXPECT_EQ(r.outcome, FirmwareOutcome::Failed) << int(c.code);
        EXPECT_EQ(keysOf(r.notices), std::vector<std::string>{c.key});
        EXPECT_EQ(r.faultCode, c.code);
        EXPECT_EQ(r.faultSection, c.section);
        EXPECT_EQ(printer->packageWrites.size(), c.writes) << int(c.code);
        EXPECT_FALSE(portOpen());
    }
    // Verdict code 3 maps to the CRC fault, matching the key FormGDL_err_Crc above.
    EXPECT_EQ(verdictFault(3), TransferFault::VerdictCrc);
}

// The first read of the final verdict comes with no pause. Each further read follows 1000 ms, up
// to 101 reads and 100000 ms. Three quiet reads put the verdict on the fourth read, after 3000 ms.
// The extra 100 ms in the check below is the one header's verdict pause. A single 10-byte chunk
// adds no gap between chunks.
TEST_F(FirmwareTest, PackageFinalVerdictWaitsUpTo101Reads) {
    model("KD-200");
    const struct {
        int quietReads;
        std::optional<std::uint8_t> verdict;
        FirmwareOutcome outcome;
        std::uint64_t waitedMs;
    } cases[] = {
        {3, 0, FirmwareOutcome::Done, 3000},
        // The 101st read still counts: the printer said yes.
        {100, 0, FirmwareOutcome::Done, 100000},
        {101, 0, FirmwareOutcome::Failed, 100000},
        {0, std::nullopt, FirmwareOutcome::Failed, 100000},
    };
    for (const auto& c : cases) {
        // Section and payload counters from the previous case would otherwise make the port treat
        // the new header as payload.
        printer->sections = 0;
        printer->payloadLeft = 0;
        printer->finalQuietReads = c.quietReads;
        printer->finalVerdict = c.verdict;
        const std::uint64_t before = clock.sleptMs();
        const FirmwareResult r = sendPackage(package({{10, 10}}));
        EXPECT_EQ(r.outcome, c.outcome) << c.quietReads;
        EXPECT_EQ(clock.sleptMs() - before, 100 + c.waitedMs) << c.quietReads;
        if (c.outcome == FirmwareOutcome::Failed) {
            EXPECT_EQ(keysOf(r.notices), std::vector<std::string>{"_Err_ReadData"});
        }
        EXPECT_FALSE(portOpen());
    }
}

// A 5000-byte section takes a header plus 1024 × 4 + 904. Cancelling at the third report stops
// after the header and two chunks.
TEST_F(FirmwareTest, PackageStopsBetweenChunks) {
    model("KD-200");
    control.onProgress = [&](const TransferProgress& p) {
        if (p.packetsSent == 3)
            control.requestCancel();
    };
    const FirmwareResult r = sendPackage(package({{5000, 5000}}));
    EXPECT_EQ(r.outcome, FirmwareOutcome::Cancelled);
    EXPECT_EQ(printer->packageWrites.size(), 3u);
    EXPECT_EQ(keysOf(r.notices), std::vector<std::string>{"_Msg_FirmwareStopped"});
    EXPECT_FALSE(portOpen());
}

// When the port cannot be opened, neither transfer sends a request. The package path reports no
// update mode because nothing reached the printer.
TEST_F(FirmwareTest, ThePortThatDoesNotOpenSendsNothing) {
    model("KD-200");
    printer->failOpen = true;
    const FirmwareResult p = sendPackage(package({{10, 10}}));
    EXPECT_EQ(p.outcome, FirmwareOutcome::OpenFailed);
    EXPECT_FALSE(p.updateMode);
    const FirmwareResult o = ota(sample(10));
    EXPECT_EQ(o.outcome, FirmwareOutcome::OpenFailed);
    EXPECT_EQ(keysOf(o.notices), std::vector<std::string>{"_Err_OpenPort"});
    EXPECT_TRUE(printer->requests.empty());
}

// readFirmwareFile returns a notice on failure and nullopt on success, filling `out` only then. A
// folder counts as a file that does not exist.
TEST_F(FirmwareTest, FirmwareFilesAreCheckedWhole) {
    Bytes out;
    EXPECT_EQ(readFirmwareFile(ctx, dir.file("none.bin"), out)->key, "_Err_FileNotExist");
    EXPECT_EQ(readFirmwareFile(ctx, dir.write("empty.bin", ""), out)->key, "_Err_FirmwareEmpty");
    EXPECT_EQ(readFirmwareFile(ctx, dir.path(), out)->key, "_Err_FileNotExist");
    EXPECT_EQ(readFirmwareFile(ctx, dir.write("ok.bin", "xyz"), out), std::nullopt);
    EXPECT_EQ(out, toBytes("xyz"));
    const PackageLayout bad = readPackageLayout(package({{20, 19}}));
    // The notice's arguments are the path and the failing section's number: {20, 19} runs past its
    // end in section 1.
    const app::Notice n = packageNotice(ctx, "/tmp/p.bin", bad);
    EXPECT_EQ(n.key, "_Err_FirmwarePackage");
    EXPECT_EQ(n.args, (std::vector<std::string>{"/tmp/p.bin", "1"}));
}

// Each helper sets one answer field and leaves the rest at their defaults.
FirmwareAnswers chose(UpdateMethod m) {
    FirmwareAnswers a;
    a.method = m;
    return a;
}
FirmwareAnswers cancelled() {
    FirmwareAnswers a;
    a.cancelled = true;
    return a;
}
FirmwareAnswers withFile(const std::string& file) {
    FirmwareAnswers a;
    a.file = file;
    return a;
}

// ---- routing ----------------------------------------------------------------------

class RouteTest : public FirmwareTest {
  protected:
    FirmwareRouteResult route(const std::string& model, FirmwareAnswers answers = {},
                              FirmwareButton button = FirmwareButton::Update) {
        // The row is a network printer at the fixture's address. The last argument supplies an
        // empty list.
        const device::PrinterRow row{model, "NET", "NET,10.0.0.1"};
        return routeFirmware(t, row, button, answers, [] { return std::vector<std::string>{}; });
    }
    // An executable file below the folder.
    std::string program(const std::string& relative) {
        // The script is marked executable so that the update-program lookup can accept it.
        const std::string path = dir.write(relative, "#!/bin/sh\nexit 0\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }
    void settings(const std::string& text) {
        // The settings go into the data folder copied by the fixture. The profile cache is cleared
        // so the new Option.ini is read.
        dir.write("files/Option.ini", "[Option]\r\nToolType=2\r\n[FirmwareUpdate]\r\n" + text);
        app::clearProfileCache();
    }
};

// "DFU" in upper case still sets Dfu. An unknown word or no answer leaves the method unset and
// unlocked. Without an answer in `answers`, every case still needs a method chosen.
TEST_F(RouteTest, AskedModelsGetTheMethodPresetFromTheirAnswer) {
    const struct {
        std::optional<std::string> reply;
        std::optional<UpdateMethod> preset;
    } cases[] = {
        {"bin", UpdateMethod::Bin},
        {"DFU", UpdateMethod::Dfu},
        {"usb", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.reply)
            printer->values["update_method"] = *c.reply;
        else
            printer->values.erase("update_method");
        printer->requests.clear();
        const FirmwareRouteResult r = route("P36");
        EXPECT_EQ(r.route, FirmwareRoute::NeedsMethod);
        EXPECT_EQ(r.preset, c.preset);
        EXPECT_EQ(r.locked, c.preset.has_value());
        EXPECT_EQ(printer->requests, std::vector<std::string>{"getval \"update_method\""});
        EXPECT_FALSE(portOpen());
    }
    // 200 ms before each answer is read.
    EXPECT_EQ(clock.sleptMs(), 4 * 200u);
    // Once a method is chosen or the dialog is cancelled, the route goes on without asking again.
    EXPECT_EQ(route("P36", chose(UpdateMethod::Bin)).route, FirmwareRoute::OtaWindow);
    EXPECT_EQ(route("P36", cancelled()).route, FirmwareRoute::Cancelled);
}

TEST_F(RouteTest, ModelsChooseTheirWindowOrTheProgram) {
    const std::string tool = program("bin/updater");
    settings("Program=" + tool + "\r\n");
    const struct {
        const char* model;
        FirmwareAnswers answers;
        FirmwareRoute route;
        Bytes mode;
    } cases[] = {
        {"KD-200", {}, FirmwareRoute::PackageWindow, {}},
        {"U52P", {}, FirmwareRoute::OtaWindow, {}},
        {"WQ330", {}, FirmwareRoute::StartProgram, toBytes("ZZZDFUMODE\r\n")},
        // DFU for a P36: the program, after 1D 75 55 AA (P36_DfuMode).
        {"P36", chose(UpdateMethod::Dfu), FirmwareRoute::StartProgram, {0x1D, 0x75, 0x55, 0xAA}},
        // DFUWithoutCMD (model and comma): no command, no port.
        {"T25", {}, FirmwareRoute::StartProgram, {}},
    };
    // A mode command needs one opening of the port. Without one, the port is never opened.
    for (const auto& c : cases) {
        printer->others.clear();
        const int opens = printer->opens;
        const FirmwareRouteResult r = route(c.model, c.answers);
        EXPECT_EQ(r.route, c.route) << c.model;
        EXPECT_EQ(r.modeCommand, c.mode) << c.model;
        // The mode command is checked both in the result and as the bytes actually written to the
        // printer.
        EXPECT_EQ(printer->others.empty() ? Bytes{} : printer->others[0], c.mode) << c.model;
        if (c.route == FirmwareRoute::StartProgram) {
            EXPECT_EQ(r.program.path, tool) << c.model;
            EXPECT_EQ(printer->opens - opens, c.mode.empty() ? 0 : 1) << c.model;
        }
        EXPECT_FALSE(portOpen());
    }
    // The OTA button sends even WQ330, which otherwise starts the program, to the OTA window.
    EXPECT_EQ(route("WQ330", {}, FirmwareButton::Ota).route, FirmwareRoute::OtaWindow);
}

TEST_F(RouteTest, AMissingProgramSendsNothing) {
    // A relative Program path is resolved below the data folder, as the notice argument shows.
    settings("Program=tools/none\r\n");
    const int opens = printer->opens;
    const FirmwareRouteResult r = route("WQ330");
    EXPECT_EQ(r.route, FirmwareRoute::Stopped);
    ASSERT_EQ(keysOf(r.notices), std::vector<std::string>{"_Err_NoUpdateProgram"});
    EXPECT_EQ(r.notices[0].args[0], dir.path() + "files/tools/none");
    EXPECT_EQ(printer->opens, opens);
    EXPECT_TRUE(printer->others.empty());

    // Not executable is missing too.
    dir.write("files/tools/none", "data");
    EXPECT_EQ(route("WQ330").route, FirmwareRoute::Stopped);
    EXPECT_EQ(printer->opens, opens);
}

// The file is asked for, and checked to exist, before the port is opened.
TEST_F(RouteTest, TheProgramsFileIsAskedForBeforeAnythingIsSent) {
    const std::string tool = program("files/tools/flash");
    settings("Program=tools/flash\r\nArguments=-D {file} --port \"{port}\" -d {vid}:{pid}\r\n");
    const int opens = printer->opens;
    EXPECT_EQ(route("WQ330").route, FirmwareRoute::NeedsFile);
    EXPECT_EQ(route("WQ330", withFile(dir.file("none.bin"))).route, FirmwareRoute::Stopped);
    EXPECT_EQ(printer->opens, opens);
    const std::string file = dir.write("my fw \"1\".bin", "image");
    const FirmwareRouteResult r = route("WQ330", withFile(file));
    EXPECT_EQ(r.route, FirmwareRoute::StartProgram);
    EXPECT_EQ(r.program.path, tool);
    // The quoted name with blanks stays one argument. {vid}:{pid} leaves only ":" because a
    // network port has no USB identifiers.
    EXPECT_EQ(r.arguments,
              (std::vector<std::string>{"-D", file, "--port", "NET,10.0.0.1", "-d", ":"}));
}

TEST(UpdateProgram, ArgumentsStayWhole) {
    // Quotes group words, a quoted part joins the unquoted text next to it ('x y'z gives "x yz"),
    // and "" yields an empty argument.
    EXPECT_EQ(splitProgramArguments("  -a 0  \"two words\" 'x y'z \"\" "),
              (std::vector<std::string>{"-a", "0", "two words", "x yz", ""}));
    ProgramValues v;
    v.file = "/tmp/-rf; rm x {vid}";
    v.vid = "5e10";
    v.pid = "0a01";
    v.port = "USB,VID_5E10&PID_0A01";
    // Placeholders are filled in one pass: the {vid} inside the file value stays as it is, and an
    // unknown placeholder is kept.
    EXPECT_EQ(fillProgramArguments({"{file}", "-d", "{vid}:{pid}", "x{port}y", "{other}"}, v),
              (std::vector<std::string>{"/tmp/-rf; rm x {vid}", "-d", "5e10:0a01",
                                        "xUSB,VID_5E10&PID_0A01y", "{other}"}));
}

TEST_F(RouteTest, ValuesOfThePrinterAndTheFile) {
    ctx.printer.currentPort = "USB,VID_5E10&PID_0A01,SN1";
    const ProgramValues v = programValues(ctx, "-rf.bin");
    // Identifiers are taken from the USB port string in lower case.
    EXPECT_EQ(v.vid, "5e10");
    EXPECT_EQ(v.pid, "0a01");
    // A relative name is made absolute: never an option.
    EXPECT_EQ(v.file.front(), '/');
    EXPECT_EQ(std::filesystem::path(v.file).filename(), "-rf.bin");
}

TEST_F(RouteTest, TheFirstProgramOfTheFolderWithoutArguments) {
    const std::string folder = (ctx.folders().libraryDir / "FWUpdate/").string();
    std::filesystem::create_directories(folder);
    // The file sorting first is not executable, so the lookup must skip it rather than stop.
    const std::string b = folder + "b-tool", a = folder + "a-readme";
    std::filesystem::copy_file(program("x"), b);
    dir.write("x2", "text");
    std::filesystem::copy_file(dir.file("x2"), a);  // not executable: skipped
    const UpdateProgram p = findUpdateProgram(ctx);
    EXPECT_TRUE(p.found);
    EXPECT_EQ(p.path, b);
    EXPECT_TRUE(p.arguments.empty());
    // A program found in the folder, rather than named in the settings, is not configured and gets
    // no arguments.
    EXPECT_FALSE(p.configured);
    std::filesystem::remove_all(folder);
}

TEST(UpdateProgram, StartedWithoutAShellAndWaitedFor) {
    vexa::test::TempDir dir;
    const std::string out = dir.file("args.txt");
    // The script writes each argument it gets on its own line to $OUT and exits with 7. The
    // variable is set in this process before the start.
    const std::string script =
        dir.write("tool", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$OUT\"\nexit 7\n");
    ::chmod(script.c_str(), 0755);
    ::setenv("OUT", out.c_str(), 1);
    // The shell syntax arrives as literal text, and a blank stays inside its argument, so no shell
    // splits or runs them.
    const StartedProgram p = startProgram(script, {"a b", "$(touch x)", "; ls"}, false);
    ASSERT_TRUE(p.ok());
    // waitForProgram returns the child's exit status, the 7 from the script.
    EXPECT_EQ(waitForProgram(p.pid), 7);
    EXPECT_EQ(vexa::test::readFile(out), "a b\n$(touch x)\n; ls\n");
    EXPECT_FALSE(startProgram(dir.file("none"), {}, true).ok());
}

}  // namespace
}  // namespace vexa::downloads
