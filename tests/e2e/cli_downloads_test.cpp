// vexa-cli font-download, pictures and fonts against the emulated printer
// over real TCP: a font, a picture and a font library go in, appear in the
// printer's lists, print and are deleted; every injected transfer fault
// gives its message and exit status 1; refusals send nothing; the picture
// conversion writes its PNG without a printer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "app/profile.h"
#include "run_program.h"
#include "sim/simulator.h"
#include "test_support.h"

using nlohmann::json;
using vexa::sim::Bytes;
using vexa::test::ProgramResult;
using vexa::test::runProgram;
using vexa::test::TempDir;

namespace {

// The program under test, taken from the build's binary folder. Every run below passes "--lang
// 1033", so the English texts are what it prints.
const std::string kCli = vexa::test::binDir() + "vexa-cli";

// Reads a message in the words of the shipped language file's 1033 section. The tests compare
// output against the file itself, so rewording a message there does not break them.
std::string text(const std::string& key) {
    return vexa::app::iniRead(vexa::test::binDir() + "files/UtilityForLabelLanguage.ini", "1033",
                              key);
}

// A 24-bit BMP of w x h dots; pixel(x, y) gives the grey value.
std::string bmp(int w, int h, const std::function<int(int, int)>& pixel) {
    // BMP rows are padded to a multiple of four bytes. For example, w = 100 gives 300 bytes
    // (already a multiple), and w = 301 gives 903, padded to 904.
    const int row = (w * 3 + 3) / 4 * 4;
    // The 54 header bytes are a 14-byte file header plus a 40-byte info header. The string starts
    // zero-filled, so every field not set below (compression, palette counts, resolution) stays 0.
    std::string out(54 + static_cast<std::size_t>(row) * h, '\0');
    // Writes v little-endian, low byte first, as BMP header fields require.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    out[0] = 'B';
    out[1] = 'M';
    // Total file size, e.g. 54 + 300 × 50 = 15054 for checkerboard(100, 50).
    put32(2, static_cast<std::uint32_t>(out.size()));
    // Offset of the pixel data, directly after the two headers.
    put32(10, 54);
    // Size of the info header.
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(w));
    // A positive height means the rows are stored bottom-up, which is why the loop below writes
    // row y at h - 1 - y.
    put32(22, static_cast<std::uint32_t>(h));
    // One colour plane, at offset 26.
    out[26] = 1;
    // 24 bits per pixel, at offset 28.
    out[28] = 24;
    // All three channels get the same value, so the picture is grey. Row y = 0, the top of the
    // picture, is stored last in the file.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                out[54 + static_cast<std::size_t>((h - 1 - y) * row + x * 3 + c)] =
                    static_cast<char>(pixel(x, y));
    return out;
}

// Squares of 10 × 10 dots, alternating between white and black. At (0, 0) the sum is 0, giving 255
// (white); at (10, 0) the sum is 1, giving 0 (black).
std::string checkerboard(int w, int h) {
    return bmp(w, h, [](int x, int y) { return (x / 10 + y / 10) % 2 ? 0 : 255; });
}

// An emulated key/value label printer with a spool folder, and vexa-cli
// pointed at it as the given model.
class Printer {
  public:
    explicit Printer(std::string model = "KD-200")
        : model_(std::move(model)), sim_(vexa::sim::Profile::keyValueLabel(), options()) {
        port_ = "NET,127.0.0.1:" + std::to_string(sim_.listenTcp("127.0.0.1", 0));
        sim_.start();
    }
    vexa::sim::Simulator& sim() { return sim_; }
    TempDir& dir() { return dir_; }

