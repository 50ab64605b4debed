#include "sim/session.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "app/text_utils.h"
#include "sim/wire.h"

namespace vexa::sim {

namespace {

using namespace std::chrono_literals;

// Escape prefix of the key/value protocol: ESC FS "& V1 ".
constexpr std::array<std::uint8_t, 7> kPrefix{0x1B, 0x1C, 0x26, 0x20, 0x56, 0x31, 0x20};
constexpr std::array<std::uint8_t, 4> kPacketMagic{0xDD, 0xCC, 0xBB, 0xAA};
constexpr std::size_t kKeyFrameHeader = 19;  // prefix, verb, CR LF, bank, key, length
constexpr std::size_t kOtaHeader = 12;       // offset, length, CRC-32 after the text line
constexpr std::size_t kPackageHeader = 76;
// Longest text request (key/value line) looked for before the bytes are
// taken as raw data.
constexpr std::size_t kMaxLine = 4096;
constexpr std::uint32_t kMaxOtaChunk = 1u << 20;
constexpr std::int64_t kMaxSection = 64 << 20;
constexpr auto kTransferIdle = 10s;
// A raw job is cut into spool files of at most this size.
constexpr std::size_t kMaxJob = 64u << 20;
constexpr auto kPackageStartWait = 30s;

enum class Form { Line, Exact, WithBlock };

struct Command {
    std::string_view bytes;
    std::string_view name;
    Form form;
    int variant = 0;  // for the commands that come in two byte forms
};

// Every fixed command a printer receives. Lines end with CR LF or a lone LF;
// the block writes carry 256 bytes after their header.
constexpr std::string_view operator""_b(const char* s, std::size_t n) {
    return {s, n};
}
const std::array<Command, 20> kCommands{{
    {"ZZZCR", "param_read", Form::Line},
    {"\x12\x62"_b, "param_read", Form::Exact},
    {"ZZZCW ", "param_write", Form::WithBlock},
    {"\x12\x63"_b, "param_write", Form::WithBlock},
    {"\x1B\x1B\x08"_b, "protocol_query", Form::Exact},
    {"ZZZGETVERSION", "get_version", Form::Line},
    {"ZZZGETJOURNEY", "get_journey", Form::Line},
    {"ZZZLEARN", "learn", Form::Line},
    {"ZZZFRONT", "front_learn", Form::Line},
    {"ZZZDENSITYTST", "density_test", Form::Line},
    {"SELFTEST", "selftest", Form::Line},
    {"ZZZDFUMODE", "dfu_mode", Form::Line},
    {"\x1D\x28\x41\x02\x00\x00\x01"_b, "config_page", Form::Exact, 1},
    {"\x1D\x28\x41\x02\x00\x00\x02"_b, "config_page", Form::Exact, 2},
    {"\x12\x56"_b, "module_test", Form::Exact, 1},
    {"\x1B\x1B\x04"_b, "module_test", Form::Exact, 2},
    {"\x1B\x21\x52"_b, "factory_reset", Form::Exact, 1},
    {"\x1B\x1B\x20"_b, "factory_reset", Form::Exact, 2},
    {"\x1D\x75\x55\xAA"_b, "firmware_entry", Form::Exact},
    {"\x1B\x53"_b, "standard_mode", Form::Exact},
}};

bool startsWith(const std::uint8_t* p, std::size_t n, std::string_view s) {
    return n >= s.size() && std::memcmp(p, s.data(), s.size()) == 0;
}

// p[0..n) is a proper beginning of s.
bool beginsOf(const std::uint8_t* p, std::size_t n, std::string_view s) {
    return n < s.size() && std::memcmp(p, s.data(), n) == 0;
}

std::string_view prefixView() {
    return {reinterpret_cast<const char*>(kPrefix.data()), kPrefix.size()};
}

// Words of a text request; a word in double quotes may hold blanks and loses
// its quotes.
std::vector<std::string> splitWords(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        std::string word;
        if (line[i] == '"') {
            const std::size_t end = line.find('"', i + 1);
            word = std::string(line.substr(
                i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1));
            i = end == std::string_view::npos ? line.size() : end + 1;
        } else {
            std::size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t') {
                ++end;
            }
            word = std::string(line.substr(i, end - i));
            i = end;
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::string joinWords(const std::vector<std::string>& words, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < words.size(); ++i) {
        if (!out.empty()) {
            out += ' ';
        }
        out += words[i];
    }
    return out;
}

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// A stored name goes into a comma list: it must be printable, without commas.
bool acceptableStoredName(const std::string& name) {
    if (name.empty() || name.size() > 64) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u < 0x7F && c != ',' && c != '"';
    });
}

