// Files stored in the printer — pictures ("bitmaps") and font libraries
// ("fonts") — and the actions on them that the picture and font windows and
// the command line share: names, storage, listing, space, print, delete.
//
// Every action here opens the command connection (open-once rule), runs its
// requests and closes the connection before it returns.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/context.h"
#include "commands/kv_frames.h"
#include "downloads/notice.h"
#include "downloads/printer_io.h"

namespace vexa::downloads {

// The two entries of the storage list: entry 0 the printer's RAM, entry 1
// the other (flash) storage, which the windows always use.
enum class Storage { Ram = 0, Flash = 1 };
std::string_view storagePrefix(Storage storage);  // "R_", "E_"
// "used" and "remaining" capacity keys, with their double quotes:
// "use_capacity_ram"/"remain_capacity_ram" or "use_capacity"/"remain_capacity".
std::string usedCapacityKey(Storage storage);
std::string remainingCapacityKey(Storage storage);
// "ram" or "flash", any case.
std::optional<Storage> storageFromName(std::string_view name);

enum class StoredKind { Pictures, Fonts };
std::string storedKindName(StoredKind kind);  // "bitmaps" / "fonts", with double quotes

// ---- names ----

inline constexpr int kStoredNameMax = 32;  // characters

enum class NameCheck {
    Ok,
    TooLong,   // more than 32 characters: "_Err_FileNameLength" with 33
    NotPlain,  // a character the printer does not keep: "msgASCIIFileName"
};
// The name (without folder) a file is stored under: at most 32 characters,
// each printable ASCII other than a space, a double quote (the name goes
// out in double quotes) and a comma (it separates the names of the
// printer's list). The printer refuses any other name.
NameCheck checkStoredName(std::string_view fileName);
// The first character checkStoredName refuses, as a message shows it
// ("\"" (U+0022)); empty when there is none.
std::string refusedNameCharacter(std::string_view fileName);
// The notice of a refused name; a refused character is named on a second
// line ("_Err_NameCharacter").
Notice nameCheckNotice(const app::Context& ctx, NameCheck check, std::string_view fileName = {});
// A name given to delete or print a stored file: the first character its
// request cannot carry — a double quote, a control character (CR, LF …) or
// one the printer code page cannot hold — as a message shows it; empty when
// the request can carry every character.
std::string unsendableNameCharacter(std::string_view name, int codePage);
// "_Err_NameCharacter" for a name and the character it cannot hold.
Notice nameCharacterNotice(const app::Context& ctx, std::string_view name,
                           const std::string& character);
// A file chosen for a picture or font-library download: its name as above,
// then that it is a file (unusableFileNotice: "_Err_FileNotExist", or what
// the path is instead). Nothing for a good choice.
std::optional<Notice> checkStoredFileChoice(const app::Context& ctx,
                                            const std::filesystem::path& path);

// A picture is stored under its file name minus the last three characters,
// plus "GRF": logo.png -> logo.GRF (characters, not bytes).
std::string storedPictureName(std::string_view fileName);

// ---- lists ----

struct StoredEntry {
    Storage storage = Storage::Flash;  // RAM when the reported name begins with "R"
    std::string name;                  // the reported name from its third character on
};
// The printer's reply: names separated by commas, each with its storage
// prefix. Empty names are skipped.
std::vector<StoredEntry> parseStoredList(std::string_view reply);
// The name with the prefix of its storage ("E_logo.GRF").
std::string prefixedName(const StoredEntry& entry);

// ---- space ----

// A whole number with a separator between groups of three digits
// ("1234567" -> "1,234,567"); empty for anything but a whole number.
std::string groupThousands(std::string_view reply, char separator = ',');

struct SpaceInfo {
    bool ok = false;            // both capacities were answered
    bool usedAnswered = false;  // the first query was answered with a number
    long long remaining = 0;    // bytes
    long long used = 0;
    std::string remainingText, usedText;  // grouped
    std::string line;                     // "FormDLF_SpaceInfo": "{0}" remaining, "{1}" used
};
// The space query on the open connection: used, then remaining capacity of
// the storage. Not ok when a reply is empty or not a whole number.
SpaceInfo querySpace(const app::Context& ctx, PrinterIo& io, Storage storage, char separator = ',');
// "_Err_SpaceNoAnswer": the printer did not answer the free-space query.
Notice spaceNotReadNotice(const app::Context& ctx);

// ---- actions ----

// The list from the reply to its query. A printer with nothing stored
// answers nothing, as does one that is busy or gone: an empty reply is an
// empty list only when the printer answered the request that followed
// (`answeredAfter`) and the read of the list itself only timed out. None
// when the list was not read.
std::optional<std::vector<StoredEntry>> storedListFrom(const PrinterIo::ValueReply& reply,
                                                       bool answeredAfter);
// "_Err_ListNoAnswer": the printer did not answer the list query.
Notice listNotReadNotice(const app::Context& ctx);
// A list that was read and is empty: "_Msg_NoPicturesStored" /
// "_Msg_NoFontsStored" (information).
Notice emptyListNotice(const app::Context& ctx, StoredKind kind);

struct StoredListResult {
    bool opened = false;
    // The list as the printer reported it (empty: nothing is stored); none
    // when it was not read (a notice says why; the window keeps its list).
    std::optional<std::vector<StoredEntry>> entries;
    Notices notices;
};
// The list query; after an empty reply the used capacity of the flash
// storage is asked to tell an empty list from a silent printer.
StoredListResult listStored(app::Context& ctx, PrinterIo& io, StoredKind kind);

struct SpaceResult {
    bool opened = false;
    SpaceInfo space;
    Notices notices;  // "_Err_OpenPort" (without a code) when the port did not open
};
SpaceResult showSpace(app::Context& ctx, PrinterIo& io, Storage storage, char separator = ',');

struct DeleteResult {
    bool opened = false;
    int sent = 0;       // delete requests written
    int confirmed = 0;  // of them answered "OK"
    // Font libraries: the space query that follows the delete.
    std::optional<SpaceInfo> space;
    Notices notices;
};
// Deletes one stored file (its prefixed name). Without an entry: pictures
// show "msgsi", fonts do nothing.
DeleteResult deleteStored(app::Context& ctx, PrinterIo& io, StoredKind kind,
                          const StoredEntry* entry, char separator = ',');
// Deletes every entry of the list, each waited for.
DeleteResult deleteAllStored(app::Context& ctx, PrinterIo& io, StoredKind kind,
                             const std::vector<StoredEntry>& entries, char separator = ',');

// Models in the list DLFile_KT print a stored picture from a position.
bool usesPrintPosition(app::Context& ctx);

struct PrintResult {
    bool opened = false;
    bool sent = false;
    Notices notices;
};
// Prints a stored picture by its listed name (without prefix). On a model
// that uses a print position, "pic_start_pos" is set first (lower case) when
// a position is given. Without a name: "msgsi".
PrintResult printStoredPicture(app::Context& ctx, PrinterIo& io, const std::string& name,
                               const std::optional<std::string>& position);

// Sends a key/value request built by the caller; a refused request (a name
// that would break it) becomes a notice and nothing is sent. True when written.
bool sendBuiltRequest(PrinterIo& io, const commands::Frame& request, Notices& notices);

// Opens the command connection; a failure adds "_Err_OpenPort" with ":"
// and the code (withCode) or without.
bool openForAction(const app::Context& ctx, PrinterIo& io, Notices& notices, bool withCode = true,
                   bool acceptAlreadyOpen = false);

}  // namespace vexa::downloads
