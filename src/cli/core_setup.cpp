#include "core_setup.h"

#include <iostream>

#include "app/printer_list.h"
#include "device/port_string.h"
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
    return ctx;
}

std::optional<device::PrinterRow> chosenPrinterRow(Cli& cli) {
    app::Context& ctx = startedContext(cli);
    if (!cli.opts.model.empty())
        return device::PrinterRow{cli.opts.model, device::portTypeOfString(cli.opts.port),
                                  cli.opts.port};
    app::PrinterList list(ctx.filesDir(), ctx.options.printerCodePage);
    list.load();
    const auto& rows = list.rows();
    const auto n = static_cast<std::size_t>(cli.opts.printer);
    if (n < 1 || n > rows.size()) {
        std::cerr << "No printer in row " << cli.opts.printer << " of " << list.path()
                  << " (it has " << rows.size() << ")" << std::endl;
        return std::nullopt;
    }
    return device::rowOf(rows[n - 1]);
}

}  // namespace vexa::cli
