// vexa-cli params, params set, params backup, params restore: the parameter
// window of the selected printer, on the same core as the desktop window:
// the same dispatch, the same read, the same values and the same Set, so
// what is sent for a choice is what the window sends for it — the block of
// a block window, the requests of the write plan of the others.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>

#include "app/file_messages.h"
#include "app/fs_utils.h"
#include "app/profile.h"
#include "core_setup.h"
#include "device_session.h"
#include "notice_output.h"
#include "parameters/field_values.h"
#include "parameters/parameter_actions.h"

namespace vexa::cli {

namespace {

using parameters::ApplyStatus;
using parameters::ControlType;
using parameters::DispatchOutcome;
using parameters::ParameterForm;

// 1u << 20 = 1048576 bytes, the most runRestore reads from a backup file.
constexpr std::size_t kMaxBackupSize = 1u << 20;

// A command that ends without a result: its message on standard error and,
// with --json, the one document that says so.
int fail(Cli& cli, int exitCode, const std::string& code, const std::string& message) {
    if (message.empty()) {
        // What went wrong has been said on standard error already; the run's
        // error document takes it from there, with this code.
        cli.errorCode = code;
        return exitCode;
    }
    std::cerr << message << std::endl;
    if (cli.opts.json) {
        nlohmann::ordered_json j;
        j["ok"] = false;
        j["error"] = {{"code", code}, {"message", message}};
        std::cout << j.dump() << std::endl;
    }
    return exitCode;
}

// The printer's window, read: what every params command starts with.
struct OpenWindow {
    std::unique_ptr<DeviceSession> session;
    std::unique_ptr<NoticeOutput> out;
    parameters::Dispatch dispatch;
    std::optional<ParameterForm> form;
};

// The dispatch and the read, as the button and the window's opening do.
// kExitOk with the window shown, else the exit status (the failure said).
int openWindow(Cli& cli, OpenWindow& w) {
    w.session = startDeviceSession(cli);
    if (!w.session)
        return fail(cli, kExitFailed, "no-printer", "");
    DeviceSession& s = *w.session;
    // Information boxes (the developer boxes, _ParaSet_OK) would break a
    // JSON answer: they are kept and given in it. Errors go to standard
    // error as they come.
    w.out = std::make_unique<NoticeOutput>(cli.ui(), cli.opts.json);
    // The dispatch decides whether this printer gets a window at all; its notices are printed
    // before its outcome is acted on.
    w.dispatch = parameters::dispatchParameterWindow(s.t(), s.row);
    w.out->print(w.dispatch.notices);
    switch (w.dispatch.outcome) {
        case DispatchOutcome::Window:
            break;
        case DispatchOutcome::OpenFailed:
            printLibraryDetail(s.t().tsplLibrary());
            return fail(cli, kExitFailed, "open-failed", "");
        case DispatchOutcome::Stopped:
            // A message is given only when no notice explained the stop; otherwise an empty
            // message leaves the notices already printed as the explanation.
            return fail(cli, kExitFailed, "stopped",
                        w.out->errorTexts.empty() && w.out->infos.empty()
                            ? s.ctx->printer.currentModel + ": no parameter window opens for it"
                            : "");
    }
    // The table is dereferenced only after the Window outcome, the one case that breaks out of the
    // switch.
    const parameters::FormSpec& table = *w.dispatch.table;
    const parameters::ParameterRead r =
        parameters::readParameters(s.t(), table, w.dispatch.context);
    w.out->print(r.notices);
    // The form is built before the read is judged, so plan windows can show a partial read.
    w.form.emplace(table, w.dispatch.context);
    // Plan windows read field by field and fail only when the port did not open or Set stays
    // disabled. Block windows fail whenever the block read fails.
    if (r.planWindow) {
        if (!r.plan.opened) {
            printLibraryDetail(s.t().tsplLibrary());
            return fail(cli, kExitFailed, "open-failed", "");
        }
        parameters::showRead(*w.form, r);
        // A window that keeps Set disabled after a failed read.
        if (!w.form->canSet())
            return fail(cli, kExitFailed, "read-failed",
                        table.name + ": the values could not be read; nothing can be set");
        return kExitOk;
    }
    if (!r) {
        // The library detail is printed only for open and write failures of the block.
        if (r.block.status == device::BlockStatus::OpenFailed ||
            r.block.status == device::BlockStatus::WriteFailed)
            printLibraryDetail(s.t().tsplLibrary());
        return fail(cli, kExitFailed, "read-failed", "");
    }
    parameters::showRead(*w.form, r);
    return kExitOk;
}

// Edit fields give their text. Lists give the shown item text. Other controls give their index.
// For lists and other controls, an index below 0 (no choice) becomes JSON null.
nlohmann::ordered_json fieldValue(const ParameterForm& form, std::size_t i) {
    const parameters::FieldValue& v = form.value(i);
    switch (controlTypeOf(form.field(i))) {
        case ControlType::Edit:
            return v.text;
        case ControlType::ComboBox:
            if (v.index < 0)
                return nullptr;
            return form.shownValue(i);
        default:
            if (v.index < 0)
                return nullptr;
            return v.index;
    }
}

// The values shown otherwise than the printer holds them: never silent (on
// standard error also with --json).
nlohmann::ordered_json reportCorrections(const std::vector<parameters::Correction>& list) {
    nlohmann::ordered_json adjusted = nlohmann::ordered_json::array();
    for (const auto& c : list) {
        std::cerr << c.control << ": " << c.read << " \u2192 " << c.shown << " (" << c.why << ")"
                  << std::endl;
        adjusted.push_back(
            {{"name", c.control}, {"from", c.read}, {"to", c.shown}, {"why", c.why}});
    }
    return adjusted;
}

// Invisible fields are skipped. A field counts as unread only on plan windows, because a block
// read gives every value at once, and only when the field is active.
int runShow(Cli& cli) {
    OpenWindow w;
    if (const int rc = openWindow(cli, w); rc != kExitOk)
        return rc;
    const ParameterForm& form = *w.form;
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    nlohmann::ordered_json unread = nlohmann::ordered_json::array();
    std::string lines;
    for (std::size_t i = 0; i < form.fieldCount(); ++i) {
        const parameters::FieldState st = form.state(i);
        if (!st.visible)
            continue;
        const bool notRead = !form.usesBlock() && st.active && form.unread(i);
        // An unread field gets JSON null and an empty value after "=", so it cannot be mistaken
        // for a value the printer holds.
        fields[form.field(i).control] = notRead ? nlohmann::ordered_json() : fieldValue(form, i);
        if (notRead)
            unread.push_back(form.field(i).control);
        lines += form.field(i).control + "=" + (notRead ? std::string() : form.shownValue(i));
        if (notRead)
            lines += "   (not read from the printer)";
        if (!st.enabled)
            lines += "   (disabled)";
        lines += "\n";
    }
    const nlohmann::ordered_json adjusted = reportCorrections(form.corrections());
    if (cli.opts.json) {
        nlohmann::ordered_json j;
        j["form"] = form.table().name;
        j["fields"] = fields;
        if (!form.usesBlock())
            j["unread"] = unread;
        if (!adjusted.empty())
            j["adjusted"] = adjusted;
        std::cout << j.dump() << std::endl;
    } else {
        std::cout << "form: " << form.table().name << " (" << layoutName(form.table().layout)
                  << (form.usesBlock() ? " layout" : "") << ")\n"
                  << lines << std::flush;
    }
    return kExitOk;
}

// Gives each SetOutcome a stable word for the JSON "result"; the trailing "" covers a value
// outside the listed cases.
const char* outcomeName(parameters::SetOutcome o) {
    switch (o) {
        case parameters::SetOutcome::Written:
            return "written";
        case parameters::SetOutcome::NothingRead:
            return "nothing-read";
        case parameters::SetOutcome::PasswordLength:
            return "password-length";
        case parameters::SetOutcome::CheckFailed:
            return "check-failed";
        case parameters::SetOutcome::NeedsChoice:
            return "needs-choice";
        case parameters::SetOutcome::OpenFailed:
            return "open-failed";
        case parameters::SetOutcome::WriteFailed:
            return "write-failed";
    }
    return "";
}

// The window's Set on the values now shown, and with verify the values read
// back once the printer answers again.
// With strict, a value the window would show otherwise than it was read or
// given refuses Set before anything is sent.
int runSet(Cli& cli, OpenWindow& w, bool verify, bool strict,
           std::vector<parameters::Correction> corrections = {},
           nlohmann::ordered_json extra = {}) {
    DeviceSession& s = *w.session;
    const ParameterForm& form = *w.form;
    const bool plan = !form.usesBlock();
    // The values given that the window's edit check changed, then the
    // corrections of the values read that Set writes.
    const auto written = form.fieldsWritten();
    for (const auto& c : form.corrections())
        for (std::size_t i : written)
            if (form.field(i).control == c.control)
                corrections.push_back(c);
    // --strict is checked before setParameters, so exit 2 guarantees nothing reached the printer.
    if (strict && !corrections.empty()) {
        std::string names;
        for (const auto& c : corrections)
            names += (names.empty() ? "" : ", ") + c.control + ": " + c.read + " \u2192 " +
                     c.shown + " (" + c.why + ")";
        return fail(cli, kExitUsage, "adjusted",
                    form.table().name + ": --strict refuses these corrections: " + names +
                        "; nothing was sent (give each of them a value the window offers)");
    }
    const nlohmann::ordered_json adjusted = reportCorrections(corrections);

    const parameters::SetResult r = parameters::setParameters(s.t(), form);
    // CheckFailed and NeedsChoice are the window's own refusals. Their notices go to standard
    // error and to errorTexts instead of being printed as information.
    const bool refused = r.outcome == parameters::SetOutcome::CheckFailed ||
                         r.outcome == parameters::SetOutcome::NeedsChoice;
    if (refused) {
        // The window's box says why Set refuses; here that is a failure, and
        // nothing was sent.
        for (const auto& n : r.notices) {
            std::cerr << n.text << " (nothing was sent)" << std::endl;
            w.out->errorTexts.push_back(n.text);
        }
    } else {
        w.out->print(r.notices);
    }
    if (r.outcome == parameters::SetOutcome::OpenFailed)
        printLibraryDetail(s.t().tsplLibrary());
    // The values took effect on the printer's side even though the restart request failed, so this
    // is a warning, not a failure.
    if (r.resetRequired && r.outcome == parameters::SetOutcome::Written && !r.resetSent)
        std::cerr << (plan ? "the values were sent" : "the block was written")
                  << ", but the printer could not be told to restart (reset_printer)" << std::endl;
    bool ok = r.ok();
    nlohmann::ordered_json verified;
    // Plan writes are not confirmed by the printer; without --verify this is said on standard
    // output, but not in JSON.
    if (ok && plan && !cli.opts.json && !verify)
        std::cout << form.table().name << ": " << written.size()
                  << " values sent to the printer, which does not confirm them (--verify reads "
                     "them back after the restart)"
                  << std::endl;
    // With --verify the overall result becomes the verification's result: a mismatch or a missing
    // answer turns a successful write into exit 1.
    if (ok && verify) {
        const parameters::VerifyResult v = parameters::verifyParameters(s.t(), form);
        w.out->print(v.notices);
        verified["answered"] = v.answered;
        verified["waited_ms"] = v.waitedMs;
        nlohmann::ordered_json mismatches = nlohmann::ordered_json::array();
        for (const auto& m : v.mismatches) {
            mismatches.push_back({{"name", m.control}, {"sent", m.sent}, {"printer", m.printer}});
            std::cerr << m.control << ": sent \"" << m.sent << "\", the printer has "
                      << (m.printer.empty() ? std::string("no readable value")
                                            : "\"" + m.printer + "\"")
                      << std::endl;
        }
        verified["mismatches"] = mismatches;
        if (!v.answered)
            std::cerr << form.table().name << ": the printer did not answer within 15 s after "
                      << "the restart; the values could not be read back (run vexa-cli params "
                         "to look at them)"
                      << std::endl;
        else if (!v.mismatches.empty())
            std::cerr << form.table().name << ": " << v.mismatches.size()
                      << " of the values did not take; the printer keeps its own" << std::endl;
        else if (!cli.opts.json)
            std::cout << form.table().name << ": " << written.size()
                      << " values sent and read back: every one took" << std::endl;
        ok = v.ok();
    }
    if (cli.opts.json) {
        nlohmann::ordered_json j;
        j["ok"] = ok;
        j["form"] = form.table().name;
        j["result"] = outcomeName(r.outcome);
        if (r.resetRequired)
            j["reset_printer"] = r.resetSent;
        // The extra keys (restore's "skipped") are added after the fixed keys and before
        // "adjusted".
        for (auto& [k, v] : extra.items())
            j[k] = v;
        if (!adjusted.empty())
            j["adjusted"] = adjusted;
        if (plan) {
            nlohmann::ordered_json sent = nlohmann::ordered_json::array();
            // Only plan windows list the requests sent; a block window writes one block.
            for (const auto& req : r.requests)
                sent.push_back(parameters::describeRequest(req));
            j["sent"] = sent;
        }
        if (verify)
            j["verified"] = verified;
        j["messages"] = w.out->infos;
        if (!w.out->errorTexts.empty())
            j["errors"] = w.out->errorTexts;
        std::cout << j.dump() << std::endl;
    }
    return ok ? kExitOk : kExitFailed;
}

// Every NAME=VALUE is parsed before the port opens; the first malformed one ends the command with
// exit 2.
int runSetValues(Cli& cli, const std::vector<std::string>& texts, bool verify, bool strict) {
    // The assignments are checked for their form before the printer is asked.
    std::vector<parameters::Assignment> assignments;
    for (const auto& t : texts) {
        parameters::Assignment a;
        if (!parameters::parseAssignment(t, a))
            return fail(cli, kExitUsage, "usage",
                        "\"" + t + "\": expected NAME=VALUE (vexa-cli params lists the names)");
        assignments.push_back(std::move(a));
    }
    OpenWindow w;
    if (const int rc = openWindow(cli, w); rc != kExitOk)
        return rc;
    // An assignment the form cannot take (unknown name, a value not offered) is a usage error, and
    // Set never runs.
    const auto applied = parameters::applyAssignments(*w.form, std::move(assignments));
    if (!applied.ok)
        return fail(cli, kExitUsage, "usage", applied.failure.message + "; nothing was sent");
    return runSet(cli, w, verify, strict, applied.adjusted);
}

int runBackup(Cli& cli, const std::string& file) {
    // A folder, a pipe or a device is refused before the printer is asked.
    if (const auto problem = app::notAFileProblem(startedContext(cli), file))
        return fail(cli, kExitFailed, "not-a-file", *problem);
    OpenWindow w;
    if (const int rc = openWindow(cli, w); rc != kExitOk)
        return rc;
    const std::string text = parameters::backupText(*w.form);
    if (const app::FileWrite written = app::replaceFile(file, text); !written)
        return fail(cli, kExitFailed, "write-failed", app::fileWriteText(*w.session->ctx, written));
    // The count comes from parsing the text just written, so it reports the settings actually in
    // the file rather than the form's field count.
    const auto parsed = parameters::parseBackup(text);
    const std::size_t count = parsed.backup.values.size();
    // A value the printer did not give is left out of the file: say so.
    std::vector<std::string> left;
    // Only plan windows can have unread fields; they are named on standard error because the file
    // simply leaves them out.
    if (!w.form->usesBlock())
        for (std::size_t i = 0; i < w.form->fieldCount(); ++i)
            if (w.form->state(i).visible && w.form->state(i).active && w.form->unread(i))
                left.push_back(w.form->field(i).control);
    for (const auto& name : left)
        std::cerr << file << ": " << w.form->fieldWords(name)
                  << " could not be read from the printer and is not in the backup" << std::endl;
    if (cli.opts.json) {
        nlohmann::ordered_json j;
        j["form"] = w.form->table().name;
        j["file"] = file;
        j["fields"] = count;
        j["unread"] = left;
        std::cout << j.dump() << std::endl;
    } else {
        std::cout << file << ": " << count << " settings of " << w.form->table().name << std::endl;
    }
    return kExitOk;
}

int runRestore(Cli& cli, const std::string& file, bool verify, bool strict) {
    // The file is read and checked before the printer is asked.
    if (const auto problem = app::notAFileProblem(startedContext(cli), file))
        return fail(cli, kExitFailed, "not-a-file", *problem);
    // Reading is capped at kMaxBackupSize. A file that grows past the cap while being read gets
    // the same "too large" message as one that was too large from the start.
    const app::FileRead read = app::readFileChecked(file, kMaxBackupSize);
    if (read.status != app::FileRead::Ok) {
        const bool tooLarge =
            read.status == app::FileRead::TooLarge || read.status == app::FileRead::GrewTooLarge;
        return fail(cli, kExitFailed, "read-failed",
                    file + ": cannot be read: " +
                        (tooLarge ? std::string("too large for a parameter backup") : read.error));
    }
    // The backup is parsed before the printer is asked, so a malformed file fails without opening
    // a session.
    const parameters::BackupParse parsed = parameters::parseBackup(read.bytes);
    if (!parsed.ok)
        return fail(cli, kExitFailed, "bad-file", file + ": " + parsed.error);
    OpenWindow w;
    if (const int rc = openWindow(cli, w); rc != kExitOk)
        return rc;
    // Fields in the backup that this window does not use come back in skipped; they keep the
    // values read from the printer.
    const auto applied = parameters::restoreBackup(*w.form, parsed.backup);
    if (!applied.ok)
        return fail(cli, kExitFailed, "bad-file",
                    file + ": " + applied.failure.message + "; nothing was sent");
    for (const auto& name : applied.skipped)
        std::cerr << file << ": " << w.form->fieldWords(name)
                  << " is not used by this printer's window; its setting stays as read"
                  << std::endl;
    nlohmann::ordered_json extra;
    extra["skipped"] = applied.skipped;
    return runSet(cli, w, verify, strict, applied.adjusted, extra);
}

}  // namespace

// Registers params. Each subcommand keeps its values in its own shared_ptr, because the action
// closures run after this lambda has returned.
VEXA_CLI_COMMAND(55, [](Cli& cli) {
    auto* params = cli.app().add_subcommand(
        "params",
        "The printer's parameter window: every field it shows with its value (--json: "
        "{\"form\", \"fields\"})");
    params->fallthrough();
    // Zero or one subcommand: plain "params" shows the window, while set, backup and restore act
    // on it.
    params->require_subcommand(0, 1);

    auto* set = params->add_subcommand(
        "set", "Change fields and send them, as the window's Set does after those changes");
    set->fallthrough();
    auto values = std::make_shared<std::vector<std::string>>();
    auto setVerify = std::make_shared<bool>(false);
    set->add_option("NAME=VALUE", *values,
                    "a list takes its item text or #N, a choice 0 or 1, a box its text")
        ->required();
    set->add_flag("--verify", *setVerify,
                  "after the restart, wait for the printer (at most 15 s), read the values back "
                  "and name each one that did not take (exit 1)");
    auto setStrict = std::make_shared<bool>(false);
    set->add_flag("--strict", *setStrict,
                  "refuse, before anything is sent (exit 2), when a value would be sent otherwise "
                  "than it was read or given");
    set->callback([&cli, values, setVerify, setStrict] {
        cli.action = [&cli, values, setVerify, setStrict] {
            return runSetValues(cli, *values, *setVerify, *setStrict);
        };
    });

    auto* backup = params->add_subcommand(
        "backup", "Write the fields of the window to FILE (text, language-independent)");
    backup->fallthrough();
    auto backupFile = std::make_shared<std::string>();
    backup->add_option("FILE", *backupFile, "the backup file to write")
        ->required()
        ->check(CLI::Validator(
            [](std::string& value) {
                // An empty string means the value is accepted; an empty FILE argument is refused
                // while parsing.
                return value.empty() ? std::string("the backup file must be named") : std::string();
            },
            "FILE"));
    backup->callback([&cli, backupFile] {
        cli.action = [&cli, backupFile] { return runBackup(cli, *backupFile); };
    });

    auto* restore = params->add_subcommand(
        "restore", "Write the fields of a backup FILE to a printer with the same window");
    restore->fallthrough();
    auto restoreFile = std::make_shared<std::string>();
    auto restoreVerify = std::make_shared<bool>(false);
    restore->add_option("FILE", *restoreFile, "a file written by params backup")->required();
    restore->add_flag("--verify", *restoreVerify,
                      "after the restart, read the values back and name each one that did not "
                      "take (exit 1)");
    auto restoreStrict = std::make_shared<bool>(false);
    restore->add_flag("--strict", *restoreStrict,
                      "refuse, before anything is sent (exit 2), when a value would be sent "
                      "otherwise than the file gives it");
    restore->callback([&cli, restoreFile, restoreVerify, restoreStrict] {
        cli.action = [&cli, restoreFile, restoreVerify, restoreStrict] {
            return runRestore(cli, *restoreFile, *restoreVerify, *restoreStrict);
        };
    });

    // The show action is set only when no subcommand was chosen, so it never replaces the action
    // that set, backup or restore stored.
    params->callback([&cli, params] {
        if (params->get_subcommands().empty())
            cli.action = [&cli] { return runShow(cli); };
    });
});

}  // namespace vexa::cli
