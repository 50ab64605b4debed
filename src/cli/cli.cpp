/*
 * Builds and runs the command line. The Cli constructor declares the global options, then calls
 * every registered command setup in order of its number and rewrites value labels for the help.
 * run() sets aside the desktop program's own arguments and parses the rest; when the parser
 * refuses a word, unknownWordHint names the closest command or option. The chosen command's action
 * runs inside a ProfileReadScope. With --json, standard output and standard error are watched, so
 * a failing run that printed nothing still prints one JSON error document. TerminalUi answers the
 * application's questions from --yes, from the terminal, or with Cancel.
 */
#include "cli.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <streambuf>

#include "app/folders.h"
#include "app/fs_utils.h"
#include "app/profile.h"
#include "app/text_utils.h"
#include "offered_commands.h"

namespace vexa::cli {

namespace {

// Arguments the desktop program takes as they are; the command line accepts
// them too, so one launcher line serves both.
bool isProgramArgument(const std::string& a) {
    // Matching is exact and case-sensitive: "-cn" is not taken here and goes to the parser like
    // any other word.
    static const char* known[] = {"-CN",
                                  "-EN",
                                  "-TW",
                                  "-JP",
                                  "-RU",
                                  "-PT",
                                  "-ES",
                                  "-SwitchDealer",
                                  "-SwitchTechnical",
                                  "-SwitchCustomerServicePeople",
                                  "-SwitchProgrammer"};
    return std::any_of(std::begin(known), std::end(known), [&](const char* k) { return a == k; });
}

// A stream's buffer in front of its real one: everything goes through
// unchanged, and is counted (standard output) or also kept (standard error),
// so that a --json run that printed no document can still print one.
class WatchedBuffer final : public std::streambuf {
  public:
    // Installs itself as the stream's buffer at once; the destructor puts the real one back, so
    // the watch lasts exactly as long as the object.
    WatchedBuffer(std::ostream& stream, bool keep)
        : stream_(stream), target_(stream.rdbuf()), keep_(keep) {
        stream_.rdbuf(this);
    }
    ~WatchedBuffer() override { stream_.rdbuf(target_); }
    WatchedBuffer(const WatchedBuffer&) = delete;
    WatchedBuffer& operator=(const WatchedBuffer&) = delete;

    std::size_t count() const { return count_; }
    const std::string& kept() const { return kept_; }

  protected:
    // No put area is ever set, so each single-character write reaches this method; an EOF argument
    // is only a flush request and is answered with not_eof.
    int overflow(int c) override {
        if (c == traits_type::eof())
            return traits_type::not_eof(c);
        const char ch = static_cast<char>(c);
        xsputn(&ch, 1);
        return c;
    }
    // The count covers every byte handed over, whether or not the real buffer accepted it, so any
    // output at all counts as a printed result.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        count_ += static_cast<std::size_t>(n);
        // The last 4 KB are plenty for an error message.
        if (keep_) {
            kept_.append(s, static_cast<std::size_t>(n));
            // Trimming waits until 8192 bytes and then keeps the last 4096. For example, at 8200
            // it erases 4104, so the cost is paid about once per 4 KB and memory stays bounded.
            if (kept_.size() > 8192)
                kept_.erase(0, kept_.size() - 4096);
        }
        return target_->sputn(s, n);
    }
    // Forwarding sync lets std::endl and flush reach the real stream.
    int sync() override { return target_->pubsync(); }

