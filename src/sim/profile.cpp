// Profiles of the emulated printer, the parameter-block checksum and the
// fault descriptions.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "app/numbers.h"
#include "app/profile.h"
#include "app/text_utils.h"
#include "sim/sample_profiles.h"
#include "sim/simulator.h"
#include "sim/wire.h"

namespace vexa::sim {

std::uint16_t paramBlockSum(const Bytes& block) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 254 && i < block.size(); ++i) {
        sum += block[i];
    }
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

void sealParamBlock(Bytes& block) {
    block.resize(kParamBlockSize, 0);
    block[0] = kParamBlockMarker;
    const std::uint16_t sum = paramBlockSum(block);
    block[254] = static_cast<std::uint8_t>(sum & 0xFF);
    block[255] = static_cast<std::uint8_t>(sum >> 8);
}

std::string checkParamBlock(const Bytes& block) {
    if (block.size() != kParamBlockSize) {
        return "block has " + std::to_string(block.size()) + " bytes, not 256";
    }
    if (block[0] != kParamBlockMarker) {
        return "byte 0 is " + hexByte(block[0]) + ", not the marker 78";
    }
    const std::uint16_t sum = paramBlockSum(block);
    const std::uint16_t stored = static_cast<std::uint16_t>(block[254] | (block[255] << 8));
    if (sum != stored) {
        return "checksum bytes hold " + hexWord(stored) + ", the sum of bytes 0..253 is " +
               hexWord(sum);
    }
    return {};
}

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

Profile::Profile() : paramBlock(makeParamBlock()) {}

void Profile::setStatusBits(std::uint8_t byte17, std::uint8_t byte18) {
    std::string& status = values["printer_status"];
    if (status.size() != kStatusSize) {
        status.assign(kStatusSize, '\0');
    }
    status[17] = static_cast<char>(byte17);
    status[18] = static_cast<char>(byte18);
}

namespace {

[[noreturn]] void fail(const std::string& origin, const std::string& where,
                       const std::string& why) {
    throw ProfileError(origin + ": " + where + ": " + why);
}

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
        if (!parseNumber(key, 1, 253, offset)) {
            fail(origin, where, "expected an offset 1..253 (or \"hex\")");
        }
        Bytes bytes = keyBytes(origin, where, ini.value("param_block", key));
        if (static_cast<std::size_t>(offset) + bytes.size() > 254) {
            fail(origin, where, "the bytes run past offset 253");
        }
        fields[static_cast<std::size_t>(offset)] = std::move(bytes);
    }
    if (!fields.empty()) {
        Bytes block = p.paramBlock;
        for (const auto& [offset, bytes] : fields) {
            std::copy(bytes.begin(), bytes.end(), block.begin() + static_cast<long>(offset));
        }
        sealParamBlock(block);
        p.paramBlock = block;
    }
}

}  // namespace

Profile Profile::fromText(std::string_view iniText, const std::string& origin) {
    const app::IniDocument ini(iniText);
    Profile p;
    p.values.clear();
    for (const std::string& section : ini.sectionNames()) {
        const std::string s = app::toLowerAscii(section);
        if (s != "printer" && s != "param_block" && s != "values" && s.rfind("keys.", 0) != 0) {
            fail(origin, "[" + section + "]", "unknown section");
        }
    }
    readParamSection(ini, origin, p);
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
        if (!parseNumber(s.substr(5), 0, 255, bank)) {
            fail(origin, "[" + section + "]", "expected a bank number 0..255 after \"keys.\"");
        }
        for (const std::string& key : ini.keyNames(section)) {
            const std::string where = "[" + section + "] " + key;
            long long number = 0;
            if (!parseNumber(key, 0, 0xFFFF, number)) {
                fail(origin, where, "expected a key number 0..0xFFFF");
            }
            p.keys[KeyId{static_cast<std::uint8_t>(bank), static_cast<std::uint16_t>(number)}] =
                keyBytes(origin, where, ini.value(section, key));
        }
    }
    // After [values], so that status_bits refines a printer_status given there.
    readPrinterSection(ini, origin, p);
    if (const auto it = p.values.find("printer_status");
        it != p.values.end() && it->second.size() != kStatusSize) {
        fail(origin, "[values] printer_status",
             "expected 20 bytes, got " + std::to_string(it->second.size()));
    }
    return p;
}

Profile Profile::fromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw ProfileError(path + ": cannot be read");
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        throw ProfileError(path + ": cannot be read");
    }
    app::TextEncoding encoding = app::TextEncoding::Utf8;
    return fromText(app::decodeText(text.str(), encoding), path);
}

Profile Profile::tsplLabel() {
    return fromText(kSampleTsplLabel, "tspl-label.ini");
}

Profile Profile::keyValueLabel() {
    return fromText(kSampleKvLabel, "kv-label.ini");
}

Profile Profile::mobileEscPos() {
    return fromText(kSampleMobileEscPos, "mobile-escpos.ini");
}

// ---------------------------------------------------------------- faults

std::string_view faultKindName(FaultKind kind) {
    switch (kind) {
        case FaultKind::NoReply:
            return "no-reply";
        case FaultKind::ShortReply:
            return "short";
        case FaultKind::SplitReply:
            return "split";
        case FaultKind::BadChecksum:
            return "bad-checksum";
        case FaultKind::BadMarker:
            return "bad-marker";
        case FaultKind::Delay:
            return "delay";
        case FaultKind::DropAfter:
            return "drop";
    }
    return "?";
}

std::optional<FaultKind> faultKindFromName(std::string_view name) {
    for (FaultKind kind :
         {FaultKind::NoReply, FaultKind::ShortReply, FaultKind::SplitReply, FaultKind::BadChecksum,
          FaultKind::BadMarker, FaultKind::Delay, FaultKind::DropAfter}) {
        if (app::equalsNoCase(name, faultKindName(kind))) {
            return kind;
        }
    }
    return std::nullopt;
}

Fault Fault::parse(std::string_view text) {
    Fault fault;
    std::string_view target = text;
    if (const auto at = target.find('@'); at != std::string_view::npos) {
        fault.request = app::trimBlanks(target.substr(at + 1));
        if (fault.request.empty()) {
            throw std::invalid_argument("fault \"" + std::string(text) +
                                        "\": nothing after '@' (expected a request name)");
        }
        target = target.substr(0, at);
        fault.once = true;
    } else {
        fault.once = false;
    }
    std::string_view kindText = target;
    if (const auto colon = target.find(':'); colon != std::string_view::npos) {
        kindText = target.substr(0, colon);
        long long arg = 0;
        if (!parseNumber(target.substr(colon + 1), 0, 3600000, arg)) {
            throw std::invalid_argument("fault \"" + std::string(text) +
                                        "\": the argument must be a whole number 0..3600000");
        }
        fault.arg = static_cast<int>(arg);
    }
    const auto kind = faultKindFromName(app::trimBlanks(kindText));
    if (!kind) {
        throw std::invalid_argument(
            "fault \"" + std::string(text) +
            "\": unknown kind (no-reply, short, split, bad-checksum, bad-marker, delay, drop)");
    }
    fault.kind = *kind;
    return fault;
}

}  // namespace vexa::sim
