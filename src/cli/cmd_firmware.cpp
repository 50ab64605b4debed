// vexa-cli firmware update|ota|package|inspect: the firmware buttons of the
// main window and the two firmware windows, with the same bytes on the wire.
//
//   update [FILE] [--method dfu|bin]   the firmware button: its routing, then
//                                      the package, the OTA image or the
//                                      outside update program (waited for)
//   ota FILE                           the second firmware button (OTA window)
//   package FILE                       the general download window
//   inspect FILE                       a package's sections and steps; no printer
//
// A firmware file is read whole and checked before the printer is touched.
// On a terminal a progress bar shows the step, the section and the time
// left. The first Ctrl+C only warns; a second one stops the transfer
// between two frames, and the printer stays in its update mode.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "core_setup.h"
#include "download_support.h"
#include "downloads/firmware_package.h"
#include "downloads/firmware_route.h"
#include "downloads/firmware_update.h"
#include "downloads/transport_io.h"
#include "downloads/update_program.h"
#include "notice_output.h"

namespace vexa::cli {

namespace {

using nlohmann::ordered_json;

// One instance is shared by all four firmware subcommands; an empty file means no FILE was given,
// and an empty method means --method was left out.
struct FirmwareOptions {
    std::string file;
    std::string method;  // "", "dfu", "bin"
};

// ---- output --------------------------------------------------------------------

// The JSON of a run that ended without a result, or failed: one document.
ordered_json errorJson(const std::string& code, const std::string& message) {
    // The reply has "ok" set to false and an "error" object holding the machine code and the
    // message, and nothing else.
    ordered_json j;
    j["ok"] = false;
    j["error"] = {{"code", code}, {"message", message}};
    return j;
}

// A failure in words: on standard error, and as the one JSON document.
int fail(Cli& cli, int exitCode, const std::string& code, const std::string& message) {
    // The message always goes to standard error, and the JSON document goes to standard output
    // only under --json; returning exitCode lets callers write return fail(...).
    std::cerr << message << std::endl;
    if (cli.opts.json)
        std::cout << errorJson(code, message).dump() << std::endl;
    return exitCode;
}

// Takes the text of the first notice that app::isFailure counts as a failure, in list order; it
// gives an empty string when no notice is a failure.
std::string firstErrorText(const downloads::Notices& notices) {
    for (const downloads::Notice& n : notices)
        if (app::isFailure(n.kind))
            return n.text;
    return {};
}

// Gives the "error.code" word of a transfer's JSON; Done maps to an empty string, but report only
// writes an error object when the outcome is not Done.
std::string errorCodeOf(downloads::FirmwareOutcome outcome) {
    switch (outcome) {
        case downloads::FirmwareOutcome::FileRefused:
            return "file_refused";
        case downloads::FirmwareOutcome::OpenFailed:
            return "port_not_opened";
        case downloads::FirmwareOutcome::NoUpdateMode:
            return "no_update_mode";
        case downloads::FirmwareOutcome::NoChunkSize:
            return "no_chunk_size";
        case downloads::FirmwareOutcome::Failed:
            return "transfer_failed";
        case downloads::FirmwareOutcome::Cancelled:
            return "stopped";
        case downloads::FirmwareOutcome::Done:
            break;
    }
    return {};
}

// One object per section, in the layout's order; only inspect's JSON output uses it.
ordered_json sectionsJson(const downloads::PackageLayout& layout) {
    auto list = ordered_json::array();
    for (const downloads::PackageSection& s : layout.sections)
        list.push_back(
            {{"name", s.name}, {"type", s.type}, {"version", s.version}, {"size", s.size}});
    return list;
}

// ---- the progress bar and Ctrl+C ---------------------------------------------------

// The transfer two presses of Ctrl+C stop (set from the handler: lock-free atomics).
std::atomic<downloads::TransferControl*> stoppable{nullptr};
// Counts SIGINTs since the last FirmwareWatch was built; the constructor resets it to 0 before
// publishing its control.
std::atomic<int> presses{0};

// Runs as the SIGINT handler, so it touches only atomics and write(2), with no iostreams. Press 1
// prints the warning and returns. Press 2 and any later one ask the registered control, if there
// is one, to cancel, and then restore the default action.
extern "C" void onInterrupt(int) {
    const int n = ++presses;
    if (n == 1) {
        static const char warning[] =
            "\nCtrl+C: the firmware transfer goes on. Press Ctrl+C again to stop it after the "
            "current frame; the printer then stays in its update mode.\n";
        // sizeof warning - 1 leaves out the terminating NUL; the byte count write returns is
        // ignored.
        [[maybe_unused]] const auto w = ::write(STDERR_FILENO, warning, sizeof warning - 1);
        return;
    }
    // With no watch alive, stoppable is null, so nothing is cancelled, but SIGINT still goes back
    // to its default.
    if (downloads::TransferControl* c = stoppable.load())
        c->requestCancel();
    ::signal(SIGINT, SIG_DFL);  // a third one ends the program
}

// RAII guard for one transfer. While it lives, SIGINT goes to onInterrupt and, on a terminal,
// progress is drawn. Its destructor puts SIGINT back to its default, unpublishes the control,
// clears the callback and ends the bar's line. The send functions build it in an inner block so
// all of this is undone before report prints.
class FirmwareWatch {
  public:
    explicit FirmwareWatch(downloads::TransferControl& control) : control_(control) {
        // The bar is drawn only when standard error is a terminal; otherwise onProgress is left as
        // it was.
        terminal_ = ::isatty(STDERR_FILENO) != 0;
        start_ = std::chrono::steady_clock::now();
        if (terminal_)
            control_.onProgress = [this](const downloads::TransferProgress& p) { draw(p); };
        // The reset comes before the control is published, so presses from an earlier transfer
        // cannot make the first press of this one count as a second.
        presses.store(0);
        stoppable.store(&control_);
        // Value-initialised, so sa_flags stays 0 and only the handler and an empty mask are set.
        struct sigaction sa {};
        sa.sa_handler = onInterrupt;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGINT, &sa, nullptr);
    }
    ~FirmwareWatch() {
        ::signal(SIGINT, SIG_DFL);
        stoppable.store(nullptr);
        control_.onProgress = nullptr;
        // The bar is redrawn with \r on a single line; this newline makes later output start on a
        // fresh line.
        if (drawn_)
            std::cerr << std::endl;
    }
    FirmwareWatch(const FirmwareWatch&) = delete;
    FirmwareWatch& operator=(const FirmwareWatch&) = delete;