  private:
    std::ostream& stream_;
    std::streambuf* target_;
    bool keep_;
    std::size_t count_ = 0;
    std::string kept_;
};

// Strips trailing newlines, spaces and carriage returns, but only spaces and newlines at the
// front. For example, "\n  port failed\r\n" becomes "port failed".
std::string trimmedLines(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    const auto first = text.find_first_not_of(" \n");
    return first == std::string::npos ? std::string() : text.substr(first);
}

// Checked before parsing, so a usage error can also be reported as JSON. Only the exact word
// "--json" counts.
bool asksForJson(const std::vector<std::string>& args) {
    return std::find(args.begin(), args.end(), "--json") != args.end();
}

// Edit distance (insertions, deletions, substitutions, swaps of neighbours).
std::size_t editDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i letters of a and the first j letters of b. The
    // swap case lets "pritn" reach "print" in 1 step instead of 2.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The name closest to `word`, when it is close enough to be what was meant
// (a slip of a third of its letters at most, or a name it begins).
std::string closestName(const std::string& word, const std::vector<std::string>& names) {
    std::string best;
    // A name is accepted only below this limit. For "--prnter" (8 letters) the limit is 8/3+1 = 3,
    // so distance 2 still counts; a 2-letter word has limit 2.
    std::size_t bestDistance = std::max<std::size_t>(1, word.size() / 3) + 1;
    for (const std::string& name : names) {
        std::size_t distance = editDistance(word, name);
        // A word of two or more letters that begins a name counts as distance 1. Because the
        // comparison below is strict, the first name wins a tie.
        if (word.size() >= 2 && name.rfind(word, 0) == 0)
            distance = std::min<std::size_t>(distance, 1);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = name;
        }
    }
    return best;
}

std::vector<std::string> subcommandNames(const CLI::App& app) {
    std::vector<std::string> names;
    // Unnamed subcommands, such as option groups, and disabled ones are never offered as
    // suggestions.
    for (const CLI::App* sub : app.get_subcommands(
             [](const CLI::App* a) { return !a->get_name().empty() && !a->get_disabled(); }))
        names.push_back(sub->get_name());
    return names;
}

const CLI::App* findSubcommand(const CLI::App& app, const std::string& name) {
    for (const CLI::App* sub :
         app.get_subcommands([&name](const CLI::App* a) { return a->get_name() == name; }))
        return sub;
    return nullptr;
}

// Long options of `app` and of the commands above it (their options reach
// down), as "--name".
std::vector<std::string> longOptionNames(const std::vector<const CLI::App*>& chain) {
    std::vector<std::string> names;
    for (const CLI::App* app : chain)
        for (const CLI::Option* o : app->get_options())
            for (const std::string& l : o->get_lnames())
                names.push_back("--" + l);
    return names;
}

const CLI::Option* findLongOption(const std::vector<const CLI::App*>& chain,
                                  const std::string& name) {
    // The search goes from the innermost command outward, so a subcommand's option hides a
    // parent's option with the same long name.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const CLI::Option* o : (*it)->get_options())
            for (const std::string& l : o->get_lnames())
                if ("--" + l == name)
                    return o;
    return nullptr;
}

bool takesPositionals(const CLI::App& app) {
    return !app.get_options([](const CLI::Option* o) { return o->get_positional(); }).empty();
}

// The help names a value by what it is ("--printer N", "BANK 0-255"), not
// by the parser's type ("TEXT:N"); a positional's own name says enough.
void plainValueLabels(CLI::App& app) {
    // Only labels starting with "TEXT" are rewritten; the part after "TEXT:" becomes the label. A
    // positional whose label repeats its name gets none, and an option left without a label gets
    // "TEXT".
    for (CLI::Option* o : app.get_options()) {
        const std::string full = o->get_type_name();
        if (full.rfind("TEXT", 0) != 0)
            continue;
        std::string label = full.size() > 5 && full[4] == ':' ? full.substr(5) : std::string();
        // The validators' words are now in the label.
        for (int i = 0;; ++i) {
            // Validator descriptions are cleared by index until get_validator throws
            // OptionNotFound, which is the only way this loop ends.
            try {
                o->get_validator(i)->description("");
            } catch (const CLI::OptionNotFound&) {
                break;
            }
        }
        if (o->get_positional() && label == o->get_name())
            label.clear();
        else if (label.empty() && !o->get_positional())
            label = "TEXT";
        o->type_name(label);
    }
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; }))
        plainValueLabels(*sub);
}

