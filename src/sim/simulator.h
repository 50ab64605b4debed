// vexa-sim: an emulated Vexa thermal label printer.
//
// The simulator is the printer side of every exchange the utility makes:
// the parameter block, the protocol query, the fixed vendor and ESC/POS
// commands, the key/value protocol (text requests and key frames) and raw
// print jobs. It serves on TCP and on a pseudo-terminal, records every
// request it receives, spools every raw job to a file and can be told to
// misbehave (faults) so that the client's error paths can be exercised.
//
// All public members of Simulator are thread-safe: tests call them while the
// serving thread talks to a client.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::sim {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kParamBlockSize = 256;
inline constexpr std::uint8_t kParamBlockMarker = 0x78;
inline constexpr std::size_t kStatusSize = 20;

// The 16-bit byte sum of bytes 0..253, as stored in bytes 254 (low) and 255 (high).
std::uint16_t paramBlockSum(const Bytes& block);
// Puts the marker and the checksum into a block (resized to 256 bytes).
void sealParamBlock(Bytes& block);
// Empty when the block has 256 bytes, the marker and a matching checksum;
// otherwise what is wrong with it.
std::string checkParamBlock(const Bytes& block);

// A numbered key of the key-frame protocol: bank byte and 16-bit key number.
struct KeyId {
    std::uint8_t bank = 1;
    std::uint16_t key = 0;
    auto operator<=>(const KeyId&) const = default;
};

// Bounds on what the emulated printer holds in memory and on disk, so that a
// long demo or a misbehaving client cannot grow it without end. A profile's
// [limits] section sets them (names in brackets).
struct Limits {
    std::size_t values = 1024;  // [values] named values; a setval of a new name beyond is refused
    std::size_t valueSize = 4096;  // [value_size] bytes of one named value
    std::size_t keys = 4096;       // [keys] numbered values of all banks together
    std::size_t files = 256;       // [files] stored files; a download beyond is answered ER
    std::size_t line = 4096;       // [line] a key/value text request; a longer line is print data
    std::uint32_t otaChunk = 1u << 20;  // [ota_chunk] one OTA frame's chunk (status 3 above)
    std::uint64_t job = 64u << 20;      // [job] a print job is cut into spool files of this size
    std::uint64_t file =
        64u << 20;  // [file] a received file; bytes beyond are counted, not written
    std::size_t recordBytes =
        4096;  // [record_bytes] request bytes kept per recorded request and logged
    std::size_t recorded = 100000;  // [recorded] requests (and actions) kept, the latest
    // [record_memory] bytes the request record holds in all (request and
    // reply bytes, names and details): a ring, the oldest go first.
    std::size_t recordMemory = 16u << 20;
    // [output] reply bytes queued for a client that does not read them; while
    // more wait, its further requests are not read.
    std::size_t output = 1u << 20;
    // [idle_timeout] a TCP client that sends nothing and is owed nothing for
    // this long is disconnected, so that the next one is served; 0 = never.
    std::chrono::milliseconds idleTimeout{30000};
};

// An RFID encoder: the tag in its field and its settings. It answers the
// job requests ("rfid_wr") with the tag's data or "ok"/"NG"/"error".
struct RfidEncoder {
    // The tag's memory: 24 hexadecimal characters (12 bytes); empty: no tag
    // in the field (reads answer "NG", writes "NG" "NG").
    std::string tag = "E28011700000020A1B2C3D4E";
    int power = 100;  // rfid_power_level, 0..150
    int rssi = 50;    // rfid_rssi_level, 0..255
    std::string version = "RFID V1.2";
    // The jobs run when the CPCL label sent after them prints (ZR-V340);
    // otherwise each runs as its request arrives.
    bool cpclLabel = false;
};

class ProfileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What the emulated printer is: its identity, its answers and its stored values.
struct Profile {
    std::string model = "ZR-B400";  // informational
    std::string language = "TSPL";  // informational (TSPL, ESC, CPCL, ZPL, EPL, …)
    // The one-byte reply to 1B 1B 08; no value = the printer stays silent.
    std::optional<std::uint8_t> protocolByte = 1;
    // Whether the key/value protocol (1B 1C 26 20 56 31 20 …) is understood.
    // A printer without it records such frames and ignores them.
    bool keyValue = false;
    // The 256-byte parameter block, marker and checksum included.
    Bytes paramBlock;
    // The arrangement its defaults were taken from ([printer] param_layout:
    // label, 207, default, t25, receipt); empty when the block started empty.
    std::string paramLayout;
    // Named values (getval/setval), as the raw bytes of the reply. The status
    // block is the 20-byte value "printer_status".
    std::map<std::string, std::string> values;
    // Numbered values (getkey/setkey) per bank.
    std::map<KeyId, Bytes> keys;
    // The reply to "ZZZGETVERSION\r\n" (3 or 4 bytes: major, minor, patch[, beta]).
    Bytes versionBytes{1, 0, 0};
    // The counter answered to "ZZZGETJOURNEY\r\n" (4 bytes, big-endian).
    std::int32_t journey = 0;
    // After do "enter_ota" the printer starts again in its update mode: its
    // TCP connection drops and it listens again after this long ([printer]
    // ota_restart); 0 = it stays connected.
    std::chrono::milliseconds otaRestart{1500};
    // The scanner's answer to do "scan_trigger" (the scanned text with its
    // line breaks); none: nothing is scanned, the request goes unanswered.
    std::optional<Bytes> scanReply;
    // The RFID encoder ([rfid]); none: the rfid_ requests are only recorded.
    std::optional<RfidEncoder> rfid;
    Limits limits;