// Adds delta to a decimal value, when present and numeric (never below 0).
void adjustNumber(std::map<std::string, std::string>& values, const std::string& key,
                  long long delta) {
    const auto it = values.find(key);
    long long number = 0;
    if (it == values.end() || !app::parseInt(it->second, number)) {
        return;
    }
    it->second = std::to_string(std::max(0LL, number + delta));
}

void adjustCapacity(PrinterState& state, const std::string& name, long long size) {
    const bool ram = name.rfind("R_", 0) == 0;
    adjustNumber(state.values, ram ? "use_capacity_ram" : "use_capacity", size);
    adjustNumber(state.values, ram ? "remain_capacity_ram" : "remain_capacity", -size);
}

void refreshList(PrinterState& state, const std::string& kind) {
    std::string list;
    for (const StoredFile& f : state.stored) {
        if (f.kind == kind) {
            if (!list.empty()) {
                list += ',';
            }
            list += f.name;
        }
    }
    state.values[kind] = list;
}

}  // namespace

// ---------------------------------------------------------------- state

PrinterState::PrinterState(Profile p) : profile(std::move(p)) {
    factoryReset();
}

void PrinterState::factoryReset() {
    paramBlock = profile.paramBlock;
    values = profile.values;
    keys = profile.keys;
    stored.clear();
}

// ---------------------------------------------------------------- session

Session::Session(PrinterState& state, int id, std::string channel,
                 std::chrono::milliseconds jobIdle)
    : state_(state), id_(id), channel_(std::move(channel)), jobIdle_(jobIdle) {}

Event Session::makeEvent(std::string name, Bytes raw) const {
    Event ev;
    ev.request.name = std::move(name);
    ev.request.raw = std::move(raw);
    ev.request.time = std::chrono::system_clock::now();
    ev.request.channel = channel_;
    return ev;
}

void Session::feed(const std::uint8_t* data, std::size_t count, Clock::time_point now,
                   std::vector<Event>& out) {
    if (count == 0) {
        return;
    }
    now_ = now;
    // A pause before these bytes ends whatever was pending, as tick() would.
    if (lastReceived_ != Clock::time_point{} && now - lastReceived_ >= jobIdle_) {
        tick(now, out);
    }
    lastReceived_ = now;
    buffer_.insert(buffer_.end(), data, data + count);
    parse(now, false, out);
}

void Session::tick(Clock::time_point now, std::vector<Event>& out) {
    now_ = now;
    if (now - lastReceived_ >= jobIdle_) {
        if (!buffer_.empty()) {
            parse(now, true, out);
        }
        endJob(out);
        atBoundary_ = true;
    }
    if (state_.transfer && state_.transfer->owner == id_ &&
        now - state_.transfer->last >= kTransferIdle) {
        finishTransfer(out);
    }
    if (state_.package && state_.package->owner == id_) {
        const Package& pk = *state_.package;
        if (pk.sections == 0) {
            if (now - pk.last >= kPackageStartWait) {
                finishPackage(false, out);
            }
        } else if (pk.payloadLeft == 0) {
            if (now - pk.last >= jobIdle_) {
                finishPackage(true, out);
            }
        } else if (now - pk.last >= kPackageStartWait) {
            finishPackage(false, out);
        }
    }
}

void Session::close(Clock::time_point now, std::vector<Event>& out) {
    now_ = now;
    if (!buffer_.empty()) {
        parse(now, true, out);
    }
    endJob(out);
    atBoundary_ = true;
    if (state_.transfer && state_.transfer->owner == id_) {
        finishTransfer(out);
    }
    if (state_.package && state_.package->owner == id_) {
        finishPackage(false, out);
    }
}

