#include "core_setup.h"

#include <iostream>

#include "app/printer_list.h"
#include "catalogue/catalogue.h"
#include "catalogue/roles.h"
#include "device/port_string.h"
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

std::optional<device::PrinterRow> chosenPrinterRow(Cli& cli) {
    app::Context& ctx = startedContext(cli);
    device::PrinterRow row;
    if (!cli.opts.model.empty()) {
        row.name = cli.opts.model;
        row.port = cli.opts.port;
        row.portType = device::portTypeOfString(row.port);
        return row;
    }
    app::PrinterList list(ctx.filesDir(), ctx.options.printerCodePage);
    list.load();
    const auto& rows = list.rows();
    const auto n = static_cast<std::size_t>(cli.opts.printer);
    if (n < 1 || n > rows.size()) {
        std::cerr << "No printer in row " << cli.opts.printer << " of " << list.path()
                  << " (it has " << rows.size() << ")" << std::endl;
        return std::nullopt;
    }
    row.name = rows[n - 1].model;
    row.portType = rows[n - 1].portType;
    row.port = rows[n - 1].port;
    return row;
}

bool selectPrinter(Cli& cli) {
    const auto row = chosenPrinterRow(cli);
    if (!row)
        return false;
    app::Context& ctx = cli.context();
    const std::string& name = row->name;
    auto& cat = catalogue::catalogueOf(ctx);
    auto& p = ctx.printer;
    p.currentPrinterName = name;
    p.currentModel = cat.resolvePrinterModel(name);
    ctx.cmds.setPrinterDefName(p.currentPrinterName);
    ctx.cmds.setPrinterBasName(p.currentModel);
    p.sdkModelName = cat.resolveSdkModelName(p.currentModel, "WQ330");
    cat.recomputeFeatureValues();
    p.currentPort = row->port;
    p.portType = row->portType;
    return true;
}

}  // namespace vexa::cli
