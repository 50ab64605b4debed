// The one transfer engine of the downloads and the firmware updates. A
// transfer is a plan of steps over one block of data:
//
//   Block     one frame (a firmware package's section header) and its reply
//   Chunks    a range of the data cut into chunks, each framed and sent,
//             each reply (if the framing has one) read and judged
//   Verdict   no frame: the printer's final verdict, waited for
//
// How a chunk becomes bytes on the wire (Framing) and how a reply is judged
// (ReplyRule) are parameters of a step:
//
//   DownloadPacket  packet.h: magic, index, length, P bytes with filler, sum;
//                   answered by the 12-byte acknowledgement (DownloadAck)
//   OtaFrame        ota_frame.h: the "ota" request, offset, length, CRC-32,
//                   the chunk; answered by 8 bytes (OtaReply)
//   Raw             the bytes as they are (a package section's header and
//                   payload); a header is answered by one verdict byte
//                   (Verdict), payload chunks by nothing (None)
//
//   TransferControl  shared with the front end: cancel flag and progress,
//                    all atomics, safe to read and set from any thread
//   TransferRunner   steps the plan over a PrinterIo; step() sends one
//                    frame (or waits for one verdict), run() loops until
//                    done, failed or cancelled
//
// The fonts, pictures and font libraries are one Chunks step of download
// packets (planOf(TransferRules)); a firmware image by OTA is one Chunks
// step of OTA frames whose last reply may take long; a firmware package is a
// Block and a Chunks step per section and a final Verdict.
//
// The desktop program calls run() on its device worker and shows the
// control's counters; the command line calls run() with a progress bar in
// the callback. The runner never opens or closes the connection: the action
// that started the transfer does.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "app/clock.h"
#include "app/text_utils.h"
#include "downloads/packet.h"
#include "downloads/printer_io.h"

namespace vexa::downloads {

enum class TransferKind {
    Font,         // a font file for one character encoding
    Picture,      // a printer bitmap into the picture storage
    FontLibrary,  // a font library file into the font storage
};

struct TransferRules {
    int payload = kPacketPayload;
    std::uint8_t filler = kFileFiller;
    PacketCountRule countRule = PacketCountRule::WholePlusOne;
    int firstPacketPauseMs = 0;   // after writing packet 0, before reading its acknowledgement
    int packetPauseMs = 0;        // the same after every later packet
    int ackTries = 5;             // reads of one acknowledgement ...
    int ackPauseMs = 150;         // ... this far apart
    int finishPauseMs = 0;        // after the last acknowledgement
    std::string_view ioErrorKey;  // text of every transfer failure but a wrong sum
};

// Font: filler FF, packets rounded up (an empty file still sends one), 1000 ms
// after the first packet then 30 ms, acknowledgement 5 x 150 ms.
// Picture: filler 00, size div 1024 + 1 packets, 200 ms per packet,
// acknowledgement 5 x 150 ms, 1000 ms after the last.
// Font library: as picture, acknowledgement 5 x 300 ms.
const TransferRules& transferRules(TransferKind kind);

// ---- the plan ----

enum class Framing {
    DownloadPacket,  // a download packet of `chunkSize` payload bytes, filler after the data
    OtaFrame,        // an OTA frame: offset, length and CRC-32 of the chunk, no filler
    Raw,             // the bytes as they are
};

enum class ReplyRule {
    DownloadAck,  // 12 bytes: the packet's echo, a status word, a sum
    OtaReply,     // 8 bytes: 1B 1C 26, four bytes not examined, a status (0 accepted)
    Verdict,      // one byte: 0 accepted, 1..6 the printer's reasons, others unknown
    None,         // nothing is read
};

// How a reply is waited for: pauseMs after the frame, then the accumulating
// read (tries reads, tryPauseMs apart); when the reply is still not whole,
// that read again, up to `rounds` times in all, roundPauseMs apart. Every
// read fills the reply buffer from where the last one stopped.
struct ReplyWait {
    int pauseMs = 0;
    int tries = 5;
    int tryPauseMs = 150;
    int rounds = 1;
    int roundPauseMs = 0;
    // The longest the reply may take, without the printer's own read waits.
    long long longestMs() const;
};

struct TransferStep {
    enum class Kind { Block, Chunks, Verdict };
    Kind kind = Kind::Chunks;
    long long offset = 0;  // Block, Chunks: the step's bytes in the data
    long long size = 0;
    int chunkSize = kPacketPayload;  // Chunks: data bytes per frame (a packet's capacity P)
    PacketCountRule countRule = PacketCountRule::RoundUp;
    Framing framing = Framing::Raw;
    std::uint8_t filler = kFileFiller;  // download packets
    ReplyRule reply = ReplyRule::None;
    ReplyWait wait;                     // each frame's reply; a Verdict step's verdict
    std::optional<int> firstPauseMs;    // the first frame's pause, instead of wait.pauseMs
    std::optional<ReplyWait> lastWait;  // the last frame's reply, instead of wait
    int paceMs = 0;         // Chunks without a reply: at most one frame per paceMs (on average)
    int finishPauseMs = 0;  // after the step's last frame and its reply
    int section = 0;        // the package section it belongs to (from 1); 0: none