    // Prepends language, model and port, so tests pass only the command. The settings folders sit
    // inside this printer's own temporary folder, so runs on different printers share no state.
    // The last argument is the run's time limit in milliseconds.
    ProgramResult cli(std::vector<std::string> args) {
        std::vector<std::string> all = {"--lang", "1033", "--model", model_, "--port", port_};
        all.insert(all.end(), args.begin(), args.end());
        ProgramResult r = runProgram(kCli, all,
                                     {{"LOCALAPPDATA", dir_.path() + "home"},
                                      {"VEXA_SYSTEM_ROOT", dir_.path() + "home"},
                                      {"LANG", "en_US.UTF-8"}},
                                     30000);
        // The printer takes the last bytes apart on its own thread, and a
        // command without a reply lets vexa-cli end first: wait for it.
        sim_.waitUntilServed(std::chrono::seconds(5));
        return r;
    }
    // "--json" goes at the front of the command, so it ends up right after the port options and
    // before the command word. An empty output gives a null json instead of a parse failure,
    // letting a failed run still be inspected.
    json cliJson(std::vector<std::string> args, int exitCode = 0) {
        args.insert(args.begin(), "--json");
        const ProgramResult r = cli(args);
        EXPECT_EQ(r.exitCode, exitCode) << r.err;
        return r.out.empty() ? json() : json::parse(r.out);
    }
    // Requests other than the protocol question of each run.
    std::vector<vexa::sim::Request> requests() {
        auto all = sim_.requests();
        std::erase_if(all, [](const vexa::sim::Request& r) {
            return r.name == "protocol_query" || (r.name == "getval" && r.key == "ppl");
        });
        return all;
    }

  private:
    // Called while the members are being built. It needs dir_ to exist already, and it puts the
    // simulator's spooled files and jobs inside that folder.
    vexa::sim::Options options() {
        vexa::sim::Options o;
        o.spoolDir = dir_.path() + "spool";
        return o;
    }
    // Declaration order matters here: dir_ is constructed before sim_ and destroyed after it.
    TempDir dir_;
    std::string model_;
    vexa::sim::Simulator sim_;
    std::string port_;
};

// The whole spooled file as bytes, so binary font data compares exactly.
std::string spoolText(const std::string& path) {
    return vexa::test::readFile(path);
}

// A fault on every reply of one request kind, for as long as it is armed.
vexa::sim::Fault always(const char* text) {
    // With once cleared, the fault stays armed across replies until clearFaults(), so a command
    // that asks the same thing twice meets it both times.
    vexa::sim::Fault f = vexa::sim::Fault::parse(text);
    f.once = false;
    return f;
}

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

