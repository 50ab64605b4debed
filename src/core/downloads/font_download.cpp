/*
 * Drives a font file's transfer to the printer as a small state machine. start() checks the file,
 * opens the port, sends the start request and waits for the printer's OK, then hands the read
 * bytes to a TransferRunner. step() advances the runner one packet and turns its Done or Failed
 * state into an outcome and a notice; run() loops step() and checks the control's cancel flag
 * between packets; stop() closes the port only when portOpen_ says it is open. downloadFont()
 * chains start, run and stop in one call and copies the object's state into a result.
 */
#include "downloads/font_download.h"

#include <limits>

#include "app/text_utils.h"
#include "device/open_error.h"
#include "downloads/shared_steps.h"

namespace vexa::downloads {

namespace {

// Packet counters and offsets are 32-bit on the printer's side.
constexpr long long kLargestTransfer = std::numeric_limits<std::int32_t>::max();

}  // namespace

// The array is static, so the returned reference stays valid; its order matches FontEncoding's
// enumerators, which fontEncodingFromName and fontEncodingArgument rely on by casting between
// index and enum.
const std::array<std::string_view, 5>& fontEncodingNames() {
    static constexpr std::array<std::string_view, 5> names = {"GBK", "BIG5", "JIS", "EUC", "ASCII"};
    return names;
}

// Compares without case, so "big5" and "BIG5" both give index 1 (Big5); a name not in the list
// gives nullopt.
std::optional<FontEncoding> fontEncodingFromName(std::string_view name) {
    const auto& names = fontEncodingNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (app::equalsNoCase(name, names[i]))
            return static_cast<FontEncoding>(i);
    }
    return std::nullopt;
}

std::string fontEncodingArgument(FontEncoding encoding) {
    // Indexes the name table by the enumerator's value: Jis (2) gives "JIS", lowered to "jis".
    return app::toLowerAscii(fontEncodingNames()[static_cast<std::size_t>(encoding)]);
}

std::optional<Notice> checkChosenFontFile(const app::Context& ctx,
                                          const std::filesystem::path& path) {
    // A negative size means the path cannot be used as a file; only then is the unusable-file
    // notice built.
    const long long size = regularFileSize(path);
    if (size < 0)
        return unusableFileNotice(ctx, path);
    if (size == 0)
        return emptyFileNotice(ctx, path);
    // The chooser's limit is 3133440 bytes, so a 3133441-byte file is refused here, while start()
    // itself takes files up to the 32-bit limit.
    if (size > kFontFileLimit)
        return makeNotice(ctx, NoticeKind::Error, "_Err_FileToBig");
    return std::nullopt;
}

commands::Frame fontDownloadRequest(FontEncoding encoding, int codePage) {
    return commands::buildKvDoArg(commands::kvName("userfont_download"),
                                  fontEncodingArgument(encoding), codePage);
}

FontDownload::FontDownload(app::Context& ctx, PrinterIo& io, TransferControl& control)
    : ctx_(ctx), io_(io), control_(control) {}

FontDownload::~FontDownload() = default;

void FontDownload::notice(NoticeKind kind, const std::string& key, std::string_view suffix) {
    notices_.push_back(makeNotice(ctx_, kind, key, suffix));
}

// Zero before any start, or after a start that never reached the runner.
long long FontDownload::packetsSent() const {
    return runner_ ? runner_->packetsSent() : 0;
}

std::string FontDownload::progressText(const std::string& pattern) const {
    TransferProgress progress;
    progress.dataSize = totalKb_ * 1024;  // rounds up to totalKb_ again
    progress.packetsSent = packetsSent();
    return fontProgressText(pattern, progress);
}

std::string_view outcomeName(FontDownloadOutcome outcome) {
    switch (outcome) {
        case FontDownloadOutcome::Nothing:
            return "nothing";
        case FontDownloadOutcome::NotStarted:
            return "not started";
        case FontDownloadOutcome::NoStartOk:
            return "no start OK";
        case FontDownloadOutcome::Running:
            return "running";
        case FontDownloadOutcome::Done:
            return "done";
        case FontDownloadOutcome::Failed:
            return "failed";
        case FontDownloadOutcome::Cancelled:
            return "cancelled";
    }
    // Reached only for a value outside the listed enumerators.
    return "unknown";
}

std::string fontProgressText(const std::string& pattern, const TransferProgress& progress) {
    // Adding 1023 before dividing rounds up: 1025 bytes give 2, 1024 bytes give 1.
    const long long totalKb = (progress.dataSize + 1023) / 1024;
    std::string text = fillPlaceholder(pattern, "{1}", std::to_string(totalKb));
    return fillPlaceholder(std::move(text), "{2}", std::to_string(progress.packetsSent));
}

