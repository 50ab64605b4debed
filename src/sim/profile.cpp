// Profiles of the emulated printer and the parameter-block checksum.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>

#include "app/checksums.h"
#include "app/fs_utils.h"
#include "app/numbers.h"
#include "app/profile.h"
#include "app/text_utils.h"
#include "sim/sample_profiles.h"
#include "sim/simulator.h"
#include "sim/wire.h"

namespace vexa::sim {

// A byteSum16 over at most the first 254 bytes, so the two checksum bytes never count toward their
// own value.
std::uint16_t paramBlockSum(const Bytes& block) {
    return app::byteSum16(block.data(), std::min<std::size_t>(254, block.size()));
}

// Pads with zeros or cuts the block to kParamBlockSize, forces the marker into byte 0 and stores
// the sum low byte first. A sum of 0x1234 puts 0x34 at 254 and 0x12 at 255, replacing whatever the
// block held there.
void sealParamBlock(Bytes& block) {
    block.resize(kParamBlockSize, 0);
    block[0] = kParamBlockMarker;
    const std::uint16_t sum = paramBlockSum(block);
    block[254] = static_cast<std::uint8_t>(sum & 0xFF);
    block[255] = static_cast<std::uint8_t>(sum >> 8);
}

// An empty result means the block is valid. Size, marker and checksum are checked in that order,
// and only the first problem found is reported.
std::string checkParamBlock(const Bytes& block) {
    if (block.size() != kParamBlockSize) {
        return "block has " + std::to_string(block.size()) + " bytes, not 256";
    }
    if (block[0] != kParamBlockMarker) {
        return "byte 0 is " + hexByte(block[0]) + ", not the marker 78";
    }
    const std::uint16_t sum = paramBlockSum(block);
    // Read low byte first, the same way sealParamBlock writes it.
    const std::uint16_t stored = static_cast<std::uint16_t>(block[254] | (block[255] << 8));
    if (sum != stored) {
        return "checksum bytes hold " + hexWord(stored) + ", the sum of bytes 0..253 is " +
               hexWord(sum);
    }
    return {};
}

// Starts from a zero block and copies each field at its offset, dropping any byte that would land
// at 254 or later so that the checksum slots are never written. A byte at offset 0 is overwritten
// by the marker when the block is sealed.
Bytes Profile::makeParamBlock(const std::map<std::size_t, Bytes>& fields) {
    Bytes block(kParamBlockSize, 0);
    for (const auto& [offset, bytes] : fields) {
        for (std::size_t i = 0; i < bytes.size() && offset + i < 254; ++i) {
            block[offset + i] = bytes[i];
        }
    }
    sealParamBlock(block);
    return block;
}

// A profile starts with the block makeParamBlock gives without fields: zeros, the marker and a
// matching checksum.
Profile::Profile() : paramBlock(makeParamBlock()) {}

namespace {

// The characters as raw bytes, with no terminating zero.
Bytes textBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Bytes no window shows, set in every arrangement so that a client that
// writes back what it read can be checked: a block version and calibration
// values of the sensors.
void addUnshown(std::map<std::size_t, Bytes>& f) {
    f[1] = {0x01, 0x02, 0x00};
    f[140] = {0x12, 0x34, 0x56, 0x78};
    f[240] = {0x3C, 0x3C, 0x80, 0x80, 0x10, 0x20, 0x30, 0x40};
}

// What a printer holds out of the box, by arrangement of the block.
std::map<std::size_t, Bytes> layoutDefaults(const std::string& layout) {
    // Offsets a layout does not set stay zero in the block. Multi-byte fields are stored low byte
    // first, e.g. {0x40, 0x06} is 0x0640. An unknown layout gives an empty map; layoutParamBlock
    // filters unknown names out before this is called.
    std::map<std::size_t, Bytes> f;
    const Bytes address = {0xC0, 0xA8, 0x01, 0x64};  // 192.168.1.100
    const Bytes mask = {0xFF, 0xFF, 0xFF, 0x00};
    const Bytes gateway = {0xC0, 0xA8, 0x01, 0x01};
    if (layout == "label") {
        addUnshown(f);
        f[4] = {0x00};         // 9600 baud
        f[34] = {0x08};        // density 8
        f[55] = {0x00};        // code page "Default"
        f[56] = {0x00};        // character set U.S.A.
        f[58] = {0x01};        // gap labels
        f[68] = {0x20, 0x03};  // black mark at most 100 mm (800 dots)
        f[70] = {0x40, 0x06};  // label at most 200 mm
        f[76] = {0x00};        // direct thermal
        f[83] = {0x01};        // locate the label at power-on
        f[84] = {0x01};        // address assigned automatically
        f[88] = address;
        f[92] = mask;
        f[96] = gateway;
        f[100] = {0x01};        // reprint after an error
        f[101] = {0x00};        // no small labels
        f[105] = {0x00};        // no parity
        f[107] = {0x00};        // one stop bit
        f[113] = {0x00};        // no reprint notice
        f[114] = {0x00};        // no anti-adhesion pause
        f[130] = {0x00, 0x00};  // heat adjustment 0
        f[132] = {0x04};        // speed 4
        f[134] = {0x50, 0x00};  // label at least 10 mm
    } else if (layout == "207") {
        addUnshown(f);
        f[34] = {0x02};  // density item 2
        f[55] = {0x00};
        f[58] = {0x01, 0x01};  // gap labels: paper code 1, item 0 + 1
        f[70] = {0x40, 0x06};
        f[76] = {0x00};
        f[83] = {0x01};
        f[84] = {0x01};
        f[88] = address;
        f[92] = mask;
        f[96] = gateway;
        f[100] = {0x01};
        f[101] = {0x00};
        f[104] = {0x00};
        f[126] = {0x04};  // speed 4
        f[128] = {0x00, 0x00};
    } else if (layout == "default") {
        addUnshown(f);
        f[4] = {0x00};
        f[34] = {0x08};
        f[55] = {0x00};
        f[56] = {0x00};
        f[58] = {0x01, 0x01};  // gap labels: paper code 1, item 1
        f[61] = {0x00};        // ESC protocol
        f[62] = {0xD9, 0x04};  // gap-to-label voltage 1.0 V (word 1241)
        f[64] = {0x30, 0x01};  // label at least 38 mm
        f[66] = {0x1E};        // noise margin 30
        f[68] = {0x20, 0x03};
        f[70] = {0x40, 0x06};
        f[82] = {0x01};
        f[90] = {0x00, 0x00};
        f[92] = {0x03};  // speed 3
    } else if (layout == "t25") {
        addUnshown(f);
        f[10] = textBytes("T25-0042");  // Bluetooth name (10..19, zero-filled)
        f[20] = textBytes("1234");      // Bluetooth password
        f[24] = {0x5A, 0xA5};           // bytes no window writes
        f[34] = {0x08};
        f[55] = {0x00};
        f[56] = {0x00};
        f[58] = {0x01};  // labels (receipt, label, black mark)
        f[61] = {0x01};  // TSC protocol
        f[67] = {0x01};  // machine language: code page
        f[82] = {0x01};
        f[90] = {0x00, 0x00};
        f[92] = {0x03};
    } else if (layout == "receipt") {
        // Sets the same three fields that addUnshown sets, directly.
        f[1] = {0x01, 0x02, 0x00};
        f[140] = {0x12, 0x34, 0x56, 0x78};
        f[240] = {0x3C, 0x3C, 0x80, 0x80, 0x10, 0x20, 0x30, 0x40};
        f[8] = {0x0A};  // print stop position 10
        f[12] = {0x00};
        f[14] = {0x00};
        f[52] = {0x04};  // 115200 baud
        f[57] = {0x03};  // density item 3
        f[58] = {0x00};  // code page "Default"
        f[60] = {0x01};  // detect mode item 1
        f[68] = {0x02};  // buzzer volume 2
        f[69] = {0x01};  // backlight 1
        f[76] = {0x01};  // reprint after an error
        f[78] = {0x04};  // speed 4
        f[79] = {0x00};  // sensor at the edge
        f[80] = {0x00};
        f[81] = {0x01};  // power protection
        f[82] = {0x00};
        f[84] = {0x00, 0x00};
        f[215] = textBytes("P47-0042");  // Bluetooth name (215..230)
        f[231] = textBytes("0000");      // Bluetooth password
        f[236] = {0x01};                 // simple pairing
    }
    return f;
}

}  // namespace

// These names, in this order, are also the list an error message gives for a wrong param_layout.
const std::vector<std::string>& Profile::paramLayoutNames() {
    static const std::vector<std::string> names = {"label", "207", "default", "t25", "receipt"};
    return names;
}

// The layout name compares without case and is lowercased before the lookup; an unknown name gives
// none.
std::optional<Bytes> Profile::layoutParamBlock(std::string_view layout) {
    const std::string name = app::toLowerAscii(layout);
    const auto& names = paramLayoutNames();
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        return std::nullopt;
    }
    return makeParamBlock(layoutDefaults(name));
}

