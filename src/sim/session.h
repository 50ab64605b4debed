// The printer's side of the protocol, without any I/O: PrinterState holds
// what the printer stores; Session splits one connection's byte stream into
// requests and answers them.
//
// How requests are delimited: the utility writes each request in one write,
// but a stream may split or join writes, so a Session parses incrementally
// from its buffer. A request is recognised only at a boundary: the start of
// the stream, right after another request, at the start of a line of raw
// data (after a line feed) or after a pause. Fixed commands end with CR LF
// (or a lone LF); key/value frames start with the escape prefix and carry
// their own lengths; the binary commands have known lengths. Bytes that start
// no request are raw print data: they are gathered into a job, which ends at
// the next request, after a pause of Options::jobIdle or when the
// connection closes. An incomplete request still waiting after such a pause
// is raw data too.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/simulator.h"

namespace vexa::sim {

using Clock = std::chrono::steady_clock;

// Replies to "do" requests that the client waits for.
inline constexpr std::string_view kReplyOk = "OK";
inline constexpr std::string_view kReplyError = "ER";

// Download acknowledgement status words.
enum class PacketStatus : std::uint16_t {
    Accepted = 0,
    NoDownload = 1,   // no download was announced
    WrongIndex = 2,   // the index is not the next one expected
    BadChecksum = 3,  // the packet's 16-bit byte sum does not match
    BadLength = 4,    // the payload length exceeds the packet capacity
};

// Firmware-package verdicts (one byte), as the utility maps them.
enum class PackageVerdict : std::uint8_t {
    Success = 0,
    Header = 2,  // payload size out of range
    Name = 6,    // empty section name
};

// A file being received: download packets after do "download" /
// do "userfont_download", or OTA frames.
struct Transfer {
    std::string kind;  // "bitmaps", "fonts", "userfont" (download) or "ota"
    std::string name;  // stored name or encoding; empty for ota
    Bytes data;
    std::uint32_t nextIndex = 0;  // download packets
    std::uint32_t chunkSize = 0;  // ota: the first frame's length
    int owner = 0;                // session that sent the last piece
    Clock::time_point last;
};

// A firmware package after do "dfu": 76-byte headers and their payloads.
struct Package {
    int owner = 0;
    Clock::time_point last;
    std::int64_t payloadLeft = 0;  // bytes of the current section still expected
    int sections = 0;
    Bytes data;
    std::string names;  // section names, comma-separated
};

struct StoredFile {
    std::string kind;
    std::string name;
    std::size_t size = 0;
};

// What the printer keeps, shared by all connections. Not locked: the
// Simulator holds its own lock around every call.
struct PrinterState {
    explicit PrinterState(Profile p);

    Profile profile;  // factory settings
    std::size_t packetCapacity = 1024;
    Bytes paramBlock;
    std::map<std::string, std::string> values;
    std::map<KeyId, Bytes> keys;
    std::vector<std::string> actions;
    std::vector<StoredFile> stored;
    std::optional<Transfer> transfer;
    std::optional<Package> package;

    void factoryReset();
};

// One thing a session produced: a request (with the reply to send, if any)
// and, for finished jobs and downloads, the bytes to spool.
struct Event {
    Request request;
    std::optional<Bytes> reply;
    enum class Spool { None, Job, File } spool = Spool::None;
    std::string spoolKind;  // File: "bitmaps", "fonts", "userfont", "ota", "firmware"
    Bytes spoolData;
};

class Session {
  public:
    Session(PrinterState& state, int id, std::string channel, std::chrono::milliseconds jobIdle);

    // Bytes received at `now`; appends what they complete to `out`.
    void feed(const std::uint8_t* data, std::size_t count, Clock::time_point now,
              std::vector<Event>& out);
    // Time has passed: ends a raw job or an incomplete request after a pause,
    // finishes transfers and packages that went quiet.
    void tick(Clock::time_point now, std::vector<Event>& out);
    // The connection ended: everything pending is finished.
    void close(Clock::time_point now, std::vector<Event>& out);
    // When tick() next has something to do.
    std::optional<Clock::time_point> deadline() const;

    int id() const { return id_; }
    const std::string& channel() const { return channel_; }

  private:
    enum class Status { None, Incomplete, Complete };
    struct Match {
        Status status = Status::None;
        std::size_t length = 0;
    };

    void parse(Clock::time_point now, bool force, std::vector<Event>& out);
    Match match(const std::uint8_t* p, std::size_t n) const;
    Match matchKeyValue(const std::uint8_t* p, std::size_t n) const;
    void handle(const Bytes& raw, Clock::time_point now, std::vector<Event>& out);
    void handleKeyValue(const Bytes& raw, Event& ev, std::vector<Event>& out);
    void handleDo(const std::vector<std::string>& words, Event& ev, std::vector<Event>& out);
    void handlePacket(const Bytes& raw, Event& ev, std::vector<Event>& out);
    void handleOta(const Bytes& raw, std::size_t lineLength, Event& ev, std::vector<Event>& out);
    std::size_t feedPackage(const std::uint8_t* p, std::size_t n, std::vector<Event>& out);

    void appendRaw(const std::uint8_t* p, std::size_t n);
    void endJob(std::vector<Event>& out);
    void finishTransfer(std::vector<Event>& out);
    void finishPackage(bool answer, std::vector<Event>& out);
    Event makeEvent(std::string name, Bytes raw) const;

    PrinterState& state_;
    int id_;
    std::string channel_;
    std::chrono::milliseconds jobIdle_;
    Bytes buffer_;
    bool atBoundary_ = true;
    Clock::time_point lastReceived_{};
    Clock::time_point now_{};
    Bytes job_;
    std::chrono::system_clock::time_point jobStart_{};
};

}  // namespace vexa::sim
