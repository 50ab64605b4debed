/*
 * Builds the names, keys and checks for files kept in the printer's RAM or flash storage, and runs
 * the list, space, delete and print actions over a PrinterIo. Each action that opens the command
 * connection through openForAction sends key/value requests built with the printer code page,
 * reads the replies and closes the connection before it returns. Failures are gathered as Notices,
 * never thrown. Names are checked in characters: UTF-16 units for the length, code points for what
 * each character may be.
 */
#include "downloads/stored_files.h"

#include <cstdio>

#include "app/codepage.h"
#include "app/message_values.h"
#include "app/numbers.h"
#include "catalogue/catalogue.h"
#include "device/open_error.h"
#include "downloads/shared_steps.h"

namespace vexa::downloads {

namespace {

// The code page every delete and print request here encodes names in, taken from the context's
// options.
int codePageOf(const app::Context& ctx) {
    return ctx.options.printerCodePage;
}

}  // namespace

std::string_view storagePrefix(Storage storage) {
    // Anything other than RAM gets "E_", the prefix that parseStoredList maps back to flash.
    return storage == Storage::Ram ? "R_" : "E_";
}

std::string usedCapacityKey(Storage storage) {
    return commands::kvName(storage == Storage::Ram ? "use_capacity_ram" : "use_capacity");
}

std::string remainingCapacityKey(Storage storage) {
    return commands::kvName(storage == Storage::Ram ? "remain_capacity_ram" : "remain_capacity");
}

// Case is ignored, so "RAM" and "Flash" both match; any other text, empty included, gives none.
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

namespace {

// Only 0x21 to 0x7E pass, minus '"' and ','; for example 'a' (0x61) passes, while a space (0x20)
// and 'é' (0xE9) fail.
bool storableCharacter(char32_t c) {
    // U+FFFD (not ASCII) also stands for bytes that are not UTF-8.
    return c > U' ' && c < 0x7F && c != U'"' && c != U',';
}

// The characters of a name, each with its UTF-8 text (a pair of UTF-16
// surrogates is one character).
struct Character {
    char32_t code;
    std::string text;
};
std::vector<Character> charactersOf(std::string_view name) {
    const std::u16string units = utf8ToUtf16(name);
    std::vector<Character> out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            // A high surrogate followed by a low one joins into one code point: D83D DE00 gives
            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            const char32_t code = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                                  (static_cast<char32_t>(units[i + 1]) - 0xDC00);
            out.push_back({code, utf16ToUtf8(units.substr(i, 2))});
            ++i;
            continue;
        }
        // An ordinary unit, or a surrogate without its partner, stays a character of its own with
        // its 16-bit value.
        out.push_back({c, utf16ToUtf8(std::u16string(1, c))});
    }
    return out;
}

// A character as a message names it: itself (escaped when it is a control
// character) in double quotes, then its code point.
std::string describeCharacter(const Character& c) {
    char code[16];
    // At least four hex digits, more when the code needs them: '"' gives U+0022 and 0x1F600 gives
    // U+1F600. Sixteen bytes hold "U+" and eight digits.
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c.code));
    return "\"" + app::escapeForTerminal(c.text) + "\" (" + code + ")";
}

}  // namespace

NameCheck checkStoredName(std::string_view fileName) {
    // Characters are counted as the request's text counts them (UTF-16).
    const std::u16string name = utf8ToUtf16(fileName);
    // A character beyond U+FFFF counts twice, so 31 ASCII letters plus one emoji make 33 units and
    // are TooLong. Length is checked first, so a long name with a bad character reports only its
    // length.
    if (name.size() > static_cast<std::size_t>(kStoredNameMax))
        return NameCheck::TooLong;
    return refusedNameCharacter(fileName).empty() ? NameCheck::Ok : NameCheck::NotPlain;
}

std::string refusedNameCharacter(std::string_view fileName) {
    // Stops at the first refused character, so a name with several bad ones names only the first.
    for (const Character& c : charactersOf(fileName))
        if (!storableCharacter(c.code))
            return describeCharacter(c);
    return {};
}