  private:
    // Redraws at most every 100 ms. The first draw, the waiting phase and the last step always
    // redraw.
    void draw(const downloads::TransferProgress& p) {
        const auto now = std::chrono::steady_clock::now();
        const bool waiting = p.phase == downloads::TransferPhase::Waiting;
        // The last step counts as packetsSent >= packetCount, so a count of 0 counts as last from
        // the start.
        const bool last = p.packetsSent >= p.packetCount;
        if (drawn_ && !waiting && !last && now - lastDraw_ < std::chrono::milliseconds(100))
            return;
        lastDraw_ = now;
        // The time estimate is measured from step 1. Its time is stored here.
        if (p.packetsSent == 1)
            firstFrame_ = now;
        constexpr int kBar = 30;
        // A total of at least 1 keeps the division defined when packetCount is 0. For example, 45
        // of 120 steps gives 45*30/120 = 11 cells (11.25 truncated); the min caps the bar at 30 if
        // the sent count passes the total.
        const long long total = std::max<long long>(p.packetCount, 1);
        const int filled =
            static_cast<int>(std::min<long long>(kBar, p.packetsSent * kBar / total));
        std::ostringstream line;
        line << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
             << std::string(static_cast<std::size_t>(kBar - filled), ' ') << "] step "
             << p.packetsSent << "/" << p.packetCount;
        // The section appears only when both the section and the section count are positive.
        if (p.sectionCount > 0 && p.section > 0)
            line << ", section " << p.section << "/" << p.sectionCount;
        if (waiting) {
            line << ", waiting for the printer's answer";
        } else if (p.packetsSent > 1 && p.packetsSent < p.packetCount) {
            const double perFrame = std::chrono::duration<double>(now - firstFrame_).count() /
                                    static_cast<double>(p.packetsSent - 1);
            const long long left = static_cast<long long>(
                perFrame * static_cast<double>(p.packetCount - p.packetsSent));
            // setw(2) applies only to the seconds, and setfill('0') pads them, for example 65 s
            // prints 1:05; the fill stays on this local stream only.
            line << ", about " << left / 60 << ":" << std::setw(2) << std::setfill('0') << left % 60
                 << " left";
        }
        std::string text = line.str();
        const std::size_t width = text.size();
        // \r moves only the cursor back, so a shorter line is padded with spaces to blank the rest
        // of the longer previous one; for example, 70 then 64 characters adds 6 spaces.
        if (width < lastWidth_)
            text += std::string(lastWidth_ - width, ' ');
        lastWidth_ = width;
        std::cerr << text << std::flush;
        drawn_ = true;
    }