// "pictures", "rfid read"; "vexa-cli" for the program itself.
std::string commandPath(const std::vector<const CLI::App*>& chain) {
    std::string path;
    // chain[0] is the program itself and is skipped, so the path names only subcommands.
    for (std::size_t i = 1; i < chain.size(); ++i)
        path += (path.empty() ? "" : " ") + chain[i]->get_name();
    return path.empty() ? "vexa-cli" : path;
}

}  // namespace

std::string unknownWordHint(const CLI::App& top, const std::vector<std::string>& args) {
    // Replays the arguments as the parser reads them, growing the chain of commands entered, and
    // stops at the first word that fits nowhere.
    std::vector<const CLI::App*> chain = {&top};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // After "--" every word is a positional value, so nothing beyond it can be a misspelt
        // command.
        if (a == "--")
            break;
        if (a.rfind("--", 0) == 0) {
            const std::string name = a.substr(0, a.find('='));
            const CLI::Option* o = findLongOption(chain, name);
            if (!o) {
                const std::string near = closestName(name, longOptionNames(chain));
                return "unknown option '" + name + "' for '" + commandPath(chain) + "'" +
                       (near.empty() ? std::string() : "; did you mean '" + near + "'?");
            }
            // A value given as a separate word is skipped. In "--printer 3 prnt", "3" is not taken
            // for a command, and "prnt" is then checked.
            if (o->get_expected_min() > 0 && a.find('=') == std::string::npos)
                ++i;  // its value
            continue;
        }
        // A lone "-" is still treated as a word.
        if (a.size() > 1 && a[0] == '-')
            continue;  // a short option or a negative number
        const CLI::App& cur = *chain.back();
        if (const CLI::App* sub = findSubcommand(cur, a)) {
            chain.push_back(sub);
            continue;
        }
        const auto names = subcommandNames(cur);
        // The word may be a value: the command has no subcommands, or it accepts positionals, so
        // no hint is given.
        if (names.empty() || takesPositionals(cur))
            continue;
        const std::string near = closestName(a, names);
        return "unknown command '" + a + "' for '" + commandPath(chain) + "'" +
               (near.empty() ? std::string() : "; did you mean '" + near + "'?");
    }
    return {};
}

void printJsonError(const std::string& code, const std::string& message) {
    // ordered_json keeps "ok" before "error" in the printed line.
    nlohmann::ordered_json j;
    j["ok"] = false;
    j["error"] = {{"code", code}, {"message", message}};
    std::cout << j.dump() << std::endl;
}

void TerminalUi::showInfo(const std::string& text) {
    std::cout << text << std::endl;
}

void TerminalUi::showError(const std::string& text) {
    std::cerr << text << std::endl;
}

bool TerminalUi::askOkCancel(const std::string& text) {
    // --yes is checked before the terminal, so scripted runs never block on input.
    if (opts_.yes)
        return true;
    if (!::isatty(STDIN_FILENO)) {
        std::cerr << text << " -> Cancel (use --yes to answer OK)" << std::endl;
        return false;
    }
    std::cerr << text << " [ok/Cancel] " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer))
        return false;
    // Blanks are trimmed and case is ignored. Anything other than ok, o, y or yes (including an
    // empty line or end of input) means Cancel.
    answer = app::toLowerAscii(app::trimBlanks(answer));
    return answer == "ok" || answer == "o" || answer == "y" || answer == "yes";
}

bool TerminalUi::inputBox(const std::string& title, const std::string& prompt, std::string& value) {
    // Without a terminal the value is left untouched and false is returned; end of input also
    // gives false.
    if (!::isatty(STDIN_FILENO))
        return false;
    std::cerr << (title.empty() ? "" : title + ": ") << prompt << " " << std::flush;
    return static_cast<bool>(std::getline(std::cin, value));
}