std::optional<Clock::time_point> Session::deadline() const {
    std::optional<Clock::time_point> due;
    auto consider = [&](Clock::time_point t) {
        if (!due || t < *due) {
            due = t;
        }
    };
    if (!buffer_.empty() || !job_.empty() || !atBoundary_) {
        consider(lastReceived_ + jobIdle_);
    }
    if (state_.transfer && state_.transfer->owner == id_) {
        consider(state_.transfer->last + kTransferIdle);
    }
    if (state_.package && state_.package->owner == id_) {
        const Package& pk = *state_.package;
        consider(pk.last + (pk.sections > 0 && pk.payloadLeft == 0
                                ? std::chrono::duration_cast<Clock::duration>(jobIdle_)
                                : std::chrono::duration_cast<Clock::duration>(kPackageStartWait)));
    }
    return due;
}

// ---------------------------------------------------------------- splitting

Session::Match Session::match(const std::uint8_t* p, std::size_t n) const {
    Match best;
    auto incomplete = [&] {
        if (best.status == Status::None) {
            best.status = Status::Incomplete;
        }
    };
    for (const Command& c : kCommands) {
        const std::size_t len = c.bytes.size();
        if (beginsOf(p, n, c.bytes)) {
            incomplete();
            continue;
        }
        if (!startsWith(p, n, c.bytes)) {
            continue;
        }
        switch (c.form) {
            case Form::Exact:
                return {Status::Complete, len};
            case Form::WithBlock:
                if (n >= len + kParamBlockSize) {
                    return {Status::Complete, len + kParamBlockSize};
                }
                incomplete();
                break;
            case Form::Line:
                if (n == len || (n == len + 1 && p[len] == '\r')) {
                    incomplete();
                } else if (p[len] == '\n') {
                    return {Status::Complete, len + 1};
                } else if (p[len] == '\r' && p[len + 1] == '\n') {
                    return {Status::Complete, len + 2};
                }
                break;
        }
    }
    const Match kv = matchKeyValue(p, n);
    if (kv.status == Status::Complete) {
        return kv;
    }
    if (kv.status == Status::Incomplete) {
        incomplete();
    }
    const std::string_view magic{reinterpret_cast<const char*>(kPacketMagic.data()),
                                 kPacketMagic.size()};
    if (beginsOf(p, n, magic)) {
        incomplete();
    } else if (startsWith(p, n, magic)) {
        const std::size_t len = 12 + state_.packetCapacity;
        if (n >= len) {
            return {Status::Complete, len};
        }
        incomplete();
    }
    return best;
}

Session::Match Session::matchKeyValue(const std::uint8_t* p, std::size_t n) const {
    const std::string_view prefix = prefixView();
    if (beginsOf(p, n, prefix)) {
        return {Status::Incomplete, 0};
    }
    if (!startsWith(p, n, prefix)) {
        return {};
    }
    const std::uint8_t* r = p + prefix.size();
    const std::size_t m = n - prefix.size();
    for (std::string_view verb : {std::string_view("getkey\r\n"), std::string_view("setkey\r\n")}) {
        if (beginsOf(r, m, verb)) {
            return {Status::Incomplete, 0};
        }
        if (!startsWith(r, m, verb)) {
            continue;
        }
        if (n < kKeyFrameHeader) {
            return {Status::Incomplete, 0};
        }
        const std::size_t len = verb[0] == 's' ? kKeyFrameHeader + p[18] : kKeyFrameHeader;
        return n >= len ? Match{Status::Complete, len} : Match{Status::Incomplete, 0};
    }
    const std::uint8_t* nl = std::find(r, p + n, '\n');
    if (nl == p + n) {
        return n > kMaxLine ? Match{} : Match{Status::Incomplete, 0};
    }
    const std::size_t lineLength = static_cast<std::size_t>(nl - p) + 1;
    // do "ota" carries a firmware chunk after its line.
    std::string_view line(reinterpret_cast<const char*>(r), static_cast<std::size_t>(nl - r));
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    if (line == "do \"ota\"" || line == "do ota") {
        if (n < lineLength + kOtaHeader) {
            return {Status::Incomplete, 0};
        }
        const std::uint32_t chunk = le32(p + lineLength + 4);
        if (chunk > kMaxOtaChunk) {
            return {Status::Complete, lineLength + kOtaHeader};  // refused when handled
        }
        const std::size_t len = lineLength + kOtaHeader + chunk;
        return n >= len ? Match{Status::Complete, len} : Match{Status::Incomplete, 0};
    }
    return {Status::Complete, lineLength};
}