    // A TSPL label printer with a sealed all-default parameter block.
    Profile();

    // Reads a profile file (INI; the format is described in docs/sim.md and in
    // `vexa-sim --help`). Throws ProfileError with the file, line or key and
    // the reason when the file cannot be read or a value is malformed.
    static Profile fromFile(const std::string& path);
    static Profile fromText(std::string_view iniText, const std::string& origin = "profile");

    // The sample printers shipped in data/sim, built in code.
    static Profile tsplLabel();      // ZR-B400, TSPL, no key/value protocol
    static Profile keyValueLabel();  // KD-200, key/value protocol
    static Profile mobileEscPos();   // WQ336, ESC/POS mobile printer
    // A sample of data/sim by name ("tspl-label", "dq207b", …); throws
    // ProfileError for another name.
    static Profile sample(std::string_view name);
    static std::vector<std::string> sampleNames();

    // A sealed parameter block with the settings a new printer of one
    // arrangement of the block holds (label, 207, default, t25, receipt; case
    // does not matter); nothing for another name.
    static std::optional<Bytes> layoutParamBlock(std::string_view layout);
    static const std::vector<std::string>& paramLayoutNames();

    // A sealed parameter block: all zero except the marker, the given bytes
    // written at their offsets (1..253) and the checksum.
    static Bytes makeParamBlock(const std::map<std::size_t, Bytes>& fields = {});

    // Sets bytes 17 and 18 of "printer_status" (created as 20 zero bytes when
    // missing or of another length).
    void setStatusBits(std::uint8_t byte17, std::uint8_t byte18);
};

enum class FaultKind {
    NoReply,      // the request is read, nothing is answered
    ShortReply,   // only the first ARG bytes of the reply (default: all but the last)
    SplitReply,   // the reply in two writes with a pause of ARG ms (default 200) between
    BadChecksum,  // parameter-block replies only: checksum bytes wrong
    BadMarker,    // parameter-block replies only: byte 0 not 0x78
    Delay,        // the reply is sent after ARG ms (default 500)
    DropAfter,    // the first ARG bytes of the reply (default 0) are sent, then the
                  // connection is closed (TCP) or the reply is cut there (pty)
    Status,       // download acknowledgement: status word ARG (default 1), its sum
                  // correct; OTA answer: status byte ARG; firmware package
                  // verdict (package_header, package_end): the byte ARG
    SlowWrite,    // the RFID encoder's answer to a tag write comes ARG ms late
                  // (default 5000): after the utility stopped waiting for it
    IgnoreWrite,  // a write (setval, setkey, param_write) is taken and answered as
                  // usual but not kept: later reads give the old value
};

// "no-reply", "short", "split", "bad-checksum", "bad-marker", "delay", "drop",
// "status", "slow-write", "ignore-write".
std::string_view faultKindName(FaultKind kind);
std::optional<FaultKind> faultKindFromName(std::string_view name);

struct Fault {
    FaultKind kind = FaultKind::NoReply;
    std::optional<int> arg;  // meaning per kind, see FaultKind; no value = the default
    // Which requests it applies to: empty = every reply; otherwise a request
    // name ("getval", "param_read", …) or name:key ("getval:printer_status",
    // "getkey:0xce", "do:factory_default"), compared without case.
    std::string request;
    // Once: the fault is used up by the first reply it applies to.
    bool once = true;

    // "KIND[:ARG][@REQUEST]": without @REQUEST the fault applies to every
    // reply; with it, once to the next matching reply. Throws
    // std::invalid_argument with a readable message.
    static Fault parse(std::string_view text);
};

