/*
 * Keeps one fixed table pairing main-window function buttons with the command lines that do their
 * work, and looks rows up by either side. buttonOfCommand and buttonCommand scan the table in
 * order and give empty or null on a miss. noteIfNotOffered finds the button's row, then asks the
 * catalogue which buttons the selected model shows; it only writes a note on standard error and
 * never stops the command.
 */
#include "offered_commands.h"

#include <algorithm>
#include <iostream>

#include "app/context.h"
#include "catalogue/catalogue.h"

namespace vexa::cli {

const std::vector<ButtonCommand>& buttonCommands() {
    // A function-local static is built once, on the first call, so the returned reference and any
    // row pointer stay valid for the rest of the program.
    static const std::vector<ButtonCommand> rows = {
        {"btnPrinterInformation", "info", "printer information",
         "FormMain_Label_btnPrinterInformation"},
        {"btnPrintText", "print-text", "test text printing", "FormMain_Label_btnPrintText"},
        {"btnPrintConfigInfo", "action config-page", "configuration page", "Lang_All_00210337_11"},
        {"btnStartLearn", "action learn", "label learning", "Lang_All_00210338_11"},
        {"btnFrontLearn", "action front-learn", "front sensor learning", "Lang_All_00210339_11"},
        {"btnParameterSetting", "params", "parameter settings",
         "FormMain_Label_btnParameterSetting"},
        {"btnFactorySetting", "action factory-reset", "factory reset",
         "FormMain_Label_btnFactorySetting"},
        {"Button1", "font-download", "font download", "FormMain_Label_btnDLF"},
        {"Button2", "pictures", "file management", "FormMain_Label_btnDLFile"},
        {"btnModelTest", "action module-test", "module test", "FormMain_Label_btnModelTest"},
        {"Button3", "fonts", "font management", "FormMain_Label_btnDLUF"},
        {"btnCommandTest", "send", "command test", "FormMain_Label_btnCommandTest"},
        {"Button4", "status", "printer status", "FormMain_Label_btnPrinterStatus"},
        {"btnScanTest", "scan-test", "scan test", "FormMain_Label_btnScanTest"},
        {"btnRfidSet", "rfid", "RFID settings", "Lang00010014"},
    };
    return rows;
}

std::string buttonOfCommand(std::string_view command) {
    // Matches the whole command text exactly. For example, "action learn" finds btnStartLearn, but
    // "learn" alone finds nothing. The first matching row wins.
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
    // A button that no command stands for has no words to put in a note, so nothing is said.
    if (!row)
        return;
    const std::string& model = ctx.printer.currentModel;
    const auto shown = catalogue::catalogueOf(ctx).functionButtons(model);
    // The model's entry shows the button, so the model offers it and no note is needed.
    if (std::find(shown.begin(), shown.end(), button) != shown.end())
        return;
    std::cerr << "the catalogue offers no " << row->words << " for " << model << "; sending anyway"
              << std::endl;
}

}  // namespace vexa::cli