    downloads::TransferControl& control_;
    bool terminal_ = false;
    bool drawn_ = false;
    std::size_t lastWidth_ = 0;
    std::chrono::steady_clock::time_point start_, lastDraw_, firstFrame_;
};

// ---- the transfers -------------------------------------------------------------------

// The file read whole and checked; false (and the message) when it cannot be sent.
bool readChecked(Cli& cli, const std::string& path, bool asPackage, Bytes& data,
                 downloads::PackageLayout& layout) {
    // Reading and checking come before any data is sent. A read notice with key
    // "_Err_FirmwareEmpty" gives the code file_empty; any other gives file_unreadable, and the
    // path is appended to the message.
    app::Context& ctx = startedContext(cli);
    if (const auto notice = downloads::readFirmwareFile(ctx, path, data)) {
        fail(cli, kExitFailed,
             notice->key == "_Err_FirmwareEmpty" ? "file_empty" : "file_unreadable",
             notice->text + " (" + path + ")");
        return false;
    }
    // Only a package is parsed. For an OTA image the layout is left as the caller passed it.
    if (asPackage) {
        layout = downloads::readPackageLayout(data);
        if (!layout.ok()) {
            fail(cli, kExitFailed, "bad_package", downloads::packageNotice(ctx, path, layout).text);
            return false;
        }
    }
    return true;
}

// Reports one transfer and maps only Done to kExitOk. Under --json, chunk_size appears only for
// the "ota" route, and fault, fault_code and fault_section appear only when they are set.
int report(Cli& cli, DeviceSession& s, const std::string& command, const std::string& route,
           std::optional<downloads::UpdateMethod> method, const std::string& file,
           const downloads::FirmwareResult& r) {
    // Library detail is printed only when the port could not be opened.
    if (r.outcome == downloads::FirmwareOutcome::OpenFailed)
        printLibraryDetail(s.t().tsplLibrary());
    NoticeOutput(cli.ui(), cli.opts.json).print(r.notices);
    const bool done = r.outcome == downloads::FirmwareOutcome::Done;
    // A cancel is left out here because the Ctrl+C warning already said the printer stays in its
    // update mode.
    if (!done && r.updateMode && r.outcome != downloads::FirmwareOutcome::Cancelled)
        std::cerr << "The printer may be in its update mode now: start the update again from the "
                     "beginning with the same file."
                  << std::endl;
    if (cli.opts.json) {
        ordered_json j;
        j["ok"] = done;
        j["command"] = command;
        j["route"] = route;
        // method is null when the ota and package commands call this, since they pass none.
        j["method"] = method ? ordered_json(std::string(downloads::updateMethodInfo(*method).word))
                             : ordered_json(nullptr);
        j["result"] = std::string(downloads::outcomeName(r.outcome));
        j["file"] = file;
        j["bytes"] = r.dataSize;
        if (route == "ota")
            j["chunk_size"] = r.chunkSize;
        j["frames"] = r.frameCount;
        j["frames_sent"] = r.framesSent;
        j["update_mode"] = r.updateMode;
        if (r.fault != downloads::TransferFault::None)
            j["fault"] = std::string(downloads::faultName(r.fault));
        if (r.faultCode != 0)
            j["fault_code"] = r.faultCode;
        if (r.faultSection != 0)
            j["fault_section"] = r.faultSection;
        j["messages"] = noticesJson(r.notices);
        if (!done) {
            const std::string text = firstErrorText(r.notices);
            // The message is empty when no notice is a failure.
            j["error"] = {{"code", errorCodeOf(r.outcome)}, {"message", text}};
        }
        std::cout << j.dump() << std::endl;
    }
    return done ? kExitOk : kExitFailed;
}

int sendOta(Cli& cli, DeviceSession& s, const std::string& command,
            std::optional<downloads::UpdateMethod> method, const std::string& file, Bytes image) {
    // The image is moved into updateByOta. Because the watch lives in the inner block, the handler
    // and bar are removed before report writes anything.
    downloads::TransportIo io(s.t());
    downloads::TransferControl control;
    downloads::FirmwareResult r;
    {
        const FirmwareWatch watch(control);
        r = downloads::updateByOta(*s.ctx, io, std::move(image), control);
    }
    return report(cli, s, command, "ota", method, file, r);
}

int sendPackage(Cli& cli, DeviceSession& s, const std::string& command,
                std::optional<downloads::UpdateMethod> method, const std::string& file, Bytes data,
                const downloads::PackageLayout& layout) {
    downloads::TransportIo io(s.t());
    downloads::TransferControl control;
    downloads::FirmwareResult r;
    {
        const FirmwareWatch watch(control);
        // Same scoping as sendOta. The layout is the one readChecked parsed from these same bytes.
        r = downloads::sendFirmwarePackage(*s.ctx, io, std::move(data), layout, control);
    }
    return report(cli, s, command, "package", method, file, r);
}

// The route's own stop: its notices, and the document.
int routeStopped(Cli& cli, DeviceSession& s, const downloads::FirmwareRouteResult& r) {
    // Prints the route's notices. The message is the first failure notice's text, or else the
    // first notice's text, or else empty; unlike fail, it is not written to standard error again.
    NoticeOutput(cli.ui(), cli.opts.json).print(r.notices);
    std::string message = firstErrorText(r.notices);
    if (message.empty() && !r.notices.empty())
        message = r.notices.front().text;
    std::string code = "stopped";
    // Every notice is checked, so a later matching key replaces an earlier code; each
    // "_Err_OpenPort" also prints the library detail.
    for (const downloads::Notice& n : r.notices) {
        if (n.key == "_Err_NoUpdateProgram")
            code = "no_update_program";
        else if (n.key == "_Err_OpenPort") {
            code = "port_not_opened";
            printLibraryDetail(s.t().tsplLibrary());
        }
    }
    if (cli.opts.json)
        std::cout << errorJson(code, message).dump() << std::endl;
    return kExitFailed;
}

// ---- update: the firmware button ---------------------------------------------------

// Asks on the terminal; none when the answer is no method.
std::optional<downloads::UpdateMethod> askMethod(app::Context& ctx,
                                                 std::optional<downloads::UpdateMethod> preset) {
    // Each text is paired with updateMethods() by index. The preset only changes the support line,
    // and runUpdate passes none.
    const auto texts = downloads::updateMethodTexts(ctx);
    std::cerr << ctx.text("Lang_All_00210018_11") << std::endl;
    for (std::size_t i = 0; i < texts.size(); ++i)
        std::cerr << "  " << downloads::updateMethods()[i].word << "  " << texts[i] << std::endl;
    std::cerr << downloads::updateMethodSupportLine(ctx, preset) << std::endl;
    std::cerr << "dfu or bin? " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer))
        return std::nullopt;
    // The answer is trimmed and lowercased, then must equal a method word exactly; end of input or
    // any other answer gives nullopt.
    answer = app::toLowerAscii(app::trimBlanks(answer));
    for (const auto& m : downloads::updateMethods())
        if (answer == m.word)
            return m.method;
    return std::nullopt;
}

