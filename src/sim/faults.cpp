// Fault descriptions and what they do to a reply.
#include "sim/faults.h"

#include <algorithm>
#include <array>

#include "app/checksums.h"
#include "app/numbers.h"
#include "app/text_utils.h"

namespace vexa::sim {

namespace {

constexpr std::array<std::string_view, 28> kRequestNames{
    "param_read",
    "param_write",
    "protocol_query",
    "get_version",
    "get_journey",
    "learn",
    "front_learn",
    "density_test",
    "selftest",
    "dfu_mode",
    "config_page",
    "module_test",
    "factory_reset",
    "firmware_entry",
    "standard_mode",
    "do",
    "getval",
    "setval",
    "getkey",
    "setkey",
    "kv_unknown",
    "download_packet",
    "ota_frame",
    "package_header",
    "package_end",
    "stored_file",
    "raw",
    "rfid_job",
};

bool matchesRequest(const std::string& filter, std::string_view name, std::string_view key) {
    if (filter.empty() || app::equalsNoCase(filter, name)) {
        return true;
    }
    return !key.empty() && app::equalsNoCase(filter, std::string(name) + ":" + std::string(key));
}

// Whether the fault can change this reply at all; a fault that cannot is
// not used up by it.
bool applies(const Fault& f, std::string_view name, std::string_view key, bool hasReply) {
    if (!matchesRequest(f.request, name, key)) {
        return false;
    }
    switch (f.kind) {
        case FaultKind::BadChecksum:
            return hasReply && (name == "param_read" || name == "download_packet");
        case FaultKind::BadMarker:
            return hasReply &&
                   (name == "param_read" || name == "download_packet" || name == "ota_frame");
        case FaultKind::Status:
            return hasReply && (name == "download_packet" || name == "ota_frame" ||
                                name == "package_header" || name == "package_end");
        case FaultKind::DropAfter:
            // With a filter, a request without a reply is dropped after too.
            return hasReply || !f.request.empty();
        case FaultKind::SlowWrite:
            return hasReply && name == "rfid_job" && (key == "write" || key == "write_read");
        case FaultKind::IgnoreWrite:
            return false;  // works on the request, not on a reply
        default:
            return hasReply;
    }
}

}  // namespace

std::span<const std::string_view> requestNames() {
    return kRequestNames;
}

bool writeIgnored(std::string_view name, std::string_view key, std::span<const Fault> faults,
                  std::optional<std::size_t>& usedUp) {
    if (name != "setval" && name != "setkey" && name != "param_write") {
        return false;
    }
    for (std::size_t i = 0; i < faults.size(); ++i) {
        const Fault& f = faults[i];
        if (f.kind != FaultKind::IgnoreWrite || !matchesRequest(f.request, name, key)) {
            continue;
        }
        if (f.once) {
            usedUp = i;
        }
        return true;
    }
    return false;
}

Delivery applyFaults(std::string_view name, std::string_view key, const std::optional<Bytes>& reply,
                     std::span<const Fault> faults, bool canHangUp) {
    Delivery d;
    Bytes bytes = reply.value_or(Bytes{});
    bool answer = reply.has_value();
    std::chrono::milliseconds delay{0};
    std::optional<std::chrono::milliseconds> splitPause;
    std::optional<std::size_t> dropAt;
    for (std::size_t i = 0; i < faults.size(); ++i) {
        const Fault& f = faults[i];
        if (!applies(f, name, key, reply.has_value())) {
            continue;
        }
        d.applied.emplace_back(faultKindName(f.kind));
        if (f.once) {
            d.usedUp.push_back(i);
        }
        switch (f.kind) {
            case FaultKind::NoReply:
                answer = false;
                break;
            case FaultKind::ShortReply: {
                const std::size_t keep = f.arg ? static_cast<std::size_t>(*f.arg)
                                               : (bytes.empty() ? 0 : bytes.size() - 1);
                bytes.resize(std::min(keep, bytes.size()));
                break;
            }
            case FaultKind::SplitReply:
                splitPause = std::chrono::milliseconds(f.arg.value_or(200));
                break;
            case FaultKind::BadChecksum:
                if (name == "param_read" && bytes.size() == kParamBlockSize) {
                    bytes[254] ^= 0xFF;
                    bytes[255] ^= 0x5A;
                } else if (bytes.size() >= 12) {
                    bytes[10] ^= 0xFF;
                    bytes[11] ^= 0x5A;
                }
                break;
            case FaultKind::BadMarker:
                if (!bytes.empty()) {
                    bytes[0] ^= 0xFF;
                }
                break;
            case FaultKind::Delay:
                delay += std::chrono::milliseconds(f.arg.value_or(500));
                break;
            case FaultKind::SlowWrite:
                delay += std::chrono::milliseconds(f.arg.value_or(5000));
                break;
            case FaultKind::DropAfter:
                dropAt = static_cast<std::size_t>(f.arg.value_or(0));
                break;
            case FaultKind::IgnoreWrite:
                break;
            case FaultKind::Status: {
                const auto status = static_cast<std::uint16_t>(f.arg.value_or(1));
                if (name == "download_packet" && bytes.size() == 12) {
                    // A refusal the printer means: the sum still matches.
                    bytes[8] = static_cast<std::uint8_t>(status & 0xFF);
                    bytes[9] = static_cast<std::uint8_t>(status >> 8);
                    const std::uint16_t sum = app::byteSum16(bytes.data(), 10);
                    bytes[10] = static_cast<std::uint8_t>(sum & 0xFF);
                    bytes[11] = static_cast<std::uint8_t>(sum >> 8);
                } else if (name == "ota_frame" && bytes.size() == 8) {
                    bytes[7] = static_cast<std::uint8_t>(status);
                } else if (bytes.size() == 1) {  // a package's verdict
                    bytes[0] = static_cast<std::uint8_t>(status);
                }
                break;
            }
        }
    }
    if (!answer) {
        bytes.clear();
    }
    bool hangUp = false;
    if (dropAt) {
        // A pseudo-terminal cannot be hung up from the printer's side: the
        // reply is only cut.
        bytes.resize(std::min(*dropAt, bytes.size()));
        hangUp = canHangUp;
    }
    d.sent = bytes;
    if (!answer && !hangUp) {
        return d;
    }
    if (splitPause && bytes.size() > 1) {
        const auto half = static_cast<long>(bytes.size() / 2);
        d.writes.push_back({delay, Bytes(bytes.begin(), bytes.begin() + half), false});
        d.writes.push_back({delay + *splitPause, Bytes(bytes.begin() + half, bytes.end()), hangUp});
    } else {
        d.writes.push_back({delay, std::move(bytes), hangUp});
    }
    return d;
}

// ---------------------------------------------------------------- descriptions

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
        case FaultKind::Status:
            return "status";
        case FaultKind::SlowWrite:
            return "slow-write";
        case FaultKind::IgnoreWrite:
            return "ignore-write";
    }
    return "?";
}

