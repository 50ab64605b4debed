/*
 * Recognises requests at the front of a buffered byte stream and hands the stream out piece by
 * piece. matchRequest tries the fixed command table first, then the key/value frames, then the
 * download packet, and reports a complete request with its length, the beginning of one, or none.
 * Framer keeps the arrived bytes in one buffer with a read position. next() takes pieces from that
 * buffer according to what the caller expects, and it remembers whether the next byte is at a
 * boundary where a request may start. A Piece points into the buffer, and a later append() may
 * move or drop those bytes.
 */
#include "sim/framing.h"

#include <algorithm>
#include <cstring>

#include "sim/wire.h"

namespace vexa::sim {

namespace {

// Gives each table entry an explicit length, so entries whose bytes include zero keep their full
// length instead of stopping at the first null, as a plain character pointer would.
constexpr std::string_view operator""_b(const char* s, std::size_t n) {
    return {s, n};
}

// Lines end with CR LF or a lone LF; the block writes carry 256 bytes after
// their header.
constexpr std::array<FixedCommand, 20> kCommands{{
    {"ZZZCR", "param_read", CommandForm::Line},
    {"\x12\x62"_b, "param_read", CommandForm::Exact},
    {"ZZZCW ", "param_write", CommandForm::WithBlock},
    {"\x12\x63"_b, "param_write", CommandForm::WithBlock},
    {"\x1B\x1B\x08"_b, "protocol_query", CommandForm::Exact},
    {"ZZZGETVERSION", "get_version", CommandForm::Line},
    {"ZZZGETJOURNEY", "get_journey", CommandForm::Line},
    {"ZZZLEARN", "learn", CommandForm::Line},
    {"ZZZFRONT", "front_learn", CommandForm::Line},
    {"ZZZDENSITYTST", "density_test", CommandForm::Line},
    {"SELFTEST", "selftest", CommandForm::Line},
    {"ZZZDFUMODE", "dfu_mode", CommandForm::Line},
    {"\x1D\x28\x41\x02\x00\x00\x01"_b, "config_page", CommandForm::Exact, 1},
    {"\x1D\x28\x41\x02\x00\x00\x02"_b, "config_page", CommandForm::Exact, 2},
    {"\x12\x56"_b, "module_test", CommandForm::Exact, 1},
    {"\x1B\x1B\x04"_b, "module_test", CommandForm::Exact, 2},
    {"\x1B\x21\x52"_b, "factory_reset", CommandForm::Exact, 1},
    {"\x1B\x1B\x20"_b, "factory_reset", CommandForm::Exact, 2},
    {"\x1D\x75\x55\xAA"_b, "firmware_entry", CommandForm::Exact},
    {"\x1B\x53"_b, "standard_mode", CommandForm::Exact},
}};

// True when p holds at least all of s's bytes and they are equal to s. Bytes after s are not
// looked at.
bool startsWith(const std::uint8_t* p, std::size_t n, std::string_view s) {
    return n >= s.size() && std::memcmp(p, s.data(), s.size()) == 0;
}

// p[0..n) is a proper beginning of s.
bool beginsOf(const std::uint8_t* p, std::size_t n, std::string_view s) {
    // Needs fewer bytes than s has, so an exact full match is false here. An empty buffer (n == 0)
    // counts as the beginning of every s, because memcmp of zero bytes reports equality.
    return n < s.size() && std::memcmp(p, s.data(), n) == 0;
}

template <std::size_t N>
std::string_view view(const std::array<std::uint8_t, N>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), N};
}

constexpr Match kIncomplete{MatchStatus::Incomplete, 0};

