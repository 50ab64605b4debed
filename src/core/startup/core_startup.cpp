/*
 * Brings the core up in a fixed sequence: developer start-up and the log folder first. Then, under
 * one profile read scope, come the optional libraries, the catalogue, the language and a check of
 * the data files. Last, the commands library is told the run's settings. Every step reads and
 * writes the shared Context, so later steps rely on earlier ones; checkDataFiles, for instance,
 * needs the catalogue that setupCatalogue prepares.
 */
#include "startup/core_startup.h"

#include "app/debug_log.h"
#include "app/developer.h"
#include "app/options.h"
#include "app/profile.h"
#include "catalogue/catalogue.h"
#include "catalogue/roles.h"

namespace vexa::startup {

void loadOptionalLibraries(app::Context& ctx) {
    const std::filesystem::path& dir = ctx.folders().libraryDir;
    // Each library is loaded only when not already loaded, and init runs only after a successful
    // load, so calling this again does not reinitialise a loaded library.
    if (!ctx.lang.loaded() && ctx.lang.load(dir))
        ctx.lang.init();
    if (!ctx.cmds.loaded() && ctx.cmds.load(dir))
        ctx.cmds.init();
}

void greetCommandsLibrary(app::Context& ctx) {
    // The debug path and the log file follow developer mode; when it is off, both get the
    // placeholder folder.
    const bool dev = ctx.developer.on();
    ctx.cmds.setIsDebug(dev);
    ctx.cmds.setBaseDbgPath(dev ? ctx.developer.baseFolder() : app::kPlaceholderFolder);
    ctx.cmds.setLogFile(dev ? ctx.log.fileFor(ctx.clock().now()) : app::kPlaceholderFolder);
    ctx.cmds.setToolType(ctx.options.toolType);
    ctx.cmds.setOemCo(ctx.options.oemCo);
    ctx.cmds.trySetAppToReady();
    ctx.cmds.getAppIsReady();  // the answer is not used
}

void checkDataFiles(app::Context& ctx) {
    app::IniValueReader& ini = ctx.ini;
    ini.checkDataFile(app::kOptionFileName);
    if (!ctx.options.error.empty())
        ini.addProblem(ctx.options.error);
    ini.checkDataFile(ctx.languageFileName);
    ini.checkDataFile(ctx.modelListFileName);
    if (ctx.catalogue) {
        const catalogue::BuiltinLists& builtins = catalogue::catalogueOf(ctx).builtins();
        // Counting problems before the path check shows whether checkDataPath already reported
        // this file, so the builtins error is added only when it did not.
        const std::size_t before = ini.problems().size();
        ini.checkDataPath(builtins.path());
        // A file that reads well may still name constants it does not define.
        if (ini.problems().size() == before && !builtins.error().empty())
            ini.addProblem(builtins.path().string() + ": " + builtins.error());
    }
    ini.checkDataFile("PrinterMap.ini");
    ini.checkDataFile(ctx.protocolTypeFileName);
}

void startCore(app::Context& ctx, const std::vector<std::string>& programArgs,
               const CoreStartOptions& options) {
    // Developer prompts, role switches and the result folder.
    catalogue::runDeveloperStartup(ctx, programArgs);
    ctx.updateLogFolder();
    ctx.writeLog("");
    ctx.writeLog("运行时间:" + app::DebugLog::formatTime(ctx.clock().now(), '-'));
    // Start-up reads thousands of keys from a few files: each file is checked
    // for changes once.
    const app::ProfileReadScope reads;
    // Everything from here on runs inside the read scope, which lasts until startCore returns.
    loadOptionalLibraries(ctx);
    catalogue::setupCatalogue(ctx);
    lang::setupLanguage(ctx, programArgs, options.language);
    checkDataFiles(ctx);
    ctx.writeLog("ToolType:" + ctx.options.toolType);
    ctx.writeLog("OemCo:" + ctx.options.oemCo);
    ctx.printer.currentSdk = app::kTspl;
    greetCommandsLibrary(ctx);
}

}  // namespace vexa::startup
