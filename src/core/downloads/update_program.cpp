/*
 * Finds the outside firmware update program and starts it. findUpdateProgram takes the program
 * from Option.ini's [FirmwareUpdate] section or scans the FWUpdate folder. programValues gathers
 * the file, port and USB ids of the selected printer, and fillProgramArguments puts them into the
 * arguments. startProgram spawns the program with posix_spawn; the caller then either waits with
 * waitForProgram or lets it go with releaseProgram, which reaps it on a detached thread.
 */
#include "downloads/update_program.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include "app/text_utils.h"
#include "device/port_string.h"
#include "downloads/notice.h"

extern char** environ;

namespace vexa::downloads {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSettingsFile = "Option.ini";
constexpr const char* kSection = "FirmwareUpdate";

bool isExecutableFile(const fs::path& p) {
    std::error_code ec;
    // The error_code form keeps a missing or unreadable path from throwing, so such a path is just
    // not executable; X_OK asks whether this process may run the file.
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

std::string hex4(std::uint16_t v) {
    char text[8];
    // Four zero-padded lower-case digits: 0x1a2 gives "01a2"; a 16-bit value never needs more than
    // four digits plus the terminator.
    std::snprintf(text, sizeof text, "%04x", v);
    return text;
}

}  // namespace

bool UpdateProgram::needsFile() const {
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const std::string& a) { return a.find("{file}") != std::string::npos; });
}

std::vector<std::string> splitProgramArguments(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (const char c : text) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                word += c;
            continue;
        }
        // A quote opens a stretch that is copied as is up to the same quote character, and it
        // starts a word: '' gives one empty argument, a"b c"d gives the single argument ab cd, and
        // an unclosed quote runs to the end of the text.
        if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord)
                out.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        out.push_back(std::move(word));
    return out;
}

UpdateProgram findUpdateProgram(const app::Context& ctx) {
    UpdateProgram p;
    p.settingsFile = (ctx.filesDir() / kSettingsFile).string();
    p.folder = (ctx.folders().libraryDir / "FWUpdate/").string();
    const std::string program =
        app::trimBlanks(ctx.ini.readIniValue(kSettingsFile, kSection, "Program"));
    // A configured program is final: when it is missing or not executable, found stays false and
    // the FWUpdate folder is not searched.
    if (!program.empty()) {
        p.configured = true;
        fs::path path(program);
        if (path.is_relative())
            path = fs::path(ctx.filesDir()) / path;
        p.path = path.lexically_normal().string();
        p.arguments =
            splitProgramArguments(ctx.ini.readIniValue(kSettingsFile, kSection, "Arguments"));
        p.found = isExecutableFile(path);
        return p;
    }
    p.path = p.folder + "*";
    std::error_code ec;
    std::vector<fs::path> candidates;
    // The scan ends at the first error, so a missing folder leaves no candidates and path stays at
    // the folder pattern.
    for (fs::directory_iterator it(p.folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (isExecutableFile(it->path()))
            candidates.push_back(it->path());
    }
    // Sorting makes the choice the first by full path, not by directory order.
    std::sort(candidates.begin(), candidates.end());
    if (!candidates.empty()) {
        p.path = candidates.front().string();
        p.found = true;
    }
    return p;
}

app::Notice noUpdateProgramNotice(const app::Context& ctx, const UpdateProgram& program) {
    Notice n = makeNotice(ctx, NoticeKind::Error, "_Err_NoUpdateProgram");
    n.args = {program.path, program.folder, program.settingsFile};
    for (std::size_t i = 0; i < n.args.size(); ++i)
        n.text = app::fillPlaceholder(n.text, "{" + std::to_string(i) + "}", n.args[i]);
    return n;
}

ProgramValues programValues(const app::Context& ctx, const std::string& file) {
    ProgramValues v;
    if (!file.empty()) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(file, ec);
        // When the path cannot be made absolute, the given one is kept, still normalised; an empty
        // file leaves file empty.
        v.file = (ec ? fs::path(file) : absolute).lexically_normal().string();
    }
    v.port = ctx.printer.currentPort;
    // vid and pid stay empty unless the port string is USB and identifies the printer by its ids.
    if (const auto port = device::parsePortString(ctx.printer.currentPort);
        port && port->kind == device::PortKind::Usb && port->usb.byIds) {
        v.vid = hex4(port->usb.vendorId);
        v.pid = hex4(port->usb.productId);
    }
    return v;
}

std::vector<std::string> fillProgramArguments(const std::vector<std::string>& arguments,
                                              const ProgramValues& values) {
    std::vector<std::string> out;
    out.reserve(arguments.size());
    for (const std::string& a : arguments) {
        // One pass from left to right: a value put in is never looked at again.
        std::string filled;
        // With vid "1234" and pid "abcd", "{vid}:{pid}" becomes "1234:abcd"; a brace that starts
        // none of the four names is copied one character at a time.
        for (std::size_t i = 0; i < a.size();) {
            bool replaced = false;
            for (const auto& [name, value] :
                 {std::pair<std::string_view, const std::string*>{"{file}", &values.file},
                  {"{vid}", &values.vid},
                  {"{pid}", &values.pid},
                  {"{port}", &values.port}}) {
                if (a.compare(i, name.size(), name) == 0) {
                    filled += *value;
                    i += name.size();
                    replaced = true;
                    break;
                }
            }
            if (!replaced)
                filled += a[i++];
        }
        out.push_back(std::move(filled));
    }
    return out;
}

StartedProgram startProgram(const std::string& path, const std::vector<std::string>& arguments,
                            bool ownSession) {
    std::vector<std::string> strings;
    strings.push_back(path);
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into strings, which gets no more elements after this, so the pointers stay valid
    // through the spawn; argv[0] is the path and the list ends with nullptr.
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (ownSession)
        flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);
    // The program starts with no signal blocked and every signal at its default.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attr, &all);

    StartedProgram started;
    pid_t pid = -1;
    // posix_spawn uses the path as given, with no PATH search, and passes this process's
    // environment; it returns an error number instead of setting errno, so on failure pid stays -1
    // and ok() is false.
    const int rc = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        started.error = rc;
        return started;
    }
    started.pid = pid;
    return started;
}

int waitForProgram(int pid) {
    int status = 0;
    // Waiting is retried when a signal interrupts it; any other error gives -1.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

void releaseProgram(int pid) {
    // The detached thread blocks until the program ends and reaps it, so it does not stay a
    // zombie; pid <= 0 is skipped because waitpid would then wait for other children.
    if (pid > 0)
        std::thread([pid] { waitForProgram(pid); }).detach();
}

}  // namespace vexa::downloads
