// vexa-cli params, params set, params backup, params restore: the parameter
// window of the selected printer, on the same core as the desktop window:
// the same dispatch, the same read, the same values and the same Set, so the
// bytes sent for a choice are the bytes the window sends for it.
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

constexpr std::size_t kMaxBackupSize = 1u << 20;

// The printer's window, read: what every params command starts with.
struct OpenWindow {
    std::unique_ptr<DeviceSession> session;
    std::unique_ptr<NoticeOutput> out;
    parameters::Dispatch dispatch;
    std::optional<ParameterForm> form;
};

// The dispatch and the read, as the button and the window's opening do.
// kExitOk with the window shown, else the exit status.
int openWindow(Cli& cli, OpenWindow& w) {
    w.session = startDeviceSession(cli);
    if (!w.session)
        return kExitFailed;
    DeviceSession& s = *w.session;
    // Information boxes (the developer boxes, _ParaSet_OK) would break a
    // JSON answer: they are kept and given in it.
    w.out = std::make_unique<NoticeOutput>(cli.ui(), cli.opts.json);
    w.dispatch = parameters::dispatchParameterWindow(s.t(), s.row);
    w.out->print(w.dispatch.notices);
    switch (w.dispatch.outcome) {
        case DispatchOutcome::BlockWindow:
            break;
        case DispatchOutcome::OtherWindow:
            std::cerr << s.ctx->printer.currentModel << " has the parameter window "
                      << w.dispatch.form << ", which the command line does not offer yet"
                      << std::endl;
            return kExitFailed;
        case DispatchOutcome::OpenFailed:
            printLibraryDetail(s.t().tsplLibrary());
            return kExitFailed;
        case DispatchOutcome::Stopped:
            return kExitFailed;
    }
    const parameters::ParameterRead r = parameters::readParameters(s.t(), *w.dispatch.table);
    w.out->print(r.notices);
    if (!r) {
        if (r.block.status == device::BlockStatus::OpenFailed ||
            r.block.status == device::BlockStatus::WriteFailed)
            printLibraryDetail(s.t().tsplLibrary());
        return kExitFailed;
    }
    w.form.emplace(*w.dispatch.table, w.dispatch.context);
    w.form->showBlock(r.block.block);
    return kExitOk;
}