void Session::parse(Clock::time_point now, bool force, std::vector<Event>& out) {
    std::size_t pos = 0;
    while (pos < buffer_.size()) {
        const std::uint8_t* p = buffer_.data() + pos;
        const std::size_t n = buffer_.size() - pos;
        if (state_.package) {
            const std::size_t used = feedPackage(p, n, out);
            if (used > 0) {
                pos += used;
                continue;
            }
            if (state_.package) {
                if (!force) {
                    break;  // the rest of a section header is on its way
                }
                finishPackage(false, out);
            }
        }
        if (atBoundary_) {
            const Match m = match(p, n);
            if (m.status == Status::Complete) {
                endJob(out);
                handle(Bytes(p, p + m.length), now, out);
                pos += m.length;
                continue;
            }
            if (m.status == Status::Incomplete && !force) {
                break;
            }
        }
        // Raw print data, up to and including the next line feed.
        const std::uint8_t* nl = std::find(p, p + n, '\n');
        const std::size_t len = nl == p + n ? n : static_cast<std::size_t>(nl - p) + 1;
        appendRaw(p, len);
        atBoundary_ = nl != p + n;
        pos += len;
        if (job_.size() >= kMaxJob) {
            endJob(out);
        }
    }
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(pos));
}

// ---------------------------------------------------------------- requests

void Session::handle(const Bytes& raw, Clock::time_point now, std::vector<Event>& out) {
    (void)now;
    const std::uint8_t* p = raw.data();
    const std::size_t n = raw.size();
    if (startsWith(p, n, prefixView())) {
        Event ev = makeEvent("kv_unknown", raw);
        handleKeyValue(raw, ev, out);
        return;
    }
    if (startsWith(p, n, std::string_view(reinterpret_cast<const char*>(kPacketMagic.data()), 4))) {
        Event ev = makeEvent("download_packet", raw);
        handlePacket(raw, ev, out);
        return;
    }
    finishTransfer(out);
    const Command* command = nullptr;
    for (const Command& c : kCommands) {
        if (startsWith(p, n, c.bytes)) {
            command = &c;
            break;
        }
    }
    Event ev = makeEvent(std::string(command->name), raw);
    Request& rq = ev.request;
    const std::string& name = rq.name;
    if (name == "param_read") {
        ev.reply = state_.paramBlock;
    } else if (name == "param_write") {
        const Bytes block(raw.begin() + static_cast<long>(command->bytes.size()), raw.end());
        const std::string problem = checkParamBlock(block);
        if (problem.empty()) {
            state_.paramBlock = block;
            rq.detail = "accepted";
        } else {
            rq.detail = "refused: " + problem;
        }
    } else if (name == "protocol_query") {
        if (state_.profile.protocolByte) {
            ev.reply = Bytes{*state_.profile.protocolByte};
        } else {
            rq.detail = "no answer (profile: protocol_byte = none)";
        }
    } else if (name == "get_version") {
        ev.reply = state_.profile.versionBytes;
    } else if (name == "get_journey") {
        const auto j = static_cast<std::uint32_t>(state_.profile.journey);
        ev.reply = Bytes{static_cast<std::uint8_t>(j >> 24), static_cast<std::uint8_t>(j >> 16),
                         static_cast<std::uint8_t>(j >> 8), static_cast<std::uint8_t>(j)};
    } else if (name == "standard_mode") {
        // Selects standard mode before a print program; nothing to answer.
    } else {
        if (command->variant != 0) {
            rq.detail = "variant " + std::to_string(command->variant);
        }
        if (name == "factory_reset") {
            state_.factoryReset();
        }
        state_.actions.push_back(name);
    }
    out.push_back(std::move(ev));
}

