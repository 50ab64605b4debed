// Cutting one connection's byte stream into requests.
//
// The utility writes each request in one write, but a stream may split or
// join writes, so the framer keeps the bytes that arrived and hands out
// pieces: a complete request, a run of raw print data, or a piece of a
// firmware package. A request is recognised only at a boundary: the start of
// the stream, right after another request, at the start of a line of raw
// data (after a line feed) or after a pause. Fixed commands end with CR LF
// (or a lone LF); key/value frames start with the escape prefix and carry
// their own lengths; the binary commands have known lengths. Bytes that start
// no request are raw print data, handed out up to and including the next
// line feed. A request still incomplete when the caller forces a decision
// (after a pause) is raw data too.
//
// Nothing here does I/O or knows the printer's state: the caller says what
// it expects next (requests, or a firmware package's header or payload).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "sim/simulator.h"

namespace vexa::sim {

// Escape prefix of the key/value protocol: ESC FS "& V1 ".
inline constexpr std::array<std::uint8_t, 7> kKeyValuePrefix{0x1B, 0x1C, 0x26, 0x20,
                                                             0x56, 0x31, 0x20};
inline constexpr std::array<std::uint8_t, 4> kPacketMagic{0xDD, 0xCC, 0xBB, 0xAA};
// Key frame: prefix, verb and CR LF (8 bytes), bank, key (16-bit), length.
inline constexpr std::size_t kKeyFrameHeader = 19;
// Download packet without its payload: magic, index, length, ..., sum.
inline constexpr std::size_t kPacketOverhead = 12;
// After the do "ota" line: offset, length and CRC-32, 32 bits each.
inline constexpr std::size_t kOtaHeader = 12;
// A firmware package's section header.
inline constexpr std::size_t kPackageHeader = 76;

// How a fixed command ends.
enum class CommandForm {
    Line,       // its text, then CR LF or a lone LF
    Exact,      // exactly its bytes
    WithBlock,  // its bytes, then the 256-byte parameter block
};

struct FixedCommand {
    std::string_view bytes;
    std::string_view name;  // the request name recorded
    CommandForm form;
    int variant = 0;  // for the commands that come in two byte forms
};

// Every fixed command a printer receives.
std::span<const FixedCommand> fixedCommands();
// The fixed command p[0..n) starts with; null when none.
const FixedCommand* fixedCommandAt(const std::uint8_t* p, std::size_t n);

bool startsWithKeyValuePrefix(const std::uint8_t* p, std::size_t n);
bool startsWithPacketMagic(const std::uint8_t* p, std::size_t n);

struct FramingLimits {
    std::size_t maxLine = 4096;            // a key/value text line
    std::uint32_t maxOtaChunk = 1u << 20;  // an OTA frame's chunk
    std::size_t packetCapacity = 1024;     // a download packet's payload
};

enum class MatchStatus { None, Incomplete, Complete };
struct Match {
    MatchStatus status = MatchStatus::None;
    std::size_t length = 0;  // Complete: the request's length
};

// Whether p[0..n) starts with a request: complete (with its length), the
// beginning of one that needs more bytes, or none. An OTA frame announcing a
// chunk above the limit is complete after its header (it is refused when
// handled); a key/value line longer than the limit is no request.
Match matchRequest(const std::uint8_t* p, std::size_t n, const FramingLimits& limits);

// What the caller expects next.
enum class Expect {
    Requests,        // requests and raw print data
    PackageHeader,   // a firmware package's 76-byte section header
    PackagePayload,  // payload bytes of the current section
};

struct Piece {
    enum class Kind {
        NeedMore,        // nothing to hand out until more bytes arrive
        Request,         // a complete request
        Raw,             // raw print data
        PackageHeader,   // a section header (kPackageHeader bytes)
        PackagePayload,  // payload bytes of the current section
        PackageEnd,      // the package is over (a request came, or a pause)
    };
    Kind kind = Kind::NeedMore;
    const std::uint8_t* data = nullptr;  // valid until the next append()
    std::size_t size = 0;
};

class Framer {
  public:
    explicit Framer(FramingLimits limits = {}) : limits_(limits) {}

    void append(const std::uint8_t* data, std::size_t count);
    // The next piece, taken out of the stream. payloadLeft: the bytes of the
    // current package section still expected (for Expect::PackagePayload).
    // force: the line went quiet, an incomplete request is raw data and an
    // incomplete section header ends the package.
    Piece next(Expect expect, std::uint64_t payloadLeft, bool force);
    // A pause: the next bytes start at a boundary.
    void pause() { atBoundary_ = true; }

    bool empty() const { return pos_ == buffer_.size(); }
    // Whether the next bytes may start a request (false inside a line of raw data).
    bool atBoundary() const { return atBoundary_; }
    std::size_t buffered() const { return buffer_.size() - pos_; }
    // Memory held, including room taken by bytes already handed out.
    std::size_t capacity() const { return buffer_.capacity(); }
    const FramingLimits& limits() const { return limits_; }

  private:
    FramingLimits limits_;
    Bytes buffer_;
    std::size_t pos_ = 0;
    bool atBoundary_ = true;
};

}  // namespace vexa::sim
