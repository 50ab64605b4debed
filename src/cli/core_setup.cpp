#include "core_setup.h"

#include <iostream>

#include "app/printer_list.h"
#include "catalogue/catalogue.h"
#include "catalogue/roles.h"
#include "lang/language.h"

namespace vexa::cli {

app::Context& startedContext(Cli& cli) {
    app::Context& ctx = cli.context();
    if (cli.started)
        return ctx;
    cli.started = true;
    catalogue::runDeveloperStartup(ctx, cli.opts.programArgs);
    lang::LanguageSetupOptions options;
    options.createSettingsFile = false;  // the command line only reads the saved language
    options.preloadNumberedTexts = false;
    // Most runs print a value or nothing: the texts are read when a message needs them.
    options.loadTextsOnUse = true;
    options.language = cli.opts.lang;
    lang::setupLanguage(ctx, cli.opts.programArgs, options);
    return ctx;
}

bool selectPrinter(Cli& cli) {
    app::Context& ctx = startedContext(cli);
    std::string name = cli.opts.model;
    std::string portType = "USB";
    std::string port = cli.opts.port;
    if (name.empty()) {
        app::PrinterList list(ctx.filesDir(), ctx.options.printerCodePage);
        list.load();
        const auto& rows = list.rows();
        const auto row = static_cast<std::size_t>(cli.opts.printer);
        if (row < 1 || row > rows.size()) {
            std::cerr << "No printer in row " << cli.opts.printer << " of " << list.path()
                      << " (it has " << rows.size() << ")" << std::endl;
            return false;
        }
        const auto& r = rows[row - 1];
        name = r.model;
        portType = r.portType;
        port = r.port;
    }
    auto& cat = catalogue::catalogueOf(ctx);
    auto& p = ctx.printer;
    p.CurrentPrinterName = name;
    p.CurrentModel = cat.resolvePrinterModel(name);
    ctx.cmds.setPrinterDefName(p.CurrentPrinterName);
    ctx.cmds.setPrinterBasName(p.CurrentModel);
    p.SdkModelName = cat.resolveSdkModelName(p.CurrentModel, "WQ330");
    cat.recomputeFeatureValues();
    p.CurrentPort = port;
    p.portTypeText = portType;
    return true;
}

}  // namespace vexa::cli