int runUpdate(Cli& cli, const FirmwareOptions& o) {
    app::Context& ctx = startedContext(cli);
    // An empty option gives no method and "bin" gives Bin; any other value, which the option's
    // check limits to dfu, gives Dfu.
    const std::optional<downloads::UpdateMethod> given =
        o.method.empty() ? std::nullopt
                         : (o.method == "bin" ? std::optional(downloads::UpdateMethod::Bin)
                                              : std::optional(downloads::UpdateMethod::Dfu));
    auto s = startDeviceSession(cli);
    if (!s)
        return kExitFailed;
    // --method is a usage error for a model that asksUpdateMethod says is not asked.
    if (given && !downloads::asksUpdateMethod(ctx))
        return fail(cli, kExitUsage, "usage",
                    "--method: " + ctx.printer.currentModel +
                        " is not asked for its update method; leave --method out");

    downloads::FirmwareAnswers answers;
    if (!o.file.empty())
        answers.file = o.file;
    // The first routing passes only the file. NeedsMethod means it wants a method answer, so it is
    // routed again below with the method added.
    downloads::FirmwareRouteResult r =
        downloads::routeFirmware(s->t(), s->row, downloads::FirmwareButton::Update, answers);
    if (r.route == downloads::FirmwareRoute::NeedsMethod) {
        std::optional<downloads::UpdateMethod> method = given;
        // When the printer's reply locks the method, r.preset is used. A --method that differs
        // from it is a usage error, and a matching one changes nothing.
        if (r.locked) {
            const auto& preset = downloads::updateMethodInfo(*r.preset);
            if (given && *given != *r.preset)
                return fail(cli, kExitUsage, "usage",
                            "--method " + o.method + ": the printer reports its update method as " +
                                app::toUpperAscii(preset.word) + "; leave --method out");
            method = r.preset;
        } else if (!method) {
            // Without a terminal on standard input nobody can be asked, so --method is required;
            // the printer's reply is escaped before it is shown.
            if (::isatty(STDIN_FILENO) == 0)
                return fail(cli, kExitUsage, "usage",
                            "--method dfu|bin is needed: the printer leaves the update method "
                            "open (it answered \"" +
                                app::escapeForTerminal(r.methodReply) + "\")");
            method = askMethod(ctx, std::nullopt);
            if (!method)
                return fail(cli, kExitFailed, "cancelled",
                            downloads::missingUpdateMethodNotice(ctx).text);
        }
        answers.method = method;
        // The second routing's result replaces r. If it still says NeedsMethod, the switch treats
        // it as cancelled.
        r = downloads::routeFirmware(s->t(), s->row, downloads::FirmwareButton::Update, answers);
    }

    switch (r.route) {
        case downloads::FirmwareRoute::Stopped:
            return routeStopped(cli, *s, r);
        case downloads::FirmwareRoute::NeedsMethod:
        case downloads::FirmwareRoute::Cancelled:
            return fail(cli, kExitFailed, "cancelled", "no update method chosen: nothing was sent");
        case downloads::FirmwareRoute::NeedsFile:
            return fail(cli, kExitUsage, "usage",
                        "FILE is needed: the update program " + r.program.path +
                            " takes the firmware file ({file} in its Arguments)");
        case downloads::FirmwareRoute::PackageWindow:
        case downloads::FirmwareRoute::OtaWindow: {
            // Both windows need FILE. The bytes are read after routing, and they are parsed as a
            // package only for PackageWindow.
            const bool package = r.route == downloads::FirmwareRoute::PackageWindow;
            if (o.file.empty())
                return fail(
                    cli, kExitUsage, "usage",
                    std::string("FILE is needed: ") + ctx.printer.currentModel +
                        (package ? " takes a firmware package" : " takes a firmware image by OTA"));
            Bytes data;
            downloads::PackageLayout layout;
            if (!readChecked(cli, o.file, package, data, layout))
                return kExitFailed;
            // Both paths report as "firmware update" with the routed method in the JSON.
            return package ? sendPackage(cli, *s, "firmware update", r.method, o.file,
                                         std::move(data), layout)
                           : sendOta(cli, *s, "firmware update", r.method, o.file, std::move(data));
        }
        case downloads::FirmwareRoute::StartProgram:
            break;
    }

    // The outside program, in our foreground: Ctrl+C is its to take.
    if (!o.file.empty() && !r.program.needsFile())
        std::cerr << "note: FILE is not passed to the update program (its Arguments setting has "
                     "no {file})"
                  << std::endl;
    const downloads::StartedProgram started =
        downloads::startProgram(r.program.path, r.arguments, false);
    // The message adds strerror of started.error to the missing-program notice.
    if (!started.ok())
        return fail(cli, kExitFailed, "no_update_program",
                    downloads::noUpdateProgramNotice(ctx, r.program).text + " (" +
                        std::strerror(started.error) + ")");
    struct sigaction ignore {
    }, before{};
    // SIGINT is ignored only after the program has started, so the child keeps its own disposition
    // while this process survives the key. The saved disposition in before is restored once the
    // wait ends.
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &before);
    const int status = downloads::waitForProgram(started.pid);
    ::sigaction(SIGINT, &before, nullptr);
    // Only status 0 counts as success.
    const bool ok = status == 0;
    if (!ok)
        std::cerr << "The update program " << r.program.path << " ended with status " << status
                  << "; the printer may still be in its update mode." << std::endl;
    if (cli.opts.json) {
        ordered_json j;
        j["ok"] = ok;
        j["command"] = "firmware update";
        j["route"] = "program";
        j["method"] = r.method
                          ? ordered_json(std::string(downloads::updateMethodInfo(*r.method).word))
                          : ordered_json(nullptr);
        j["program"] = r.program.path;
        j["arguments"] = r.arguments;
        // The mode command bytes, shown as hex with the outer blanks trimmed.
        j["mode_command"] = app::trimBlanks(app::bytesToHex(r.modeCommand));
        j["exit_status"] = status;
        if (!ok)
            j["error"] = {
                {"code", "program_failed"},
                {"message", "the update program ended with status " + std::to_string(status)}};
        std::cout << j.dump() << std::endl;
    }
    return ok ? kExitOk : kExitFailed;
}