TEST(CliDownloads, AFontAPictureAndAFontLibraryGoInArePrintedAndDeleted) {
    Printer p;
    // The font for one encoding.
    std::string font(3000, '\0');
    // The bytes cycle through many values (i × 31, truncated), so the spool comparison would catch
    // a packet sent twice, dropped or out of order.
    for (std::size_t i = 0; i < font.size(); ++i)
        font[i] = static_cast<char>(i * 31);
    const std::string fontPath = p.dir().write("u.fnt", font);
    json j = p.cliJson({"font-download", fontPath, "--encoding", "BIG5"});
    EXPECT_EQ(j["result"], "done");
    // 3000 bytes make three packets. The same count appears for 2048 bytes below, where the last
    // packet is empty.
    EXPECT_EQ(j["packets_sent"], 3);
    // Exactly one file was spooled, and its contents equal the font file byte for byte.
    ASSERT_EQ(p.sim().spooledFiles().size(), 1u);
    EXPECT_EQ(spoolText(p.sim().spooledFiles()[0]), font);
    EXPECT_EQ(p.sim().actions().back(), "userfont_download");

    // The picture.
    const std::string logo = p.dir().write("logo.bmp", checkerboard(100, 50));
    j = p.cliJson({"pictures", "download", logo});
    EXPECT_EQ(j["result"], "done");
    EXPECT_EQ(j["stored_name"], "E_logo.GRF");
    EXPECT_EQ(j["bytes"], 732);
    EXPECT_EQ(j["packets"], 1);
    // The emulated printer starts with 2097152 bytes (2 MiB) free. The 732 stored bytes come off
    // that.
    EXPECT_EQ(j["remaining"], 2097152 - 732);
    EXPECT_EQ(j["messages"][0]["text"], text("_DownloadSuccess"));
    j = p.cliJson({"pictures", "list"});
    // The download reported the stored name as "E_logo.GRF", but the list gives "logo.GRF" with
    // its storage. That listed name is what print and delete take.
    EXPECT_EQ(j["pictures"], json::parse(R"([{"storage":"flash","name":"logo.GRF"}])"));
    EXPECT_EQ(p.cli({"pictures", "print", "logo.GRF"}).exitCode, 0);
    ASSERT_EQ(p.sim().spooledJobs().size(), 1u);
    // The printed job is spooled as a file ending in ".png".
    EXPECT_EQ(p.sim().spooledJobs()[0].substr(p.sim().spooledJobs()[0].size() - 4), ".png");
    const std::string png = spoolText(p.sim().spooledJobs()[0]);
    // Bytes 1 to 3 of a PNG signature read "PNG".
    EXPECT_EQ(png.substr(1, 3), "PNG");
    j = p.cliJson({"pictures", "delete", "logo.GRF"});
    EXPECT_EQ(j["confirmed"], 1);
    // After the delete, the printer's list is empty and the free space is back to the full
    // 2097152.
    EXPECT_EQ(p.sim().value("bitmaps"), "");
    EXPECT_EQ(p.sim().value("remain_capacity"), "2097152");

    // The font library.
    const std::string lib = p.dir().write("f1.ttf", std::string(2048, 'T'));
    j = p.cliJson({"fonts", "download", lib});
    EXPECT_EQ(j["result"], "done");
    // 2048 bytes fill two 1024-byte packets, and a third, empty packet ends the transfer.
    EXPECT_EQ(j["packets"], 3) << "a multiple of 1024 bytes ends with an empty packet";
    EXPECT_EQ(j["fonts"], json::parse(R"([{"storage":"flash","name":"f1.ttf"}])"));
    j = p.cliJson({"fonts", "list"});
    EXPECT_EQ(j["fonts"][0]["name"], "f1.ttf");
    j = p.cliJson({"fonts", "test-print", "f1.ttf", "ABC"});
    EXPECT_TRUE(j["sent"].get<bool>());
    // The test print is the second spooled job; the picture print was the first.
    ASSERT_EQ(p.sim().spooledJobs().size(), 2u);
    // KD-200 prints the text with its own ZPL lines.
    EXPECT_EQ(spoolText(p.sim().spooledJobs()[1]),
              "^XA\r\n^CI28\r\n^FO50,50\r\n^A@N,40,40,E:f1.ttf\r\n^FDABC^FS\r\n^XZ\r\n");
    j = p.cliJson({"fonts", "delete-all"});
    // The empty list afterwards shows that the printer's stored fonts are gone.
    EXPECT_EQ(j["sent"], 1);
    EXPECT_EQ(p.sim().value("fonts"), "");
    const ProgramResult list = p.cli({"fonts", "list"});
    EXPECT_EQ(list.exitCode, 0);
    // The list command still exits 0 after the catalogue note, and prints the empty-list message
    // on standard output.
    EXPECT_EQ(list.out, text("_Msg_NoFontsStored") + "\n");
    // KD-200's window shows no font management button: that note only.
    EXPECT_EQ(list.err, "the catalogue offers no font management for KD-200; sending anyway\n")
        << "no progress bar when standard error is no terminal";
}

struct FaultCase {
    // ":1" selects the packet with index 1, the second one. Each expectation below therefore sees
    // two packets sent.
    const char* fault;      // armed for the second packet
    const char* faultName;  // as --json names it
    bool checksum;          // "_Err_CheckSum" instead of the I/O error text
};

