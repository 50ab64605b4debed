// Font download: a font file for one character encoding goes to the
// selected printer in download packets.
//
// Start: a fresh printer object, the port opened, the file read, the request
//   ESC FS "& V1 do "userfont_download" "<encoding>"" CR LF
// (encoding in lower case), and the printer's "OK". Then one packet per step
// (filler FF, 1000 ms after the first packet and 30 ms after every other,
// acknowledgement read 5 x 150 ms), and "_DownloadSuccess" after the last.
//
// States: Idle, Running (packets to send), Halted (a packet failed). stop()
// leads from any state back to Idle and closes the port without a message.
// After a failure the port is closed at once, so a halted download holds no
// port while it waits for the user.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/context.h"
#include "commands/kv_frames.h"
#include "downloads/notice.h"
#include "downloads/printer_io.h"
#include "downloads/transfer.h"

namespace vexa::downloads {

enum class FontEncoding { Gbk, Big5, Jis, Euc, Ascii };

// The encoding list's items in order: "GBK", "BIG5", "JIS", "EUC", "ASCII".
const std::array<std::string_view, 5>& fontEncodingNames();
// An item or its lower-case form ("BIG5", "big5").
std::optional<FontEncoding> fontEncodingFromName(std::string_view name);
// What the start request carries: the item in lower case.
std::string fontEncodingArgument(FontEncoding encoding);

// The file chooser takes files up to 3060 x 1024 bytes.
inline constexpr long long kFontFileLimit = 3133440;

// The chooser's check of a file: "_Err_FileNotExist" for a missing file,
// what the path is for a folder, device, pipe or socket, "_Err_FileToBig"
// above the limit; nothing for a good choice.
std::optional<Notice> checkChosenFontFile(const app::Context& ctx,
                                          const std::filesystem::path& path);

// The start request.
commands::Frame fontDownloadRequest(FontEncoding encoding, int codePage);

enum class FontDownloadOutcome {
    Nothing,     // no file name: nothing happened
    NotStarted,  // file missing, port not opened (notice)
    NoStartOk,   // the printer did not answer "OK" to the start request
    Running,     // start(): packets follow
    Done,        // every packet acknowledged ("_DownloadSuccess")
    Failed,      // a packet failed (I/O error text or "_Err_CheckSum")
    Cancelled,   // stopped between packets; no message
};

class FontDownload {
  public:
    // The control's counters show the progress; its cancel flag stops run().
    FontDownload(app::Context& ctx, PrinterIo& io, TransferControl& control);
    ~FontDownload();

    DownloadState state() const { return state_; }
    FontDownloadOutcome outcome() const { return outcome_; }
    const Notices& notices() const { return notices_; }
    TransferFault fault() const { return fault_; }

    // Idle -> Running. A printer object that cannot be created is reported
    // ("_Err_CreatePrinter:<code>") and the start goes on.
    FontDownloadOutcome start(const std::filesystem::path& path, FontEncoding encoding);
    // Running: one packet. Returns the state afterwards; leaving Running adds
    // the success or failure notice.
    DownloadState step();
    // Any state -> Idle; closes the port; no message.
    void stop();
    // Steps until the download leaves Running; a cancel request between two
    // packets stops it (Cancelled).
    FontDownloadOutcome run();

    // Kilobytes of the file (rounded up) and packets sent so far.
    long long totalKilobytes() const { return totalKb_; }
    long long packetsSent() const;
    // The progress line: "{1}" total kilobytes, "{2}" kilobytes sent.
    std::string progressText(const std::string& pattern) const;

  private:
    void notice(NoticeKind kind, const std::string& key, std::string_view suffix = {});

    app::Context& ctx_;
    PrinterIo& io_;
    TransferControl& control_;
    std::unique_ptr<TransferRunner> runner_;
    DownloadState state_ = DownloadState::Idle;
    FontDownloadOutcome outcome_ = FontDownloadOutcome::Nothing;
    TransferFault fault_ = TransferFault::None;
    Notices notices_;
    long long totalKb_ = 0;
    bool portOpen_ = false;
};

// "nothing", "not started", "no start OK", "running", "done", "failed", "cancelled".
std::string_view outcomeName(FontDownloadOutcome outcome);

// The window's progress line from the transfer's counters: "{1}" the file's
// kilobytes (rounded up), "{2}" the kilobytes sent (one per packet).
std::string fontProgressText(const std::string& pattern, const TransferProgress& progress);

// The whole download in one call (command line, a worker thread): start,
// every packet, and the port closed at the end whatever happened.
struct FontDownloadResult {
    FontDownloadOutcome outcome = FontDownloadOutcome::Nothing;
    Notices notices;
    TransferFault fault = TransferFault::None;
    long long packetsSent = 0;
};
FontDownloadResult downloadFont(app::Context& ctx, PrinterIo& io, const std::filesystem::path& path,
                                FontEncoding encoding, TransferControl& control);

}  // namespace vexa::downloads