// Handles frames that start with the key/value prefix. getkey and setkey frames are binary, and
// their length comes from the header; a setkey also carries as many value bytes as its length byte
// says. Any other text runs to the next LF. Fewer bytes than the prefix, or a frame with a
// different start, give None.
Match matchKeyValue(const std::uint8_t* p, std::size_t n, const FramingLimits& limits) {
    const std::string_view prefix = view(kKeyValuePrefix);
    if (beginsOf(p, n, prefix)) {
        return kIncomplete;
    }
    if (!startsWith(p, n, prefix)) {
        return {};
    }
    const std::uint8_t* r = p + prefix.size();
    const std::size_t m = n - prefix.size();
    for (std::string_view verb : {std::string_view("getkey\r\n"), std::string_view("setkey\r\n")}) {
        if (beginsOf(r, m, verb)) {
            return kIncomplete;
        }
        if (!startsWith(r, m, verb)) {
            continue;
        }
        // The length byte is the last byte of the header, so the whole header must have arrived
        // before it can be read. For example, a setkey with a length byte of 5 is complete at 19 +
        // 5 = 24 bytes, and a getkey is always complete at 19.
        if (n < kKeyFrameHeader) {
            return kIncomplete;
        }
        const std::size_t len = verb[0] == 's' ? kKeyFrameHeader + p[18] : kKeyFrameHeader;
        return n >= len ? Match{MatchStatus::Complete, len} : kIncomplete;
    }
    // The search starts after the prefix. lineLength is counted from p, so it includes the prefix
    // and the LF.
    const std::uint8_t* nl = std::find(r, p + n, '\n');
    if (nl == p + n) {
        // A line with no LF yet keeps waiting until the buffer is longer than maxLine. After that
        // it is no request, and the caller treats the bytes as raw data.
        return n > limits.maxLine ? Match{} : kIncomplete;
    }
    const std::size_t lineLength = static_cast<std::size_t>(nl - p) + 1;
    if (lineLength > limits.maxLine) {
        return {};
    }
    // do "ota" carries a firmware chunk after its line.
    std::string_view line(reinterpret_cast<const char*>(r), static_cast<std::size_t>(nl - r));
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    // The quoted and the bare form of the verb both carry a chunk. Any other line is complete at
    // its LF.
    if (line == "do \"ota\"" || line == "do ota") {
        if (n < lineLength + kOtaHeader) {
            return kIncomplete;
        }
        // The chunk length is the second 32-bit little-endian field after the line, after the
        // offset.
        const std::uint32_t chunk = le32(p + lineLength + 4);
        if (chunk > limits.maxOtaChunk) {
            // Finishing the frame after its header means the framer never waits for, or buffers, a
            // chunk larger than the limit.
            return {MatchStatus::Complete, lineLength + kOtaHeader};  // refused when handled
        }
        const std::size_t len = lineLength + kOtaHeader + chunk;
        return n >= len ? Match{MatchStatus::Complete, len} : kIncomplete;
    }
    return {MatchStatus::Complete, lineLength};
}

}  // namespace

std::span<const FixedCommand> fixedCommands() {
    return kCommands;
}

// Returns the first entry in table order whose bytes p starts with. This uses startsWith, so the
// caller must pass a request that the framer has already completed.
const FixedCommand* fixedCommandAt(const std::uint8_t* p, std::size_t n) {
    for (const FixedCommand& c : kCommands) {
        if (startsWith(p, n, c.bytes)) {
            return &c;
        }
    }
    return nullptr;
}

bool startsWithKeyValuePrefix(const std::uint8_t* p, std::size_t n) {
    return startsWith(p, n, view(kKeyValuePrefix));
}

bool startsWithPacketMagic(const std::uint8_t* p, std::size_t n) {
    return startsWith(p, n, view(kPacketMagic));
}

// A complete Exact or WithBlock command returns at once. A Line command, the key/value frame or
// the packet returns once its end has arrived. A candidate that still needs bytes is only noted in
// best, so later entries and forms can still complete. The result is therefore Incomplete whenever
// any form is still possible, and None otherwise.
Match matchRequest(const std::uint8_t* p, std::size_t n, const FramingLimits& limits) {
    Match best;
    auto incomplete = [&] {
        if (best.status == MatchStatus::None) {
            best = kIncomplete;
        }
    };
    for (const FixedCommand& c : kCommands) {
        const std::size_t len = c.bytes.size();
        if (beginsOf(p, n, c.bytes)) {
            incomplete();
            continue;
        }
        if (!startsWith(p, n, c.bytes)) {
            continue;
        }
        switch (c.form) {
            case CommandForm::Exact:
                return {MatchStatus::Complete, len};
            case CommandForm::WithBlock:
                if (n >= len + kParamBlockSize) {
                    return {MatchStatus::Complete, len + kParamBlockSize};
                }
                incomplete();
                break;
            case CommandForm::Line:
                // The text alone, or the text followed by a lone CR, waits for more bytes. After
                // that, only an LF or a CR LF completes the line; any other byte means this entry
                // does not match. For example, "ZZZCR\r\n" is complete at 7 bytes.
                if (n == len || (n == len + 1 && p[len] == '\r')) {
                    incomplete();
                } else if (p[len] == '\n') {
                    return {MatchStatus::Complete, len + 1};
                } else if (p[len] == '\r' && p[len + 1] == '\n') {
                    return {MatchStatus::Complete, len + 2};
                }
                break;
        }
    }
    const Match kv = matchKeyValue(p, n, limits);
    if (kv.status == MatchStatus::Complete) {
        return kv;
    }
    if (kv.status == MatchStatus::Incomplete) {
        incomplete();
    }
    const std::string_view magic = view(kPacketMagic);
    if (beginsOf(p, n, magic)) {
        incomplete();
    } else if (startsWith(p, n, magic)) {
        // A download packet always carries the full capacity, whatever its used length, so its
        // length is fixed. With the default capacity of 1024 a packet is 12 + 1024 = 1036 bytes.
        const std::size_t len = kPacketOverhead + limits.packetCapacity;
        if (n >= len) {
            return {MatchStatus::Complete, len};
        }
        incomplete();
    }
    return best;
}

