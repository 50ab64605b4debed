#include "stored_commands.h"

#include <iostream>

#include "download_support.h"
#include "downloads/transport_io.h"

namespace vexa::cli {

namespace {

// Space figures for scripts: the digits grouped with commas.
constexpr char kSeparator = ',';

}  // namespace

int runStoredList(Cli& cli, const StoredKindCommands& k) {
    auto s = openDownloadSession(cli, k.window);
    if (!s)
        return kExitFailed;
    downloads::TransportIo io(s->t());
    const downloads::StoredListResult r = downloads::listStored(*s->ctx, io, k.kind);
    NoticeOutput(cli.ui(), cli.opts.json).print(r.notices);
    if (!r.opened) {
        printLibraryDetail(s->t().tsplLibrary());
        return kExitFailed;
    }
    const std::vector<downloads::StoredEntry> entries =
        r.entries.value_or(std::vector<downloads::StoredEntry>{});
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
    const downloads::SpaceResult r = downloads::showSpace(*s->ctx, io, storage, kSeparator);
    NoticeOutput(cli.ui(), cli.opts.json).print(r.notices);
    if (!r.opened) {
        printLibraryDetail(s->t().tsplLibrary());
        return kExitFailed;
    }
    if (!r.space.ok) {
        std::cerr << "The printer did not report the capacities of its " << storageName(storage)
                  << " storage." << std::endl;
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
    const bool confirmed = r.confirmed == r.sent;
    if (!confirmed)
        std::cerr << "The printer confirmed " << r.confirmed << " of " << r.sent << " deletes."
                  << std::endl;
    if (cli.opts.json) {
        nlohmann::ordered_json j;
        j["command"] = std::string(k.group) + " " + command;
        j["sent"] = r.sent;
        j["confirmed"] = r.confirmed;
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

int runStoredDelete(Cli& cli, const StoredKindCommands& k, const std::string& name,
                    downloads::Storage storage) {
    auto s = openDownloadSession(cli, k.window);
    if (!s)
        return kExitFailed;
    downloads::TransportIo io(s->t());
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
    if (!list.opened) {
        NoticeOutput(cli.ui(), cli.opts.json).print(list.notices);
        printLibraryDetail(s->t().tsplLibrary());
        return kExitFailed;
    }
    const downloads::DeleteResult r = downloads::deleteAllStored(
        *s->ctx, io, k.kind, list.entries.value_or(std::vector<downloads::StoredEntry>{}),
        kSeparator);
    return deleteResult(cli, k, *s, r, "delete-all");
}

}  // namespace vexa::cli