// If printer_status is missing or has any length other than kStatusSize, it is replaced by
// kStatusSize zero bytes before bytes 17 and 18 are set, so its earlier contents are lost.
void Profile::setStatusBits(std::uint8_t byte17, std::uint8_t byte18) {
    std::string& status = values["printer_status"];
    if (status.size() != kStatusSize) {
        status.assign(kStatusSize, '\0');
    }
    status[17] = static_cast<char>(byte17);
    status[18] = static_cast<char>(byte18);
}

namespace {

// Messages take the form "origin: where: why", e.g. "kv-label.ini: [printer] journey: expected
// ...".
[[noreturn]] void fail(const std::string& origin, const std::string& where,
                       const std::string& why) {
    throw ProfileError(origin + ": " + where + ": " + why);
}

// Compared without case; on an unknown word out is left as it was and false is returned.
bool parseBool(const std::string& text, bool& out) {
    const std::string t = app::toLowerAscii(text);
    if (t == "yes" || t == "true" || t == "on" || t == "1") {
        out = true;
        return true;
    }
    if (t == "no" || t == "false" || t == "off" || t == "0") {
        out = false;
        return true;
    }
    return false;
}

using app::parseHexBytes;
using app::parseNumber;

// A value of [values]: text, or raw bytes after "hex:".
std::string namedValue(const std::string& origin, const std::string& where,
                       const std::string& text) {
    // The prefixes compare with case, so "HEX:41" stays as text. "text:" only strips itself, which
    // lets "text:hex:41" store the literal "hex:41". Hex bytes may include zero bytes inside the
    // string.
    if (text.rfind("hex:", 0) == 0) {
        Bytes bytes;
        std::string error;
        if (!parseHexBytes(text.substr(4), bytes, error)) {
            fail(origin, where, error);
        }
        return std::string(bytes.begin(), bytes.end());
    }
    if (text.rfind("text:", 0) == 0) {
        return text.substr(5);
    }
    return text;
}

// A value of [keys.N]: hex bytes, or text after "text:".
Bytes keyBytes(const std::string& origin, const std::string& where, const std::string& text) {
    // Here hex is the default and "text:" is the way out; an optional "hex:" prefix is also
    // accepted.
    if (text.rfind("text:", 0) == 0) {
        return Bytes(text.begin() + 5, text.end());
    }
    std::string hex = text.rfind("hex:", 0) == 0 ? text.substr(4) : text;
    Bytes bytes;
    std::string error;
    if (!parseHexBytes(hex, bytes, error)) {
        fail(origin, where, error);
    }
    return bytes;
}

// Keys compare lowercased, and any key not listed here fails the whole profile.
void readPrinterSection(const app::IniDocument& ini, const std::string& origin, Profile& p) {
    for (const std::string& key : ini.keyNames("printer")) {
        const std::string value = ini.value("printer", key);
        const std::string k = app::toLowerAscii(key);
        const std::string where = "[printer] " + key;
        long long number = 0;
        if (k == "model") {
            p.model = value;
        } else if (k == "language") {
            p.language = value;
        } else if (k == "protocol_byte") {
            // Resetting to none means the protocol query gets no answer at all.
            if (app::equalsNoCase(value, "none")) {
                p.protocolByte.reset();
            } else if (parseNumber(value, 0, 255, number)) {
                p.protocolByte = static_cast<std::uint8_t>(number);
            } else {
                fail(origin, where, "expected a number 0..255 or \"none\", got \"" + value + "\"");
            }
        } else if (k == "key_value") {
            if (!parseBool(value, p.keyValue)) {
                fail(origin, where, "expected yes or no, got \"" + value + "\"");
            }
        } else if (k == "version_bytes") {
            Bytes bytes;
            std::string error;
            if (!parseHexBytes(value, bytes, error)) {
                fail(origin, where, error);
            }
            if (bytes.size() != 3 && bytes.size() != 4) {
                fail(origin, where, "expected 3 or 4 bytes, got " + std::to_string(bytes.size()));
            }
            p.versionBytes = bytes;
        } else if (k == "journey") {
            if (!parseNumber(value, INT32_MIN, INT32_MAX, number)) {
                fail(origin, where, "expected a signed 32-bit number, got \"" + value + "\"");
            }
            p.journey = static_cast<std::int32_t>(number);
        } else if (k == "ota_restart") {
            if (!parseNumber(value, 0, 600000, number)) {
                fail(origin, where, "expected milliseconds 0..600000, got \"" + value + "\"");
            }
            p.otaRestart = std::chrono::milliseconds(number);
        } else if (k == "scan_reply") {
            // Goes through namedValue, so "hex:" and "text:" work here just as in [values].
            const std::string text = namedValue(origin, where, value);
            p.scanReply = Bytes(text.begin(), text.end());
        } else if (k == "param_layout") {
            // Applied before [param_block] (fromText).
        } else if (k == "status_bits") {
            std::uint8_t b17 = 0;
            std::uint8_t b18 = 0;
            std::string error;
            if (!parseStatusBits(value, b17, b18, error)) {
                fail(origin, where, error);
            }
            p.setStatusBits(b17, b18);
        } else {
            fail(origin, where, "unknown setting");
        }
    }
}

// [rfid]: the encoder, its tag and settings.
void readRfidSection(const app::IniDocument& ini, const std::string& origin, Profile& p) {
    // Without the section p.rfid is left untouched. An [rfid] header with no keys still installs
    // an encoder with the RfidEncoder defaults.
    if (!ini.hasSection("rfid")) {
        return;
    }
    RfidEncoder e;
    for (const std::string& key : ini.keyNames("rfid")) {
        const std::string value = ini.value("rfid", key);
        const std::string k = app::toLowerAscii(key);
        const std::string where = "[rfid] " + key;
        long long number = 0;
        if (k == "tag") {
            // "none" is checked first, without case; anything else must be exactly 24 hex digits,
            // which are stored uppercased.
            const bool hex = value.size() <= 24 && value.size() % 2 == 0 &&
                             std::all_of(value.begin(), value.end(), [](char c) {
                                 return std::isxdigit(static_cast<unsigned char>(c));
                             });
            if (app::equalsNoCase(value, "none")) {
                e.tag.clear();
            } else if (!hex || value.size() != 24) {
                fail(origin, where,
                     "expected 24 hexadecimal characters (12 bytes) or \"none\", got \"" + value +
                         "\"");
            } else {
                e.tag = app::toUpperAscii(value);
            }
        } else if (k == "power") {
            if (!parseNumber(value, 0, 150, number)) {
                fail(origin, where, "expected a number 0..150, got \"" + value + "\"");
            }
            e.power = static_cast<int>(number);
        } else if (k == "rssi") {
            if (!parseNumber(value, 0, 255, number)) {
                fail(origin, where, "expected a number 0..255, got \"" + value + "\"");
            }
            e.rssi = static_cast<int>(number);
        } else if (k == "version") {
            e.version = value;
        } else if (k == "job") {
            if (app::equalsNoCase(value, "cpcl_label")) {
                e.cpclLabel = true;
            } else if (app::equalsNoCase(value, "direct")) {
                e.cpclLabel = false;
            } else {
                fail(origin, where, "expected direct or cpcl_label, got \"" + value + "\"");
            }
        } else {
            fail(origin, where, "unknown setting (tag, power, rssi, version, job)");
        }
    }
    // Assigned only once every key has passed, so a failure leaves p.rfid as it was before the
    // call.
    p.rfid = e;
}

// "hex" replaces the block given by param_layout, and the numbered offsets are then patched on top
// of whichever block is current and the result is resealed.
void readParamSection(const app::IniDocument& ini, const std::string& origin, Profile& p) {
    if (!ini.hasSection("param_block")) {
        return;
    }
    if (ini.hasKey("param_block", "hex")) {
        const std::string hex = ini.value("param_block", "hex");
        Bytes block;
        std::string error;
        if (!parseHexBytes(hex, block, error)) {
            fail(origin, "[param_block] hex", error);
        }
        // With 254 bytes the checksum is computed by sealParamBlock; with 256 bytes the stored
        // checksum must already match.
        if (block.size() != 254 && block.size() != kParamBlockSize) {
            fail(origin, "[param_block] hex",
                 "expected 254 or 256 bytes, got " + std::to_string(block.size()));
        }
        if (block[0] != kParamBlockMarker) {
            fail(origin, "[param_block] hex", "byte 0 must be the marker 78");
        }
        if (block.size() == kParamBlockSize) {
            const std::string problem = checkParamBlock(block);
            if (!problem.empty()) {
                fail(origin, "[param_block] hex", problem);
            }
        }
        // Appends the checksum to a 254-byte block; for a 256-byte block it writes back the same
        // values that were just checked.
        sealParamBlock(block);
        p.paramBlock = block;
    }
    std::map<std::size_t, Bytes> fields;
    for (const std::string& key : ini.keyNames("param_block")) {
        if (app::equalsNoCase(key, "hex")) {
            continue;
        }
        const std::string where = "[param_block] " + key;
        long long offset = 0;
        // Offset 0 holds the marker and 254 and 255 hold the checksum, so only 1..253 can be set.
        if (!parseNumber(key, 1, 253, offset)) {
            fail(origin, where, "expected an offset 1..253 (or \"hex\")");
        }
        Bytes bytes = keyBytes(origin, where, ini.value("param_block", key));
        // E.g. offset 250 with 5 bytes would end at 254 and is refused; 4 bytes end at 253 and are
        // accepted.
        if (static_cast<std::size_t>(offset) + bytes.size() > 254) {
            fail(origin, where, "the bytes run past offset 253");
        }
        fields[static_cast<std::size_t>(offset)] = std::move(bytes);
    }
    if (!fields.empty()) {
        Bytes block = p.paramBlock;
        for (const auto& [offset, bytes] : fields) {
            // Fields are applied in ascending offset order, so where two fields overlap the one
            // with the higher offset wins.
            std::copy(bytes.begin(), bytes.end(), block.begin() + static_cast<long>(offset));
        }
        sealParamBlock(block);
        p.paramBlock = block;
    }
}

// The lines themselves: every line is blank, a ";" comment, a [section]
// header or KEY = VALUE inside a section. The INI reader skips anything
// else silently; a profile says so.
void checkLines(std::string_view text, const std::string& origin) {
    // lineNo counts from 0 and is shown from 1. Because the loop runs while start is at most the
    // size, text ending in '\n' produces one last empty line, which is skipped. Tab and CR are the
    // only control characters allowed, so CRLF files pass.
    bool inSection = false;
    std::size_t lineNo = 0;
    for (std::size_t start = 0; start <= text.size(); ++lineNo) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string raw(text.substr(start, end - start));
        start = end + 1;
        const std::string where = "line " + std::to_string(lineNo + 1);
        const std::string line = app::trimBlanks(raw);
        if (line.empty() || line[0] == ';') {
            continue;
        }
        for (char c : line) {
            const auto u = static_cast<unsigned char>(c);
            if ((u < 0x20 && c != '\t' && c != '\r') || u == 0x7F) {
                fail(origin, where, "holds control characters; a profile is a text file");
            }
        }
        // Messages quote at most the first 40 characters of a line, followed by "...".
        std::string shown = line.size() > 40 ? line.substr(0, 40) + "..." : line;
        if (line[0] == '[') {
            if (line.back() != ']') {
                fail(origin, where, "section header without \"]\": \"" + shown + "\"");
            }
            // Catches "[]" and "[  ]" alike.
            if (app::trimBlanks(line.substr(1, line.size() - 2)).empty()) {
                fail(origin, where, "empty section name");
            }
            inSection = true;
            continue;
        }
        const auto eq = line.find('=');
        // An empty key such as "= 5" is refused, while an empty value ("KEY =") is accepted.
        if (eq == std::string::npos || app::trimBlanks(line.substr(0, eq)).empty()) {
            fail(origin, where,
                 "expected KEY = VALUE, a [SECTION] header or a ; comment, got \"" + shown + "\"");
        }
        if (!inSection) {
            fail(origin, where, "a setting before the first [section]");
        }
    }
}