    // Frames the step sends (a Verdict step none).
    long long frameCount() const;
};

struct TransferPlan {
    std::vector<TransferStep> steps;
    int sections = 0;  // package sections (0: the data is one whole)
    // The language key of every failure but those below.
    std::string_view ioErrorKey;
    // A verdict byte that never came; empty: ioErrorKey.
    std::string_view noVerdictKey;

    long long frameCount() const;
};

// The one-step plan of a font, picture or font-library download of dataSize bytes.
TransferPlan planOf(const TransferRules& rules, long long dataSize);

// ---- outcomes ----

enum class TransferState { Ready, Running, Done, Failed, Cancelled };

// A download as its start button shows it: Idle, the start text; Running,
// the stop text while packets go out; Halted, the transfer failed and the
// stop text stays until the button is pressed once more.
enum class DownloadState { Idle, Running, Halted };

enum class TransferFault {
    None,
    WriteFailed,  // a frame could not be written
    // download packets
    AckMissing,  // fewer than 12 bytes came back
    AckEcho,     // the acknowledgement names another packet
    AckRefused,  // non-zero status word
    AckSum,      // the acknowledgement's sum is wrong
    // OTA frames
    ReplyMissing,  // fewer than 8 bytes came back
    ReplyForeign,  // the reply does not start 1B 1C 26
    ReplyRefused,  // its status byte is not 0 (faultCode)
    // verdict bytes (section headers, the package's final verdict)
    VerdictMissing,       // no byte came
    VerdictType,          // 1: the printer does not take this type of section
    VerdictHeader,        // 2: the section header is wrong
    VerdictCrc,           // 3: the CRC check failed
    VerdictStorage,       // 4: not enough storage
    VerdictStorageCheck,  // 5: the storage check failed
    VerdictName,          // 6: the name is wrong
    VerdictUnknown,       // another non-zero code (faultCode)
};
// In words: "packet write failed", "no verdict", "CRC check failed", …
std::string_view faultName(TransferFault fault);
// The verdict fault of a non-zero verdict byte.
TransferFault verdictFault(std::uint8_t code);
bool isVerdictFault(TransferFault fault);
// The language key of a printer's verdict code 1..6: "FormGDL_err_Type",
// "FormGDL_err_Head", "FormGDL_err_Crc", "FormGDL_err_Storage " (the key
// ends with a space), "FormGDL_err_StorageCheck", "FormGDL_err_Name"; for
// another code "FormGDL_err_Other" (its text takes the code as {0}).
std::string_view verdictKey(std::uint8_t code);

enum class TransferPhase {
    Sending,  // frames go out
    Waiting,  // the final verdict, or the long reply to the last frame, is awaited
};

struct TransferProgress {
    long long packetsSent = 0;  // frames written (packets, OTA frames, headers and chunks)
    long long packetCount = 0;  // frames of the whole plan
    long long bytesSent = 0;    // data bytes carried by the frames written
    long long dataSize = 0;
    long long kilobytesSent = 0;  // each frame's data in kilobytes, rounded up, added
    int step = 0;                 // the plan step that runs (from 1)
    int stepCount = 0;            // steps of the plan
    int section = 0;              // the package section being sent (from 1); 0: none
    int sectionCount = 0;         // sections of the package
    TransferPhase phase = TransferPhase::Sending;
};
// Called on the transfer's thread after every frame written and when a long
// wait begins.
using ProgressCallback = std::function<void(const TransferProgress&)>;

class TransferControl {
  public:
    // Takes effect before the next frame, or between two reads of a long wait.
    void requestCancel() { cancel_.store(true); }
    // Ready for another transfer: no cancel request, counters at zero.
    void reset();
    bool cancelRequested() const { return cancel_.load(); }
    TransferProgress progress() const;
    TransferState state() const { return state_.load(); }

