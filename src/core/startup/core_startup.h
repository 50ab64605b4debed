// The start-up of the core that both programs run, in the order the program
// has always started: developer prompts and role switches, the optional
// libraries, the model catalogue and edition, the language and its texts,
// and the commands library's handshake. The desktop program then builds its
// windows; the command line runs its command.
#pragma once

#include <string>
#include <vector>

#include "app/context.h"
#include "lang/language.h"

namespace vexa::startup {

struct CoreStartOptions {
    lang::LanguageSetupOptions language;
};

// programArgs: the program's own arguments ("-CN", "-SwitchDealer" …), the
// program path first.
void startCore(app::Context& ctx, const std::vector<std::string>& programArgs,
               const CoreStartOptions& options = {});

// Checks every data file the program reads (option file, language file,
// model list, built-in lists, printer map, protocol file) and gathers what
// is wrong with them in ctx.ini.problems(); startCore runs it.
void checkDataFiles(app::Context& ctx);

// The language library, then the commands library, beside the program:
// loaded and initialised when present (a missing file is no error).
void loadOptionalLibraries(app::Context& ctx);

// The commands library learns the debug state, the developer folders, the
// tool type and the edition, and is asked to become ready.
void greetCommandsLibrary(app::Context& ctx);

}  // namespace vexa::startup