// Each limit is an entry of key, allowed range and setter, matched without case. An unknown key
// gets a message listing every known name; a value outside its range gets describeNumberError's
// message.
void readLimitsSection(const app::IniDocument& ini, const std::string& origin, Limits& limits) {
    struct Setting {
        const char* key;
        long long min;
        long long max;
        void (*set)(Limits&, long long);
    };
    constexpr long long KiB = 1024;
    constexpr long long MiB = 1024 * KiB;
    // The setters are lambdas without captures, which convert to the plain function pointers the
    // entries hold.
    static const Setting settings[] = {
        {"values", 16, 1000000,
         [](Limits& l, long long v) { l.values = static_cast<std::size_t>(v); }},
        {"value_size", 64, 16 * MiB,
         [](Limits& l, long long v) { l.valueSize = static_cast<std::size_t>(v); }},
        {"keys", 16, 1000000, [](Limits& l, long long v) { l.keys = static_cast<std::size_t>(v); }},
        {"files", 1, 100000, [](Limits& l, long long v) { l.files = static_cast<std::size_t>(v); }},
        {"line", 256, 16 * MiB,
         [](Limits& l, long long v) { l.line = static_cast<std::size_t>(v); }},
        {"ota_chunk", 1 * KiB, 64 * MiB,
         [](Limits& l, long long v) { l.otaChunk = static_cast<std::uint32_t>(v); }},
        {"job", 1 * KiB, 1LL << 40,
         [](Limits& l, long long v) { l.job = static_cast<std::uint64_t>(v); }},
        {"file", 1 * KiB, 1LL << 40,
         [](Limits& l, long long v) { l.file = static_cast<std::uint64_t>(v); }},
        {"record_bytes", 0, 16 * MiB,
         [](Limits& l, long long v) { l.recordBytes = static_cast<std::size_t>(v); }},
        {"recorded", 1, 10000000,
         [](Limits& l, long long v) { l.recorded = static_cast<std::size_t>(v); }},
        {"record_memory", 64 * KiB, 1024 * MiB,
         [](Limits& l, long long v) { l.recordMemory = static_cast<std::size_t>(v); }},
        {"output", 4 * KiB, 1024 * MiB,
         [](Limits& l, long long v) { l.output = static_cast<std::size_t>(v); }},
        {"idle_timeout", 0, 86400000,
         [](Limits& l, long long v) { l.idleTimeout = std::chrono::milliseconds(v); }},
    };
    for (const std::string& key : ini.keyNames("limits")) {
        const std::string where = "[limits] " + key;
        const Setting* setting = nullptr;
        for (const Setting& s : settings) {
            if (app::equalsNoCase(key, s.key)) {
                setting = &s;
            }
        }
        if (!setting) {
            std::string names;
            for (const Setting& s : settings) {
                names += (names.empty() ? "" : ", ") + std::string(s.key);
            }
            fail(origin, where, "unknown limit (" + names + ")");
        }
        const std::string value = ini.value("limits", key);
        const app::ParsedNumber n = app::parseNumber(value, setting->min, setting->max);
        if (!n) {
            fail(origin, where, app::describeNumberError(value, n, setting->min, setting->max));
        }
        setting->set(limits, n.value);
    }
}

}  // namespace