FontDownloadOutcome FontDownload::start(const std::filesystem::path& path, FontEncoding encoding) {
    // A start on a busy object first closes its port and returns to Idle, so a second start never
    // leaves the earlier port open.
    if (state_ != DownloadState::Idle)
        stop();
    // Every start clears the earlier notices and fault; each early return below keeps NotStarted
    // unless it sets another outcome.
    notices_.clear();
    fault_ = TransferFault::None;
    outcome_ = FontDownloadOutcome::NotStarted;
    // An empty path ends with Nothing and adds no notice.
    if (path.empty()) {
        outcome_ = FontDownloadOutcome::Nothing;
        return outcome_;
    }
    const long long size = regularFileSize(path);
    if (size < 0) {
        notices_.push_back(unusableFileNotice(ctx_, path));
        return outcome_;
    }
    if (size == 0) {  // nothing to send: refused before the port opens
        notices_.push_back(emptyFileNotice(ctx_, path));
        return outcome_;
    }
    // This check comes before the port opens, so a refused file sends nothing.
    if (size > kLargestTransfer) {
        notice(NoticeKind::Error, "_Err_FileToBig");
        return outcome_;
    }
    // A failed createPrinter is only reported; whether the start goes on depends on the port open
    // below.
    if (const int created = io_.createPrinter(); created != 0)
        notice(NoticeKind::Error, "_Err_CreatePrinter", ":" + std::to_string(created));
    if (const int opened = io_.openPort(); opened != 0) {
        notices_.push_back(
            {NoticeKind::Error, "_Err_OpenPort",
             device::openErrorText(ctx_, opened, io_.openFailure(), device::CodePlacement::None)});
        return outcome_;
    }
    // Set before the file is read, so the stop() on every later failure path closes the port.
    portOpen_ = true;
    Bytes data;
    if (!app::fileToBytes(path, data)) {  // it went away or cannot be read after all
        notice(NoticeKind::Error, "_Err_FileNotExist");
        stop();
        return outcome_;
    }

    // Only the printer's answer counts, not the write's result.
    const commands::Frame request = fontDownloadRequest(encoding, ctx_.options.printerCodePage);
    // A request that could not be built is not sent, but the wait for OK still runs and then ends
    // as NoStartOk.
    if (request.ok)
        io_.sendRequest(request.bytes);
    if (!awaitDownloadOk(io_, ctx_.clock())) {
        notice(NoticeKind::Error, "FormDownloadFont_ErrIO");
        stop();
        outcome_ = FontDownloadOutcome::NoStartOk;
        return outcome_;
    }

    // Counted from the bytes actually read, not the earlier size: 2049 bytes give 3.
    totalKb_ = (static_cast<long long>(data.size()) + 1023) / 1024;
    runner_ = std::make_unique<TransferRunner>(TransferKind::Font, std::move(data), io_,
                                               ctx_.clock(), control_);
    state_ = DownloadState::Running;
    outcome_ = FontDownloadOutcome::Running;
    return outcome_;
}

DownloadState FontDownload::step() {
    if (state_ != DownloadState::Running || !runner_)
        return state_;
    // Ready, Running and Cancelled leave the state Running; a cancel is acted on by run() through
    // the control's flag.
    switch (runner_->step()) {
        case TransferState::Ready:
        case TransferState::Running:
        case TransferState::Cancelled:
            break;
        case TransferState::Done:
            stop();
            outcome_ = FontDownloadOutcome::Done;
            notice(NoticeKind::Success, "_DownloadSuccess");
            break;
        // The port is closed directly rather than through stop(), so the state becomes Halted
        // instead of Idle and the failure stays visible while no port is held.
        case TransferState::Failed:
            fault_ = runner_->fault();
            notice(NoticeKind::Error, std::string(runner_->faultKey()));
            if (portOpen_) {
                io_.closePort();
                portOpen_ = false;
            }
            state_ = DownloadState::Halted;
            outcome_ = FontDownloadOutcome::Failed;
            break;
    }
    return state_;
}

void FontDownload::stop() {
    if (portOpen_) {
        io_.closePort();
        portOpen_ = false;
    }
    state_ = DownloadState::Idle;
}

FontDownloadOutcome FontDownload::run() {
    while (state_ == DownloadState::Running) {
        // Checked before each step, so a cancel takes effect only between packets; stop() sets
        // Idle, which ends the loop.
        if (control_.cancelRequested()) {
            stop();
            outcome_ = FontDownloadOutcome::Cancelled;
            break;
        }
        // step() leaves Running on Done or Failed, which also ends the loop.
        step();
    }
    return outcome_;
}

FontDownloadResult downloadFont(app::Context& ctx, PrinterIo& io, const std::filesystem::path& path,
                                FontEncoding encoding, TransferControl& control) {
    FontDownload download(ctx, io, control);
    if (download.start(path, encoding) == FontDownloadOutcome::Running)
        download.run();
    // Runs on every path: it closes any port still open and, after a failure, turns Halted back
    // into Idle.
    download.stop();
    FontDownloadResult result;
    result.outcome = download.outcome();
    result.notices = download.notices();
    result.fault = download.fault();
    result.packetsSent = download.packetsSent();
    return result;
}

}  // namespace vexa::downloads
