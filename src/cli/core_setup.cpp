#include "core_setup.h"

#include <algorithm>
#include <iostream>

#include "app/printer_list.h"
#include "device/port_string.h"
#include "lang/language.h"
#include "startup/core_startup.h"

namespace vexa::cli {

app::Context& startedContext(Cli& cli) {
    app::Context& ctx = cli.context();
    if (cli.started)
        return ctx;
    cli.started = true;
    startup::CoreStartOptions options;
    auto& language = options.language;
    language.createSettingsFile = false;  // the command line only reads the saved language
    language.preloadNumberedTexts = false;
    // Most runs print a value or nothing: the texts are read when a message needs them.
    language.loadTextsOnUse = true;
    language.language = cli.opts.lang;
    startup::startCore(ctx, cli.opts.programArgs, options);
    // What is wrong with the data files, once; the run goes on with the defaults.
    for (const std::string& problem : ctx.ini.problems())
        std::cerr << "Warning: " << problem << std::endl;
    if (!cli.opts.lang.empty() && ctx.languageId != cli.opts.lang)
        std::cerr << "Warning: " << ctx.languageFileName << " does not offer language "
                  << cli.opts.lang << "; using "
                  << (ctx.languageId.empty() ? std::string("none") : ctx.languageId) << std::endl;
    return ctx;
}

std::optional<device::PrinterRow> chosenPrinterRow(Cli& cli) {
    app::Context& ctx = startedContext(cli);
    if (!cli.opts.model.empty()) {
        // A printer list may hold such a row too; the selection copes with it.
        const auto& names = ctx.modelNames;
        if (std::find(names.begin(), names.end(), cli.opts.model) == names.end())
            std::cerr << "Warning: the model list does not name " << cli.opts.model
                      << "; going on with it" << std::endl;
        return device::PrinterRow{cli.opts.model, device::portTypeOfString(cli.opts.port),
                                  cli.opts.port};
    }
    app::PrinterList list(ctx.filesDir(), ctx.options.printerCodePage);
    if (list.load() != app::PrinterListError::None) {
        ctx.ui().showError(lang::formText(ctx, "_Err_PrinterListRead"));
        std::cerr << list.detail() << std::endl;
        return std::nullopt;
    }
    const auto& rows = list.rows();
    const auto n = static_cast<std::size_t>(cli.opts.printer);
    if (n < 1 || n > rows.size()) {
        std::cerr << "No printer in row " << cli.opts.printer << " of " << list.path().string()
                  << " (it has " << rows.size() << ")" << std::endl;
        return std::nullopt;
    }
    return device::rowOf(rows[n - 1]);
}

}  // namespace vexa::cli