TEST(CliDownloads, EveryTransferFaultGivesItsMessageAndStoresNothing) {
    // A 6000 ms delay counts as no acknowledgement, while the 300 ms delay below succeeds. So the
    // wait for an acknowledgement lies between those two.
    const FaultCase faults[] = {
        {"status@download_packet:1", "packet refused", false},
        {"bad-checksum@download_packet:1", "acknowledgement sum wrong", true},
        {"no-reply@download_packet:1", "no acknowledgement", false},
        {"bad-marker@download_packet:1", "acknowledgement for another packet", false},
        {"drop@download_packet:1", "no acknowledgement", false},
        {"delay:6000@download_packet:1", "no acknowledgement", false},
    };
    struct Kind {
        const char* name;
        std::vector<std::string> args;  // the command after the file is written
        const char* ioKey;
        const char* list;  // the printer's list the file would appear in
    };
    Printer p;
    // 2500 bytes make three packets (1024, 1024, 452), so a failure on the second leaves one
    // packet unsent.
    const std::string font = p.dir().write("font.bin", std::string(2500, 'F'));
    const std::string logo = p.dir().write("wide.bmp", checkerboard(300, 50));  // 2132 bytes
    const std::string lib = p.dir().write("lib.ttf", std::string(2500, 'L'));
    const Kind kinds[] = {
        {"font", {"font-download", font}, "FormDownloadFont_ErrIO", ""},
        {"picture", {"pictures", "download", logo}, "FormGDL_ErrIO", "bitmaps"},
        {"font library", {"fonts", "download", lib}, "FormGDL_ErrIO", "fonts"},
    };
    // The same printer serves every kind and fault. clearFaults before each injection leaves
    // exactly one fault armed per run.
    for (const Kind& k : kinds) {
        for (const FaultCase& f : faults) {
            SCOPED_TRACE(std::string(k.name) + ", " + f.fault);
            p.sim().clearFaults();
            p.sim().injectFault(vexa::sim::Fault::parse(f.fault));
            const json j = p.cliJson(k.args, 1);
            EXPECT_EQ(j["result"], "failed");
            EXPECT_EQ(j["fault"], f.faultName);
            EXPECT_EQ(j["packets_sent"], 2) << "no packet after the failed one";
            // A wrong acknowledgement sum gives the checksum text; every other fault gives the I/O
            // text of that kind of download.
            const std::string message = text(f.checksum ? "_Err_CheckSum" : k.ioKey);
            ASSERT_EQ(j["messages"].size(), 1u);
            EXPECT_EQ(j["messages"][0]["text"], message);
            // The font has an empty list name, and its first character '\0' skips the storage
            // check.
            if (*k.list) {
                EXPECT_EQ(p.sim().value(k.list), "") << "nothing stored";
            }
        }
        // A slow acknowledgement within the read's patience is no fault.
        p.sim().clearFaults();
        p.sim().injectFault(vexa::sim::Fault::parse("delay:300@download_packet:1"));
        // This run succeeds and stores the file. That does not upset the next kind, whose files go
        // to a different list.
        EXPECT_EQ(p.cliJson(k.args)["result"], "done") << k.name;
    }
}

