// The one transfer engine of the downloads: a block of data goes out as
// download packets (packet.h), one at a time, each answered by an
// acknowledgement before the next one is sent.
//
//   TransferRules    the pauses, filler and packet count of each kind
//   TransferControl  shared with the front end: cancel flag and progress,
//                    all atomics, safe to read and set from any thread
//   TransferRunner   steps the transfer over a PrinterIo; step() sends one
//                    packet, run() loops until done, failed or cancelled
//
// The desktop program calls run() on its device worker and shows the
// control's counters (or takes the progress callback); the command line
// calls run() with a progress bar in the callback; a timer-driven front end
// can call step() itself. The runner never opens or closes the connection:
// the action that started the transfer does.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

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

enum class TransferState { Ready, Running, Done, Failed, Cancelled };

// A download as its start button shows it: Idle, the start text; Running,
// the stop text while packets go out; Halted, the transfer failed and the
// stop text stays until the button is pressed once more.
enum class DownloadState { Idle, Running, Halted };

enum class TransferFault {
    None,
    WriteFailed,  // the packet could not be written
    AckMissing,   // fewer than 12 bytes came back
    AckEcho,      // the acknowledgement names another packet
    AckRefused,   // non-zero status word
    AckSum,       // the acknowledgement's sum is wrong
};
std::string_view faultName(TransferFault fault);  // "write failed", …

struct TransferProgress {
    long long packetsSent = 0;
    long long packetCount = 0;
    long long bytesSent = 0;
    long long dataSize = 0;
};
// Called on the transfer's thread after every packet written.
using ProgressCallback = std::function<void(const TransferProgress&)>;

class TransferControl {
  public:
    // Takes effect before the next packet.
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
    std::atomic<TransferState> state_{TransferState::Ready};
};

class TransferRunner {
  public:
    TransferRunner(const TransferRules& rules, Bytes data, PrinterIo& io, app::Clock& clock,
                   TransferControl& control);
    TransferRunner(TransferKind kind, Bytes data, PrinterIo& io, app::Clock& clock,
                   TransferControl& control)
        : TransferRunner(transferRules(kind), std::move(data), io, clock, control) {}

    const TransferRules& rules() const { return rules_; }
    long long packetCount() const { return count_; }
    long long packetsSent() const { return sent_; }
    TransferState state() const { return state_; }
    TransferFault fault() const { return fault_; }
    // The failing write's or read's result code.
    int faultResult() const { return faultResult_; }
    // The language key of the failure: the kind's I/O error text, or
    // "_Err_CheckSum" for a wrong sum; empty unless Failed.
    std::string_view faultKey() const;

    // Sends the next packet, pauses, reads and checks its acknowledgement;
    // after the last one, the closing pause. Returns Running while packets
    // remain, then Done, or Failed. Does not look at the cancel flag.
    TransferState step();
    // Steps until Done or Failed; a cancel request seen before a packet ends
    // the transfer as Cancelled.
    TransferState run();

  private:
    void finish(TransferState s);
    void fail(TransferFault f, int result);

    TransferRules rules_;
    Bytes data_;
    PrinterIo& io_;
    app::Clock& clock_;
    TransferControl& control_;
    long long count_ = 0;
    long long sent_ = 0;
    TransferState state_ = TransferState::Ready;
    TransferFault fault_ = TransferFault::None;
    int faultResult_ = 0;
    Bytes packet_;
};

}  // namespace vexa::downloads