// ---- ota, package, inspect -------------------------------------------------------------

int runOta(Cli& cli, const FirmwareOptions& o) {
    // The image is read and checked before a session opens. The layout is never filled because
    // asPackage is false.
    Bytes image;
    downloads::PackageLayout unused;
    if (!readChecked(cli, o.file, false, image, unused))
        return kExitFailed;
    auto s = startDeviceSession(cli);
    if (!s)
        return kExitFailed;
    const downloads::FirmwareRouteResult r =
        downloads::routeFirmware(s->t(), s->row, downloads::FirmwareButton::Ota);
    // Any route other than OtaWindow, including a package route, ends through routeStopped.
    if (r.route != downloads::FirmwareRoute::OtaWindow)
        return routeStopped(cli, *s, r);
    return sendOta(cli, *s, "firmware ota", std::nullopt, o.file, std::move(image));
}

// No firmware routing happens here. Only the common pre-check can stop the transfer.
int runPackage(Cli& cli, const FirmwareOptions& o) {
    Bytes data;
    downloads::PackageLayout layout;
    if (!readChecked(cli, o.file, true, data, layout))
        return kExitFailed;
    auto s = startDeviceSession(cli);
    if (!s)
        return kExitFailed;
    // The pre-check every device action runs.
    functions::PreCheck pre = functions::checkBeforeAction(s->t(), s->row);
    if (!pre.goAhead) {
        // The pre-check's notices, plus an error notice for its message when there is one, are put
        // into a route result so routeStopped prints them and picks the code.
        downloads::FirmwareRouteResult stopped;
        stopped.notices = std::move(pre.notices);
        if (!pre.message.empty())
            stopped.notices.push_back(app::errorNotice({}, pre.message));
        return routeStopped(cli, *s, stopped);
    }
    return sendPackage(cli, *s, "firmware package", std::nullopt, o.file, std::move(data), layout);
}