void Session::handleKeyValue(const Bytes& raw, Event& ev, std::vector<Event>& out) {
    Request& rq = ev.request;
    const std::uint8_t* p = raw.data();
    const std::size_t n = raw.size();
    const std::uint8_t* r = p + kPrefix.size();
    const std::size_t m = n - kPrefix.size();
    const bool keyFrame = startsWith(r, m, "getkey\r\n") || startsWith(r, m, "setkey\r\n");
    const char* ignored = "ignored: this printer does not speak the key/value protocol";

    if (keyFrame) {
        finishTransfer(out);
        const bool set = r[0] == 's';
        rq.name = set ? "setkey" : "getkey";
        rq.bank = p[15];
        const std::uint16_t key = le16(p + 16);
        const std::size_t length = p[18];
        rq.key = keyName(key);
        const KeyId id{rq.bank, key};
        if (!state_.profile.keyValue) {
            rq.detail = ignored;
        } else if (set) {
            const Bytes value(p + kKeyFrameHeader, p + kKeyFrameHeader + length);
            state_.keys[id] = value;
            rq.detail = hexText(value);
        } else if (const auto it = state_.keys.find(id); it == state_.keys.end()) {
            rq.detail = "unknown key, no answer";
        } else if (length > 0) {
            Bytes value = it->second;
            value.resize(length, 0);
            ev.reply = value;
        }
        out.push_back(std::move(ev));
        return;
    }

    const std::uint8_t* nl = std::find(r, p + n, '\n');
    std::string line(reinterpret_cast<const char*>(r), static_cast<std::size_t>(nl - r));
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    const std::vector<std::string> words = splitWords(line);
    const std::string verb = words.empty() ? std::string() : words[0];

    if (verb == "do" && words.size() >= 2 && words[1] == "ota") {
        rq.name = "ota_frame";
        if (!state_.profile.keyValue) {
            rq.detail = ignored;
            out.push_back(std::move(ev));
            return;
        }
        handleOta(raw, static_cast<std::size_t>(nl - p) + 1, ev, out);
        return;
    }
    finishTransfer(out);
    if (verb == "do" || verb == "getval" || verb == "setval") {
        rq.name = verb;
    } else {
        rq.detail = "unknown request \"" + line + "\"";
        out.push_back(std::move(ev));
        return;
    }
    if (!state_.profile.keyValue) {
        rq.key = words.size() >= 2 ? words[1] : std::string();
        rq.detail = ignored;
        out.push_back(std::move(ev));
        return;
    }
    if (words.size() < 2 || words[1].empty()) {
        rq.detail = "refused: no name given";
        out.push_back(std::move(ev));
        return;
    }
    rq.key = words[1];
    if (verb == "getval") {
        if (const auto it = state_.values.find(rq.key); it != state_.values.end()) {
            if (!it->second.empty()) {
                ev.reply = bytesOf(it->second);
            }
        } else {
            rq.detail = "unknown key, no answer";
        }
    } else if (verb == "setval") {
        if (words.size() < 3) {
            rq.detail = "refused: no value given";
        } else {
            state_.values[rq.key] = words[2];
            rq.detail = words[2];
        }
    } else {
        handleDo(words, ev, out);
        return;
    }
    out.push_back(std::move(ev));
}

void Session::handleDo(const std::vector<std::string>& words, Event& ev, std::vector<Event>& out) {
    Request& rq = ev.request;
    const std::string& action = rq.key;
    rq.detail = joinWords(words, 2);
    state_.actions.push_back(action);
    const std::string kind = words.size() >= 3 ? words[2] : std::string();
    const std::string name = words.size() >= 4 ? words[3] : std::string();
    if (action == "factory_default") {
        state_.factoryReset();
    } else if (action == "dfu") {
        state_.package = Package{id_, now_, 0, 0, {}, {}};
    } else if (action == "userfont_download") {
        if (kind.empty()) {
            ev.reply = bytesOf(kReplyError);
            rq.detail = "refused: no encoding given";
        } else {
            state_.transfer = Transfer{"userfont", kind, {}, 0, 0, id_, now_};
            ev.reply = bytesOf(kReplyOk);
        }
    } else if (action == "download") {
        if (kind.empty() || !acceptableStoredName(name)) {
            ev.reply = bytesOf(kReplyError);
            rq.detail +=
                " (refused: expected a kind and a stored name of printable characters "
                "without commas)";
        } else {
            state_.transfer = Transfer{kind, name, {}, 0, 0, id_, now_};
            ev.reply = bytesOf(kReplyOk);
        }
    } else if (action == "delete") {
        const auto it =
            std::find_if(state_.stored.begin(), state_.stored.end(),
                         [&](const StoredFile& f) { return f.kind == kind && f.name == name; });
        if (it == state_.stored.end()) {
            ev.reply = bytesOf(kReplyError);
            rq.detail += " (not stored)";
        } else {
            adjustCapacity(state_, it->name, -static_cast<long long>(it->size));
            state_.stored.erase(it);
            refreshList(state_, kind);
            ev.reply = bytesOf(kReplyOk);
        }
    }
    out.push_back(std::move(ev));
}