// The order matters: line check, section names, limits, param_layout, [param_block] on top of it,
// rfid, values, keys, then [printer], so that status_bits can refine a printer_status from
// [values]. The default values are cleared first, so a profile's [values] are all there is.
Profile Profile::fromText(std::string_view iniText, const std::string& origin) {
    checkLines(iniText, origin);
    const app::IniDocument ini(iniText);
    Profile p;
    p.values.clear();
    for (const std::string& section : ini.sectionNames()) {
        const std::string s = app::toLowerAscii(section);
        // Any section starting with "keys." passes here; its bank number is checked further down.
        if (s != "printer" && s != "param_block" && s != "values" && s != "limits" && s != "rfid" &&
            s.rfind("keys.", 0) != 0) {
            fail(origin, "[" + section + "]", "unknown section");
        }
    }
    readLimitsSection(ini, origin, p.limits);
    if (ini.hasKey("printer", "param_layout")) {
        const std::string layout = ini.value("printer", "param_layout");
        const auto block = layoutParamBlock(layout);
        if (!block) {
            std::string names;
            for (const auto& n : paramLayoutNames()) {
                names += (names.empty() ? "" : ", ") + n;
            }
            fail(origin, "[printer] param_layout",
                 "expected one of " + names + ", got \"" + layout + "\"");
        }
        p.paramBlock = *block;
        p.paramLayout = app::toLowerAscii(layout);
    }
    readParamSection(ini, origin, p);
    readRfidSection(ini, origin, p);
    // An empty key name is skipped instead of being stored.
    for (const std::string& key : ini.keyNames("values")) {
        if (key.empty()) {
            continue;
        }
        p.values[key] = namedValue(origin, "[values] " + key, ini.value("values", key));
    }
    for (const std::string& section : ini.sectionNames()) {
        const std::string s = app::toLowerAscii(section);
        if (s.rfind("keys.", 0) != 0) {
            continue;
        }
        long long bank = 0;
        // "[keys.1]" gives bank 1, while "[keys.x]" or "[keys.300]" fails.
        if (!parseNumber(s.substr(5), 0, 255, bank)) {
            fail(origin, "[" + section + "]", "expected a bank number 0..255 after \"keys.\"");
        }
        for (const std::string& key : ini.keyNames(section)) {
            const std::string where = "[" + section + "] " + key;
            long long number = 0;
            // Each key becomes KeyId{bank, number}, and its value is parsed by keyBytes with hex
            // as the default.
            if (!parseNumber(key, 0, 0xFFFF, number)) {
                fail(origin, where, "expected a key number 0..0xFFFF");
            }
            p.keys[KeyId{static_cast<std::uint8_t>(bank), static_cast<std::uint16_t>(number)}] =
                keyBytes(origin, where, ini.value(section, key));
        }
    }
    // After [values], so that status_bits refines a printer_status given there.
    readPrinterSection(ini, origin, p);
    // Runs after [printer], so it checks the final printer_status, including one that status_bits
    // created.
    if (const auto it = p.values.find("printer_status");
        it != p.values.end() && it->second.size() != kStatusSize) {
        fail(origin, "[values] printer_status",
             "expected 20 bytes, got " + std::to_string(it->second.size()));
    }
    return p;
}

