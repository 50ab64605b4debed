// Profile files: the shipped samples and the format's rules and errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "sim/simulator.h"
#include "sim_clients.h"
#include "test_support.h"

namespace vexa::sim::test {
namespace {

// The sum is what sum16 gives for the first 254 bytes, stored low byte first in the last two. The
// ASSERT leaves only this helper, so the caller's test continues.
void expectSealed(const Bytes& block) {
    ASSERT_EQ(block.size(), 256u);
    EXPECT_EQ(block[0], 0x78);
    const std::uint16_t s = sum16(block, 0, 254);
    EXPECT_EQ(block[254], s & 0xFF);
    EXPECT_EQ(block[255], s >> 8);
}

TEST(SimProfile, ShippedSamplesLoadAndMatchTheBuiltInOnes) {
    struct Case {
        const char* file;
        Profile builtIn;
        const char* model;
        std::uint8_t protocol;
        bool keyValue;
    };
    const std::vector<Case> cases{
        {"tspl-label.ini", Profile::tsplLabel(), "ZR-B400", 1, true},
        {"kv-label.ini", Profile::keyValueLabel(), "KD-200", 1, true},
        {"mobile-escpos.ini", Profile::mobileEscPos(), "WQ336", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Each shipped file must parse to the same block, values, keys, version bytes and journey
        // as its built-in profile.
        const Profile p = Profile::fromFile(vexa::test::sourceDir() + "data/sim/" + c.file);
        EXPECT_EQ(p.model, c.model);
        EXPECT_EQ(p.protocolByte, c.protocol);
        EXPECT_EQ(p.keyValue, c.keyValue);
        expectSealed(p.paramBlock);
        EXPECT_EQ(p.paramBlock, c.builtIn.paramBlock);
        EXPECT_EQ(p.values, c.builtIn.values);
        EXPECT_EQ(p.keys, c.builtIn.keys);
        EXPECT_EQ(p.versionBytes, c.builtIn.versionBytes);
        EXPECT_EQ(p.journey, c.builtIn.journey);
    }
    // Every file of data/sim is a sample of that name.
    std::vector<std::string> files;
    // Only .ini files count; their stems, sorted, must equal sampleNames exactly, with none
    // missing or extra.
    for (const auto& e : std::filesystem::directory_iterator(vexa::test::sourceDir() + "data/sim"))
        if (e.path().extension() == ".ini")
            files.push_back(e.path().stem().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(Profile::sampleNames(), files);
    for (const auto& name : files) {
        const Profile p = Profile::fromFile(vexa::test::sourceDir() + "data/sim/" + name + ".ini");
        // sample(name) must give the same block as loading the file of that name.
        EXPECT_EQ(p.paramBlock, Profile::sample(name).paramBlock) << name;
    }
    EXPECT_THROW(Profile::sample("nosuch"), ProfileError);
    const Profile kv = Profile::keyValueLabel();
    // printer_status is a 20-byte value; byte 18 is checked against the profile's status.
    ASSERT_EQ(kv.values.at("printer_status").size(), 20u);
    EXPECT_EQ(kv.values.at("printer_status")[18], 0x02);
}

TEST(SimProfile, ParameterBlockOfEachArrangement) {
    struct Case {
        const char* layout;
        std::size_t at;
        Bytes bytes;  // a setting a new printer of that arrangement holds
    };
    const Case cases[] = {
        {"label", 132, {0x04}},             // speed 4
        {"207", 58, {0x01, 0x01}},          // gap labels: code and item + 1
        {"default", 62, {0xD9, 0x04}},      // 1.0 V gap voltage
        {"t25", 20, {'1', '2', '3', '4'}},  // Bluetooth password
        {"receipt", 236, {0x01}},           // simple pairing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        // An empty optional means no such layout; each known layout gives a sealed 256-byte block.
        const auto block = Profile::layoutParamBlock(c.layout);
        ASSERT_TRUE(block);
        expectSealed(*block);
        EXPECT_TRUE(
            std::equal(c.bytes.begin(), c.bytes.end(), block->begin() + static_cast<long>(c.at)));
        // In a profile, [param_block] changes single bytes of it.
        const Profile p = Profile::fromText(std::string("[printer]\nparam_layout = ") + c.layout +
                                            "\n[param_block]\n200 = AB\n");
        EXPECT_EQ(p.paramLayout, c.layout);
        Bytes expected = *block;
        expected[200] = 0xAB;
        sealParamBlock(expected);
        EXPECT_EQ(p.paramBlock, expected);
    }
    // Layout names are matched without regard to case.
    EXPECT_EQ(Profile::layoutParamBlock("LABEL"), Profile::layoutParamBlock("label"));
    EXPECT_FALSE(Profile::layoutParamBlock("mobile"));
    try {
        // A name with no layout is an error in a profile that lists the valid names.
        Profile::fromText("[printer]\nparam_layout = mobile\n", "p.ini");
        FAIL() << "accepted";
    } catch (const ProfileError& e) {
        EXPECT_NE(
            std::string(e.what()).find("p.ini: [printer] param_layout: expected one of label, "
                                       "207, default, t25, receipt"),
            std::string::npos)
            << e.what();
    }
}

TEST(SimProfile, TheFormatsOfEachSection) {
    const Profile p = Profile::fromText(R"(
[printer]
model = Test
protocol_byte = none
key_value = TRUE
version_bytes = 010203
journey = -5
status_bits = 0x2012

[param_block]
1 = 01 02
0x20 = FF

[values]
plain = some text
binary = hex:00 41 00
quoted = "  padded  "

[keys.3]
0x138 = 01
10 = text:AB
)");
    // "none" leaves protocolByte empty; key_value accepts "TRUE" in capitals.
    EXPECT_FALSE(p.protocolByte.has_value());
    EXPECT_TRUE(p.keyValue);
    EXPECT_EQ(p.versionBytes, (Bytes{1, 2, 3}));
    EXPECT_EQ(p.journey, -5);
    expectSealed(p.paramBlock);
    EXPECT_EQ(p.paramBlock[1], 0x01);
    EXPECT_EQ(p.paramBlock[2], 0x02);
    EXPECT_EQ(p.paramBlock[0x20], 0xFF);
    EXPECT_EQ(p.values.at("plain"), "some text");
    EXPECT_EQ(p.values.at("binary"), std::string("\0A\0", 3));
    EXPECT_EQ(p.values.at("quoted"), "  padded  ");
    // status_bits 0x2012 lands in printer_status as 0x20 at byte 17 and 0x12 at byte 18.
    EXPECT_EQ(p.values.at("printer_status")[17], 0x20);
    EXPECT_EQ(p.values.at("printer_status")[18], 0x12);
    EXPECT_EQ(p.keys.at(KeyId{3, 0x138}), (Bytes{0x01}));
    // The section name keys.3 gives the group, key ids take decimal or 0x, and text: stores the
    // characters as they are.
    EXPECT_EQ(p.keys.at(KeyId{3, 10}), bytes("AB"));

    // A whole block in hex: 254 bytes get their checksum, 256 must carry the right one.
    Bytes block(254, 0x00);
    block[0] = 0x78;
    block[9] = 0x99;
    std::string hex;
    for (std::uint8_t b : block) {
        // Writes each byte as two hex digits, high nibble first, separated by spaces.
        static constexpr char d[] = "0123456789ABCDEF";
        hex += d[b >> 4];
        hex += d[b & 15];
        hex += ' ';
    }
    const Profile whole = Profile::fromText("[param_block]\nhex = " + hex + "\n");
    expectSealed(whole.paramBlock);
    EXPECT_EQ(whole.paramBlock[9], 0x99);
}

TEST(SimProfile, MistakesAreRefusedWithTheirPlace) {
    struct Case {
        const char* text;
        const char* mentions;
    };
    const std::vector<Case> cases{
        {"[printer]\nmodle = X\n", "modle"},
        {"[printr]\n", "printr"},
        {"[printer]\nprotocol_byte = 300\n", "protocol_byte"},
        {"[printer]\nkey_value = perhaps\n", "key_value"},
        {"[printer]\nversion_bytes = 01 02\n", "version_bytes"},
        {"[printer]\njourney = lots\n", "journey"},
        {"[printer]\nstatus_bits = 12345\n", "status_bits"},
        {"[param_block]\n0 = 01\n", "[param_block] 0"},
        {"[param_block]\n253 = 01 02\n", "253"},
        {"[param_block]\n5 = 0G\n", "[param_block] 5"},
        {"[param_block]\nhex = 79 00\n", "hex"},
        {"[values]\nprinter_status = hex:00 01\n", "printer_status"},
        {"[values]\nx = hex:ABC\n", "[values] x"},
        {"[keys.x]\n1 = 00\n", "keys.x"},
        {"[keys.1]\n0x10000 = 00\n", "0x10000"},
        {"[printer\nmodel = X\n", "line 1: section header without \"]\""},
        {"[printer]\nmodel = X\n[]\n", "line 3: empty section name"},
        {"model = X\n[printer]\n", "line 1: a setting before the first [section]"},
        {"[printer]\n; fine\njust some words\n", "line 3: expected KEY = VALUE"},
        {"[printer]\n = no key\n", "line 2: expected KEY = VALUE"},
        {"[values]\nx = a\x01b\n", "line 2: holds control characters"},
        {"[limits]\nidle_timeout = soon\n", "[limits] idle_timeout"},
        {"[limits]\nvalues = 5\n", "[limits] values"},
        {"[limits]\njob = 0x1000000000000\n", "[limits] job"},
        {"[limits]\nbuffers = 10\n", "unknown limit"},
    };
    for (const Case& c : cases) {
        try {
            // Every message must name the file and the setting or line at fault. For example, two
            // bytes at 253 reach byte 254, which holds the checksum, and a version of two bytes is
            // refused while three load.
            Profile::fromText(c.text, "test.ini");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ProfileError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("test.ini"), std::string::npos) << message;
            EXPECT_NE(message.find(c.mentions), std::string::npos) << message;
        }
    }
}

TEST(SimProfile, FilesThatAreNoProfileAreRefused) {
    vexa::test::TempDir dir;
    // The length is given explicitly because the text holds NUL bytes that would end a plain C
    // string.
    std::string elf(
        "\x7f"
        "ELF\x02\x01\x01\x00\x00\x00\x00\x00[printer]\x00\x03\x00>\x00",
        27);
    // A folder with an .ini name, to be refused as a folder rather than opened.
    std::filesystem::create_directories(dir.path() + "folder.ini");
    struct Case {
        std::string path;
        const char* mentions;
    };
    const std::vector<Case> cases{
        {dir.write("program.ini", elf), "binary data"},
        {dir.write("picture.ini", "\x89PNG\r\n\x1a\n\x10\x02IHDR"), "line 1: expected KEY = VALUE"},
        {dir.write("text.ini",
                   "[printer]\nmodel = A\x1a\x10"
                   "B\n"),
         "line 2: holds control characters"},
        {dir.path() + "folder.ini", "a folder"},
        {dir.path() + "missing.ini", "no such file"},
        {dir.write("huge.ini", "[printer]\n" + std::string(2u << 20, ';')), "too large"},
        {dir.write("open.ini", "[printer]\nmodel = X\n[values\n"), "without \"]\""},
    };
    for (const Case& c : cases) {
        try {
            Profile::fromFile(c.path);
            ADD_FAILURE() << "accepted: " << c.path;
        } catch (const ProfileError& e) {
            const std::string message = e.what();
            // The path must open the message, not just appear in it.
            EXPECT_EQ(message.rfind(c.path, 0), 0u) << message;
            EXPECT_NE(message.find(c.mentions), std::string::npos) << message;
        }
    }
}

TEST(SimProfile, LimitsAreReadFromTheirSection) {
    // Numbers take decimal or 0x: value_size 0x200 reads as 512, and record_bytes may be 0.
    const Profile p = Profile::fromText(R"(
[limits]
values = 64
value_size = 0x200
keys = 100
files = 3
line = 1024
ota_chunk = 8192
job = 1048576
file = 2097152
record_bytes = 0
recorded = 50
record_memory = 1048576
output = 65536
idle_timeout = 2500
)");
    EXPECT_EQ(p.limits.values, 64u);
    EXPECT_EQ(p.limits.valueSize, 512u);
    EXPECT_EQ(p.limits.keys, 100u);
    EXPECT_EQ(p.limits.files, 3u);
    EXPECT_EQ(p.limits.line, 1024u);
    EXPECT_EQ(p.limits.otaChunk, 8192u);
    EXPECT_EQ(p.limits.job, 1048576u);
    EXPECT_EQ(p.limits.file, 2097152u);
    EXPECT_EQ(p.limits.recordBytes, 0u);
    EXPECT_EQ(p.limits.recorded, 50u);
    EXPECT_EQ(p.limits.recordMemory, 1048576u);
    EXPECT_EQ(p.limits.output, 65536u);
    // idle_timeout is read as milliseconds.
    EXPECT_EQ(p.limits.idleTimeout, 2500ms);
    const Limits defaults = Profile::tsplLabel().limits;
    // Without a [limits] section the built-in profile has a 30 s idle timeout and keeps 100000
    // requests.
    EXPECT_EQ(defaults.idleTimeout, 30s);
    EXPECT_EQ(defaults.recorded, 100000u);
}

}  // namespace
}  // namespace vexa::sim::test
