#include "offered_commands.h"

#include <algorithm>
#include <iostream>

#include "app/context.h"
#include "catalogue/catalogue.h"

namespace vexa::cli {

const std::vector<ButtonCommand>& buttonCommands() {
    static const std::vector<ButtonCommand> rows = {
        {"btnPrinterInformation", "info", "printer information"},
        {"btnPrintConfigInfo", "action config-page", "configuration page"},
        {"btnStartLearn", "action learn", "label learning"},
        {"btnFrontLearn", "action front-learn", "front sensor learning"},
        {"btnParameterSetting", "params", "parameter settings"},
        {"btnFactorySetting", "action factory-reset", "factory reset"},
        {"Button1", "font-download", "font download"},
        {"Button2", "pictures", "file management"},
        {"btnModelTest", "action module-test", "module test"},
        {"Button3", "fonts", "font management"},
        {"btnCommandTest", "send", "command test"},
        {"Button4", "status", "printer status"},
    };
    return rows;
}

std::string buttonOfCommand(std::string_view command) {
    for (const ButtonCommand& row : buttonCommands())
        if (command == row.command)
            return row.button;
    return {};
}

const ButtonCommand* buttonCommand(std::string_view button) {
    for (const ButtonCommand& row : buttonCommands())
        if (button == row.button)
            return &row;
    return nullptr;
}

void noteIfNotOffered(app::Context& ctx, std::string_view button) {
    const ButtonCommand* row = buttonCommand(button);
    if (!row)
        return;
    const std::string& model = ctx.printer.currentModel;
    const auto shown = catalogue::catalogueOf(ctx).functionButtons(model);
    if (std::find(shown.begin(), shown.end(), button) != shown.end())
        return;
    std::cerr << "the catalogue offers no " << row->words << " for " << model << "; sending anyway"
              << std::endl;
}

}  // namespace vexa::cli