TEST(CliDownloads, RefusalsBeforeAnythingIsSent) {
    Printer p;
    // resize_file makes the file this large without writing its contents. The test relies on the
    // size being refused before the file is read.
    const std::string big = p.dir().write("big.fnt", "");
    std::filesystem::resize_file(big, 3133441);
    const std::string spaced = p.dir().write("my logo.bmp", checkerboard(20, 20));
    // 29 'n' characters plus ".bmp" make 33 characters, the number lengthText puts in place of
    // "%d".
    const std::string longName =
        p.dir().write(std::string(29, 'n') + ".bmp", checkerboard(20, 20));  // 33 characters
    const std::string quoted = p.dir().write("a\"b.bmp", checkerboard(20, 20));
    const std::string logo = p.dir().write("logo.bmp", checkerboard(20, 20));
    const std::string empty = p.dir().write("empty.prtf", "");
    std::string emptyText = text("_Err_FileEmpty");
    // The message template's "{0}" is filled with the file's path, as the program is expected to
    // do.
    emptyText.replace(emptyText.find("{0}"), 3, empty);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;  // on standard error
    };
    // Called at once, so the constant holds the finished text.
    const std::string lengthText = [] {
        std::string t = text("_Err_FileNameLength");
        t.replace(t.find("%d"), 2, "33");
        return t;
    }();
    // Exit status 1 is a file that is refused. Status 2 is an option the command does not accept,
    // and there the expected text is just the option's name somewhere in standard error.
    // "--position" on KD-200 is refused with a message naming DLFile_KT.
    const Case cases[] = {
        {{"font-download", big}, 1, text("_Err_FileToBig")},
        {{"font-download", p.dir().file("none.fnt")}, 1, text("_Err_FileNotExist")},
        {{"font-download", big, "--encoding", "utf8"}, 2, "--encoding"},
        {{"pictures", "download", spaced}, 1, text("msgASCIIFileName")},
        {{"pictures", "download", quoted}, 1, text("msgASCIIFileName")},
        {{"pictures", "download", longName}, 1, lengthText},
        {{"pictures", "download", p.dir().file("none.bmp")}, 1, text("_Err_FileNotExist")},
        {{"pictures", "download", logo, "--magnify", "4"}, 2, "--magnify"},
        {{"pictures", "download", logo, "--storage", "disk"}, 2, "--storage"},
        {{"pictures", "print", "logo.GRF", "--position", "5"}, 2, "DLFile_KT"},
        {{"fonts", "download", spaced}, 1, text("msgASCIIFileName")},
        // An empty file was "downloaded successfully" with nothing stored.
        {{"fonts", "download", empty}, 1, emptyText},
        {{"font-download", empty}, 1, emptyText},
        {{"fonts", "test-print", "f1.ttf", "ABC", "--size", "40"}, 2, "--size"},
    };
    // Each case only needs its text to appear somewhere in standard error, not to fill it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const ProgramResult r = p.cli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Not a single request reached the printer, not even the protocol question, so every refusal
    // came before connecting. The streamed front() is evaluated only when the expectation fails,
    // that is, when the list is not empty.
    EXPECT_TRUE(p.sim().requests().empty()) << p.sim().requests().front().name;
}

TEST(CliDownloads, TheCapacityCheckAndThePrintPositionOfTheKtModels) {
    Printer p("KT-550");
    const std::string logo = p.dir().write("logo.bmp", checkerboard(100, 50));  // 732 bytes
    // One byte less than the 732 the picture needs.
    p.sim().setValue("remain_capacity", "731");
    json j = p.cliJson({"pictures", "download", logo}, 1);
    // A shortage is reported with its own result and a warning, not an I/O error, and nothing is
    // spooled.
    EXPECT_EQ(j["result"], "no space");
    EXPECT_EQ(j["messages"][0]["text"], text("mNoSP"));
    EXPECT_EQ(j["messages"][0]["kind"], "warning");
    EXPECT_EQ(p.sim().spooledFiles().size(), 0u);
    // Exactly the size needed is enough.
    p.sim().setValue("remain_capacity", "732");
    EXPECT_EQ(p.cliJson({"pictures", "download", logo})["result"], "done");

    // Clears the requests so the list below holds only the two prints.
    p.sim().clearRequests();
    EXPECT_EQ(p.cliJson({"pictures", "print", "logo.GRF", "--position", "7"})["position"], "7");
    // Without --position the start position is still sent, as 0, not left at the previous 7.
    EXPECT_EQ(p.cliJson({"pictures", "print", "logo.GRF"})["position"], "0");
    std::vector<std::string> sent;
    for (const auto& r : p.requests())
        if (r.name == "setval" || r.name == "do")
            sent.push_back(r.name + " " + r.key + " " + r.detail.substr(0, r.detail.find(" (")));
    EXPECT_EQ(sent,
              (std::vector<std::string>{"setval pic_start_pos 7", "do print bitmaps logo.GRF",
                                        "setval pic_start_pos 0", "do print bitmaps logo.GRF"}));
    EXPECT_EQ(p.sim().spooledJobs().size(), 2u);
}

