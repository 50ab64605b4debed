// The commands that pictures and fonts share, for one kind of stored file:
// list, space, delete NAME, delete-all. Each checks the printer as the
// window's button does, then runs the window's action.
#pragma once

#include <string>

#include "cli.h"
#include "downloads/stored_files.h"
#include "functions/device_actions.h"

namespace vexa::cli {

struct StoredKindCommands {
    downloads::StoredKind kind;
    functions::DeviceAction window;  // the button whose window does this
    const char* group;               // "pictures" / "fonts"
};

int runStoredList(Cli& cli, const StoredKindCommands& k);
int runStoredSpace(Cli& cli, const StoredKindCommands& k, downloads::Storage storage);
int runStoredDelete(Cli& cli, const StoredKindCommands& k, const std::string& name,
                    downloads::Storage storage);
int runStoredDeleteAll(Cli& cli, const StoredKindCommands& k);
// A name to delete or print that its request cannot carry: a message naming
// the character and kExitUsage, before anything is opened; else kExitOk.
int refuseUnsendableName(Cli& cli, const std::string& name);

}  // namespace vexa::cli