Notice nameCheckNotice(const app::Context& ctx, NameCheck check, std::string_view fileName) {
    if (check == NameCheck::TooLong) {
        Notice n = makeNotice(ctx, NoticeKind::Error, "_Err_FileNameLength");
        // Filled with 33, the smallest length that is refused.
        n.text = formatWithNumber(n.text, kStoredNameMax + 1);
        return n;
    }
    // Any check other than TooLong, Ok included, gets this message. The second line is added only
    // when a refused character is found, so an empty name gets the message alone.
    Notice n = makeNotice(ctx, NoticeKind::Error, "msgASCIIFileName");
    if (const std::string c = refusedNameCharacter(fileName); !c.empty())
        n.text += "\n" + nameCharacterNotice(ctx, fileName, c).text;
    return n;
}

Notice nameCharacterNotice(const app::Context& ctx, std::string_view name,
                           const std::string& character) {
    Notice n = makeNotice(ctx, NoticeKind::Error, "_Err_NameCharacter");
    // The name goes through valueForMessage before it fills {0}. The character fills {1} as given,
    // already quoted and escaped when describeCharacter made it.
    n.text = fillPlaceholder(fillPlaceholder(std::move(n.text), "{0}", app::valueForMessage(name)),
                             "{1}", character);
    return n;
}

// A looser rule than checkStoredName: spaces, commas and non-ASCII characters pass when the code
// page can encode them. Control characters, DEL, '"' and U+FFFD are refused.
std::string unsendableNameCharacter(std::string_view name, int codePage) {
    for (const Character& c : charactersOf(name)) {
        if (c.code < 0x20 || c.code == 0x7F || c.code == U'"' || c.code == 0xFFFD)
            return describeCharacter(c);
        if (c.code >= 0x80 && !app::utf8ToCodePage(c.text, codePage).ok)
            return describeCharacter(c);
    }
    return {};
}

std::optional<Notice> checkStoredFileChoice(const app::Context& ctx,
                                            const std::filesystem::path& path) {
    // The name is judged before the file is touched, so a bad name is reported even for a missing
    // file. After that, -1 (not a regular file, or no size) and 0 bytes each get their own notice.
    if (const NameCheck check = checkStoredName(fileNameOf(path)); check != NameCheck::Ok)
        return nameCheckNotice(ctx, check, fileNameOf(path));
    const long long size = regularFileSize(path);
    if (size < 0)
        return unusableFileNotice(ctx, path);
    if (size == 0)
        return emptyFileNotice(ctx, path);
    return std::nullopt;
}

std::string storedPictureName(std::string_view fileName) {
    std::u16string name = utf8ToUtf16(fileName);
    // Cuts three UTF-16 units, not bytes: "logo.png" becomes "logo." and then "logo.GRF". A name
    // of three units or fewer becomes just "GRF".
    name.resize(name.size() > 3 ? name.size() - 3 : 0);
    return utf16ToUtf8(name) + "GRF";
}

