// vexa-cli model: what the catalogue says of the selected printer.
#include <iostream>
#include <nlohmann/json.hpp>

#include "catalogue/catalogue.h"
#include "cli.h"
#include "core_setup.h"
#include "offered_commands.h"

namespace vexa::cli {

namespace {

// The separator goes only between items: {"a","b"} with ", " gives "a, b", and an empty list gives
// "".
std::string joined(const std::vector<std::string>& items, const char* separator) {
    std::string out;
    for (const auto& i : items)
        out += (out.empty() ? "" : separator) + i;
    return out;
}

// Everything comes from the catalogue, keyed by the resolved currentModel; no port is opened.
int runModel(Cli& cli) {
    // Without a chosen printer row the command fails before the context is touched.
    const auto row = chosenPrinterRow(cli);
    if (!row)
        return kExitFailed;
    app::Context& ctx = cli.context();
    // The selection must be resolved first, because every lookup below reads
    // ctx.printer.currentModel.
    device::resolveSelection(ctx, *row);
    const auto& cat = catalogue::catalogueOf(ctx);
    const auto& p = ctx.printer;
    const int protocol = cat.protocolFromLists(p.currentModel);
    const std::string width = cat.defaultPaperWidth(p.currentModel);
    const auto buttons = cat.functionButtons(p.currentModel);
    const auto form = cat.parameterForm(p.currentModel);
    const auto capabilities = cat.capabilitiesListing(p.currentModel);
    // The commands that stand for the buttons the model's window shows.
    std::vector<const ButtonCommand*> offered;
    // The button's caption as the main window shows it, in the chosen language.
    const auto caption = [&ctx](const ButtonCommand& row) {
        std::string text = ctx.text(row.captionKey);
        return text.empty() ? std::string(row.words) : text;
    };
    // A button with no ButtonCommand is left out of the commands list but still appears under
    // buttons.
    for (const std::string& button : buttons)
        if (const ButtonCommand* row = buttonCommand(button))
            offered.push_back(row);

    if (cli.opts.json) {
        nlohmann::ordered_json j;
        j["printer_name"] = p.currentPrinterName;
        j["model"] = p.currentModel;
        j["sdk_model"] = p.sdkModelName;
        j["protocol"] = protocol;
        j["protocol_desc"] = catalogue::descOfProtocol(protocol);
        j["paper_width"] = width;
        j["buttons"] = buttons;
        j["commands"] = nlohmann::ordered_json::array();
        for (const ButtonCommand* row : offered)
            j["commands"].push_back({{"command", row->command},
                                     {"button", row->button},
                                     {"caption", caption(*row)},
                                     {"does", row->words}});
        // A firmware-dependent form is given as a two-element array [form, altForm]; otherwise it
        // is a single string.
        if (form.firmwareDependent())
            j["parameter_form"] = {form.form, form.altForm};
        else
            j["parameter_form"] = form.form;
        j["capabilities"] = capabilities;
        std::cout << j.dump(2) << std::endl;
        return kExitOk;
    }
    std::cout << "CurrentPrinterName: " << p.currentPrinterName << "\n"
              << "CurrentModel: " << p.currentModel << "\n"
              << "SdkModelName: " << p.sdkModelName << "\n"
              << "Protocol: " << protocol << " " << catalogue::descOfProtocol(protocol);
    // Only models whose protocol is asked from the printer get this note, naming which kind of
    // answer is expected.
    if (cat.asksProtocol(p.currentModel))
        std::cout << " (asked from the printer: "
                  << (cat.speaksGds(p.currentModel) ? "GDS" : "HaveTwoProtocol") << ")";
    std::cout << "\n"
              << "PaperWidth: " << width << "\n"
              << "Buttons: " << joined(buttons, " ") << "\n"
              << "ParameterForm: " << form.form;
    // The text output spells out which form applies from minimumFirmware on, and which applies
    // before it.
    if (form.firmwareDependent())
        std::cout << " / " << form.altForm
                  << " (the printer's firmware decides: " << form.minimumFirmware
                  << " or later: " << form.form << ", else " << form.altForm << ")";
    std::cout << "\n"
              << "Commands:\n";
    for (const ButtonCommand* row : offered)
        std::cout << "  " << row->command << "  (" << caption(*row) << ")\n";
    std::cout << "Capabilities: " << joined(capabilities, ", ") << std::endl;
    return kExitOk;
}

}  // namespace

VEXA_CLI_COMMAND(20, [](Cli& cli) {
    auto* sub = cli.app().add_subcommand(
        "model", "What the catalogue says of the selected printer (no printer is contacted)");
    sub->fallthrough();
    sub->callback([&cli] { cli.action = [&cli] { return runModel(cli); }; });
});

}  // namespace vexa::cli
