/*
 * Serves the window for fonts stored in the printer: loading the list and free space, sending a
 * font file into storage, and building and sending a test print. Each action opens its own
 * connection through openForAction; the load and the test print close it before they return, and
 * the download closes it on its early exits and otherwise passes it to detail::sendStoredFile. The
 * download refuses a file before opening when it is unusable, empty or larger than a known
 * remaining capacity, asks for the space when none is known, and reads the file capped at that
 * space. The test print picks a command variant by model and protocol, clamps the sizes as the
 * fields do, and converts the text to the printer's code page or UTF-8.
 */
#include "downloads/font_library.h"

#include <algorithm>

#include "app/codepage.h"
#include "app/fs_utils.h"
#include "app/numbers.h"
#include "catalogue/catalogue.h"
#include "downloads/shared_steps.h"
#include "functions/device_actions.h"

namespace vexa::downloads {

FontManagerView loadFontManager(app::Context& ctx, PrinterIo& io, char separator) {
    FontManagerView view;
    // A port that does not open returns the view with opened false and the open's notices.
    if (!openForAction(ctx, io, view.notices))
        return view;
    view.opened = true;
    // The list is asked before the space, in the same connection.
    const PrinterIo::ValueReply reply = io.askValue(storedKindName(StoredKind::Fonts));
    view.space = querySpace(ctx, io, Storage::Flash, separator);
    // The space query that follows shows whether an empty reply was an empty list.
    view.entries = storedListFrom(reply, view.space.usedAnswered);
    // A nullopt means the list could not be read; the view still carries the space that was read.
    if (!view.entries)
        view.notices.push_back(listNotReadNotice(ctx));
    io.closeConnection();
    return view;
}

StoredDownloadResult downloadFontLibrary(app::Context& ctx, PrinterIo& io,
                                         const FontLibraryRequest& request,
                                         TransferControl& control) {
    StoredDownloadResult result;
    if (!detail::acceptChosenFile(ctx, request.path, result))
        return result;
    const std::string fileName = fileNameOf(request.path);
    const long long size = regularFileSize(request.path);
    if (size < 0) {
        result.notices.push_back(unusableFileNotice(ctx, request.path.string()));
        result.outcome = StoredDownloadOutcome::Missing;
        return result;
    }
    if (size == 0) {  // nothing to send: refused before the port opens
        result.notices.push_back(emptyFileNotice(ctx, request.path.string()));
        result.outcome = StoredDownloadOutcome::Missing;
        return result;
    }
    // The size is held against the free space before the file is read (a
    // 1 GiB file was read whole to be told there is no room for it).
    auto noSpace = [&] {
        // Records the file's size as dataSize and sets NoSpace; each caller returns on its own
        // after calling it, closing the connection when one is open.
        result.dataSize = size;
        result.notices.push_back(makeNotice(ctx, NoticeKind::Warning, "mNoSP"));
        result.outcome = StoredDownloadOutcome::NoSpace;
    };
    // A known capacity refuses a too-large file with no port opened; an equal size passes, e.g.
    // 5000 bytes into 5000 free.
    if (request.remainingCapacity && size > *request.remainingCapacity) {
        noSpace();
        return result;
    }
    // Opened so that this action also closes it again; "already open" counts
    // as open here.
    if (!openForAction(ctx, io, result.notices, true, true)) {
        result.outcome = StoredDownloadOutcome::OpenFailed;
        return result;
    }
    std::optional<long long> remaining = request.remainingCapacity;
    // With no capacity from an earlier query, the printer is asked now over the open connection.
    if (!remaining) {
        const SpaceInfo space = querySpace(ctx, io, request.storage, request.thousandsSeparator);
        // An unanswered space query ends as NoSpaceAnswer and closes the connection.
        if (!space.ok) {
            result.notices.push_back(spaceNotReadNotice(ctx));
            result.outcome = StoredDownloadOutcome::NoSpaceAnswer;
            io.closeConnection();
            return result;
        }
        remaining = space.remaining;
        if (size > *remaining) {
            noSpace();
            io.closeConnection();
            return result;
        }
    }
    // Never more than the printer has room for, however the file grows.
    const app::FileRead read =
        app::readFileChecked(request.path, static_cast<std::size_t>(*remaining));
    if (read.status != app::FileRead::Ok) {
        // Both size statuses mean the file exceeded the remaining space while read, so they are
        // reported as no space; any other failure counts as an unusable file.
        if (read.status == app::FileRead::GrewTooLarge || read.status == app::FileRead::TooLarge)
            noSpace();
        else {
            result.notices.push_back(unusableFileNotice(ctx, request.path.string()));
            result.outcome = StoredDownloadOutcome::Missing;
        }
        io.closeConnection();
        return result;
    }
    Bytes data(read.bytes.begin(), read.bytes.end());
    // The stored name is the storage's prefix followed by the file's own name.
    result.storedName = std::string(storagePrefix(request.storage)) + fileName;
    detail::sendStoredFile(ctx, io, StoredKind::Fonts, TransferKind::FontLibrary, std::move(data),
                           remaining, request.storage, request.thousandsSeparator, control, result);
    return result;
}

bool offersFontTest(const app::Context& ctx) {
    // currentSdk 1 maps to the TSPL variant and 4 to ZPL in fontTestVariant.
    return ctx.printer.currentSdk == 1 || ctx.printer.currentSdk == 4;
}

bool showsPrintableSize(const app::Context& ctx) {
    return ctx.printer.currentSdk == 1;
}

std::optional<commands::FontTestVariant> fontTestVariant(app::Context& ctx) {
    // The window enables the test print for TSPL and ZPL printers only, the
    // KD-200's own lines included.
    if (!offersFontTest(ctx))
        return std::nullopt;
    // The model list is checked before the protocol, so a listed model gets Kd200 even when its
    // currentSdk is 1.
    if (catalogue::catalogueOf(ctx).listed("KD200_PrintFontText", ctx.printer.currentModel))
        return commands::FontTestVariant::Kd200;
    if (ctx.printer.currentSdk == 1)
        return commands::FontTestVariant::Tspl;
    if (ctx.printer.currentSdk == 4)
        return commands::FontTestVariant::Zpl;
    return std::nullopt;
}

int maxPrintableWidth(app::Context& ctx) {
    const auto width = app::parseDecimal(functions::paperWidthForModel(ctx));
    // A width that is missing, not a number or below 10 mm gives 10, e.g. "8" gives 10 and "104"
    // gives 104.
    return width && *width >= kMinPrintableMm ? static_cast<int>(*width) : kMinPrintableMm;
}

bool sizeFieldAccepts(char c) {
    // '\b' is backspace, '\r' Enter and 0x7F Delete.
    return (c >= '0' && c <= '9') || c == '\b' || c == '\r' || c == 0x7F;
}

int clampSizeField(std::string_view text, int min, int max) {
    const auto value = app::parseDecimal(app::trimBlanks(text));
    if (!value)
        return min;
    // std::max(min, max) keeps the range valid when max is below min, e.g. min 10, max 5 gives 10;
    // "250" with 10 .. 210 gives 210.
    return static_cast<int>(std::clamp<long long>(*value, min, std::max(min, max)));
}

FontTestResult printFontTest(app::Context& ctx, PrinterIo& io, const StoredEntry* font,
                             const FontTestRequest& request) {
    FontTestResult result;
    if (!font)
        return result;
    const auto variant = fontTestVariant(ctx);
    if (!variant)
        return result;
    // Counts UTF-16 code units, so a character outside the Basic Multilingual Plane counts as two.
    if (utf8ToUtf16(request.text).size() > static_cast<std::size_t>(kTestTextMax)) {
        result.notices.push_back(
            {NoticeKind::Error, {}, "refused: the test text holds at most 255 characters"});
        return result;
    }
    // Going through the text form applies the same clamp as a field the user leaves.
    const int width =
        clampSizeField(std::to_string(request.widthMm), kMinPrintableMm, maxPrintableWidth(ctx));
    const int height =
        clampSizeField(std::to_string(request.heightMm), kMinPrintableMm, kMaxPrintableHeightMm);
    const commands::FontTestPrint lines = commands::buildFontTestPrint(
        *variant, font->name, prefixedName(*font), request.text, width, height);
    if (!lines.ok) {
        result.notices.push_back({NoticeKind::Error, {}, lines.error});
        return result;
    }
    const app::Converted bytes =
        app::utf8ToCodePage(lines.text, request.utf8 ? 65001 : ctx.options.printerCodePage);
    if (!bytes.ok) {
        result.notices.push_back({NoticeKind::Error, {}, "refused: " + bytes.error});
        return result;
    }
    // Kept in the result before the connection opens, so the bytes are there even when the open
    // fails.
    result.bytes = toBytes(bytes.text);
    if (!openForAction(ctx, io, result.notices))
        return result;
    result.opened = true;
    // A write that returns 0 counts as sent.
    if (io.writeData(result.bytes) == 0) {
        result.sent = true;
        result.notices.push_back(app::successNotice("SendOkTip", ctx.text("SendOkTip")));
    } else
        result.notices.push_back(makeNotice(ctx, NoticeKind::Error, "_Err_WriteData"));
    io.closeConnection();
    return result;
}

}  // namespace vexa::downloads