    // Set before the transfer starts.
    ProgressCallback onProgress;

  private:
    friend class TransferRunner;
    std::atomic<bool> cancel_{false};
    std::atomic<long long> sent_{0};
    std::atomic<long long> count_{0};
    std::atomic<long long> bytes_{0};
    std::atomic<long long> size_{0};
    std::atomic<long long> kb_{0};
    std::atomic<int> step_{0};
    std::atomic<int> steps_{0};
    std::atomic<int> section_{0};
    std::atomic<int> sections_{0};
    std::atomic<TransferPhase> phase_{TransferPhase::Sending};
    std::atomic<TransferState> state_{TransferState::Ready};
};

class TransferRunner {
  public:
    TransferRunner(TransferPlan plan, Bytes data, PrinterIo& io, app::Clock& clock,
                   TransferControl& control);
    TransferRunner(const TransferRules& rules, Bytes data, PrinterIo& io, app::Clock& clock,
                   TransferControl& control);
    TransferRunner(TransferKind kind, Bytes data, PrinterIo& io, app::Clock& clock,
                   TransferControl& control)
        : TransferRunner(transferRules(kind), std::move(data), io, clock, control) {}

    const TransferPlan& plan() const { return plan_; }
    // Frames of the whole plan and frames written so far.
    long long packetCount() const { return count_; }
    long long packetsSent() const { return sent_; }
    TransferState state() const { return state_; }
    TransferFault fault() const { return fault_; }
    // The failing write's or read's result code.
    int faultResult() const { return faultResult_; }
    // The printer's code of a refused reply or verdict (0 otherwise).
    int faultCode() const { return faultCode_; }
    // The step that failed (from 1; 0 when none did).
    int faultStep() const { return failedStep_; }
    // The language key of the failure: the plan's I/O error text,
    // "_Err_CheckSum" for a wrong sum, the verdict's text, or the plan's
    // text for a verdict that never came; empty unless Failed.
    std::string_view faultKey() const;
    // Whether the long wait of the last step was reached.
    TransferPhase phase() const { return phase_; }

    // Sends the next frame, pauses, reads and judges its reply (or waits for
    // the verdict of a Verdict step); after a step's last frame, its closing
    // pause. Returns Running while frames remain, then Done, or Failed. Does
    // not look at the cancel flag.
    TransferState step();
    // Steps until Done or Failed; a cancel request seen before a frame, or
    // between two reads of a long wait, ends the transfer as Cancelled.
    TransferState run();

  private:
    void start();
    void enterStep();
    void nextStep();
    void sendFrame(const TransferStep& s);
    // Reads a reply into buffer (size bytes); the count gathered and the
    // last read's result. Stops early (cancelled) between rounds when the
    // cancel flag is set and `cancellable`.
    ReadResult readReply(const ReplyWait& w, std::uint8_t* buffer, int size, bool cancellable,
                         bool& cancelled);
    void judge(const TransferStep& s, const std::uint8_t* reply, const ReadResult& r);
    void awaitVerdict(const TransferStep& s);
    void publish();
    void finish(TransferState s);
    void fail(TransferFault f, int result, int code = 0);

    TransferPlan plan_;
    Bytes data_;
    PrinterIo& io_;
    app::Clock& clock_;
    TransferControl& control_;
    long long count_ = 0;
    long long sent_ = 0;
    long long bytes_ = 0;
    long long kb_ = 0;
    std::size_t stepIndex_ = 0;
    bool entered_ = false;
    long long frame_ = 0;   // next frame of the current step
    long long frames_ = 0;  // frames of the current step
    std::uint64_t paceDue_ = 0;
    bool paced_ = false;
    TransferState state_ = TransferState::Ready;
    TransferPhase phase_ = TransferPhase::Sending;
    TransferFault fault_ = TransferFault::None;
    int faultResult_ = 0;
    int faultCode_ = 0;
    int failedStep_ = 0;
    bool cancellable_ = false;  // inside run(): a long wait ends at a cancel request
    Bytes frameBuffer_;
};

}  // namespace vexa::downloads
