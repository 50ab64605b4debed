// Profile files: the shipped samples and the format's rules and errors.
#include <gtest/gtest.h>

#include "sim/simulator.h"
#include "sim_clients.h"
#include "test_support.h"

namespace vexa::sim::test {
namespace {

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
        {"tspl-label.ini", Profile::tsplLabel(), "ZR-B400", 1, false},
        {"kv-label.ini", Profile::keyValueLabel(), "KD-200", 1, true},
        {"mobile-escpos.ini", Profile::mobileEscPos(), "WQ336", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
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
    const Profile kv = Profile::keyValueLabel();
    ASSERT_EQ(kv.values.at("printer_status").size(), 20u);
    EXPECT_EQ(kv.values.at("printer_status")[18], 0x02);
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
    EXPECT_EQ(p.values.at("printer_status")[17], 0x20);
    EXPECT_EQ(p.values.at("printer_status")[18], 0x12);
    EXPECT_EQ(p.keys.at(KeyId{3, 0x138}), (Bytes{0x01}));
    EXPECT_EQ(p.keys.at(KeyId{3, 10}), bytes("AB"));

    // A whole block in hex: 254 bytes get their checksum, 256 must carry the right one.
    Bytes block(254, 0x00);
    block[0] = 0x78;
    block[9] = 0x99;
    std::string hex;
    for (std::uint8_t b : block) {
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
    };
    for (const Case& c : cases) {
        try {
            Profile::fromText(c.text, "test.ini");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ProfileError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("test.ini"), std::string::npos) << message;
            EXPECT_NE(message.find(c.mentions), std::string::npos) << message;
        }
    }
    EXPECT_THROW(Profile::fromFile("/nonexistent/profile.ini"), ProfileError);
}

}  // namespace
}  // namespace vexa::sim::test