// Download packet: magic, 32-bit index, 16-bit length L, P payload bytes
// (L used, the rest filler), 16-bit byte sum of everything before it.
// Answer: bytes 0..7 echoed, 16-bit status, 16-bit byte sum of bytes 0..9.
void Session::handlePacket(const Bytes& raw, Event& ev, std::vector<Event>& out) {
    Request& rq = ev.request;
    const std::size_t capacity = state_.packetCapacity;
    const std::uint32_t index = le32(raw.data() + 4);
    const std::uint16_t length = le16(raw.data() + 8);
    const std::uint16_t sum = le16(raw.data() + 10 + capacity);
    rq.key = std::to_string(index);
    PacketStatus status = PacketStatus::Accepted;
    if (!state_.transfer || state_.transfer->kind == "ota") {
        status = PacketStatus::NoDownload;
        rq.detail = "refused: no download announced";
    } else if (byteSum(raw.data(), 10 + capacity) != sum) {
        status = PacketStatus::BadChecksum;
        rq.detail = "refused: checksum";
    } else if (length > capacity) {
        status = PacketStatus::BadLength;
        rq.detail = "refused: length " + std::to_string(length);
    } else if (index != state_.transfer->nextIndex) {
        status = PacketStatus::WrongIndex;
        rq.detail = "refused: expected packet " + std::to_string(state_.transfer->nextIndex);
    } else {
        Transfer& t = *state_.transfer;
        t.data.insert(t.data.end(), raw.begin() + 10, raw.begin() + 10 + length);
        ++t.nextIndex;
        t.owner = id_;
        t.last = now_;
        rq.detail = std::to_string(length) + " bytes";
    }
    Bytes ack(raw.begin(), raw.begin() + 8);
    putLe16(ack, static_cast<std::uint16_t>(status));
    putLe16(ack, byteSum(ack.data(), 10));
    ev.reply = ack;
    const bool last = status == PacketStatus::Accepted && length < capacity;
    out.push_back(std::move(ev));
    if (last) {
        finishTransfer(out);
    }
}

// OTA frame: the do "ota" line, then offset, length L, CRC-32 (all 32-bit
// little-endian) and L chunk bytes. Answer: 1B 1C 26, the offset, a status.
void Session::handleOta(const Bytes& raw, std::size_t lineLength, Event& ev,
                        std::vector<Event>& out) {
    Request& rq = ev.request;
    const std::uint8_t* h = raw.data() + lineLength;
    const std::uint32_t offset = le32(h);
    const std::uint32_t length = le32(h + 4);
    const std::uint32_t crc = le32(h + 8);
    rq.key = std::to_string(offset);
    std::uint8_t status = 0;
    if (raw.size() != lineLength + kOtaHeader + length) {
        status = 3;
        rq.detail = "refused: chunk length " + std::to_string(length) + " too large";
    } else if (firmwareCrc32(h + kOtaHeader, length) != crc) {
        status = 1;
        rq.detail = "refused: CRC-32";
    } else {
        if (offset == 0) {
            finishTransfer(out);
            state_.transfer = Transfer{"ota", "", {}, 0, length, id_, now_};
        }
        if (!state_.transfer || state_.transfer->kind != "ota" ||
            offset != state_.transfer->data.size()) {
            status = 2;
            rq.detail = "refused: unexpected offset";
        } else {
            Transfer& t = *state_.transfer;
            t.data.insert(t.data.end(), h + kOtaHeader, h + kOtaHeader + length);
            t.owner = id_;
            t.last = now_;
            rq.detail = std::to_string(length) + " bytes";
        }
    }
    Bytes reply{0x1B, 0x1C, 0x26};
    putLe32(reply, offset);
    reply.push_back(status);
    ev.reply = reply;
    const bool last = status == 0 && length < state_.transfer->chunkSize;
    out.push_back(std::move(ev));
    if (last) {
        finishTransfer(out);
    }
}