// ---------------------------------------------------------------- framer

void Framer::append(const std::uint8_t* data, std::size_t count) {
    // Bytes that were already handed out are dropped only here. That is why a Piece's data pointer
    // stays valid until the next append.
    if (pos_ > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(pos_));
        pos_ = 0;
    }
    // A large request that has gone through leaves no large buffer behind.
    constexpr std::size_t kKeepCapacity = 256 * 1024;
    // Capacity is released only when every earlier byte has been consumed and the new data is
    // small. A request that is still large and arriving keeps its memory.
    if (buffer_.empty() && buffer_.capacity() > kKeepCapacity && count < kKeepCapacity) {
        Bytes().swap(buffer_);
    }
    buffer_.insert(buffer_.end(), data, data + count);
}

// Every piece except NeedMore and PackageEnd moves pos_ past its bytes. The caller's expect
// decides which rules apply, and request matching is tried only when the stream is at a boundary.
Piece Framer::next(Expect expect, std::uint64_t payloadLeft, bool force) {
    const std::uint8_t* p = buffer_.data() + pos_;
    const std::size_t n = buffer_.size() - pos_;
    auto take = [&](Piece::Kind kind, std::size_t size) {
        pos_ += size;
        return Piece{kind, p, size};
    };
    if (n == 0) {
        return {};
    }
    // A payload piece is never longer than payloadLeft, so the next section header stays in the
    // buffer. It is never longer than what is buffered, either.
    if (expect == Expect::PackagePayload) {
        return take(Piece::Kind::PackagePayload,
                    static_cast<std::size_t>(std::min<std::uint64_t>(payloadLeft, n)));
    }
    if (expect == Expect::PackageHeader) {
        // A request where a section header is due ends the package.
        if (p[0] == kKeyValuePrefix[0]) {
            // A PackageEnd piece takes no bytes. The request stays in the buffer and is read on a
            // later call that expects requests.
            return Piece{Piece::Kind::PackageEnd, p, 0};
        }
        if (n >= kPackageHeader) {
            return take(Piece::Kind::PackageHeader, kPackageHeader);
        }
        // Without force, a partial header waits for more bytes. With force, the package ends and
        // the partial header bytes stay buffered.
        return force ? Piece{Piece::Kind::PackageEnd, p, 0} : Piece{};
    }
    if (atBoundary_) {
        const Match m = matchRequest(p, n, limits_);
        if (m.status == MatchStatus::Complete) {
            return take(Piece::Kind::Request, m.length);
        }
        // A None match falls through to raw data. So does an Incomplete match when force is set,
        // which takes the unfinished request as raw bytes.
        if (m.status == MatchStatus::Incomplete && !force) {
            return {};  // the rest of the request is on its way
        }
    }
    // Raw print data, up to and including the next line feed.
    const std::uint8_t* nl = std::find(p, p + n, '\n');
    // A raw piece that ends at an LF leaves the stream at a boundary. A piece cut off at the end
    // of the buffer does not, so the rest of that line is never taken for a request unless pause()
    // is called.
    atBoundary_ = nl != p + n;
    return take(Piece::Kind::Raw, nl == p + n ? n : static_cast<std::size_t>(nl - p) + 1);
}

}  // namespace vexa::sim