std::optional<FaultKind> faultKindFromName(std::string_view name) {
    for (FaultKind kind :
         {FaultKind::NoReply, FaultKind::ShortReply, FaultKind::SplitReply, FaultKind::BadChecksum,
          FaultKind::BadMarker, FaultKind::Delay, FaultKind::DropAfter, FaultKind::Status,
          FaultKind::SlowWrite, FaultKind::IgnoreWrite}) {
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
        // A misspelt name would never match: refuse it.
        const std::string_view filter = fault.request;
        const auto colon = filter.find(':');
        const std::string_view name = filter.substr(0, colon);
        const bool known =
            std::any_of(kRequestNames.begin(), kRequestNames.end(),
                        [&](std::string_view n) { return app::equalsNoCase(n, name); });
        if (!known || (colon != std::string_view::npos && colon + 1 == filter.size())) {
            std::string names;
            for (std::string_view n : kRequestNames) {
                names += (names.empty() ? "" : ", ") + std::string(n);
            }
            throw std::invalid_argument(
                "fault \"" + std::string(text) + "\": unknown request \"" + fault.request +
                "\" (expected NAME or NAME:KEY, NAME one of " + names + ")");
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
        if (!app::parseNumber(target.substr(colon + 1), 0, 3600000, arg)) {
            throw std::invalid_argument("fault \"" + std::string(text) +
                                        "\": the argument must be a whole number 0..3600000");
        }
        fault.arg = static_cast<int>(arg);
    }
    const auto kind = faultKindFromName(app::trimBlanks(kindText));
    if (!kind) {
        throw std::invalid_argument(
            "fault \"" + std::string(text) +
            "\": unknown kind (no-reply, short, split, bad-checksum, bad-marker, delay, drop, "
            "status, slow-write, ignore-write)");
    }
    fault.kind = *kind;
    return fault;
}

}  // namespace vexa::sim