nlohmann::ordered_json fieldValue(const ParameterForm& form, std::size_t i) {
    const parameters::FieldValue& v = form.value(i);
    switch (controlTypeOf(form.field(i).kind)) {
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

int runShow(Cli& cli) {
    OpenWindow w;
    if (const int rc = openWindow(cli, w); rc != kExitOk)
        return rc;
    const ParameterForm& form = *w.form;
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    std::string lines;
    for (std::size_t i = 0; i < form.fieldCount(); ++i) {
        const parameters::FieldState st = form.state(i);
        if (!st.visible)
            continue;
        fields[form.field(i).control] = fieldValue(form, i);
        lines += form.field(i).control + "=" + form.shownValue(i);
        if (!st.enabled)
            lines += "   (disabled)";
        lines += "\n";
    }
    if (cli.opts.json) {
        nlohmann::ordered_json j;
        j["form"] = form.table().name;
        j["fields"] = fields;
        std::cout << j.dump() << std::endl;
    } else {
        std::cout << "form: " << form.table().name << " (" << layoutName(form.table().layout)
                  << " layout)\n"
                  << lines << std::flush;
    }
    return kExitOk;
}

const char* outcomeName(parameters::SetOutcome o) {
    switch (o) {
        case parameters::SetOutcome::Written:
            return "written";
        case parameters::SetOutcome::NothingRead:
            return "nothing-read";
        case parameters::SetOutcome::PasswordLength:
            return "password-length";
        case parameters::SetOutcome::OpenFailed:
            return "open-failed";
        case parameters::SetOutcome::WriteFailed:
            return "write-failed";
    }
    return "";
}

// The window's Set on the values now shown.
int runSet(Cli& cli, OpenWindow& w, nlohmann::ordered_json extra = {}) {
    DeviceSession& s = *w.session;
    const parameters::SetResult r = parameters::setParameters(s.t(), *w.form);
    w.out->print(r.notices);
    if (r.outcome == parameters::SetOutcome::OpenFailed)
        printLibraryDetail(s.t().tsplLibrary());
    if (r.resetRequired && r.outcome == parameters::SetOutcome::Written && !r.resetSent)
        std::cerr << "the block was written, but the printer could not be told to restart "
                     "(reset_printer)"
                  << std::endl;
    if (cli.opts.json) {
        nlohmann::ordered_json j;
        j["form"] = w.form->table().name;
        j["result"] = outcomeName(r.outcome);
        if (r.resetRequired)
            j["reset_printer"] = r.resetSent;
        for (auto& [k, v] : extra.items())
            j[k] = v;
        j["messages"] = w.out->infos;
        std::cout << j.dump() << std::endl;
    }
    return r.ok() ? kExitOk : kExitFailed;
}

int runSetValues(Cli& cli, const std::vector<std::string>& texts) {
    // The assignments are checked for their form before the printer is asked.
    std::vector<parameters::Assignment> assignments;
    for (const auto& t : texts) {
        parameters::Assignment a;
        if (!parameters::parseAssignment(t, a)) {
            std::cerr << "\"" << t << "\": expected NAME=VALUE (vexa-cli params lists the names)"
                      << std::endl;
            return kExitUsage;
        }
        assignments.push_back(std::move(a));
    }
    OpenWindow w;
    if (const int rc = openWindow(cli, w); rc != kExitOk)
        return rc;
    const auto applied = parameters::applyAssignments(*w.form, std::move(assignments));
    if (!applied.ok) {
        std::cerr << applied.failure.message << "; nothing was sent" << std::endl;
        return kExitUsage;
    }
    return runSet(cli, w);
}

int runBackup(Cli& cli, const std::string& file) {
    // A folder, a pipe or a device is refused before the printer is asked.
    if (const auto problem = app::notAFileProblem(startedContext(cli), file)) {
        std::cerr << *problem << std::endl;
        return kExitFailed;
    }
    OpenWindow w;
    if (const int rc = openWindow(cli, w); rc != kExitOk)
        return rc;
    const std::string text = parameters::backupText(*w.form);
    if (const app::FileWrite written = app::replaceFile(file, text); !written) {
        std::cerr << app::fileWriteText(*w.session->ctx, written) << std::endl;
        return kExitFailed;
    }
    const auto parsed = parameters::parseBackup(text);
    const std::size_t count = parsed.backup.values.size();
    if (cli.opts.json) {
        nlohmann::ordered_json j;
        j["form"] = w.form->table().name;
        j["file"] = file;
        j["fields"] = count;
        std::cout << j.dump() << std::endl;
    } else {
        std::cout << file << ": " << count << " settings of " << w.form->table().name << std::endl;
    }
    return kExitOk;
}

int runRestore(Cli& cli, const std::string& file) {
    // The file is read and checked before the printer is asked.
    if (const auto problem = app::notAFileProblem(startedContext(cli), file)) {
        std::cerr << *problem << std::endl;
        return kExitFailed;
    }
    const app::FileRead read = app::readFileChecked(file, kMaxBackupSize);
    if (read.status != app::FileRead::Ok) {
        const bool tooLarge =
            read.status == app::FileRead::TooLarge || read.status == app::FileRead::GrewTooLarge;
        std::cerr << file << ": cannot be read: "
                  << (tooLarge ? "too large for a parameter backup" : read.error) << std::endl;
        return kExitFailed;
    }
    const parameters::BackupParse parsed = parameters::parseBackup(read.bytes);
    if (!parsed.ok) {
        std::cerr << file << ": " << parsed.error << std::endl;
        return kExitFailed;
    }
    OpenWindow w;
    if (const int rc = openWindow(cli, w); rc != kExitOk)
        return rc;
    const auto applied = parameters::restoreBackup(*w.form, parsed.backup);
    if (!applied.ok) {
        std::cerr << file << ": " << applied.failure.message << "; nothing was sent" << std::endl;
        return kExitFailed;
    }
    for (const auto& name : applied.skipped)
        std::cerr << file << ": " << name
                  << " is not used by this printer's window; its setting stays as read"
                  << std::endl;
    nlohmann::ordered_json extra;
    extra["skipped"] = applied.skipped;
    return runSet(cli, w, extra);
}

}  // namespace

VEXA_CLI_COMMAND(55, [](Cli& cli) {
    auto* params = cli.app().add_subcommand(
        "params",
        "The printer's parameter window: every field it shows with its value (--json: "
        "{\"form\", \"fields\"})");
    params->fallthrough();
    params->require_subcommand(0, 1);

    auto* set = params->add_subcommand(
        "set", "Change fields and write the block, as the window's Set does after those changes");
    set->fallthrough();
    auto values = std::make_shared<std::vector<std::string>>();
    set->add_option("NAME=VALUE", *values,
                    "a list takes its item text or #N, a choice 0 or 1, a box its text")
        ->required();
    set->callback(
        [&cli, values] { cli.action = [&cli, values] { return runSetValues(cli, *values); }; });

    auto* backup = params->add_subcommand(
        "backup", "Write the fields of the window to FILE (text, language-independent)");
    backup->fallthrough();
    auto backupFile = std::make_shared<std::string>();
    backup->add_option("FILE", *backupFile, "the backup file to write")
        ->required()
        ->check(CLI::Validator(
            [](std::string& value) {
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
    restore->add_option("FILE", *restoreFile, "a file written by params backup")->required();
    restore->callback([&cli, restoreFile] {
        cli.action = [&cli, restoreFile] { return runRestore(cli, *restoreFile); };
    });

    params->callback([&cli, params] {
        if (params->get_subcommands().empty())
            cli.action = [&cli] { return runShow(cli); };
    });
});

}  // namespace vexa::cli
