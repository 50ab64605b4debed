// vexa-cli action, info, status: the main window's device actions, the
// printer-information window and the printer-status window.
#include <iostream>
#include <nlohmann/json.hpp>

#include "device_session.h"
#include "functions/device_actions.h"
#include "functions/printer_information.h"
#include "functions/printer_status.h"
#include "lang/language.h"
#include "notice_output.h"

namespace vexa::cli {

namespace {

using functions::ActionOutcome;

// Adds the action, info and status subcommands. Each one opens a device session, runs one printer
// function, shows that function's notices and returns an exit code. Results are printed as text,
// or as one JSON object with --json. The registration block at the end only stores a closure in
// cli.action, and the run functions execute when that closure is later called. runAction can run a
// device action twice: the first run learns a question, and the second runs after the user answers
// OK. Whenever a port fails to open, the library's detail is printed under the message.
const char* outcomeName(ActionOutcome o) {
    switch (o) {
        case ActionOutcome::Done:
            return "done";
        case ActionOutcome::Stopped:
            return "stopped";
        case ActionOutcome::OpenFailed:
            return "open-failed";
        // A NeedsAnswer that survives to output means the question was never answered, so the
        // action did not run and is reported like a cancellation.
        case ActionOutcome::NeedsAnswer:
        case ActionOutcome::Cancelled:
            return "cancelled";
        case ActionOutcome::ShowInformation:
            return "information";
        case ActionOutcome::Refused:
            return "refused";
        case ActionOutcome::OpenWindow:
            return "window";
    }
    // Reached only for a value outside the listed enumerators, which yields an empty result name.
    return "";
}

// Succeeds only when the action ends Done and its bytes were sent; every other outcome, including
// a declined question, returns kExitFailed.
int runAction(Cli& cli, const std::string& name) {
    const auto action = functions::actionOfCommand(name);
    if (!action) {
        std::cerr << "Unknown action: " << name << std::endl;
        return kExitUsage;
    }
    auto s = startDeviceSession(cli);
    if (!s)
        return kExitFailed;
    NoticeOutput out(cli.ui(), cli.opts.json);
    functions::ActionAnswers answers;
    // answers starts empty, so a run that must ask stops with NeedsAnswer and a question instead
    // of acting.
    functions::ActionResult r = functions::runDeviceAction(s->t(), s->row, *action, answers);
    if (r.outcome == ActionOutcome::NeedsAnswer) {
        // Asked with no port open; the action then runs from its start.
        answers.confirmed = cli.ui().askOkCancel(r.question);
        // Reassigning r drops the first run's notices; only the final run's notices are printed
        // below.
        if (*answers.confirmed)
            r = functions::runDeviceAction(s->t(), s->row, *action, answers);
        else
            r.outcome = ActionOutcome::Cancelled;
    }
    out.print(r.notices);
    // Done alone is not enough: a Done run whose write failed counts as a failure.
    const bool done = r.outcome == ActionOutcome::Done && r.sent;
    if (r.outcome == ActionOutcome::OpenFailed)
        printLibraryDetail(s->t().tsplLibrary());
    // out.errors guards against a second error line when the notices already reported one; the
    // library detail is printed either way.
    if (r.outcome == ActionOutcome::Done && !r.sent) {
        // The desktop program keeps quiet here; a script must learn it.
        if (out.errors == 0)
            s->ctx->ui().showError(s->ctx->text("_Err_WriteData") + ":" + std::to_string(r.code));
        printLibraryDetail(s->t().tsplLibrary());
    }
    if (cli.opts.json) {
        nlohmann::ordered_json j;
        j["action"] = name;
        // For example, Done with sent gives "done", Done without it gives "not-sent", and
        // OpenFailed gives "open-failed" through outcomeName.
        j["result"] = done                               ? "done"
                      : r.outcome == ActionOutcome::Done ? "not-sent"
                                                         : outcomeName(r.outcome);
        j["protocol"] = r.protocol;
        j["messages"] = out.infos;
        std::cout << j.dump() << std::endl;
    }
    return done ? kExitOk : kExitFailed;
}

// The PrinterInformation action runs first as a gate, and only an outcome of ShowInformation leads
// on to reading the three values.
int runInfo(Cli& cli) {
    auto s = startDeviceSession(cli);
    if (!s)
        return kExitFailed;
    app::Context& ctx = *s->ctx;
    const functions::ActionResult r =
        functions::runDeviceAction(s->t(), s->row, functions::DeviceAction::PrinterInformation);
    app::showNotices(ctx.ui(), r.notices);
    if (r.outcome == ActionOutcome::OpenFailed)
        printLibraryDetail(s->t().tsplLibrary());
    if (r.outcome != ActionOutcome::ShowInformation)
        return kExitFailed;
    const functions::PrinterInformation info = functions::readPrinterInformation(s->t());
    app::showNotices(ctx.ui(), info.notices);
    if (!info.opened) {
        printLibraryDetail(s->t().tsplLibrary());
        return kExitFailed;
    }
    // Each Line holds a reference into info, which stays alive until the loop below finishes.
    struct Line {
        const char* jsonName;
        std::string caption;
        const functions::InformationValue& value;
    };
    const Line lines[] = {
        {"produce_date", lang::dataText(ctx, "FormPrinterInformation_lblProduceDate"),
         info.produceDate},
        {"print_length", lang::dataText(ctx, "FormPrinterInformation_lblPrintLength"),
         info.printLength},
        {"firmware_version",
         lang::dataText(ctx, "Lang_All_00210351_11") + lang::dataText(ctx, "Lang_All_00010002_11"),
         info.firmwareVersion},
    };
    bool allRead = true;
    nlohmann::ordered_json j;
    for (const auto& line : lines) {
        // A hidden value becomes JSON null, prints no text line and does not count against
        // allRead.
        if (!line.value.visible) {
            j[line.jsonName] = nullptr;
            continue;
        }
        // Any visible value that failed to read makes the exit code failed, but its text is still
        // printed.
        allRead = allRead && line.value.ok;
        j[line.jsonName] = line.value.text;
        if (!cli.opts.json)
            std::cout << line.caption << " " << line.value.text << "\n";
    }
    if (cli.opts.json)
        std::cout << j.dump() << "\n";
    std::cout << std::flush;
    // The JSON object is printed even when a value failed, so a script can read the exit code and
    // the partial data together.
    return allRead ? kExitOk : kExitFailed;
}

// Two distinct failures: the port did not open (library detail), or it opened but reading failed
// (status.text shown as the error).
int runStatus(Cli& cli) {
    auto s = startDeviceSession(cli);
    if (!s)
        return kExitFailed;
    const functions::PrinterStatus status = functions::readPrinterStatus(s->t());
    app::showNotices(s->ctx->ui(), status.notices);
    if (!status.opened) {
        printLibraryDetail(s->t().tsplLibrary());
        return kExitFailed;
    }
    if (!status.readOk) {
        s->ctx->ui().showError(status.text);
        return kExitFailed;
    }
    if (cli.opts.json) {
        nlohmann::ordered_json j;
        j["conditions"] = status.lines;
        std::cout << j.dump() << std::endl;
    } else {
        for (const auto& line : status.lines)
            std::cout << line << "\n";
        std::cout << std::flush;
    }
    return kExitOk;
}

}  // namespace

VEXA_CLI_COMMAND(50, [](Cli& cli) {
    std::vector<std::string> names;
    // *a.command tests the first character, so actions with an empty command string get no
    // subcommand name.
    for (const auto& a : functions::deviceActions())
        if (*a.command)
            names.emplace_back(a.command);
    auto* action = cli.app().add_subcommand(
        "action", "Run a device action of the main window, as its button does");
    action->fallthrough();
    // The option writes into this shared string, which the stored closures keep alive until
    // runAction reads it.
    auto name = std::make_shared<std::string>();
    action
        ->add_option("NAME", *name,
                     "config-page, learn, front-learn, sensor-graph, module-test "
                     "or factory-reset (questions: --yes answers OK)")
        ->required()
        ->check(CLI::IsMember(names));
    // The callback runs after parsing and only schedules the work; cli is captured by reference
    // and must outlive cli.action.
    action->callback([&cli, name] { cli.action = [&cli, name] { return runAction(cli, *name); }; });

    auto* info = cli.app().add_subcommand(
        "info", "Printer information: production date, printed length, firmware version");
    info->fallthrough();
    info->callback([&cli] { cli.action = [&cli] { return runInfo(cli); }; });

    auto* status = cli.app().add_subcommand(
        "status", "Printer status: the conditions the printer reports, one per line");
    status->fallthrough();
    status->callback([&cli] { cli.action = [&cli] { return runStatus(cli); }; });
});

}  // namespace vexa::cli
