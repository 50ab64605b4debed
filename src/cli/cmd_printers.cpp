// vexa-cli printers [add|modify|remove]: the printer list, as the main
// window's buttons and the printer dialog keep it.
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/printer_list.h"
#include "app/text_utils.h"
#include "cli.h"
#include "core_setup.h"
#include "device/port_string.h"
#include "lang/language.h"

namespace vexa::cli {

namespace {

// add, modify and remove each get their own instance, so one subcommand's values never reach
// another's.
struct PrintersOptions {
    std::size_t row = 0;  // from 1
    std::string model, portType, port, notes;
};

// Shows the language text of key as an error through the UI and returns the failure exit code, so
// callers can return its result directly.
int fail(app::Context& ctx, const std::string& key) {
    ctx.ui().showError(lang::formText(ctx, key));
    return kExitFailed;
}

// None is success. Any other error shows its message, and also the list's detail on standard error
// when the list left one.
int report(app::Context& ctx, const app::PrinterList& list, app::PrinterListError error) {
    if (error == app::PrinterListError::None)
        return kExitOk;
    fail(ctx, app::messageKeyOf(error));
    if (!list.detail().empty())
        std::cerr << list.detail() << std::endl;
    return kExitFailed;
}

// The list as it is now; false (reported) when the file cannot be read.
bool openList(app::Context& ctx, app::PrinterList& list) {
    return report(ctx, list, list.load()) == kExitOk;
}

int runList(Cli& cli) {
    app::Context& ctx = startedContext(cli);
    app::PrinterList list(ctx.filesDir(), ctx.options.printerCodePage);
    if (!openList(ctx, list))
        return kExitFailed;
    // Notes on hidden lines go to standard error, so standard output holds only the list.
    for (const std::string& note : list.hiddenLineNotes())
        std::cerr << note << std::endl;
    if (cli.opts.json) {
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        // JSON gives the rows in order without numbers; the N of modify and remove is the array
        // index plus one.
        for (const auto& r : list.rows())
            rows.push_back({{"model", r.model},
                            {"port_type", r.portType},
                            {"port", r.port},
                            {"notes", r.notes}});
        std::cout << rows.dump(2) << std::endl;
        return kExitOk;
    }
    std::size_t n = 0;
    // Rows are numbered from 1, the same N that modify and remove take, with fields separated by
    // tabs.
    for (const auto& r : list.rows())
        std::cout << ++n << "\t" << r.model << "\t" << r.portType << "\t" << r.port << "\t"
                  << r.notes << "\n";
    std::cout << std::flush;
    return kExitOk;
}

// The record the dialog would save from these values: the model must be one
// the dialog offers; the port string is built by the dialog's rule.
bool recordOf(app::Context& ctx, const PrintersOptions& o, app::PrinterRecord& r) {
    const auto& models = ctx.modelNames;
    // The model must equal one of ctx.modelNames exactly; std::find compares whole strings.
    if (std::find(models.begin(), models.end(), o.model) == models.end()) {
        fail(ctx, "_Err_ModelNotInList");
        return false;
    }
    // The typed port type and port become a port choice, and then the port string the dialog would
    // store.
    const device::BuiltPort port =
        device::buildPortString(device::portChoiceOf(o.portType, o.port));
    if (port.error != device::PortChoiceError::None) {
        fail(ctx, device::messageKeyOf(port.error));
        // The reason, when there is one, adds the detail behind the message key.
        if (!port.reason.empty())
            std::cerr << "(" << port.reason << ")" << std::endl;
        return false;
    }
    // The record keeps the built port string, not the text typed as PORT.
    r = {o.model, o.portType, port.portString, o.notes};
    return true;
}

int runAdd(Cli& cli, const PrintersOptions& o) {
    app::Context& ctx = startedContext(cli);
    // The record is checked before the list is touched, so a bad model or port changes nothing.
    app::PrinterRecord r;
    if (!recordOf(ctx, o, r))
        return kExitFailed;
    app::PrinterList list(ctx.filesDir(), ctx.options.printerCodePage);
    // append is called without a load first, and its error goes through report.
    return report(ctx, list, list.append(r));
}

int runModify(Cli& cli, const PrintersOptions& o) {
    app::Context& ctx = startedContext(cli);
    app::PrinterList list(ctx.filesDir(), ctx.options.printerCodePage);
    if (!openList(ctx, list))
        return kExitFailed;
    // N counts from 1, and a row past the last one is refused before the record is built. Example:
    // with 3 rows, N 4 gives _Err_PrinterListRow.
    if (o.row > list.rows().size())
        return fail(ctx, "_Err_PrinterListRow");
    app::PrinterRecord r;
    if (!recordOf(ctx, o, r))
        return kExitFailed;
    // row - 1 turns the 1-based N into the index replace takes.
    return report(ctx, list, list.replace(o.row - 1, r));
}

int runRemove(Cli& cli, const PrintersOptions& o) {
    app::Context& ctx = startedContext(cli);
    app::PrinterList list(ctx.filesDir(), ctx.options.printerCodePage);
    if (!openList(ctx, list))
        return kExitFailed;
    if (o.row > list.rows().size())
        return fail(ctx, "_Err_PrinterListRow");
    // Declining the question ends with a failure and leaves the list as it was.
    if (!ctx.ui().askOkCancel(lang::formText(ctx, "FormMain_Label_MSGDeletePrinter")))
        return kExitFailed;
    return report(ctx, list, list.remove(o.row - 1));
}

void addRecordOptions(CLI::App* sub, PrintersOptions& o) {
    sub->add_option("MODEL", o.model, "Model name, as the add-printer dialog offers it")
        ->required();
    // PORT_TYPE must be one of the four words exactly as written.
    sub->add_option("PORT_TYPE", o.portType, "USB, COM, LPT or NET")
        ->required()
        ->check(CLI::IsMember({"USB", "COM", "LPT", "NET"}));
    sub->add_option("PORT", o.port,
                    "Port string: USB[,VID_xxxx&PID_yyyy[,SERIAL] | ,<bus>-<port path>] "
                    "(see vexa-cli usb); <device>[,BAUDRATE_<rate>]; <device>; "
                    "[NET,]<address>[:port]")
        ->required();
    // NOTES is optional and stays empty when omitted.
    sub->add_option("NOTES", o.notes, "Notes (at most 64 characters)");
}

}  // namespace

VEXA_CLI_COMMAND(5, [](Cli& cli) {
    auto* printers = cli.app().add_subcommand(
        "printers", "The printer list: list it, or add, modify and remove printers");
    printers->fallthrough();
    // Zero or one subcommand is allowed; with none, the list is shown.
    printers->require_subcommand(0, 1);

    auto add = std::make_shared<PrintersOptions>();
    auto* addCmd = printers->add_subcommand("add", "Add a printer at the end of the list");
    addCmd->fallthrough();
    addRecordOptions(addCmd, *add);
    addCmd->callback([&cli, add] { cli.action = [&cli, add] { return runAdd(cli, *add); }; });

    auto modify = std::make_shared<PrintersOptions>();
    auto* modCmd = printers->add_subcommand("modify", "Replace printer N (from 1)");
    modCmd->fallthrough();
    addNumber(modCmd, "N", modify->row, 1, kMaxRow, "Row of the printer list, from 1", kRowWords)
        ->required();
    addRecordOptions(modCmd, *modify);
    modCmd->callback(
        [&cli, modify] { cli.action = [&cli, modify] { return runModify(cli, *modify); }; });

    auto remove = std::make_shared<PrintersOptions>();
    auto* rmCmd = printers->add_subcommand(
        "remove", "Remove printer N (from 1); asks first, --yes answers OK");
    rmCmd->fallthrough();
    addNumber(rmCmd, "N", remove->row, 1, kMaxRow, "Row of the printer list, from 1", kRowWords)
        ->required();
    rmCmd->callback(
        [&cli, remove] { cli.action = [&cli, remove] { return runRemove(cli, *remove); }; });

    // The list action is set only when no subcommand was given; otherwise the subcommand's
    // callback chooses the action.
    printers->callback([&cli, printers] {
        if (printers->get_subcommands().empty())
            cli.action = [&cli] { return runList(cli); };
    });
});

}  // namespace vexa::cli