void Session::finishTransfer(std::vector<Event>& out) {
    if (!state_.transfer) {
        return;
    }
    Transfer t = std::move(*state_.transfer);
    state_.transfer.reset();
    Event ev = makeEvent("stored_file", {});
    ev.request.key = t.name;
    ev.request.detail = t.kind + ", " + std::to_string(t.data.size()) + " bytes";
    if (t.kind != "userfont" && t.kind != "ota") {
        // A new download of a stored name replaces the old file.
        const auto it =
            std::find_if(state_.stored.begin(), state_.stored.end(),
                         [&](const StoredFile& f) { return f.kind == t.kind && f.name == t.name; });
        if (it != state_.stored.end()) {
            adjustCapacity(state_, it->name, -static_cast<long long>(it->size));
            state_.stored.erase(it);
        }
        state_.stored.push_back(StoredFile{t.kind, t.name, t.data.size()});
        adjustCapacity(state_, t.name, static_cast<long long>(t.data.size()));
        refreshList(state_, t.kind);
    }
    ev.spool = Event::Spool::File;
    ev.spoolKind = t.kind;
    ev.spoolData = std::move(t.data);
    out.push_back(std::move(ev));
}

// ---------------------------------------------------------------- firmware package

std::size_t Session::feedPackage(const std::uint8_t* p, std::size_t n, std::vector<Event>& out) {
    Package& pk = *state_.package;
    if (pk.payloadLeft > 0) {
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::int64_t>(pk.payloadLeft, static_cast<long>(n)));
        pk.data.insert(pk.data.end(), p, p + take);
        pk.payloadLeft -= static_cast<std::int64_t>(take);
        pk.owner = id_;
        pk.last = now_;
        return take;
    }
    // A section header is due. A request here means the package is over.
    if (p[0] == kPrefix[0]) {
        finishPackage(false, out);
        return 0;
    }
    if (n < kPackageHeader) {
        return 0;
    }
    auto field = [&](std::size_t at) {
        std::string text;
        for (std::size_t i = at; i < at + 32 && p[i] > 32; ++i) {
            text += static_cast<char>(p[i]);
        }
        return text;
    };
    const auto size = static_cast<std::int32_t>(le32(p + 4));
    const auto type = static_cast<std::int32_t>(le32(p + 8));
    Event ev = makeEvent("package_header", Bytes(p, p + kPackageHeader));
    ev.request.key = field(12);
    ev.request.detail = "size " + std::to_string(size) + ", type " + std::to_string(type) +
                        ", version " + field(44);
    PackageVerdict verdict = PackageVerdict::Success;
    if (size < 0 || size > kMaxSection) {
        verdict = PackageVerdict::Header;
    } else if (ev.request.key.empty()) {
        verdict = PackageVerdict::Name;
    }
    ev.reply = Bytes{static_cast<std::uint8_t>(verdict)};
    pk.data.insert(pk.data.end(), p, p + kPackageHeader);
    pk.owner = id_;
    pk.last = now_;
    if (verdict == PackageVerdict::Success) {
        pk.payloadLeft = size;
        ++pk.sections;
        if (!pk.names.empty()) {
            pk.names += ',';
        }
        pk.names += ev.request.key;
        out.push_back(std::move(ev));
    } else {
        ev.request.detail += " (refused)";
        out.push_back(std::move(ev));
        finishPackage(false, out);
    }
    return kPackageHeader;
}

void Session::finishPackage(bool answer, std::vector<Event>& out) {
    if (!state_.package) {
        return;
    }
    Package pk = std::move(*state_.package);
    state_.package.reset();
    Event ev = makeEvent("package_end", {});
    ev.request.key = pk.names;
    ev.request.detail = std::to_string(pk.sections) + " sections, " +
                        std::to_string(pk.data.size()) + " bytes" +
                        (answer ? "" : " (ended without a verdict)");
    if (answer) {
        ev.reply = Bytes{static_cast<std::uint8_t>(PackageVerdict::Success)};
    }
    if (!pk.data.empty()) {
        ev.spool = Event::Spool::File;
        ev.spoolKind = "firmware";
        ev.spoolData = std::move(pk.data);
    }
    out.push_back(std::move(ev));
}

// ---------------------------------------------------------------- raw jobs

void Session::appendRaw(const std::uint8_t* p, std::size_t n) {
    if (job_.empty()) {
        jobStart_ = std::chrono::system_clock::now();
    }
    job_.insert(job_.end(), p, p + n);
}

void Session::endJob(std::vector<Event>& out) {
    if (job_.empty()) {
        return;
    }
    Event ev = makeEvent("raw", std::move(job_));
    job_.clear();
    ev.request.time = jobStart_;
    ev.spool = Event::Spool::Job;
    out.push_back(std::move(ev));
}

}  // namespace vexa::sim
