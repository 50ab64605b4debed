// The command line: global options, the terminal Ui and the command registry.
// Each command lives in its own file (cmd_*.cpp) and registers itself with
// VEXA_CLI_COMMAND; main() parses, builds the context and runs the chosen one.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/context.h"
#include "app/numbers.h"
#include "app/ui.h"

namespace vexa::cli {

enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// Row numbers of the printer list: from 1; a larger row than the list has
// is a failure of the run (the list is shorter), not of the usage.
inline constexpr long long kMaxRow = 2147483647;
inline constexpr const char* kRowWords = "a row of the printer list: rows are numbered from 1";

struct GlobalOptions {
    std::string filesDir;  // empty: files/ beside the program
    int printer = 1;       // row of the printer list, from 1
    std::string model;     // instead of a list row
    std::string port = "USB";
    bool portGiven = false;
    std::string lang;
    bool yes = false;
    bool json = false;
    bool verbose = false;
    // The desktop program's own arguments ("-CN", "-SwitchDealer" …), in order,
    // with the program path first as the desktop program sees them.
    std::vector<std::string> programArgs;
};

// Questions are answered OK with --yes; otherwise Cancel, unless standard
// input is a terminal, where the user is asked.
class TerminalUi final : public app::Ui {
  public:
    explicit TerminalUi(const GlobalOptions& opts) : opts_(opts) {}
    void showInfo(const std::string& text) override;
    void showError(const std::string& text) override;
    bool askOkCancel(const std::string& text) override;
    bool inputBox(const std::string& title, const std::string& prompt, std::string& value) override;
    void progress(const std::string& text, long long done, long long total) override;

  private:
    const GlobalOptions& opts_;
};

class Cli {
  public:
    Cli();
    int run(int argc, char** argv);

    GlobalOptions opts;
    // The context, created on first use from the global options.
    app::Context& context();
    TerminalUi& ui() { return ui_; }

    // Set by a command's parse callback: what runs after parsing.
    std::function<int()> action;
    // The function button of the main window that this command stands for
    // (e.g. "Button2"); when the model's catalogue entry does not show it,
    // the device session says so on standard error and goes on.
    std::string functionButton;
    // A failure's code for the JSON error document ("not-stored"); empty:
    // "failed" or "usage" by the exit status.
    std::string errorCode;
    // The language and the catalogue are set up (startedContext).
    bool started = false;

    CLI::App& app() { return app_; }

  private:
    CLI::App app_;
    TerminalUi ui_;
    std::unique_ptr<app::Context> ctx_;
};

// For arguments the parser refused: "unknown command 'frob' for 'vexa-cli
// pictures'; did you mean 'print'?" (or the same for a long option) when a
// word names no command or option where one is expected; empty otherwise.
std::string unknownWordHint(const CLI::App& top, const std::vector<std::string>& args);

// The JSON document of a run that ends without a result of its own:
// {"ok": false, "error": {"code": CODE, "message": MESSAGE}} on one line.
void printJsonError(const std::string& code, const std::string& message);

// A whole-number option or argument, read with app::parseNumber (decimal or
// 0x hex). A value that is no number or lies outside min..max is a usage
// error; its message says what is allowed: rangeWords when given ("a row
// number: rows count from 1"), else "a number from MIN to MAX".
template <typename T>
CLI::Option* addNumber(CLI::App* app, const std::string& name, T& target, long long min,
                       long long max, const std::string& description,
                       const std::string& rangeWords = {});
CLI::Validator numberValidator(long long min, long long max, const std::string& rangeWords);

template <typename T>
CLI::Option* addNumber(CLI::App* app, const std::string& name, T& target, long long min,
                       long long max, const std::string& description,
                       const std::string& rangeWords) {
    return app
        ->add_option_function<std::string>(
            name,
            [&target, min, max](const std::string& value) {
                target = static_cast<T>(app::parseNumber(value, min, max).value);
            },
            description)
        ->check(numberValidator(min, max, rangeWords));
}

// Adds one command (or a group) to the command line.
using CommandSetup = std::function<void(Cli&)>;
struct CommandRegistration {
    CommandRegistration(int order, CommandSetup setup);
};
std::vector<std::pair<int, CommandSetup>>& commandRegistry();

#define VEXA_CLI_CONCAT2(a, b) a##b
#define VEXA_CLI_CONCAT(a, b) VEXA_CLI_CONCAT2(a, b)
// VEXA_CLI_COMMAND(order, [](Cli& cli) { auto* sub = cli.app().add_subcommand(...); ... });
#define VEXA_CLI_COMMAND(order, setup)                                                        \
    static const ::vexa::cli::CommandRegistration VEXA_CLI_CONCAT(vexaCliCommand_, __LINE__)( \
        order, setup)

}  // namespace vexa::cli
