/*
 * Carries out the shared tail of a picture or font-library download. acceptChosenFile screens the
 * chosen path and records any refusal in the caller's result. sendStoredFile works on a connection
 * the caller has opened: it checks capacity, sends the download request, waits for the printer's
 * OK, drives a TransferRunner over the data, then reads back the stored list and space. Every
 * outcome and notice goes into the caller's StoredDownloadResult rather than a return value. Each
 * path out of sendStoredFile closes the connection, except a cancel, which releases it.
 */
#include "downloads/stored_transfer.h"

#include "downloads/shared_steps.h"

namespace vexa::downloads {

// Values not listed in the switch, such as an integer cast to the enum, fall through to "unknown".
std::string_view outcomeName(StoredDownloadOutcome outcome) {
    switch (outcome) {
        case StoredDownloadOutcome::Nothing:
            return "nothing";
        case StoredDownloadOutcome::BadName:
            return "bad name";
        case StoredDownloadOutcome::Missing:
            return "file missing";
        case StoredDownloadOutcome::OpenFailed:
            return "port not opened";
        case StoredDownloadOutcome::NotConvertible:
            return "not convertible";
        case StoredDownloadOutcome::TooWide:
            return "too wide";
        case StoredDownloadOutcome::NoSpace:
            return "no space";
        case StoredDownloadOutcome::NoSpaceAnswer:
            return "no space answer";
        case StoredDownloadOutcome::NoDownloadOk:
            return "download refused";
        case StoredDownloadOutcome::Done:
            return "done";
        case StoredDownloadOutcome::Failed:
            return "failed";
        case StoredDownloadOutcome::Cancelled:
            return "cancelled";
    }
    return "unknown";
}

std::string downloadTotalText(const app::Context& ctx, long long packetCount) {
    // The language text with its {1} replaced by the packet count in decimal; for example, 12
    // packets put "12" where {1} stood.
    return fillPlaceholder(downloadText(ctx, "FormDLF_DLI2"), "{1}", std::to_string(packetCount));
}

namespace detail {

bool acceptChosenFile(const app::Context& ctx, const std::filesystem::path& path,
                      StoredDownloadResult& result) {
    // An empty path means no file was chosen. It returns false with the outcome left as it was
    // (Nothing by default) and adds no notice.
    if (path.empty())
        return false;
    // A notice comes back only when the choice is refused; none means the file may be used.
    std::optional<Notice> refusal = checkStoredFileChoice(ctx, path);
    if (!refusal)
        return true;
    // The cause is found by running the name check again. A name that fails it gives BadName;
    // otherwise the refusal is recorded as Missing.
    result.outcome = checkStoredName(fileNameOf(path)) != NameCheck::Ok
                         ? StoredDownloadOutcome::BadName
                         : StoredDownloadOutcome::Missing;
    result.notices.push_back(std::move(*refusal));
    return false;
}

void sendStoredFile(app::Context& ctx, PrinterIo& io, StoredKind kind, TransferKind transferKind,
                    Bytes data, std::optional<long long> remainingCapacity, Storage storage,
                    char separator, TransferControl& control, StoredDownloadResult& result) {
    // Recorded first so the size is in the result even when the space check stops the download.
    result.dataSize = static_cast<long long>(data.size());
    if (!remainingCapacity) {
        // The last space query went unanswered (a busy or silent printer):
        // asked again, and without an answer nothing is sent. Never "not
        // enough space" for a capacity nobody reported.
        const SpaceInfo space = querySpace(ctx, io, storage, separator);
        if (!space.ok) {
            result.notices.push_back(spaceNotReadNotice(ctx));
            result.outcome = StoredDownloadOutcome::NoSpaceAnswer;
            io.closeConnection();
            return;
        }
        remainingCapacity = space.remaining;
    }
    // Exactly enough space passes. A 4096-byte file is sent with 4096 bytes remaining and refused
    // as NoSpace with 4095.
    if (*remainingCapacity < result.dataSize) {
        result.notices.push_back(makeNotice(ctx, NoticeKind::Warning, "mNoSP"));
        result.outcome = StoredDownloadOutcome::NoSpace;
        io.closeConnection();
        return;
    }
    // The request names the storage kind and the stored name, which carries its storage prefix,
    // encoded in the printer's configured code page.
    const commands::Frame request =
        commands::buildKvDoArgs(commands::kvName("download"), storedKindName(kind),
                                result.storedName, ctx.options.printerCodePage);
    // The notice list is passed along to the send; a request that cannot be sent is reported as
    // BadName.
    if (!sendBuiltRequest(io, request, result.notices)) {
        result.outcome = StoredDownloadOutcome::BadName;
        io.closeConnection();
        return;
    }
    // No packet goes out until the printer answers the request with its OK.
    if (!awaitDownloadOk(io, ctx.clock())) {
        result.notices.push_back(makeNotice(ctx, NoticeKind::Error, "FormGDL_ErrIO"));
        result.outcome = StoredDownloadOutcome::NoDownloadOk;
        io.closeConnection();
        return;
    }

    // The runner takes the data by move and uses the kind's packet rules. Its constructor resets
    // the shared control's counters for this transfer.
    TransferRunner runner(transferKind, std::move(data), io, ctx.clock(), control);
    // The count is known before anything is sent, so the result holds it even when the run ends
    // early.
    result.packetCount = runner.packetCount();
    const TransferState state = runner.run();
    result.packetsSent = runner.packetsSent();
    switch (state) {
        case TransferState::Cancelled:
            // The printer still waits for the rest: the connection and the
            // printer object are given up; the next action makes them anew.
            io.releaseConnection();
            result.outcome = StoredDownloadOutcome::Cancelled;
            return;
        case TransferState::Failed:
            // The runner supplies both the fault and its language key.
            result.fault = runner.fault();
            result.notices.push_back(
                makeNotice(ctx, NoticeKind::Error, std::string(runner.faultKey())));
            result.outcome = StoredDownloadOutcome::Failed;
            io.closeConnection();
            return;
        default:
            break;
    }
    // The closing pause is the runner's; then the new list and space.
    const PrinterIo::ValueReply reply = io.askValue(storedKindName(kind));
    SpaceInfo space = querySpace(ctx, io, storage, separator);
    result.entries = storedListFrom(reply, space.usedAnswered);
    // The space is kept only when the query succeeded; the entries are stored either way.
    if (space.ok)
        result.space = std::move(space);
    io.closeConnection();
    result.notices.push_back(makeNotice(ctx, NoticeKind::Success, "_DownloadSuccess"));
    result.outcome = StoredDownloadOutcome::Done;
}

}  // namespace detail

}  // namespace vexa::downloads