TEST(CliDownloads, WhatThePrinterCannotTakeIsRefusedBeforeItIsReadOrScaled) {
    Printer p;
    // A 16 GiB font library (sparse) was read whole before the free space
    // (2 MiB) was looked at.
    const std::string huge = p.dir().write("huge.ttf", "");
    // 16ULL << 30 is 17179869184 bytes, a sparse file whose size alone must lead to refusal.
    std::filesystem::resize_file(huge, 16ULL << 30);
    ProgramResult r = p.cli({"fonts", "download", huge});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(contains(r.err, text("mNoSP"))) << r.err;
    // The free-space question may go out, but no action request does.
    for (const auto& rq : p.requests())
        EXPECT_NE(rq.name, "do") << rq.key << " " << rq.detail;

    // The header of a 288 x 110000 BMP: at 3.0 the picture would take 1.45 GB.
    std::string header = bmp(288, 1, [](int, int) { return 0; }).substr(0, 54);
    // Bytes 22 to 24 hold the height, 110000 = 0x01ADB0 written low byte first; byte 25 stays 0.
    // The file ends after the header, so no row is present.
    header[22] = static_cast<char>(110000 & 0xFF);
    header[23] = static_cast<char>((110000 >> 8) & 0xFF);
    header[24] = static_cast<char>(110000 >> 16);
    const std::string tall = p.dir().write("tall.bmp", header);
    r = p.cli({"pictures", "convert", tall, p.dir().file("tall.png"), "--magnify", "3.0"});
    EXPECT_EQ(r.exitCode, 1);
    // 288 × 3 = 864 and 110000 × 3 = 330000. The message names the scaled size, and neither
    // command gets as far as a printer request.
    EXPECT_TRUE(contains(r.err, "864 x 330000")) << r.err;
    r = p.cli({"pictures", "download", tall, "--magnify", "3.0"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.err, "864 x 330000")) << r.err;
    // At 1.0 it fits; its rows are missing.
    r = p.cli({"pictures", "convert", tall, p.dir().file("tall.png")});
    EXPECT_EQ(r.exitCode, 1);
    std::string damaged = text("_Err_PictureDamaged");
    damaged.replace(damaged.find("{0}"), 3, tall);
    EXPECT_TRUE(contains(r.err, damaged)) << r.err;
    EXPECT_FALSE(std::filesystem::exists(p.dir().file("tall.png")));
    EXPECT_EQ(p.sim().spooledFiles().size(), 0u);
}

