#include "downloads/stored_files.h"

#include "app/numbers.h"
#include "catalogue/catalogue.h"
#include "device/open_error.h"
#include "downloads/shared_steps.h"

namespace vexa::downloads {

namespace {

int codePageOf(const app::Context& ctx) {
    return ctx.options.printerCodePage;
}

}  // namespace

std::string_view storagePrefix(Storage storage) {
    return storage == Storage::Ram ? "R_" : "E_";
}

std::string usedCapacityKey(Storage storage) {
    return commands::kvName(storage == Storage::Ram ? "use_capacity_ram" : "use_capacity");
}

std::string remainingCapacityKey(Storage storage) {
    return commands::kvName(storage == Storage::Ram ? "remain_capacity_ram" : "remain_capacity");
}

std::optional<Storage> storageFromName(std::string_view name) {
    if (app::equalsNoCase(name, "ram"))
        return Storage::Ram;
    if (app::equalsNoCase(name, "flash"))
        return Storage::Flash;
    return std::nullopt;
}

std::string storedKindName(StoredKind kind) {
    return commands::kvName(kind == StoredKind::Pictures ? "bitmaps" : "fonts");
}

NameCheck checkStoredName(std::string_view fileName) {
    // Characters are counted as the request's text counts them (UTF-16).
    const std::u16string name = utf8ToUtf16(fileName);
    if (name.size() > static_cast<std::size_t>(kStoredNameMax))
        return NameCheck::TooLong;
    for (const char16_t c : name) {
        // U+FFFD also stands for bytes that are not UTF-8.
        if (c == u' ' || c > 0xFF || c < 0x20 || c == 0x7F || c == u'"')
            return NameCheck::NotPlain;
    }
    return NameCheck::Ok;
}

Notice nameCheckNotice(const app::Context& ctx, NameCheck check) {
    if (check == NameCheck::TooLong) {
        Notice n = makeNotice(ctx, NoticeKind::Error, "_Err_FileNameLength");
        n.text = formatWithNumber(n.text, kStoredNameMax + 1);
        return n;
    }
    return makeNotice(ctx, NoticeKind::Error, "msgASCIIFileName");
}

std::optional<Notice> checkStoredFileChoice(const app::Context& ctx,
                                            const std::filesystem::path& path) {
    if (const NameCheck check = checkStoredName(fileNameOf(path)); check != NameCheck::Ok)
        return nameCheckNotice(ctx, check);
    const long long size = regularFileSize(path);
    if (size < 0)
        return unusableFileNotice(ctx, path);
    if (size == 0)
        return emptyFileNotice(ctx, path);
    return std::nullopt;
}

std::string storedPictureName(std::string_view fileName) {
    std::u16string name = utf8ToUtf16(fileName);
    name.resize(name.size() > 3 ? name.size() - 3 : 0);
    return utf16ToUtf8(name) + "GRF";
}

std::vector<StoredEntry> parseStoredList(std::string_view reply) {
    std::vector<StoredEntry> entries;
    for (const std::string& item : app::splitText(reply, ',')) {
        if (item.empty())
            continue;
        StoredEntry e;
        e.storage = item.front() == 'R' ? Storage::Ram : Storage::Flash;
        e.name = item.size() > 2 ? item.substr(2) : std::string();
        entries.push_back(std::move(e));
    }
    return entries;
}

std::string prefixedName(const StoredEntry& entry) {
    return std::string(storagePrefix(entry.storage)) + entry.name;
}

std::string groupThousands(std::string_view reply, char separator) {
    const auto value = app::parseDecimal(reply);
    if (!value)
        return {};
    std::string digits = std::to_string(*value < 0 ? -*value : *value);
    std::string out;
    const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out = digits.substr(0, lead);
    for (std::size_t i = lead; i < digits.size(); i += 3) {
        out += separator;
        out += digits.substr(i, 3);
    }
    return *value < 0 ? "-" + out : out;
}

SpaceInfo querySpace(const app::Context& ctx, PrinterIo& io, Storage storage, char separator) {
    SpaceInfo info;
    const std::string used = io.getValue(usedCapacityKey(storage));
    if (used.empty())
        return info;
    const std::string remaining = io.getValue(remainingCapacityKey(storage));
    if (remaining.empty())
        return info;
    const auto remainingValue = app::parseDecimal(remaining);
    const auto usedValue = app::parseDecimal(used);
    if (!remainingValue)
        return info;
    info.ok = true;
    info.remaining = *remainingValue;
    info.used = usedValue.value_or(0);
    info.remainingText = groupThousands(remaining, separator);
    info.usedText = groupThousands(used, separator);
    info.line = fillPlaceholder(downloadText(ctx, "FormDLF_SpaceInfo"), "{0}", info.remainingText);
    info.line = fillPlaceholder(std::move(info.line), "{1}", info.usedText);
    return info;
}

bool sendBuiltRequest(PrinterIo& io, const commands::Frame& request, Notices& notices) {
    if (!request.ok) {
        notices.push_back({NoticeKind::Error, {}, request.error});
        return false;
    }
    io.sendRequest(request.bytes);
    return true;
}

bool openForAction(const app::Context& ctx, PrinterIo& io, Notices& notices, bool withCode,
                   bool acceptAlreadyOpen) {
    const int r = io.openConnection(acceptAlreadyOpen);
    if (r == 0)
        return true;
    notices.push_back({NoticeKind::Error, "_Err_OpenPort",
                       device::openErrorText(
                           ctx, r, io.openFailure(),
                           withCode ? device::CodePlacement::After : device::CodePlacement::None)});
    return false;
}

StoredListResult listStored(app::Context& ctx, PrinterIo& io, StoredKind kind) {
    StoredListResult result;
    if (!openForAction(ctx, io, result.notices))
        return result;
    result.opened = true;
    const std::string reply = io.getValue(storedKindName(kind));
    if (!reply.empty())
        result.entries = parseStoredList(reply);
    io.closeConnection();
    return result;
}

SpaceResult showSpace(app::Context& ctx, PrinterIo& io, Storage storage, char separator) {
    SpaceResult result;
    if (!openForAction(ctx, io, result.notices, false))
        return result;
    result.opened = true;
    result.space = querySpace(ctx, io, storage, separator);
    io.closeConnection();
    return result;
}

namespace {

bool deleteOne(app::Context& ctx, PrinterIo& io, StoredKind kind, const StoredEntry& entry,
               DeleteResult& result) {
    const commands::Frame request = commands::buildKvDoArgs(
        commands::kvName("delete"), storedKindName(kind), prefixedName(entry), codePageOf(ctx));
    if (!sendBuiltRequest(io, request, result.notices))
        return false;
    ++result.sent;
    if (awaitDeleteOk(io, ctx.clock()))
        ++result.confirmed;
    return true;
}

}  // namespace

DeleteResult deleteStored(app::Context& ctx, PrinterIo& io, StoredKind kind,
                          const StoredEntry* entry, char separator) {
    DeleteResult result;
    if (!entry) {
        if (kind == StoredKind::Pictures)
            result.notices.push_back(makeNotice(ctx, NoticeKind::Reminder, "msgsi"));
        return result;
    }
    if (!openForAction(ctx, io, result.notices))
        return result;
    result.opened = true;
    deleteOne(ctx, io, kind, *entry, result);
    if (kind == StoredKind::Fonts)
        result.space = querySpace(ctx, io, Storage::Flash, separator);
    io.closeConnection();
    return result;
}

DeleteResult deleteAllStored(app::Context& ctx, PrinterIo& io, StoredKind kind,
                             const std::vector<StoredEntry>& entries, char separator) {
    DeleteResult result;
    if (!openForAction(ctx, io, result.notices))
        return result;
    result.opened = true;
    for (const StoredEntry& entry : entries)
        deleteOne(ctx, io, kind, entry, result);
    if (kind == StoredKind::Fonts)
        result.space = querySpace(ctx, io, Storage::Flash, separator);
    io.closeConnection();
    return result;
}

bool usesPrintPosition(app::Context& ctx) {
    return catalogue::catalogueOf(ctx).listed("DLFile_KT", ctx.printer.currentModel);
}

PrintResult printStoredPicture(app::Context& ctx, PrinterIo& io, const std::string& name,
                               const std::optional<std::string>& position) {
    PrintResult result;
    if (name.empty()) {
        result.notices.push_back(makeNotice(ctx, NoticeKind::Reminder, "msgsi"));
        return result;
    }
    if (!openForAction(ctx, io, result.notices))
        return result;
    result.opened = true;
    bool ok = true;
    if (position && usesPrintPosition(ctx)) {
        ok = sendBuiltRequest(io,
                              commands::buildKvSetVal(commands::kvName("pic_start_pos"), *position,
                                                      true, codePageOf(ctx)),
                              result.notices);
    }
    if (ok) {
        result.sent = sendBuiltRequest(
            io,
            commands::buildKvDoArgs(commands::kvName("print"), storedKindName(StoredKind::Pictures),
                                    name, codePageOf(ctx)),
            result.notices);
    }
    io.closeConnection();
    // The print job was sent: said as every action says it.
    if (result.sent)
        result.notices.push_back(app::successNotice("SendOkTip", ctx.text("SendOkTip")));
    return result;
}

}  // namespace vexa::downloads