void TerminalUi::progress(const std::string& text, long long done, long long total) {
    if (!opts_.verbose)
        return;
    // With a known total the line reads "text done/total"; with no total, only a non-empty text is
    // printed.
    if (total > 0)
        std::cerr << text << " " << done << "/" << total << std::endl;
    else if (!text.empty())
        std::cerr << text << std::endl;
}

CLI::Validator numberValidator(long long min, long long max, const std::string& rangeWords) {
    return CLI::Validator(
        [min, max, rangeWords](std::string& value) -> std::string {
            const app::ParsedNumber n = app::parseNumber(value, min, max);
            if (n)
                return {};
            if (n.error == app::NumberError::OutOfRange && !rangeWords.empty())
                return "'" + value + "' is not " + rangeWords;
            return app::describeNumberError(value, n, min, max);
        },
        rangeWords.empty() ? std::to_string(min) + "-" + std::to_string(max) : "N");
}

std::vector<std::pair<int, CommandSetup>>& commandRegistry() {
    // A function-local static, so registrations made by static objects in other files find it
    // constructed whatever the initialization order.
    static std::vector<std::pair<int, CommandSetup>> registry;
    return registry;
}

CommandRegistration::CommandRegistration(int order, CommandSetup setup) {
    commandRegistry().emplace_back(order, std::move(setup));
}

Cli::Cli()
    : app_("Vexa Label Utility command line: look after Vexa label printers.", "vexa-cli"),
      ui_(opts) {
    // ui_ keeps a reference to opts, so the values parsed later (--yes, --verbose) are what
    // TerminalUi reads.
    app_.set_version_flag("--version", std::string("vexa-cli ") + VEXA_VERSION);
    app_.add_option("--files", opts.filesDir,
                    "Data folder (default: $VEXA_FILES_DIR, else files/ beside the program, or "
                    "~/.config/vexa-utility/ when installed)")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                // An empty name would quietly mean the default folder.
                return value.empty() ? "the data folder must be named" : std::string();
            },
            "FOLDER"));
    addNumber(&app_, "--printer", opts.printer, 1, kMaxRow, "Row N (from 1) of the printer list",
              kRowWords);
    app_.add_option("--model", opts.model, "Use this model instead of a printer list row");
    app_.add_option("--port", opts.port,
                    "Port string with --model: USB (the first USB printer), "
                    "USB,VID_xxxx&PID_yyyy[,SERIAL], USB,<bus>-<port path>, "
                    "NET,<address>[:port], <device>,BAUDRATE_<rate>, or a parallel device "
                    "(default USB)")
        ->each([this](const std::string&) { opts.portGiven = true; });
    app_.add_option("--lang", opts.lang, "Language identifier, e.g. 1033 or 2052")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                // Identifiers are Windows language numbers written in decimal.
                const auto n = app::parseDecimal(value);
                // Signs and spaces are refused explicitly; the accepted range is 1 to 65535.
                if (n && *n > 0 && *n <= 0xFFFF && value.find_first_of("+- ") == std::string::npos)
                    return {};
                return "'" + value +
                       "' is not a language identifier (a decimal number such as "
                       "1033 or 2052)";
            },
            "ID"));
    app_.add_flag("--yes", opts.yes, "Answer OK to every question");
    app_.add_flag("--json", opts.json, "Print results as JSON");
    app_.add_flag("--verbose", opts.verbose,
                  "Print every byte written to and read from the printer, as hex, on stderr");
    // Zero commands are allowed, so an empty command line still parses and run() then prints the
    // help.
    app_.require_subcommand(0, 1);
    app_.footer(
        "The desktop program's arguments (-CN, -EN, -TW, -JP, -RU, -PT, -ES and the -Switch… "
        "role switches) are accepted as well.\n"
        "Exit status: 0 done, 1 the device or file operation failed, 2 wrong usage.");

    auto& registry = commandRegistry();
    // Lower numbers come first; stable_sort keeps equal numbers in the order they registered.
    std::stable_sort(registry.begin(), registry.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [order, setup] : registry)
        setup(*this);
    // Runs after every command is added, so their options are relabelled too.
    plainValueLabels(app_);
}