TEST(CliDownloads, ConvertWritesTheBitmapAsAOneBitPngWithoutAPrinter) {
    TempDir dir;
    // No model and no port, so conversion must run without a printer.
    auto convert = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--lang", "1033", "--json", "pictures", "convert"});
        return runProgram(kCli, args, {{"LOCALAPPDATA", dir.path() + "home"}});
    };
    const std::string logo = dir.write("logo.bmp", checkerboard(301, 20));
    ProgramResult r = convert({logo, dir.file("a.png"), "--magnify", "2.5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    json j = json::parse(r.out);
    // 20 × 2.5 = 50 for the height, with no rounding needed.
    EXPECT_EQ(j["width"], 752) << "2.5 x 301 = 752.5, taken to the even neighbour";
    EXPECT_EQ(j["height"], 50);
    // An upper-case extension is the same kind of file.
    std::filesystem::copy_file(dir.file("a.png"), dir.file("LOGO.PNG"));
    r = convert({dir.file("LOGO.PNG"), dir.file("b.png")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(json::parse(r.out)["width"], 752);
    // The width rule of the printer's resolution.
    const std::string wide = dir.write("wide.bmp", checkerboard(900, 10));
    // 900 dots are refused at 203 dpi and accepted at 300 dpi, so the allowed width depends on the
    // resolution.
    r = convert({wide, dir.file("c.png"), "--dpi", "203"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(text("_E_ITW")), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("c.png")));
    EXPECT_EQ(convert({wide, dir.file("c.png"), "--dpi", "300"}).exitCode, 0);
    // A ".png" name with other contents is refused with the unsupported-picture message.
    r = convert({dir.write("not.png", "not a picture"), dir.file("d.png")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(text("_E_IC")), std::string::npos) << r.err;
    // 250 is not an accepted resolution: a usage error, exit 2.
    EXPECT_EQ(convert({logo, dir.file("e.png"), "--dpi", "250"}).exitCode, 2);
}

TEST(CliDownloads, AListOrSpaceThePrinterDidNotGiveIsAFailureAndAnEmptyListIsSaidSo) {
    Printer p;
    // A printer with nothing stored answers the list query with nothing: the
    // list is empty because the printer answers the capacity asked next.
    const struct {
        std::vector<std::string> args;
        const char* key;
    } empty[] = {
        {{"pictures", "list"}, "_Msg_NoPicturesStored"},
        {{"fonts", "list"}, "_Msg_NoFontsStored"},
        {{"pictures", "delete-all"}, "_Msg_NoPicturesStored"},
        {{"fonts", "delete-all"}, "_Msg_NoFontsStored"},
    };
    // With nothing stored, list and delete-all both succeed and print the empty-list message, and
    // --json gives an empty array.
    for (const auto& c : empty) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const ProgramResult r = p.cli(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, text(c.key) + "\n");
    }
    EXPECT_EQ(p.cliJson({"pictures", "list"})["pictures"], json::array());

    const std::string logo = p.dir().write("logo.bmp", checkerboard(100, 50));
    const std::string lib = p.dir().write("f1.ttf", std::string(100, 'T'));
    // One picture and one font are stored first, so the faulted runs below have something they
    // could wrongly report as missing or delete.
    ASSERT_EQ(p.cli({"pictures", "download", logo}).exitCode, 0);
    ASSERT_EQ(p.cli({"fonts", "download", lib}).exitCode, 0);
    const std::string other = p.dir().write("two.bmp", checkerboard(20, 20));
    const std::string otherLib = p.dir().write("f2.ttf", std::string(100, 'U'));

    // A silent, a busy (late) and a vanishing printer: these exited 0 with
    // an empty list, deleted nothing "successfully" or said there was not
    // enough free space.
    const struct {
        const char* name;
        std::vector<vexa::sim::Fault> faults;
    } printers[] = {
        {"silent", {always("no-reply@getval")}},
        {"busy", {always("delay:1200@getval")}},
        {"gone",
         {always("drop@getval:bitmaps"), always("drop@getval:fonts"),
          always("drop@getval:use_capacity")}},
    };
    const struct {
        std::vector<std::string> args;
        const char* key;  // the reason on standard error
    } cases[] = {
        {{"pictures", "list"}, "_Err_ListNoAnswer"},
        {{"fonts", "list"}, "_Err_ListNoAnswer"},
        {{"pictures", "delete-all"}, "_Err_ListNoAnswer"},
        {{"fonts", "delete-all"}, "_Err_ListNoAnswer"},
        {{"pictures", "space"}, "_Err_SpaceNoAnswer"},
        {{"pictures", "download", other}, "_Err_SpaceNoAnswer"},
        {{"fonts", "download", otherLib}, "_Err_SpaceNoAnswer"},
    };
    for (const auto& printer : printers) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(printer.name) + ": " + c.args[0] + " " + c.args[1]);
            p.sim().clearFaults();
            // The printer's faults are armed anew for each command, and the requests cleared, so
            // each run is judged on its own.
            for (const auto& f : printer.faults)
                p.sim().injectFault(f);
            p.sim().clearRequests();
            const ProgramResult r = p.cli(c.args);
            EXPECT_EQ(r.exitCode, 1) << r.err;
            EXPECT_TRUE(contains(r.err, text(c.key))) << r.err;
            // A missing answer must never read as a lack of space or as an empty list.
            EXPECT_FALSE(contains(r.err + r.out, text("mNoSP"))) << r.err;
            EXPECT_FALSE(contains(r.out, text("_Msg_NoPicturesStored")));
            // Nothing is deleted or stored while the lists or the space are unknown.
            for (const auto& rq : p.requests())
                EXPECT_NE(rq.name, "do") << rq.key << " " << rq.detail;
        }
    }
    p.sim().clearFaults();
    // The stored files survived every faulted run, under their stored names.
    EXPECT_EQ(p.sim().value("bitmaps"), "E_logo.GRF");
    EXPECT_EQ(p.sim().value("fonts"), "E_f1.ttf");
}