// One request as the printer recognised it.
//
// Names: param_read, param_write, protocol_query, get_version, get_journey,
// learn, front_learn, density_test, selftest, dfu_mode, config_page,
// module_test, factory_reset, firmware_entry, standard_mode (1B 53), do,
// getval, setval, getkey, setkey, kv_unknown (a prefixed request of another
// verb), download_packet (DD CC BB AA …), ota_frame (do "ota" + chunk),
// package_header and package_end (firmware package after do "dfu"),
// stored_file (a finished download), raw (a spooled print job), rfid_job
// (the RFID encoder ran a job: key "read", "write" or "write_read").
struct Request {
    std::string name;
    // getval/setval: the key name; do: the action name; getkey/setkey: the key
    // as "0x" + lower-case hex; raw: the spool file (empty without a spool
    // folder); other requests: empty.
    std::string key;
    // do: the arguments; setval: the value; setkey: the value as hex; a
    // refused or ignored request: the reason; otherwise empty.
    std::string detail;
    std::uint8_t bank = 0;  // getkey/setkey
    // The request bytes as received: the first Limits::recordBytes of them
    // (a print job, an OTA frame); size counts them all.
    Bytes raw;
    std::uint64_t size = 0;
    Bytes reply;  // the bytes answered (after faults)
    std::chrono::system_clock::time_point time;
    std::string channel;  // "tcp#N" or "pty"
};

struct Options {
    // Raw jobs and downloads as files here (created; the constructor throws
    // std::runtime_error when it cannot be); empty = not written.
    std::string spoolDir;
    // Hex log of every exchange, appended (the constructor throws
    // std::runtime_error when it cannot be opened); empty = none.
    std::string logPath;
    // The log file's size at most: beyond it the file is renamed to
    // logPath + ".1" (replacing an older one) and a new one begun, so the
    // log takes at most twice this on disk; 0 = no limit. Standard error,
    // a pipe or a device is never cut.
    std::uint64_t logLimit = 64u << 20;
    // A raw job ends after this much silence (or when the connection closes),
    // and an incomplete request still pending after it is spooled as raw data.
    std::chrono::milliseconds jobIdle{500};
};

class Simulator {
  public:
    explicit Simulator(Profile profile, Options options = {});
    ~Simulator();  // stops
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Listens on address:port (port 0 = ephemeral); returns the bound port.
    // Throws std::runtime_error when the address cannot be bound. Clients are
    // served one after another.
    std::uint16_t listenTcp(const std::string& address, std::uint16_t port);
    // Opens a pseudo-terminal set to raw mode at the given baud rate and
    // returns the device path (e.g. /dev/pts/5). It stays usable across
    // clients that open and close it. Throws std::runtime_error.
    std::string openPty(int baud = 115200);

    void start();  // serves on its own thread
    void stop();   // closes everything; safe to call twice
    bool running() const;

    void injectFault(Fault fault);
    void clearFaults();

    // The recorded requests, oldest first: the most recent [limits]
    // recorded (100000) that fit into record_memory (16 MiB).
    std::vector<Request> requests() const;
    void clearRequests();
    // Blocks until at least n requests were recorded (since the start or the
    // last clearRequests()) or the timeout passes.
    bool waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const;
    // Blocks until no TCP client is being served or waiting to be, or the
    // timeout passes. A client that has gone is taken apart to its last byte
    // first, so after a program that wrote and quit, its requests, actions
    // and spooled jobs are all recorded when this returns true.
    bool waitUntilServed(std::chrono::milliseconds timeout) const;
    // Number of client connections served so far (TCP).
    int connectionCount() const;
    // Bytes held in memory for the connections: received bytes not yet taken
    // apart and replies not yet sent. Print jobs and received files are
    // written to the spool folder as they arrive and do not count here.
    std::size_t bufferedBytes() const;

    // Current printer state, for assertions and for changing it at run time.
    Bytes paramBlock() const;
    // Replaces the parameter block (marker and checksum are set).
    void setParamBlock(Bytes block);
    std::optional<std::string> value(const std::string& key) const;
    std::map<std::string, std::string> values() const;
    std::optional<Bytes> keyValue(KeyId id) const;
    void setValue(const std::string& key, const std::string& value);
    void setKeyValue(KeyId id, const Bytes& value);
    void setStatusBits(std::uint8_t byte17, std::uint8_t byte18);
    // What the scanner reads next (none: nothing).
    void setScanReply(std::optional<Bytes> reply);
    // The tag in the RFID encoder's field ("" : none).
    std::string rfidTag() const;
    void setRfidTag(std::string tag);
    // Actions performed, in order: do names ("configguration_page", …) and the
    // fixed actions (selftest, learn, front_learn, density_test, config_page,
    // module_test, factory_reset, dfu_mode, firmware_entry).
    std::vector<std::string> actions() const;

    // Paths of the spooled print jobs, oldest first. A job is named after
    // its language: job-NNNN.tspl, .cpcl, .zpl, .epl, .txt (plain text),
    // .prn (anything else), .png (a printed picture).
    std::vector<std::string> spooledJobs() const;
    // Paths of the spooled downloads (pictures, fonts, firmware images and
    // packages), oldest first.
    std::vector<std::string> spooledFiles() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vexa::sim
