// The printer's answers: what it stores (PrinterState) and how it handles
// each complete request (RequestHandler), without any I/O but the spool
// files that received data goes to.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/simulator.h"
#include "sim/spool.h"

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
    StorageFull = 5,  // the file would not fit into the storage's remaining capacity
};

// Firmware-package verdicts (one byte), as the utility maps them.
enum class PackageVerdict : std::uint8_t {
    Success = 0,
    Header = 2,  // payload size out of range
    Name = 6,    // empty section name
};

// A file being received: download packets after do "download" /
// do "userfont_download", or OTA frames. Its bytes go to the spool file.
struct Transfer {
    std::string kind;  // "bitmaps", "fonts", "userfont" (download) or "ota"
    std::string name;  // stored name or encoding; empty for ota
    SpoolFile file;
    std::uint32_t nextIndex = 0;  // download packets
    std::uint32_t chunkSize = 0;  // ota: the first frame's length
    int owner = 0;                // session that sent the last piece
    Clock::time_point last;
    // Stored kinds: the bytes the storage has room for (none: no capacity
    // is kept for it).
    std::optional<std::uint64_t> room;
};

// A firmware package after do "dfu": 76-byte headers and their payloads.
struct Package {
    int owner = 0;
    Clock::time_point last;
    std::uint64_t payloadLeft = 0;  // bytes of the current section still expected
    int sections = 0;
    bool fileOpened = false;
    SpoolFile file;     // opened with the first header
    std::string names;  // section names, comma-separated
};

struct StoredFile {
    std::string kind;
    std::string name;
    std::uint64_t size = 0;
    std::string path;    // its spool file; empty without a spool folder
    bool whole = false;  // every byte is in the spool file
};

// What the printer keeps, shared by all connections. Not locked: the
// Simulator holds its own lock around every call.
struct PrinterState {
    PrinterState(Profile p, Spool& spool);

    Profile profile;  // factory settings
    const Limits& limits;
    Spool& spool;
    std::size_t packetCapacity = 1024;
    Bytes paramBlock;
    std::map<std::string, std::string> values;
    std::map<KeyId, Bytes> keys;
    std::deque<std::string> actions;  // the latest limits.recorded
    std::vector<StoredFile> stored;
    std::optional<Transfer> transfer;
    std::optional<Package> package;
    // What the scanner reads next; the tag in the RFID encoder's field and
    // the jobs that wait for their CPCL label (ZR-V340).
    std::optional<Bytes> scanReply;
    std::string rfidTag;
    std::vector<std::string> rfidPending;
    // Whether a write (request name and key as recorded) is to be taken but
    // not kept (the ignore-write fault); none: every write is kept.
    std::function<bool(std::string_view name, std::string_view key)> ignoreWrite;

    void factoryReset();
    void recordAction(std::string name);
};

// One thing the printer did: a request (with the reply to send, if any), or
// the end of a print job or a received file (with its spool file).
struct Event {
    Request request;
    std::optional<Bytes> reply;
    enum class Spooled { None, Job, File } spooled = Spooled::None;
    std::string path;     // the spool file; empty without a spool folder
    std::string problem;  // what went wrong writing it, for the log
    // The printer starts again (do "enter_ota"): the connection drops once
    // the reply is out, and nobody is listened to for Profile::otaRestart.
    bool restart = false;
};

// Handles the complete requests of one connection.
class RequestHandler {
  public:
    RequestHandler(PrinterState& state, int id, std::string channel);

    // A complete request as the framer cut it.
    void handle(const std::uint8_t* p, std::size_t n, Clock::time_point now,
                std::vector<Event>& out);

    // The firmware package after do "dfu", whichever connection sent it.
    bool packageOpen() const { return state_.package.has_value(); }
    std::uint64_t packagePayloadLeft() const {
        return state_.package ? state_.package->payloadLeft : 0;
    }
    void packageHeader(const std::uint8_t* p, Clock::time_point now, std::vector<Event>& out);
    void packagePayload(const std::uint8_t* p, std::size_t n, Clock::time_point now);
    // verdict: the final verdict is answered (the package is complete).
    void endPackage(bool verdict, std::vector<Event>& out);

    // Time has passed: finishes this connection's transfer or package when
    // it went quiet (jobIdle: the pause after a complete package).
    void tick(Clock::time_point now, std::chrono::milliseconds jobIdle, std::vector<Event>& out);
    // The connection ended: its transfer and package are finished.
    void close(std::vector<Event>& out);
    // A print job ended (its first bytes): an RFID job waiting for its CPCL
    // label runs once the label printed.
    void jobPrinted(const Bytes& head, std::vector<Event>& out);
    // When tick() next has something to do.
    std::optional<Clock::time_point> deadline(std::chrono::milliseconds jobIdle) const;

    // A request record of this connection, holding at most
    // Limits::recordBytes of the bytes.
    Event makeEvent(std::string name, const std::uint8_t* p, std::size_t n) const;

    int id() const { return id_; }
    const std::string& channel() const { return channel_; }

  private:
    void handleFixed(const std::uint8_t* p, std::size_t n, std::vector<Event>& out);
    void handleKeyValue(const std::uint8_t* p, std::size_t n, std::vector<Event>& out);
    void handleKeyFrame(const std::uint8_t* p, Event& ev, std::vector<Event>& out);
    void handleDo(const std::vector<std::string>& words, Event& ev, std::vector<Event>& out);
    // setval of an rfid_ key on a printer with an encoder; false: another key.
    bool handleRfidSetval(const std::vector<std::string>& words, Event& ev,
                          std::vector<Event>& out);
    void runRfidJobs(const std::vector<std::string>& jobs, std::vector<Event>& out);
    void handlePacket(const std::uint8_t* p, std::size_t n, std::vector<Event>& out);
    void handleOta(const std::uint8_t* p, std::size_t n, std::size_t lineLength, Event& ev,
                   std::vector<Event>& out);
    void startTransfer(std::string kind, std::string name);
    // complete: the transfer ended with its last packet (shorter than the
    // capacity); a stored file is kept only then.
    void finishTransfer(std::vector<Event>& out, bool complete = false);
    void printPicture(const std::string& name, Event& ev);

    PrinterState& state_;
    int id_;
    std::string channel_;
    Clock::time_point now_{};
};

}  // namespace vexa::sim
