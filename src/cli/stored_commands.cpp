/*
 * Runs the list, space, delete and delete-all commands for one stored kind, over a download
 * session opened as that kind's window would open it. Each command opens the session, wraps its
 * transport in a TransportIo, calls the downloads layer, and prints the returned notices through
 * NoticeOutput before choosing the exit code. When the library could not be opened, its detail is
 * printed and the command fails. With --json the result is one JSON object on standard output;
 * otherwise it is plain text. Deleting one name and deleting all entries share one reporting step,
 * deleteResult.
 */
#include "stored_commands.h"

#include <iostream>

#include "core_setup.h"
#include "download_support.h"
#include "downloads/transport_io.h"

namespace vexa::cli {

namespace {

// Space figures for scripts: the digits grouped with commas.
constexpr char kSeparator = ',';

}  // namespace

int runStoredList(Cli& cli, const StoredKindCommands& k) {
    auto s = openDownloadSession(cli, k.window);
    // Without a session nothing is sent, and the command fails.
    if (!s)
        return kExitFailed;
    downloads::TransportIo io(s->t());
    const downloads::StoredListResult r = downloads::listStored(*s->ctx, io, k.kind);
    NoticeOutput(cli.ui(), cli.opts.json).print(r.notices);
    if (!r.opened) {
        printLibraryDetail(s->t().tsplLibrary());
        return kExitFailed;
    }
    if (!r.entries)
        return kExitFailed;  // not read: the notice said why; never an empty list
    const std::vector<downloads::StoredEntry>& entries = *r.entries;
    // An empty list is still a success: the notice tells the user, and the empty list is then
    // printed as any other list.
    if (entries.empty())
        NoticeOutput(cli.ui(), cli.opts.json).print({downloads::emptyListNotice(*s->ctx, k.kind)});
    if (cli.opts.json) {
        nlohmann::ordered_json j;
        j[k.group] = entriesJson(entries);
        std::cout << j.dump() << std::endl;
    } else {
        printEntries(entries);
    }
    return kExitOk;
}

int runStoredSpace(Cli& cli, const StoredKindCommands& k, downloads::Storage storage) {
    auto s = openDownloadSession(cli, k.window);
    if (!s)
        return kExitFailed;
    downloads::TransportIo io(s->t());
    // kSeparator makes the figures in the space line come out grouped with commas.
    const downloads::SpaceResult r = downloads::showSpace(*s->ctx, io, storage, kSeparator);
    NoticeOutput(cli.ui(), cli.opts.json).print(r.notices);
    if (!r.opened) {
        printLibraryDetail(s->t().tsplLibrary());
        return kExitFailed;
    }
    // The library opened but the figures were not read, so the notice and the storage that was
    // asked about are printed, and the command fails.
    if (!r.space.ok) {
        NoticeOutput(cli.ui(), cli.opts.json).print({downloads::spaceNotReadNotice(*s->ctx)});
        std::cerr << "(" << storageName(storage) << " storage)" << std::endl;
        return kExitFailed;
    }
    if (cli.opts.json) {
        nlohmann::ordered_json j;
        j["storage"] = storageName(storage);
        j["remaining"] = r.space.remaining;
        j["used"] = r.space.used;
        std::cout << j.dump() << std::endl;
    } else {
        std::cout << r.space.line << std::endl;
    }
    return kExitOk;
}

namespace {

int deleteResult(Cli& cli, const StoredKindCommands& k, DeviceSession& s,
                 const downloads::DeleteResult& r, const char* command) {
    NoticeOutput(cli.ui(), cli.opts.json).print(r.notices);
    if (!r.opened) {
        printLibraryDetail(s.t().tsplLibrary());
        return kExitFailed;
    }
    // Success needs every sent delete to be confirmed. For example, 3 sent and 2 confirmed prints
    // "confirmed 2 of 3" and exits failed. 0 sent and 0 confirmed counts as confirmed.
    const bool confirmed = r.confirmed == r.sent;
    if (!confirmed)
        std::cerr << "The printer confirmed " << r.confirmed << " of " << r.sent << " deletes."
                  << std::endl;
    if (cli.opts.json) {
        nlohmann::ordered_json j;
        // For example, "fonts delete-all".
        j["command"] = std::string(k.group) + " " + command;
        j["sent"] = r.sent;
        j["confirmed"] = r.confirmed;
        // Remaining and used space appear only when the result carries space figures that were
        // actually read.
        if (r.space && r.space->ok) {
            j["remaining"] = r.space->remaining;
            j["used"] = r.space->used;
        }
        j["messages"] = noticesJson(r.notices);
        std::cout << j.dump() << std::endl;
    }
    return confirmed ? kExitOk : kExitFailed;
}

}  // namespace

int refuseUnsendableName(Cli& cli, const std::string& name) {
    app::Context& ctx = startedContext(cli);
    // An empty result means every character of the name can be carried in the printer's code page.
    const std::string c = downloads::unsendableNameCharacter(name, ctx.options.printerCodePage);
    if (c.empty())
        return kExitOk;
    // Before anything is opened: the request could not carry the name.
    NoticeOutput(cli.ui(), cli.opts.json).print({downloads::nameCharacterNotice(ctx, name, c)});
    return kExitUsage;
}

int runStoredDelete(Cli& cli, const StoredKindCommands& k, const std::string& name,
                    downloads::Storage storage) {
    // The name is checked before any session opens, so a name that cannot be sent never reaches
    // the port; kExitUsage is passed straight back.
    if (const int refused = refuseUnsendableName(cli, name); refused != kExitOk)
        return refused;
    auto s = openDownloadSession(cli, k.window);
    if (!s)
        return kExitFailed;
    downloads::TransportIo io(s->t());
    // A single entry made of storage and name; deleteStored receives its address as the one thing
    // to delete.
    const downloads::StoredEntry entry{storage, name};
    const downloads::DeleteResult r =
        downloads::deleteStored(*s->ctx, io, k.kind, &entry, kSeparator);
    return deleteResult(cli, k, *s, r, "delete");
}

int runStoredDeleteAll(Cli& cli, const StoredKindCommands& k) {
    auto s = openDownloadSession(cli, k.window);
    if (!s)
        return kExitFailed;
    // The window deletes what its list shows: the list first, then each entry.
    downloads::TransportIo io(s->t());
    const downloads::StoredListResult list = downloads::listStored(*s->ctx, io, k.kind);
    if (!list.opened || !list.entries) {
        // A list that was not read deletes nothing and is no success.
        NoticeOutput(cli.ui(), cli.opts.json).print(list.notices);
        if (!list.opened)
            printLibraryDetail(s->t().tsplLibrary());
        return kExitFailed;
    }
    // An empty list is noted and still passed on, and the outcome is left to deleteAllStored and
    // deleteResult.
    if (list.entries->empty())
        NoticeOutput(cli.ui(), cli.opts.json).print({downloads::emptyListNotice(*s->ctx, k.kind)});
    const downloads::DeleteResult r =
        downloads::deleteAllStored(*s->ctx, io, k.kind, *list.entries, kSeparator);
    return deleteResult(cli, k, *s, r, "delete-all");
}

}  // namespace vexa::cli