// The file is read with a 1 MiB cap, and each way of failing becomes a ProfileError naming the
// path. decodeText reports the encoding it found in encoding.
Profile Profile::fromFile(const std::string& path) {
    // A profile is a small text file; anything else is refused before it is read.
    constexpr std::size_t kMaxProfileSize = 1u << 20;
    const app::FileRead file = app::readFileChecked(path, kMaxProfileSize);
    switch (file.status) {
        case app::FileRead::Ok:
            break;
        case app::FileRead::Missing:
            throw ProfileError(path + ": cannot be read: no such file");
        case app::FileRead::Failed:
            throw ProfileError(path + ": cannot be read: " + file.error);
        case app::FileRead::Folder:
            throw ProfileError(path + ": cannot be read: it is a folder, not a profile file");
        case app::FileRead::NotRegular:
            throw ProfileError(path + ": cannot be read: not a regular file");
        case app::FileRead::TooLarge:
            throw ProfileError(path + ": " + std::to_string(file.size) +
                               " bytes, too large for a profile (1 MiB at most)");
        case app::FileRead::GrewTooLarge:
            throw ProfileError(path + ": grew beyond 1 MiB while read, too large for a profile");
    }
    const std::string& raw = file.bytes;
    app::TextEncoding encoding = app::TextEncoding::Utf8;
    const std::string text = app::decodeText(raw, encoding);
    // Zero bytes are normal in raw UTF-16, so they are only refused for other encodings.
    if (encoding != app::TextEncoding::Utf16Le && encoding != app::TextEncoding::Utf16Be &&
        raw.find('\0') != std::string::npos) {
        throw ProfileError(path + ": holds binary data (zero bytes); a profile is a text file");
    }
    return fromText(text, path);
}

// A linear search of the built-in table. The sample text goes through the same fromText checks as
// a file, and its messages name it "NAME.ini".
Profile Profile::sample(std::string_view name) {
    for (const SampleProfile& sample : kSampleProfiles) {
        if (name == sample.name) {
            return fromText(sample.text, std::string(sample.name) + ".ini");
        }
    }
    throw ProfileError(std::string(name) + ": no such sample profile");
}

// The names in table order; main lists them in the --profile help and matches them in loadProfile.
std::vector<std::string> Profile::sampleNames() {
    std::vector<std::string> names;
    for (const SampleProfile& sample : kSampleProfiles) {
        names.emplace_back(sample.name);
    }
    return names;
}

// The profile main falls back to when --profile is not given.
Profile Profile::tsplLabel() {
    return sample("tspl-label");
}

Profile Profile::keyValueLabel() {
    return sample("kv-label");
}

Profile Profile::mobileEscPos() {
    return sample("mobile-escpos");
}

}  // namespace vexa::sim