std::vector<StoredEntry> parseStoredList(std::string_view reply) {
    std::vector<StoredEntry> entries;
    for (const std::string& item : app::splitText(reply, ',')) {
        if (item.empty())
            continue;
        StoredEntry e;
        // Only the first character picks the storage, and the first two are dropped as the prefix.
        // "R_logo.GRF" is RAM "logo.GRF"; "E_x" and any item not starting with 'R' are flash. An
        // item of two characters or fewer keeps an empty name.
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
    // The sign is set aside so only digits are grouped. For "-1234567", the digits "1234567" have
    // a lead of 7 % 3 = 1, giving "1" then ",234" then ",567", and the result is "-1,234,567". For
    // "123456" the lead is a full group: "123,456".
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

std::optional<std::vector<StoredEntry>> storedListFrom(const PrinterIo::ValueReply& reply,
                                                       bool answeredAfter) {
    // A non-empty reply is always parsed, even when it yields no entries. Silence is an empty list
    // only after a timeout plus an answered follow-up; any other read failure gives none.
    if (reply.answered())
        return parseStoredList(reply.text);
    if (reply.result == device::kTimeout && answeredAfter)
        return std::vector<StoredEntry>{};
    return std::nullopt;
}

Notice listNotReadNotice(const app::Context& ctx) {
    return makeNotice(ctx, NoticeKind::Error, "_Err_ListNoAnswer");
}

Notice emptyListNotice(const app::Context& ctx, StoredKind kind) {
    return makeNotice(
        ctx, NoticeKind::Info,
        kind == StoredKind::Pictures ? "_Msg_NoPicturesStored" : "_Msg_NoFontsStored");
}

Notice spaceNotReadNotice(const app::Context& ctx) {
    return makeNotice(ctx, NoticeKind::Error, "_Err_SpaceNoAnswer");
}

SpaceInfo querySpace(const app::Context& ctx, PrinterIo& io, Storage storage, char separator) {
    SpaceInfo info;
    // Queries stop at the first empty reply, so remaining is never asked when used came back
    // empty. usedAnswered is set before remaining is known.
    const std::string used = io.getValue(usedCapacityKey(storage));
    if (used.empty())
        return info;
    info.usedAnswered = app::parseDecimal(used).has_value();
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
    // The grouped texts come from the raw replies: "1234567" with '.' shows as "1.234.567".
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
    // True means the frame was valid and handed to sendRequest, whatever that write returned.
    io.sendRequest(request.bytes);
    return true;
}

bool openForAction(const app::Context& ctx, PrinterIo& io, Notices& notices, bool withCode,
                   bool acceptAlreadyOpen) {
    // With acceptAlreadyOpen, an "already open" result also comes back as 0. Any other non-zero
    // result becomes one "_Err_OpenPort" notice, built by openErrorText from the code and
    // openFailure.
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
    const PrinterIo::ValueReply reply = io.askValue(storedKindName(kind));
    // Only an empty reply needs the printer to show that it is there.
    const bool answeredAfter =
        !reply.answered() && reply.result == device::kTimeout &&
        app::parseDecimal(io.getValue(usedCapacityKey(Storage::Flash))).has_value();
    // The && chain sends the flash used-capacity query only after an empty reply that timed out.
    // The flash key tests that the printer is there whatever kind is listed.
    result.entries = storedListFrom(reply, answeredAfter);
    // When the list is not read, entries stays none and a notice is added; the connection is still
    // closed below.
    if (!result.entries)
        result.notices.push_back(listNotReadNotice(ctx));
    io.closeConnection();
    return result;
}

SpaceResult showSpace(app::Context& ctx, PrinterIo& io, Storage storage, char separator) {
    SpaceResult result;
    // A space query that fails adds no notice here; it shows only as space.ok being false.
    if (!openForAction(ctx, io, result.notices, false))
        return result;
    result.opened = true;
    result.space = querySpace(ctx, io, storage, separator);
    io.closeConnection();
    return result;
}

namespace {

// A frame that cannot carry the name stops this entry before anything is written and leaves sent
// unchanged. Otherwise sent counts the write, and confirmed counts an "OK" within the 11 polls.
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
    // Returns before opening, so opened stays false for both kinds.
    if (!entry) {
        if (kind == StoredKind::Pictures)
            result.notices.push_back(makeNotice(ctx, NoticeKind::Reminder, "msgsi"));
        return result;
    }
    if (!openForAction(ctx, io, result.notices))
        return result;
    result.opened = true;
    deleteOne(ctx, io, kind, *entry, result);
    // Only font deletes ask for the space again, always for the flash storage.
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
    // One connection serves every delete. A refused name skips only its own entry, so sent can be
    // less than entries.size(); an empty list still opens and closes the connection.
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
    // An empty name stops before the connection is opened.
    if (name.empty()) {
        result.notices.push_back(makeNotice(ctx, NoticeKind::Reminder, "msgsi"));
        return result;
    }
    if (!openForAction(ctx, io, result.notices))
        return result;
    result.opened = true;
    bool ok = true;
    // The position is sent only when one is given and the model uses one. A refused position frame
    // stops the print request, yet the connection is still closed.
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
    // Closed on every path after a successful open, before the success notice is added.
    io.closeConnection();
    // The print job was sent: said as every action says it.
    if (result.sent)
        result.notices.push_back(app::successNotice("SendOkTip", ctx.text("SendOkTip")));
    return result;
}

}  // namespace vexa::downloads