app::Context& Cli::context() {
    // Built on first use, after parsing, so --files and --verbose are already known. A seeding
    // failure is reported, but the context is still created.
    if (!ctx_) {
        app::Folders folders = app::decideFolders(app::executableDir(), opts.filesDir);
        // Installed: the user's data folder is seeded from the shipped data set.
        if (const app::SeedReport seeded = app::prepareFolders(folders); !seeded.ok())
            std::cerr << "vexa-cli: " << seeded.error << std::endl;
        ctx_ = std::make_unique<app::Context>(std::move(folders), ui_);
        if (opts.verbose) {
            ctx_->wireTrace = [](const std::string& line) { std::cerr << line << std::endl; };
        }
    }
    return *ctx_;
}

int Cli::run(int argc, char** argv) {
    std::vector<std::string> args;
    // The program path comes first, as the desktop program sees it.
    opts.programArgs.push_back(argc > 0 ? argv[0] : "vexa-cli");
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (isProgramArgument(a))
            opts.programArgs.push_back(a);
        else
            args.push_back(a);
    }
    const bool json = asksForJson(args);
    // CLI11 consumes the vector it is given, so the hint works from this copy in the original
    // order.
    const std::vector<std::string> given = args;  // the parser consumes args
    std::reverse(args.begin(), args.end());       // CLI11 takes them in reverse order
    try {
        app_.parse(args);
    } catch (const CLI::Success& e) {
        // --help and --version arrive as Success; exit prints the text and returns its status.
        return app_.exit(e);
    } catch (const CLI::ParseError& e) {
        // A mistyped command or option is named, with the nearest one.
        const std::string hint = unknownWordHint(app_, given);
        // Without a hint, CLI11's own message is printed. Either way the status is kExitUsage.
        if (hint.empty())
            app_.exit(e);
        else
            std::cerr << hint << "\nRun with --help for more information." << std::endl;
        if (json)
            printJsonError("usage", hint.empty() ? std::string(e.what()) : hint);
        return kExitUsage;
    }
    // No command was chosen, or the chosen one set no action.
    if (!action) {
        std::cout << app_.help();
        return kExitUsage;
    }
    // The function button the chosen command stands for ("action NAME" sets
    // its own when it runs).
    if (const auto chosen = app_.get_subcommands(); !chosen.empty())
        functionButton = buttonOfCommand(chosen.front()->get_name());
    // With --json, every run prints exactly one document on standard output:
    // a command that ends without its own (a refusal, a port that did not
    // open) gets {"ok": false, "error": {...}} with what it said on standard
    // error as the message.
    std::optional<WatchedBuffer> out, err;
    // The watch starts only after parsing, so help and usage output above are never counted.
    if (opts.json) {
        out.emplace(std::cout, false);
        err.emplace(std::cerr, true);
    }
    // Starts as failed, so an action that throws leaves the run failed.
    int status = kExitFailed;
    try {
        // A command is one short piece of work: each data file is checked for
        // changes once.
        const app::ProfileReadScope reads;
        status = action();
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        status = kExitFailed;
    }
    // Only a failing run that wrote nothing at all to standard output gets the document; a command
    // that printed its own output is left as it is.
    if (opts.json && status != kExitOk && out->count() == 0) {
        std::string message = trimmedLines(err->kept());
        if (message.empty())
            message = "failed with exit status " + std::to_string(status);
        const std::string code = !errorCode.empty()     ? errorCode
                                 : status == kExitUsage ? "usage"
                                                        : "failed";
        // Both watchers are removed first, so the document goes straight to the real streams.
        out.reset();
        err.reset();
        printJsonError(code, message);
    }
    return status;
}

}  // namespace vexa::cli
