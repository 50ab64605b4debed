/*
 * Carries out the two firmware transfers once a route has chosen them. updateByOta switches the
 * printer into its update mode, asks for its chunk size and sends an image; sendFirmwarePackage
 * sends a "dfu" command and then a checked package. Both open the port through PrinterIo and
 * reopen it after the printer switches over. Both then hand the bytes to runTransfer, which drives
 * a TransferRunner with the caller's TransferControl and turns the end state into a
 * FirmwareOutcome with notices. Each failure returns at once with its outcome set. The
 * progress-text helpers fill dialog patterns from a TransferProgress.
 */
#include "downloads/firmware_update.h"

#include "app/text_utils.h"
#include "catalogue/catalogue.h"
#include "commands/command_table.h"
#include "commands/kv_frames.h"
#include "device/open_error.h"
#include "downloads/notice.h"
#include "downloads/shared_steps.h"

namespace vexa::downloads {

namespace {

// The pause between reconnect attempts after enter_ota; the attempts stop once more than 15000 ms
// have passed since the command.
constexpr int kReconnectPauseMs = 1000;
constexpr std::uint64_t kReconnectLimitMs = 15000;
// How long the printer gets after the firmware-entry bytes before the port is reopened, once only.
constexpr int kModeEntryWaitMs = 4000;

void add(FirmwareResult& r, const app::Context& ctx, const std::string& key) {
    r.notices.push_back(makeNotice(ctx, NoticeKind::Error, key));
}

void addOpenError(FirmwareResult& r, const app::Context& ctx, PrinterIo& io, int code,
                  device::CodePlacement placement) {
    r.notices.push_back(app::errorNotice(
        "_Err_OpenPort", device::openErrorText(ctx, code, io.openFailure(), placement),
        {std::to_string(code)}));
}

// A frame that cannot be built in the printer's code page is reported as device::kInvalidArgument,
// and nothing is sent.
int sendKvDo(app::Context& ctx, PrinterIo& io, std::string_view name) {
    const commands::Frame f =
        commands::buildKvDo(commands::kvName(name), ctx.options.printerCodePage);
    return f.ok ? io.sendRequest(f.bytes) : device::kInvalidArgument;
}

// The transfer over the open port, and what its end means.
void runTransfer(app::Context& ctx, PrinterIo& io, TransferPlan plan, Bytes data,
                 TransferControl& control, FirmwareResult& r) {
    TransferRunner runner(std::move(plan), std::move(data), io, ctx.clock(), control);
    // frameCount is the planned total, read before the run; framesSent is read after it, so a
    // stopped transfer shows how far it got.
    r.frameCount = runner.packetCount();
    const TransferState state = runner.run();
    const TransferProgress p = control.progress();
    r.framesSent = runner.packetsSent();
    r.bytesSent = p.bytesSent;
    // The port is closed before the end state is examined, so every outcome of runTransfer leaves
    // it closed.
    io.closePort();
    switch (state) {
        case TransferState::Done:
            r.outcome = FirmwareOutcome::Done;
            return;
        case TransferState::Cancelled:
            r.outcome = FirmwareOutcome::Cancelled;
            r.notices.push_back(firmwareStoppedNotice(ctx));
            return;
        default:
            break;
    }
    r.outcome = FirmwareOutcome::Failed;
    r.fault = runner.fault();
    r.faultCode = runner.faultCode();
    // faultStep counts from 1, with 0 meaning no step. Step 3 of a package plan is steps[2], the
    // second section's header, so faultSection is 2.
    const int failed = runner.faultStep();
    if (failed > 0)
        r.faultSection = runner.plan().steps[static_cast<std::size_t>(failed - 1)].section;
    Notice n = makeNotice(ctx, NoticeKind::Error, std::string(runner.faultKey()));
    // Only an unknown verdict puts the fault code into the text as {0} and into args.
    if (r.fault == TransferFault::VerdictUnknown) {
        n.text = fillPlaceholder(n.text, "{0}", std::to_string(r.faultCode));
        n.args = {std::to_string(r.faultCode)};
    }
    r.notices.push_back(std::move(n));
}

// Reads bytes 00 04 00 00 as 1024; a top byte of 0x80 or more gives a negative number.
std::int32_t le32s(const std::uint8_t* p) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

}  // namespace

std::string_view outcomeName(FirmwareOutcome outcome) {
    switch (outcome) {
        case FirmwareOutcome::FileRefused:
            return "file refused";
        case FirmwareOutcome::OpenFailed:
            return "port not opened";
        case FirmwareOutcome::NoUpdateMode:
            return "no update mode";
        case FirmwareOutcome::NoChunkSize:
            return "no chunk size";
        case FirmwareOutcome::Done:
            return "done";
        case FirmwareOutcome::Failed:
            return "failed";
        case FirmwareOutcome::Cancelled:
            return "cancelled";
    }
    return "unknown";
}

app::Notice firmwareStoppedNotice(const app::Context& ctx) {
    return makeNotice(ctx, NoticeKind::Warning, "_Msg_FirmwareStopped");
}

FirmwareResult updateByOta(app::Context& ctx, PrinterIo& io, Bytes image,
                           TransferControl& control) {
    FirmwareResult r;
    r.dataSize = static_cast<long long>(image.size());
    const std::string errorKey = "FormDownloadFont_ErrIO";
    app::Clock& clock = ctx.clock();
    const auto& cat = catalogue::catalogueOf(ctx);

    if (const int opened = io.openPort(); opened != 0) {
        addOpenError(r, ctx, io, opened, device::CodePlacement::None);
        r.outcome = FirmwareOutcome::OpenFailed;
        return r;
    }

    // Into the update mode; the printer starts again and comes back on its port.
    r.updateMode = true;
    // Printers with the BinType1 label are sent enter_ota and reconnected by polling; all others
    // get the firmware-entry bytes and one reopen after a fixed wait.
    if (cat.labelFtnCheck("FTNNo_Dfu_Head_BinType1")) {
        sendKvDo(ctx, io, "enter_ota");
        const std::uint64_t start = clock.tickMs();
        int opened = -1;
        // Cancellation is checked before each pause, and at least one reopen is always tried. With
        // exact 1000 ms pauses and opens that fail at once, the 16th attempt ends at 16000 ms and
        // stops the loop.
        do {
            if (control.cancelRequested()) {
                io.closePort();
                r.outcome = FirmwareOutcome::Cancelled;
                r.notices.push_back(firmwareStoppedNotice(ctx));
                return r;
            }
            clock.sleepMs(kReconnectPauseMs);
            io.closePort();
            opened = io.openPort();
        } while (opened != 0 && clock.tickMs() - start <= kReconnectLimitMs);
        if (opened != 0) {
            add(r, ctx, errorKey);
            r.outcome = FirmwareOutcome::NoUpdateMode;
            return r;
        }
    } else {
        if (io.writeData(commands::cmd::kFirmwareEntry) != 0) {
            io.closePort();
            r.updateMode = false;
            add(r, ctx, errorKey);
            r.outcome = FirmwareOutcome::NoUpdateMode;
            return r;
        }
        clock.sleepMs(kModeEntryWaitMs);
        io.closePort();
        if (io.openPort() != 0) {
            add(r, ctx, errorKey);
            r.outcome = FirmwareOutcome::NoUpdateMode;
            return r;
        }
    }

    // The chunk size: exactly 4 bytes, a number above 0. The printer object
    // is given up after the question, as every such question does.
    std::uint8_t size[4] = {};
    int count = -1;
    const commands::Frame ask =
        commands::buildKvGetVal(commands::kvName("pack_length"), ctx.options.printerCodePage);
    // If the frame cannot be built or sent, count stays -1 and the size is refused below.
    if (ask.ok && io.sendRequest(ask.bytes) == 0) {
        clock.sleepMs(50);
        const ReadResult got = io.readRetry(size, 4, 0, 1);
        count = got.readOk() ? got.count : -1;
    }
    // The connection is given up whether or not the question was answered, and the port is opened
    // again only when the size is valid.
    io.releaseConnection();
    // Exactly four bytes are required and read as signed, so zero and any value with the top bit
    // set both end in NoChunkSize.
    r.chunkSize = count == 4 ? le32s(size) : 0;
    if (count != 4 || r.chunkSize <= 0) {
        r.chunkSize = 0;
        add(r, ctx, errorKey);
        r.outcome = FirmwareOutcome::NoChunkSize;
        return r;
    }
    if (io.openPort() != 0) {
        add(r, ctx, errorKey);
        r.outcome = FirmwareOutcome::NoUpdateMode;
        return r;
    }

    // The image moves into the runner. The success notice is added only for Done; Failed and
    // Cancelled already carry their notices from runTransfer.
    runTransfer(ctx, io, otaPlan(r.dataSize, r.chunkSize), std::move(image), control, r);
    if (r.outcome == FirmwareOutcome::Done)
        r.notices.push_back(makeNotice(ctx, NoticeKind::Success, "_DownloadSuccess"));
    return r;
}

FirmwareResult sendFirmwarePackage(app::Context& ctx, PrinterIo& io, Bytes file,
                                   const PackageLayout& layout, TransferControl& control) {
    FirmwareResult r;
    r.dataSize = static_cast<long long>(file.size());
    // "dfu" on a port of its own; the printer object is given up after it.
    if (const int opened = io.openPort(); opened != 0) {
        addOpenError(r, ctx, io, opened, device::CodePlacement::After);
        r.outcome = FirmwareOutcome::OpenFailed;
        return r;
    }
    // A failed send counts as no update mode, and updateMode is set only after the send succeeds.
    if (sendKvDo(ctx, io, "dfu") != 0) {
        io.releaseConnection();
        add(r, ctx, "FormGDL_ErrIO");
        r.outcome = FirmwareOutcome::NoUpdateMode;
        return r;
    }
    r.updateMode = true;
    io.releaseConnection();
    // The transfer runs on this second open, and runTransfer closes it.
    if (const int opened = io.openPort(); opened != 0) {
        addOpenError(r, ctx, io, opened, device::CodePlacement::None);
        r.outcome = FirmwareOutcome::OpenFailed;
        return r;
    }

    runTransfer(ctx, io, packagePlan(layout), std::move(file), control, r);
    if (r.outcome != FirmwareOutcome::Done)
        return r;
    Notice done = makeNotice(ctx, NoticeKind::Success, "_DownloadSuccess");
    // For models in UpdateRestart, msgRP is appended on a new line after the success text.
    if (catalogue::catalogueOf(ctx).listed("UpdateRestart", ctx.printer.currentModel))
        done.text += "\r\n" + downloadText(ctx, "msgRP");
    r.notices.push_back(std::move(done));
    return r;
}

std::string otaProgressText(const std::string& pattern, const TransferProgress& progress) {
    // The total in kilobytes is rounded up: a 1500-byte image shows 2 as {1}, while {2} is the
    // sent count exactly as the progress reports it.
    const long long totalKb = (progress.dataSize + 1023) / 1024;
    std::string text = fillPlaceholder(pattern, "{1}", std::to_string(totalKb));
    return fillPlaceholder(std::move(text), "{2}", std::to_string(progress.kilobytesSent));
}

std::string packageProgressText(const std::string& pattern, const TransferProgress& progress) {
    // The package dialog counts packets, both in total and sent, rather than kilobytes.
    std::string text = fillPlaceholder(pattern, "{1}", std::to_string(progress.packetCount));
    return fillPlaceholder(std::move(text), "{2}", std::to_string(progress.packetsSent));
}

}  // namespace vexa::downloads