// Needs no session: it reads and parses the file, then prints either the JSON or a left-aligned
// table with columns of 24, 8 and 24.
int runInspect(Cli& cli, const FirmwareOptions& o) {
    Bytes data;
    downloads::PackageLayout layout;
    if (!readChecked(cli, o.file, true, data, layout))
        return kExitFailed;
    if (cli.opts.json) {
        ordered_json j;
        j["sections"] = sectionsJson(layout);
        j["steps"] = layout.steps;
        std::cout << j.dump() << std::endl;
        return kExitOk;
    }
    std::cout << std::left << std::setw(24) << "name" << std::setw(8) << "type" << std::setw(24)
              << "version"
              << "size" << std::endl;
    for (const downloads::PackageSection& s : layout.sections)
        std::cout << std::setw(24) << app::escapeForTerminal(s.name) << std::setw(8) << s.type
                  << std::setw(24) << app::escapeForTerminal(s.version) << s.size << std::endl;
    std::cout << "steps: " << layout.steps << std::endl;
    return kExitOk;
}

}  // namespace

VEXA_CLI_COMMAND(75, [](Cli& cli) {
    // A shared_ptr keeps the options alive in the deferred actions. Only the chosen subcommand's
    // callback sets cli.action, which runs after parsing, so cli must outlive it.
    auto o = std::make_shared<FirmwareOptions>();
    auto* group = cli.app().add_subcommand(
        "firmware", "Firmware updates, as the main window's firmware buttons make them");
    group->fallthrough();
    // Exactly one firmware subcommand must be given.
    group->require_subcommand(1);

    auto* update = group->add_subcommand(
        "update",
        "The firmware button: the printer's model (and, for some, its update method) chooses a "
        "firmware package, an OTA image or the outside update program");
    update->fallthrough();
    update->add_option("FILE", o->file,
                       "The firmware file: needed for a package, an OTA image, and an update "
                       "program whose Arguments use {file}");
    update
        ->add_option("--method", o->method,
                     "dfu or bin, for printers that are asked for their update method: needed "
                     "when the printer leaves the choice open and standard input is no "
                     "terminal; one that contradicts the printer's answer is refused")
        ->check(CLI::IsMember({"dfu", "bin"}, CLI::ignore_case));
    // FILE is optional here because the route decides later whether a file is needed.
    update->callback([&cli, o] { cli.action = [&cli, o] { return runUpdate(cli, *o); }; });

    auto* ota = group->add_subcommand(
        "ota",
        "The second firmware button: a firmware image by OTA (the printer's update mode, "
        "then frames of its chunk size)");
    ota->fallthrough();
    ota->add_option("FILE", o->file, "The firmware image")->required();
    ota->callback([&cli, o] { cli.action = [&cli, o] { return runOta(cli, *o); }; });

    auto* package = group->add_subcommand(
        "package", "The general download window: a firmware package, section by section");
    package->fallthrough();
    package->add_option("FILE", o->file, "The firmware package")->required();
    package->callback([&cli, o] { cli.action = [&cli, o] { return runPackage(cli, *o); }; });

    auto* inspect = group->add_subcommand(
        "inspect",
        "A firmware package's sections (name, type, version, size) and its steps; "
        "no printer is needed");
    inspect->fallthrough();
    inspect->add_option("FILE", o->file, "The firmware package")->required();
    inspect->callback([&cli, o] { cli.action = [&cli, o] { return runInspect(cli, *o); }; });
    // Exit status 2 (wrong usage) comes from fail calls with kExitUsage.
    group->footer(
        "Exit status: 0 done, 1 the printer or the file failed (nothing is sent for a file that "
        "cannot be sent), 2 wrong usage. The first Ctrl+C during a transfer only warns; a second "
        "stops it between two frames, and the printer then stays in its update mode: start the "
        "update again from the beginning.");
});

}  // namespace vexa::cli
