/*
 * Carries out the requests that the framer cut out, against a PrinterState that the handlers of
 * one simulated printer share. RequestHandler, one per connection, dispatches each request by its
 * first bytes to fixed-command, key/value or download-packet handling, and appends Events for the
 * caller to answer and record. "do download" and "do userfont_download" start a Transfer, which
 * download packets fill; an OTA frame at offset 0 starts an OTA transfer. A finished transfer is
 * stored or spooled. "do dfu" opens a Package, and the caller then feeds in its section headers
 * and payload. tick and close end the transfers and packages this connection owns when they go
 * idle or it closes, and deadline tells the caller when tick next has work to do.
 */
#include "sim/handlers.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "app/text_utils.h"
#include "sim/framing.h"
#include "sim/png.h"
#include "sim/wire.h"

namespace vexa::sim {

namespace {

using namespace std::chrono_literals;

// The largest section size a package header may announce. A larger or negative size gets the
// Header verdict and ends the package.
constexpr std::int64_t kMaxSection = 64 << 20;
// A transfer that sees no activity this long on its owning connection is finished by tick as
// incomplete.
constexpr auto kTransferIdle = 10s;
// A package that has no sections yet, or whose current section still expects payload, ends without
// a verdict after this long without activity.
constexpr auto kPackageStartWait = 30s;
constexpr std::size_t kMaxStoredName = 64;
// A package whose connection has gone before its first section.
constexpr int kNoOwner = -1;
constexpr const char* kIgnored = "ignored: this printer does not speak the key/value protocol";

// Words of a text request; a word in double quotes may hold blanks and loses
// its quotes.
std::vector<std::string> splitWords(std::string_view line) {
    // Blanks and tabs separate words, and a quote runs to the next quote. For example, `do "print"
    // "bitmaps" "a b"` gives do, print, bitmaps and "a b". A quote that is never closed takes the
    // rest of the line, and "" gives an empty word.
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
    // Allows from 1 to 64 characters. Blanks, control bytes, bytes above 0x7E, commas and double
    // quotes are all refused.
    if (name.empty() || name.size() > kMaxStoredName) {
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
    // A key that is absent, or a value that does not parse as an integer, is left unchanged. The
    // result is clamped at zero: "100" with a delta of -150 becomes "0".
    const auto it = values.find(key);
    long long number = 0;
    if (it == values.end() || !app::parseInt(it->second, number)) {
        return;
    }
    it->second = std::to_string(std::max(0LL, number + delta));
}

// Names that begin with "R_" count against the RAM capacity values; every other name counts
// against the plain ones.
bool inRam(const std::string& name) {
    return name.rfind("R_", 0) == 0;
}

void adjustCapacity(PrinterState& state, const std::string& name, long long size) {
    const bool ram = inRam(name);
    adjustNumber(state.values, ram ? "use_capacity_ram" : "use_capacity", size);
    adjustNumber(state.values, ram ? "remain_capacity_ram" : "remain_capacity", -size);
}

// The remaining capacity of the storage a name goes to; none when the
// printer keeps no such value.
std::optional<std::uint64_t> remainingCapacity(const PrinterState& state, const std::string& name) {
    // A negative or non-numeric value counts as unknown, and the download is then not limited by
    // room.
    const auto it = state.values.find(inRam(name) ? "remain_capacity_ram" : "remain_capacity");
    long long number = 0;
    if (it == state.values.end() || !app::parseInt(it->second, number) || number < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(number);
}

// Userfont and OTA downloads are spooled, but they never enter the stored list or the capacity
// values.
bool isStoredKind(const std::string& kind) {
    return kind != "userfont" && kind != "ota";
}

// The value named after the kind is rebuilt from scratch. It lists that kind's stored names in
// storage order, separated by commas, or is an empty string once none remain.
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

// ", spooled as PATH" and what went wrong writing it.
void noteSpoolFile(Event& ev, const SpoolFile& file) {
    ev.path = file.path();
    ev.problem = file.problem();
    if (!file.path().empty()) {
        ev.request.detail += ", spooled as " + file.path();
    }
    if (!file.problem().empty()) {
        ev.request.detail += " (" + file.problem() + ")";
    }
}

}  // namespace

// ---------------------------------------------------------------- state

PrinterState::PrinterState(Profile p, Spool& s)
    : profile(std::move(p)), limits(profile.limits), spool(s) {
    // The state starts as it would after a factory reset. The scan reply and RFID tag are taken
    // from the profile only here, so a later factory reset leaves them as they are.
    factoryReset();
    scanReply = profile.scanReply;
    if (profile.rfid) {
        rfidTag = profile.rfid->tag;
    }
}

// Restores the block, values and keys from the profile and forgets every stored file. Any transfer
// or package in progress is left alone. The RFID values are written after the profile values, so
// they win over entries with the same names.
void PrinterState::factoryReset() {
    paramBlock = profile.paramBlock;
    values = profile.values;
    keys = profile.keys;
    stored.clear();
    if (profile.rfid) {
        values["rfid_power_level"] = std::to_string(profile.rfid->power);
        values["rfid_rssi_level"] = std::to_string(profile.rfid->rssi);
        values["rfid_version"] = profile.rfid->version;
    }
}

void PrinterState::recordAction(std::string name) {
    actions.push_back(std::move(name));
    // Keeps only the most recent limits.recorded actions and drops the oldest first. A limit of 0
    // keeps none.
    while (actions.size() > limits.recorded) {
        actions.pop_front();
    }
}

// ---------------------------------------------------------------- requests

RequestHandler::RequestHandler(PrinterState& state, int id, std::string channel)
    : state_(state), id_(id), channel_(std::move(channel)) {}

Event RequestHandler::makeEvent(std::string name, const std::uint8_t* p, std::size_t n) const {
    Event ev;
    ev.request.name = std::move(name);
    // At most recordBytes of the request are kept, while size records its full length.
    ev.request.raw.assign(p, p + std::min(n, state_.limits.recordBytes));
    ev.request.size = n;
    ev.request.time = std::chrono::system_clock::now();
    ev.request.channel = channel_;
    return ev;
}

void RequestHandler::handle(const std::uint8_t* p, std::size_t n, Clock::time_point now,
                            std::vector<Event>& out) {
    now_ = now;
    // The prefix is tested before the packet magic, and everything else is a fixed command,
    // because the framer hands out nothing else.
    if (startsWithKeyValuePrefix(p, n)) {
        handleKeyValue(p, n, out);
    } else if (startsWithPacketMagic(p, n)) {
        handlePacket(p, n, out);
    } else {
        handleFixed(p, n, out);
    }
}

void RequestHandler::handleFixed(const std::uint8_t* p, std::size_t n, std::vector<Event>& out) {
    // Any fixed command first ends a download in progress as incomplete, even one that this
    // connection does not own.
    finishTransfer(out);
    const FixedCommand* command = fixedCommandAt(p, n);
    if (!command) {
        return;  // the framer hands out nothing else
    }
    Event ev = makeEvent(std::string(command->name), p, n);
    Request& rq = ev.request;
    const std::string& name = rq.name;
    if (name == "param_read") {
        ev.reply = state_.paramBlock;
    } else if (name == "param_write") {
        // The framer took the command bytes plus the block, so the block is everything after the
        // command bytes.
        const Bytes block(p + command->bytes.size(), p + n);
        const std::string problem = checkParamBlock(block);
        // The ignore-write hook is asked only for a valid block, so a refused block never uses up
        // a once-fault.
        if (problem.empty() && state_.ignoreWrite && state_.ignoreWrite(name, rq.key)) {
            rq.detail = "ignored (fault ignore-write)";
        } else if (problem.empty()) {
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
        // Sent as 4 bytes, most significant first: a journey of 258 gives 00 00 01 02.
        const auto j = static_cast<std::uint32_t>(state_.profile.journey);
        ev.reply = Bytes{static_cast<std::uint8_t>(j >> 24), static_cast<std::uint8_t>(j >> 16),
                         static_cast<std::uint8_t>(j >> 8), static_cast<std::uint8_t>(j)};
    } else if (name == "standard_mode") {
        // Selects standard mode before a print program; nothing to answer.
    } else {
        // The remaining commands have no answer. They are recorded as actions, with the byte form
        // noted for the commands that have two.
        if (command->variant != 0) {
            rq.detail = "variant " + std::to_string(command->variant);
        }
        if (name == "factory_reset") {
            state_.factoryReset();
        }
        state_.recordAction(name);
    }
    out.push_back(std::move(ev));
}

void RequestHandler::handleKeyValue(const std::uint8_t* p, std::size_t n, std::vector<Event>& out) {
    Event ev = makeEvent("kv_unknown", p, n);
    Request& rq = ev.request;
    const std::uint8_t* r = p + kKeyValuePrefix.size();
    const std::size_t m = n - kKeyValuePrefix.size();
    const std::string_view rest(reinterpret_cast<const char*>(r), m);
    // Key frames are routed before any text parsing, because their header is binary and contains
    // no line to split.
    if (rest.starts_with("getkey\r\n") || rest.starts_with("setkey\r\n")) {
        handleKeyFrame(p, ev, out);
        return;
    }

    const std::uint8_t* nl = std::find(r, p + n, '\n');
    std::string line(reinterpret_cast<const char*>(r), static_cast<std::size_t>(nl - r));
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    const std::vector<std::string> words = splitWords(line);
    const std::string verb = words.empty() ? std::string() : words[0];

    // An OTA frame does not end the running transfer, because it continues one. handleOta ends a
    // running transfer only when a frame at offset 0 starts a new one.
    if (verb == "do" && words.size() >= 2 && words[1] == "ota") {
        rq.name = "ota_frame";
        if (!state_.profile.keyValue) {
            rq.detail = kIgnored;
            out.push_back(std::move(ev));
            return;
        }
        handleOta(p, n, static_cast<std::size_t>(nl - p) + 1, ev, out);
        return;
    }
    // Every other key/value request ends a running transfer as incomplete. This includes the
    // unknown requests and those that a printer without the protocol ignores.
    finishTransfer(out);
    if (verb == "do" || verb == "getval" || verb == "setval") {
        rq.name = verb;
    } else {
        rq.detail = "unknown request \"" + line + "\"";
        out.push_back(std::move(ev));
        return;
    }
    // A printer without the key/value protocol still records the request and its key, but gives no
    // answer.
    if (!state_.profile.keyValue) {
        rq.key = words.size() >= 2 ? words[1] : std::string();
        rq.detail = kIgnored;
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
        // An existing key whose value is empty gets no answer either, but no detail is added,
        // unlike an unknown key.
        if (const auto it = state_.values.find(rq.key); it != state_.values.end()) {
            if (!it->second.empty()) {
                ev.reply = bytesOf(it->second);
            }
        } else {
            rq.detail = "unknown key, no answer";
        }
    } else if (verb == "setval" && handleRfidSetval(words, ev, out)) {
        return;
    } else if (verb == "setval") {
        const Limits& limits = state_.limits;
        if (words.size() < 3) {
            rq.detail = "refused: no value given";
        } else if (words[2].size() > limits.valueSize) {
            rq.detail = "refused: the value has " + std::to_string(words[2].size()) +
                        " bytes, more than the " + std::to_string(limits.valueSize) +
                        " a value may hold";
        } else if (!state_.values.contains(rq.key) && state_.values.size() >= limits.values) {
            rq.detail = "refused: " + std::to_string(limits.values) +
                        " values are stored, no room for another";
        } else if (state_.ignoreWrite && state_.ignoreWrite(rq.name, rq.key)) {
            rq.detail = words[2] + " (ignored: fault ignore-write)";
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

// Key frame: prefix, "getkey"/"setkey" CR LF, bank, key (16-bit LE), length
// L, and for setkey L value bytes.
void RequestHandler::handleKeyFrame(const std::uint8_t* p, Event& ev, std::vector<Event>& out) {
    finishTransfer(out);
    Request& rq = ev.request;
    // The byte right after the prefix tells setkey from getkey. The bank, the little-endian key
    // and the length follow at 15, 16 and 18 (7 prefix bytes + 8 verb bytes).
    const bool set = p[kKeyValuePrefix.size()] == 's';
    rq.name = set ? "setkey" : "getkey";
    rq.bank = p[15];
    const std::uint16_t key = le16(p + 16);
    const std::size_t length = p[18];
    rq.key = keyName(key);
    const KeyId id{rq.bank, key};
    if (!state_.profile.keyValue) {
        rq.detail = kIgnored;
    } else if (set) {
        // As with setval, a new key needs room but replacing an existing one does not.
        if (!state_.keys.contains(id) && state_.keys.size() >= state_.limits.keys) {
            rq.detail = "refused: " + std::to_string(state_.limits.keys) +
                        " keys are stored, no room for another";
        } else {
            // For a setkey, the framer completed the frame at 19 + length bytes, so exactly length
            // value bytes follow the header.
            const Bytes value(p + kKeyFrameHeader, p + kKeyFrameHeader + length);
            rq.detail = hexText(value);
            if (state_.ignoreWrite && state_.ignoreWrite(rq.name, rq.key)) {
                rq.detail += " (ignored: fault ignore-write)";
            } else {
                state_.keys[id] = value;
            }
        }
    } else if (const auto it = state_.keys.find(id); it == state_.keys.end()) {
        rq.detail = "unknown key, no answer";
    } else if (length > 0) {
        // The answer is padded with zeros, or cut, to the length asked for: a stored 3-byte value
        // asked for with length 5 gives those 3 bytes and then 2 zeros. Length 0 gives no answer.
        Bytes value = it->second;
        value.resize(length, 0);
        ev.reply = value;
    }
    out.push_back(std::move(ev));
}

void RequestHandler::handleDo(const std::vector<std::string>& words, Event& ev,
                              std::vector<Event>& out) {
    Request& rq = ev.request;
    // The action is the second word; the kind and name are the third and fourth words, and empty
    // when they are missing.
    const std::string& action = rq.key;
    rq.detail = joinWords(words, 2);
    // Every do action is recorded, including unknown ones. Those get no answer.
    state_.recordAction(action);
    const std::string kind = words.size() >= 3 ? words[2] : std::string();
    const std::string name = words.size() >= 4 ? words[3] : std::string();
    if (action == "factory_default") {
        state_.factoryReset();
    } else if (action == "enter_ota") {
        ev.restart = state_.profile.otaRestart.count() > 0;
        if (ev.restart) {
            rq.detail = "starting again in the update mode (" +
                        std::to_string(state_.profile.otaRestart.count()) + " ms)";
        }
    } else if (action == "scan_trigger") {
        if (state_.scanReply) {
            ev.reply = *state_.scanReply;
        } else {
            rq.detail = "nothing scanned";
        }
    } else if (action == "dfu") {
        // A new dfu ends any earlier package without a verdict. It then opens a new package owned
        // by this connection, which gets its spool file only when the first header arrives.
        endPackage(false, out);
        state_.package.emplace();
        state_.package->owner = id_;
        state_.package->last = now_;
    } else if (action == "userfont_download") {
        if (kind.empty()) {
            ev.reply = bytesOf(kReplyError);
            rq.detail = "refused: no encoding given";
        } else {
            startTransfer("userfont", kind);
            ev.reply = bytesOf(kReplyOk);
        }
    } else if (action == "download") {
        // Downloading again under a kind and name already stored is allowed even when the file
        // count is at the limit.
        const bool replaces =
            std::any_of(state_.stored.begin(), state_.stored.end(),
                        [&](const StoredFile& f) { return f.kind == kind && f.name == name; });
        if (kind.empty() || !acceptableStoredName(name)) {
            ev.reply = bytesOf(kReplyError);
            rq.detail +=
                " (refused: expected a kind and a stored name of printable characters "
                "without commas)";
        } else if (!replaces && state_.stored.size() >= state_.limits.files) {
            ev.reply = bytesOf(kReplyError);
            rq.detail += " (refused: " + std::to_string(state_.limits.files) +
                         " files are stored, no room for another)";
        } else {
            startTransfer(kind, name);
            ev.reply = bytesOf(kReplyOk);
        }
    } else if (action == "print" && kind == "bitmaps") {
        printPicture(name, ev);
    } else if (action == "delete") {
        const auto it =
            std::find_if(state_.stored.begin(), state_.stored.end(),
                         [&](const StoredFile& f) { return f.kind == kind && f.name == name; });
        if (it == state_.stored.end()) {
            ev.reply = bytesOf(kReplyError);
            rq.detail += " (not stored)";
        } else {
            // The deleted file's size goes back to the capacity values before its entry goes, and
            // then the list value is rebuilt.
            adjustCapacity(state_, it->name, -static_cast<long long>(it->size));
            state_.stored.erase(it);
            refreshList(state_, kind);
            ev.reply = bytesOf(kReplyOk);
        }
    }
    out.push_back(std::move(ev));
}

// ---------------------------------------------------------------- RFID encoder

namespace {

// Hexadecimal characters a tag holds: two per byte. A read length of 1 to 12 bytes therefore
// covers at most the whole tag.
constexpr std::size_t kTagChars = 24;

// Data must be whole bytes as hex pairs: "A1B2" passes, while "A1B" and "" fail.
bool hexData(const std::string& data) {
    return !data.empty() && data.size() <= kTagChars && data.size() % 2 == 0 &&
           std::all_of(data.begin(), data.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// One job of the encoder: "r,h,2,1,N", "w,h,2,1,DATA" or "s,h,2,1,N,DATA".
struct RfidJob {
    std::string kind;  // read, write, write_read; empty: malformed
    int length = 0;    // bytes to read
    std::string data;  // hexadecimal text to write
};

// Fields 1 to 3 must be exactly h, 2 and 1. For example, "r,h,2,1,4" reads 4 bytes and
// "s,h,2,1,2,A1B2" writes A1B2 and then reads 2 bytes. A count outside 1..12, a wrong field count
// or an unknown letter leaves kind empty.
RfidJob parseRfidJob(const std::string& text) {
    const std::vector<std::string> f = app::splitText(text, ',');
    RfidJob job;
    if (f.size() < 5 || f[1] != "h" || f[2] != "2" || f[3] != "1") {
        return job;
    }
    long long n = 0;
    if (f[0] == "r" && f.size() == 5 && app::parseInt(f[4], n) && n >= 1 && n <= 12) {
        job.kind = "read";
        job.length = static_cast<int>(n);
    } else if (f[0] == "w" && f.size() == 5) {
        job.kind = "write";
        job.data = f[4];
    } else if (f[0] == "s" && f.size() == 6 && app::parseInt(f[4], n) && n >= 1 && n <= 12) {
        job.kind = "write_read";
        job.length = static_cast<int>(n);
        job.data = f[5];
    }
    return job;
}

const Bytes kOk2 = {'o', 'k', 0, 'o', 'k', 0};
const Bytes kNg = {'N', 'G', 0};
const Bytes kNg2 = {'N', 'G', 0, 'N', 'G', 0};

}  // namespace

bool RequestHandler::handleRfidSetval(const std::vector<std::string>& words, Event& ev,
                                      std::vector<Event>& out) {
    // Returns true once it has pushed the setval event itself; false leaves ev for the caller.
    if (!state_.profile.rfid || words.size() < 3) {
        return false;
    }
    Request& rq = ev.request;
    const std::string& value = words[2];
    rq.detail = value;
    const auto setting = [&](int high) {
        long long n = 0;
        if (app::parseInt(value, n) && n >= 0 && n <= high) {
            state_.values[rq.key] = std::to_string(n);
            ev.reply = bytesOf("ok");
        } else {
            rq.detail += " (refused: not a number 0.." + std::to_string(high) + ")";
            ev.reply = bytesOf("NG");
        }
    };
    // When the profile sets cpclLabel, the job is queued and jobPrinted runs it once a label
    // arrives. Otherwise the setval event goes out first and the job's rfid_job event follows it.
    if (rq.key == "rfid_wr") {
        if (state_.profile.rfid->cpclLabel) {
            state_.rfidPending.push_back(value);
            rq.detail += " (waits for its CPCL label)";
            out.push_back(std::move(ev));
        } else {
            out.push_back(std::move(ev));
            runRfidJobs({value}, out);
        }
        return true;
    }
    if (rq.key == "rfid_power_level") {
        // Power takes 0..150 and RSSI takes 0..255. The value is stored in normalised form, so
        // "007" is kept as "7".
        setting(150);
    } else if (rq.key == "rfid_rssi_level") {
        setting(255);
    } else if (rq.key == "rfid_version") {
        state_.values[rq.key] = value;
        ev.reply = bytesOf("ok");
    } else {
        return false;
    }
    out.push_back(std::move(ev));
    return true;
}

// Runs the jobs in order; the answer is that of the last job, or of the
// first that failed (the rest are not run).
void RequestHandler::runRfidJobs(const std::vector<std::string>& jobs, std::vector<Event>& out) {
    // The jobs work on the tag in the shared state, so a write is seen by later jobs and by other
    // connections.
    std::string& tag = state_.rfidTag;
    // One rfid_job event stands for all the jobs. Its key and detail end up as those of the last
    // job that was run.
    Event ev = makeEvent("rfid_job", nullptr, 0);
    Request& rq = ev.request;
    for (const std::string& text : jobs) {
        const RfidJob job = parseRfidJob(text);
        rq.key = job.kind.empty() ? "malformed" : job.kind;
        rq.detail = text;
        if (job.kind.empty()) {
            ev.reply = bytesOf("error");
            break;
        }
        const bool writes = job.kind != "read";
        if (tag.empty() || (writes && !hexData(job.data))) {
            // A failed plain write answers with two NG groups and any other failure with one, just
            // as a good write answers with two ok groups.
            ev.reply = job.kind == "write" ? kNg2 : kNg;
            rq.detail += tag.empty() ? " (no tag in the field)" : " (not hexadecimal bytes)";
            break;
        }
        if (writes) {
            // Written data replaces the start of the tag and keeps the rest: data "ab" turns a tag
            // that begins 0011 into one that begins AB11.
            tag = app::toUpperAscii(job.data) + tag.substr(job.data.size());
        }
        // A read answers with the first length bytes of the tag as 2 × length hexadecimal
        // characters.
        ev.reply = job.kind == "write"
                       ? kOk2
                       : bytesOf(tag.substr(0, static_cast<std::size_t>(job.length) * 2));
    }
    out.push_back(std::move(ev));
}

void RequestHandler::jobPrinted(const Bytes& head, std::vector<Event>& out) {
    if (state_.rfidPending.empty()) {
        return;
    }
    const std::string text(head.begin(), head.end());
    // Only raw data that begins "! " and contains PRINT starts the waiting jobs. Other raw data
    // leaves them queued.
    if (text.rfind("! ", 0) != 0 || text.find("PRINT") == std::string::npos) {
        return;
    }
    const std::vector<std::string> jobs = std::move(state_.rfidPending);
    state_.rfidPending.clear();
    runRfidJobs(jobs, out);
}

// Download packet: magic, 32-bit index, 16-bit length L, P payload bytes
// (L used, the rest filler), 16-bit byte sum of everything before it.
// Answer: bytes 0..7 echoed, 16-bit status, 16-bit byte sum of bytes 0..9.
void RequestHandler::handlePacket(const std::uint8_t* p, std::size_t n, std::vector<Event>& out) {
    Event ev = makeEvent("download_packet", p, n);
    Request& rq = ev.request;
    const std::size_t capacity = state_.packetCapacity;
    const std::uint32_t index = le32(p + 4);
    const std::uint16_t length = le16(p + 8);
    // The sum sits after the full capacity, not after the used length, and covers magic, index,
    // length and all payload bytes.
    const std::uint16_t sum = le16(p + 10 + capacity);
    rq.key = std::to_string(index);
    PacketStatus status = PacketStatus::Accepted;
    // An OTA transfer does not accept download packets.
    if (!state_.transfer || state_.transfer->kind == "ota") {
        status = PacketStatus::NoDownload;
        rq.detail = "refused: no download announced";
    } else if (byteSum(p, 10 + capacity) != sum) {
        status = PacketStatus::BadChecksum;
        rq.detail = "refused: checksum";
    } else if (length > capacity) {
        status = PacketStatus::BadLength;
        rq.detail = "refused: length " + std::to_string(length);
    } else if (index != state_.transfer->nextIndex) {
        status = PacketStatus::WrongIndex;
        rq.detail = "refused: expected packet " + std::to_string(state_.transfer->nextIndex);
    } else if (state_.transfer->room &&
               state_.transfer->file.size() + length > *state_.transfer->room) {
        status = PacketStatus::StorageFull;
        rq.detail =
            "refused: the storage holds " + std::to_string(*state_.transfer->room) + " more bytes";
    } else {
        Transfer& t = *state_.transfer;
        // Only the L used bytes are kept; the filler after them is dropped.
        t.file.append(p + 10, length);
        ++t.nextIndex;
        t.owner = id_;
        t.last = now_;
        rq.detail = std::to_string(length) + " bytes";
    }
    // The 12-byte answer echoes magic and index and adds the status and a new sum. A Status fault
    // rewrites these same fields.
    Bytes ack(p, p + 8);
    putLe16(ack, static_cast<std::uint16_t>(status));
    putLe16(ack, byteSum(ack.data(), 10));
    ev.reply = ack;
    // A packet with fewer used bytes than the capacity ends the download. A file whose size is an
    // exact multiple of the capacity therefore needs a last packet with a smaller length, such as
    // 0.
    const bool last = status == PacketStatus::Accepted && length < capacity;
    out.push_back(std::move(ev));
    if (last) {
        finishTransfer(out, true);
    }
}

// OTA frame: the do "ota" line, then offset, length L, CRC-32 (all 32-bit
// little-endian) and L chunk bytes. Answer: 1B 1C 26, the offset, a status.
void RequestHandler::handleOta(const std::uint8_t* p, std::size_t n, std::size_t lineLength,
                               Event& ev, std::vector<Event>& out) {
    Request& rq = ev.request;
    const std::uint8_t* h = p + lineLength;
    const std::uint32_t offset = le32(h);
    const std::uint32_t length = le32(h + 4);
    const std::uint32_t crc = le32(h + 8);
    rq.key = std::to_string(offset);
    std::uint8_t status = 0;
    // The framer completes an over-limit frame after its header alone, so n then falls short of
    // the announced length and status 3 is given.
    if (n != lineLength + kOtaHeader + length) {
        status = 3;
        rq.detail = "refused: chunk length " + std::to_string(length) + " too large";
    } else if (firmwareCrc32(h + kOtaHeader, length) != crc) {
        status = 1;
        rq.detail = "refused: CRC-32";
    } else {
        // Offset 0 ends any running transfer and starts a new OTA transfer. Its chunk length
        // becomes the size that later chunks are compared with.
        if (offset == 0) {
            finishTransfer(out);
            startTransfer("ota", "");
            state_.transfer->chunkSize = length;
        }
        // Each chunk must continue the file exactly: its offset must equal the number of bytes
        // received so far.
        if (!state_.transfer || state_.transfer->kind != "ota" ||
            offset != state_.transfer->file.size()) {
            status = 2;
            rq.detail = "refused: unexpected offset";
        } else {
            Transfer& t = *state_.transfer;
            t.file.append(h + kOtaHeader, length);
            t.owner = id_;
            t.last = now_;
            rq.detail = std::to_string(length) + " bytes";
        }
    }
    Bytes reply{0x1B, 0x1C, 0x26};
    putLe32(reply, offset);
    reply.push_back(status);
    ev.reply = reply;
    // A good chunk shorter than the first one ends the update, and the finished file is spooled.
    const bool last = status == 0 && length < state_.transfer->chunkSize;
    out.push_back(std::move(ev));
    if (last) {
        finishTransfer(out, true);
    }
}

void RequestHandler::startTransfer(std::string kind, std::string name) {
    // Any transfer still held is dropped here without an event. The callers finish it first when
    // an event is wanted.
    state_.transfer.reset();
    Transfer t;
    t.file = state_.spool.openFile(kind);
    t.kind = std::move(kind);
    t.name = std::move(name);
    t.owner = id_;
    t.last = now_;
    if (isStoredKind(t.kind)) {
        // The room is the remaining capacity plus the size of the file being replaced. A remaining
        // 1000 with an old file of 300 allows 1300 bytes.
        t.room = remainingCapacity(state_, t.name);
        // A new download of a stored name replaces the old file and its room.
        const auto old =
            std::find_if(state_.stored.begin(), state_.stored.end(),
                         [&](const StoredFile& f) { return f.kind == t.kind && f.name == t.name; });
        if (t.room && old != state_.stored.end()) {
            *t.room += old->size;
        }
    }
    state_.transfer = std::move(t);
}

void RequestHandler::finishTransfer(std::vector<Event>& out, bool complete) {
    if (!state_.transfer) {
        return;
    }
    Transfer t = std::move(*state_.transfer);
    state_.transfer.reset();
    // The size is read after close.
    t.file.close();
    const std::uint64_t size = t.file.size();
    Event ev = makeEvent("stored_file", nullptr, 0);
    ev.request.key = t.name;
    ev.request.detail = t.kind + ", " + std::to_string(size) + " bytes";
    // Only the last packet or the last OTA chunk passes complete. An idle timeout, a closed
    // connection or another request ends the transfer as incomplete.
    if (isStoredKind(t.kind) && !complete) {
        // Broken off before its last packet: the printer keeps nothing of it.
        ev.request.detail += ", incomplete (not stored)";
    } else if (isStoredKind(t.kind)) {
        // A new download of a stored name replaces the old file.
        const auto it =
            std::find_if(state_.stored.begin(), state_.stored.end(),
                         [&](const StoredFile& f) { return f.kind == t.kind && f.name == t.name; });
        if (it != state_.stored.end()) {
            // The replaced file's size goes back to the capacity before the new size is counted.
            adjustCapacity(state_, it->name, -static_cast<long long>(it->size));
            state_.stored.erase(it);
        }
        state_.stored.push_back(StoredFile{t.kind, t.name, size, t.file.path(),
                                           t.file.problem().empty() && t.file.written() == size});
        adjustCapacity(state_, t.name, static_cast<long long>(size));
        refreshList(state_, t.kind);
    }
    ev.spooled = Event::Spooled::File;
    noteSpoolFile(ev, t.file);
    out.push_back(std::move(ev));
}

// do "print" "bitmaps" "name": the stored picture of that name (listed
// without its storage prefix; the flash one first) is printed, that is
// written to the spool as a PNG.
void RequestHandler::printPicture(const std::string& name, Event& ev) {
    Request& rq = ev.request;
    const StoredFile* found = nullptr;
    // The E_ prefix is tried before R_, and the first match is kept.
    for (const char* prefix : {"E_", "R_"}) {
        for (const StoredFile& f : state_.stored) {
            if (!found && f.kind == "bitmaps" && f.name == prefix + name) {
                found = &f;
            }
        }
    }
    if (!found) {
        rq.detail += " (not stored, nothing printed)";
        return;
    }
    if (const auto it = state_.values.find("pic_start_pos"); it != state_.values.end()) {
        rq.detail += " (from position " + it->second + ")";
    }
    if (found->path.empty()) {
        return;  // no spool folder: printed, not kept
    }
    Bytes stored;
    if (found->whole) {
        std::ifstream in(found->path, std::ios::binary);
        stored.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A file that is not whole is passed as empty bytes.
    const std::optional<Bytes> png = printerBitmapPng(stored);
    if (!png) {
        rq.detail += " (" + found->name + " is no printer bitmap, nothing printed)";
        return;
    }
    SpoolFile file = state_.spool.openPicture();
    file.append(png->data(), png->size());
    file.close();
    ev.spooled = Event::Spooled::Job;
    noteSpoolFile(ev, file);
}

// ---------------------------------------------------------------- firmware package

void RequestHandler::packageHeader(const std::uint8_t* p, Clock::time_point now,
                                   std::vector<Event>& out) {
    now_ = now;
    Package& pk = *state_.package;
    // Reads up to 32 bytes from at and stops at the first byte of value 32 or below.
    auto field = [&](std::size_t at) {
        std::string text;
        for (std::size_t i = at; i < at + 32 && p[i] > 32; ++i) {
            text += static_cast<char>(p[i]);
        }
        return text;
    };
    // Read as signed so that a size with the high bit set counts as negative and gets the Header
    // verdict.
    const auto size = static_cast<std::int32_t>(le32(p + 4));
    const auto type = static_cast<std::int32_t>(le32(p + 8));
    Event ev = makeEvent("package_header", p, kPackageHeader);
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
    // All sections go into one spool file, headers included. The file is opened at the first
    // header, even one that is refused.
    if (!pk.fileOpened) {
        pk.file = state_.spool.openFile("firmware");
        pk.fileOpened = true;
    }
    pk.file.append(p, kPackageHeader);
    pk.owner = id_;
    pk.last = now_;
    if (verdict == PackageVerdict::Success) {
        pk.payloadLeft = static_cast<std::uint64_t>(size);
        ++pk.sections;
        if (!pk.names.empty()) {
            pk.names += ',';
        }
        pk.names += ev.request.key;
        out.push_back(std::move(ev));
    } else {
        ev.request.detail += " (refused)";
        out.push_back(std::move(ev));
        // A refused header ends the package at once, after the event that carries its refusal.
        endPackage(false, out);
    }
}

void RequestHandler::packagePayload(const std::uint8_t* p, std::size_t n, Clock::time_point now) {
    now_ = now;
    Package& pk = *state_.package;
    pk.file.append(p, n);
    // Clamped so that payloadLeft never drops below zero.
    pk.payloadLeft -= std::min<std::uint64_t>(pk.payloadLeft, n);
    pk.owner = id_;
    pk.last = now_;
}

// verdict is true only from tick, after a quiet jobIdle once every announced payload byte has
// arrived. The Success byte is then the answer.
void RequestHandler::endPackage(bool verdict, std::vector<Event>& out) {
    if (!state_.package) {
        return;
    }
    Package pk = std::move(*state_.package);
    state_.package.reset();
    pk.file.close();
    Event ev = makeEvent("package_end", nullptr, 0);
    ev.request.key = pk.names;
    ev.request.detail = std::to_string(pk.sections) + " sections, " +
                        std::to_string(pk.file.size()) + " bytes" +
                        (verdict ? "" : " (ended without a verdict)");
    if (verdict) {
        ev.reply = Bytes{static_cast<std::uint8_t>(PackageVerdict::Success)};
    }
    // A package whose file is empty is not reported as spooled.
    if (pk.file.size() > 0) {
        ev.spooled = Event::Spooled::File;
        noteSpoolFile(ev, pk.file);
    }
    out.push_back(std::move(ev));
}

// ---------------------------------------------------------------- time

void RequestHandler::tick(Clock::time_point now, std::chrono::milliseconds jobIdle,
                          std::vector<Event>& out) {
    now_ = now;
    // Only the transfer this connection owns is checked. Ticks on other connections leave it
    // alone.
    if (state_.transfer && state_.transfer->owner == id_ &&
        now - state_.transfer->last >= kTransferIdle) {
        finishTransfer(out);
    }
    // A package left without an owner by close can be ended by the tick of any connection.
    if (state_.package && (state_.package->owner == id_ || state_.package->owner == kNoOwner)) {
        const Package& pk = *state_.package;
        if (pk.sections > 0 && pk.payloadLeft == 0) {
            if (now - pk.last >= jobIdle) {
                endPackage(true, out);
            }
        } else if (now - pk.last >= kPackageStartWait) {
            endPackage(false, out);
        }
    }
}

void RequestHandler::close(std::vector<Event>& out) {
    if (state_.transfer && state_.transfer->owner == id_) {
        finishTransfer(out);
    }
    if (state_.package && state_.package->owner == id_) {
        // "dfu" comes on a connection of its own: the package that has not
        // begun waits for the next connection (for kPackageStartWait).
        if (state_.package->sections == 0) {
            state_.package->owner = kNoOwner;
        } else {
            endPackage(false, out);
        }
    }
}

// The earliest time at which tick would end something for this connection, under the same
// ownership and timing conditions as tick. It is empty when nothing is pending.
std::optional<Clock::time_point> RequestHandler::deadline(std::chrono::milliseconds jobIdle) const {
    std::optional<Clock::time_point> due;
    auto consider = [&](Clock::time_point t) {
        if (!due || t < *due) {
            due = t;
        }
    };
    if (state_.transfer && state_.transfer->owner == id_) {
        consider(state_.transfer->last + kTransferIdle);
    }
    if (state_.package && (state_.package->owner == id_ || state_.package->owner == kNoOwner)) {
        const Package& pk = *state_.package;
        consider(pk.last + (pk.sections > 0 && pk.payloadLeft == 0
                                ? std::chrono::duration_cast<Clock::duration>(jobIdle)
                                : std::chrono::duration_cast<Clock::duration>(kPackageStartWait)));
    }
    return due;
}

}  // namespace vexa::sim