TEST(CliDownloads, ANameTheRequestCannotCarryOrThePrinterWouldRefuseIsNamedBeforeConnecting) {
    Printer p;
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* character;  // as the message names it
        const char* key;        // and the window's message, where it has one
    };
    const std::string comma = p.dir().write("a,b.bmp", checkerboard(20, 20));
    const std::string umlaut = p.dir().write("\xC3\xBC.bmp", checkerboard(20, 20));
    const std::string fontComma = p.dir().write("a,b.ttf", std::string(100, 'T'));
    // Names given on the command line fail as usage errors with status 2; download file names fail
    // with status 1. The message shows the offending character quoted and with its code point, and
    // for downloads also the window's message.
    const Case cases[] = {
        // These went out (or were dropped by the request builder) and still exited 0.
        {{"pictures", "delete", "a\"b"}, 2, "\"\"\" (U+0022)", nullptr},
        {{"pictures", "delete", "a\rb"}, 2, "\"\\r\" (U+000D)", nullptr},
        {{"fonts", "delete", "x\ny.ttf"}, 2, "\"\\n\" (U+000A)", nullptr},
        {{"fonts", "delete", "\xF0\x9F\x98\x80.ttf"}, 2, "(U+1F600)", nullptr},
        {{"pictures", "print", "a\"b"}, 2, "(U+0022)", nullptr},
        // The printer answers ER to these; the user read only that the transfer failed.
        {{"pictures", "download", comma}, 1, "\",\" (U+002C)", "msgASCIIFileName"},
        {{"pictures", "download", umlaut}, 1, "(U+00FC)", "msgASCIIFileName"},
        {{"fonts", "download", fontComma}, 1, "(U+002C)", "msgASCIIFileName"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
        const ProgramResult r = p.cli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_TRUE(contains(r.err, c.character)) << r.err;
        if (c.key) {
            EXPECT_TRUE(contains(r.err, text(c.key))) << r.err;
        }
    }
    // As above, nothing was sent for any of these names.
    EXPECT_TRUE(p.sim().requests().empty()) << p.sim().requests().front().name;
}

// The vexa-sim program itself, with a fault from its command line.
class SimProgram {
  public:
    // The child's standard output goes into a pipe. The parent reads lines until one starting
    // "tcp: " names the listening address. If the pipe or exec fails, or no such line comes before
    // the output ends, port stays empty.
    explicit SimProgram(std::vector<std::string> args) {
        int out[2];
        if (::pipe(out) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            std::string program = vexa::test::binDir() + "vexa-sim";
            std::vector<char*> argv{program.data()};
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = ::fdopen(out[0], "r");
        char buf[256];
        while (out_ && std::fgets(buf, sizeof buf, out_)) {
            const std::string line(buf);
            if (line.rfind("tcp: ", 0) == 0) {
                port = "NET," + line.substr(5, line.find_last_not_of("\r\n") - 4);
                break;
            }
        }
    }
    // Stops and reaps the simulator only if fork succeeded, then closes the read end.
    ~SimProgram() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_)
            std::fclose(out_);
    }
    std::string port;

  private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
};

TEST(CliDownloads, TheSimulatorProgramRefusesAPacketItIsToldTo) {
    TempDir dir;
    SimProgram sim({"--profile", "kv-label", "--listen", "127.0.0.1:0", "--fault",
                    "status:3@download_packet:0"});
    ASSERT_FALSE(sim.port.empty());
    // 100 bytes fit in a single data packet.
    const std::string lib = dir.write("lib.ttf", std::string(100, 'L'));
    const std::vector<std::string> args = {"--lang", "1033",  "--model",  "KD-200", "--port",
                                           sim.port, "fonts", "download", lib};
    const std::map<std::string, std::optional<std::string>> env = {
        {"LOCALAPPDATA", dir.path() + "home"}, {"LANG", "en_US.UTF-8"}};
    ProgramResult r = runProgram(kCli, args, env);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(text("FormGDL_ErrIO")), std::string::npos) << r.err;
    // The same command against the same process now succeeds, so the refusal was not armed a
    // second time.
    r = runProgram(kCli, args, env);  // the fault was for one packet
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, text("_DownloadSuccess") + "\n");
}

}  // namespace
