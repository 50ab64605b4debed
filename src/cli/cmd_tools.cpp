// vexa-cli print-text, scan-test, rfid: the test-text windows, the scan
// test and the RFID settings window; each sends what its window sends for
// the same choices.
#include <iostream>
#include <nlohmann/json.hpp>

#include "app/codepage.h"
#include "catalogue/catalogue.h"
#include "device_session.h"
#include "functions/device_actions.h"
#include "functions/scan_test.h"
#include "functions/test_text.h"
#include "lang/language.h"
#include "notice_output.h"
#include "tool_support.h"
#include "tools/rfid.h"

namespace vexa::cli {

namespace {

using nlohmann::ordered_json;

// The notices as the terminal shows them; with --json the information
// ones are kept for the document. Returns the kept texts.
std::vector<std::string> printNotices(Cli& cli, const app::Notices& notices) {
    NoticeOutput out(cli.ui(), cli.opts.json);
    out.print(notices);
    return out.infos;
}

// The text of the first notice whose kind is a failure, or an empty string when there is none.
std::string firstFailure(const app::Notices& notices) {
    for (const app::Notice& n : notices)
        if (app::isFailure(n.kind))
            return n.text;
    return {};
}

// ---- print-text -------------------------------------------------------------

struct PrintTextOptions {
    std::vector<std::string> lines;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<int> codePage;
    bool dryRun = false;
    bool strict = false;
};

// Each write becomes a text entry when all its bytes are printable and a hex entry otherwise, so
// command bytes stay readable in the JSON.
ordered_json writesJson(const functions::TestTextProgram& program) {
    ordered_json list = ordered_json::array();
    for (const functions::ProgramWrite& w : program.writes) {
        const std::string bytes = toString(w.bytes);
        if (printableText(bytes))
            list.push_back({{"text", bytes}});
        else
            list.push_back({{"hex", app::trimBlanks(app::bytesToHex(w.bytes))}});
    }
    return list;
}

// The same split as writesJson, for the terminal: text writes are shown as lines, the others as
// one hex line each.
void printProgram(const functions::TestTextProgram& program) {
    for (const functions::ProgramWrite& w : program.writes) {
        std::string bytes = toString(w.bytes);
        if (printableText(bytes)) {
            // Shown as lines; the CR of each CR LF is the terminal's business.
            std::string shown;
            // Only a CR directly followed by LF is dropped; a lone CR is kept. Example: A CR LF B
            // is shown as A LF B, and a newline is added because it does not end in one.
            for (std::size_t i = 0; i < bytes.size(); ++i)
                if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
                    shown.push_back(bytes[i]);
            std::cout << shown;
            if (shown.empty() || shown.back() != '\n')
                std::cout << "\n";
        } else {
            std::cout << "hex: " << app::trimBlanks(app::bytesToHex(w.bytes)) << "\n";
        }
    }
    std::cout << std::flush;
}

int runPrintText(Cli& cli, const PrintTextOptions& o) {
    // A line break inside one argument is refused before any session starts, because each argument
    // is one line of the program.
    for (const std::string& line : o.lines)
        if (line.find_first_of("\r\n") != std::string::npos)
            return endWithoutResult(cli, kExitUsage,
                                    "print-text: a LINE holds a line break; give each line as "
                                    "an argument of its own");
    auto s = startDeviceSession(cli);
    if (!s)
        return endWithoutResult(cli, kExitFailed, {});
    app::Context& ctx = *s->ctx;
    if (o.dryRun) {
        // Nothing is sent: the command language comes from the model lists.
        ctx.printer.currentSdk =
            catalogue::catalogueOf(ctx).protocolFromLists(ctx.printer.currentModel);
    } else {
        // Without --dry-run the print-text action runs first. Any outcome other than opening the
        // window stops here.
        const functions::ActionResult r =
            functions::runDeviceAction(s->t(), s->row, functions::DeviceAction::PrintText);
        if (r.outcome != functions::ActionOutcome::OpenWindow) {
            // Only a failed open adds the library's detail to the failure message.
            if (r.outcome == functions::ActionOutcome::OpenFailed)
                printLibraryDetail(s->t().tsplLibrary());
            return endWithoutResult(cli, kExitFailed, firstFailure(r.notices));
        }
        printNotices(cli, r.notices);
    }
    const functions::TestTextWindow window = functions::testTextWindowFor(ctx);
    const functions::TestTextFacts facts = functions::testTextFactsOf(ctx);
    // Every window except the general one is a label window, with size boxes.
    const bool labelWindow = window != functions::TestTextWindow::General;

    functions::TestTextChoices choices;
    Adjustments adjusted;
    // When the window has no size boxes, or hides them for this model, a given value is recorded
    // as unused and left out of the choices. Otherwise the check may correct the value, and the
    // checked value goes into the box.
    auto size = [&](const char* name, const std::optional<int>& given, std::string& box,
                    auto check) {
        if (!given)
            return;
        const std::string typed = std::to_string(*given);
        if (!labelWindow || facts.sizesHidden) {
            adjusted.add(name, typed, "unused",
                         labelWindow ? "the window hides its size boxes for this model"
                                     : "the window of this printer has no size boxes");
            return;
        }
        const functions::CheckedValue c = check(typed);
        if (c.adjusted)
            adjusted.add(name, typed, c.value, c.why);
        // The box takes the checked value whether or not it was adjusted.
        box = c.value;
    };
    size("--width", o.width, choices.width,
         [&](const std::string& t) { return functions::checkLabelWidth(t, facts.paperWidth); });
    size("--height", o.height, choices.height,
         [](const std::string& t) { return functions::checkLabelHeight(t); });
    // The code page must be one of the window's languages; the codes are collected for the refusal
    // message.
    if (o.codePage) {
        bool listed = false;
        std::string codes;
        for (const functions::LanguageItem& item : functions::testTextLanguages(ctx)) {
            listed = listed || item.codePage == *o.codePage;
            codes += (codes.empty() ? "" : ", ") + std::to_string(item.codePage);
        }
        if (!listed)
            return endWithoutResult(cli, kExitUsage,
                                    "--codepage: " + std::to_string(*o.codePage) +
                                        " is not in the window's language list (" + codes + ")");
        // A label window whose language box is hidden or disabled records the code page as not
        // used instead of setting it.
        if (labelWindow && (facts.languageHidden || facts.languageDisabled))
            adjusted.add("--codepage", std::to_string(*o.codePage), "none",
                         "the window's language box is not offered for this model");
        else
            choices.codePage = o.codePage;
    }
    // Every adjustment is reported first. With --strict, refuse decides whether they stop the run,
    // before anything is sent.
    adjusted.report();
    if (adjusted.refuse(o.strict))
        return endWithoutResult(cli, kExitUsage, "print-text: nothing was sent");

    ordered_json j;
    j["window"] = functions::testTextWindowName(window);
    // A dry run builds the program without the printer and prints it; a build that fails is a
    // usage error with the refusal's text.
    if (o.dryRun) {
        const functions::BuiltProgram built =
            functions::previewTestText(facts, window, choices, o.lines);
        if (!built.ok)
            return endWithoutResult(cli, kExitUsage, built.refusal(ctx).text);
        if (cli.opts.json) {
            j["language"] = built.program.language;
            j["writes"] = writesJson(built.program);
            j["adjusted"] = adjusted.json();
            std::cout << j.dump() << std::endl;
        } else {
            printProgram(built.program);
        }
        return kExitOk;
    }

    // The interrupt guard lives until the function returns, so it covers the whole print.
    StopOnInterrupt interrupt(s->t());
    const functions::TestTextResult r = functions::printTestText(s->t(), window, choices, o.lines);
    using functions::TestTextOutcome;
    if (r.outcome != TestTextOutcome::Printed) {
        // Only a failed open or write adds library detail, for the library of the protocol named
        // in facts.
        if (r.outcome == TestTextOutcome::OpenFailed || r.outcome == TestTextOutcome::WriteFailed)
            printLibraryDetail(s->t().library(device::libraryOf(facts.protocol)));
        // An empty text or a refusal comes from the caller's input, so the exit code is the usage
        // code.
        const bool usage =
            r.outcome == TestTextOutcome::EmptyText || r.outcome == TestTextOutcome::Refused;
        return endWithoutResult(cli, usage ? kExitUsage : kExitFailed, firstFailure(r.notices));
    }
    const std::vector<std::string> messages = printNotices(cli, r.notices);
    if (cli.opts.json) {
        j["language"] = r.language;
        j["messages"] = messages;
        j["adjusted"] = adjusted.json();
        std::cout << j.dump() << std::endl;
    }
    return kExitOk;
}

// ---- scan-test --------------------------------------------------------------

struct ScanOptions {
    // Both values stay text; checkScanLabel checks them before the printer is prepared.
    std::string width = "50";
    std::string height = "30";
};

int runScanTestCommand(Cli& cli, const ScanOptions& o) {
    auto s = startDeviceSession(cli);
    if (!s)
        return endWithoutResult(cli, kExitFailed, {});
    app::Context& ctx = *s->ctx;
    const functions::ScanLabel label{o.width, o.height};
    // The label is checked before the tool window is prepared, so a refused size sends nothing.
    if (const auto refusal = functions::checkScanLabel(ctx, label))
        return endWithoutResult(cli, kExitUsage, refusal->text);
    const functions::ActionResult pre =
        functions::prepareToolWindow(s->t(), s->row, functions::ToolWindow::ScanTest);
    if (pre.outcome != functions::ActionOutcome::OpenWindow) {
        if (pre.outcome == functions::ActionOutcome::OpenFailed)
            printLibraryDetail(s->t().tsplLibrary());
        return endWithoutResult(cli, kExitFailed, firstFailure(pre.notices));
    }
    // The interrupt guard is made before waits, so it is destroyed after waits.
    StopOnInterrupt interrupt(s->t());
    device::JobWaits waits(s->t(), waitReporter());
    const functions::ScanResult r = functions::runScanTest(waits, label);
    using functions::ScanOutcome;
    // Every outcome except Printed ends here; Printed goes on to show the scanned lines.
    switch (r.outcome) {
        case ScanOutcome::Printed:
            break;
        case ScanOutcome::NothingScanned:
            // The message gets the attempt count in place of {0}.
            return endWithoutResult(
                cli, kExitFailed,
                app::fillPlaceholder(lang::loadedOrFormText(ctx, "FormScanTest_MSGNothingScanned"),
                                     "{0}", std::to_string(functions::kScanAttempts)));
        case ScanOutcome::Stopped:
            return endWithoutResult(cli, kExitFailed, "scan-test: stopped; the port is closed");
        case ScanOutcome::Refused:
            return endWithoutResult(cli, kExitUsage, firstFailure(r.notices));
        case ScanOutcome::OpenFailed:
            printLibraryDetail(s->t().tsplLibrary());
            return endWithoutResult(cli, kExitFailed, firstFailure(r.notices));
    }
    std::vector<std::string> lines;
    for (const std::string& line : r.lines)
        lines.push_back(app::printerTextToUtf8(line, ctx.options.printerCodePage));
    // A Printed outcome can still carry a failure notice; the lines are still shown, but the exit
    // code is then a failure.
    const bool printed = !app::hasFailure(r.notices);
    printNotices(cli, r.notices);
    if (cli.opts.json) {
        ordered_json j;
        j["text"] = lines;
        j["attempts"] = r.attempts;
        j["printed"] = printed;
        std::cout << j.dump() << std::endl;
    } else {
        for (const std::string& line : lines)
            std::cout << app::escapeForTerminal(line) << "\n";
        std::cout << std::flush;
    }
    return printed ? kExitOk : kExitFailed;
}

// ---- rfid -------------------------------------------------------------------

enum class RfidCommand { Read, Write, Power, Rssi, Version, Calibrate };

// One instance is shared by all rfid subcommands, and each callback sets command before installing
// the action. length and data are text, checked in runRfid before the printer is touched.
struct RfidOptions {
    RfidCommand command = RfidCommand::Read;
    std::string length = "12";
    std::string data;
    bool verify = false;
    // Set only when a VALUE follows power, rssi or version; left unset, the setting is read
    // instead.
    std::optional<std::string> value;
    bool strict = false;
};

// The result of a job: its message and the tag, as text or JSON.
int reportRfid(const Cli& cli, const tools::RfidResult& r,
               ordered_json extra = ordered_json::object()) {
    using tools::RfidOutcome;
    // These outcomes end without a result. The message is the first failure notice, else the first
    // notice, and a stop gets its own text. Refused exits with the usage code, the others with the
    // failure code.
    if (r.outcome == RfidOutcome::OpenFailed || r.outcome == RfidOutcome::SendFailed ||
        r.outcome == RfidOutcome::Stopped || r.outcome == RfidOutcome::Refused) {
        std::string message = firstFailure(r.notices);
        if (message.empty() && !r.notices.empty())
            message = r.notices.front().text;
        if (r.outcome == RfidOutcome::Stopped)
            message = "rfid: stopped; the port is closed";
        return endWithoutResult(cli, r.outcome == RfidOutcome::Refused ? kExitUsage : kExitFailed,
                                message);
    }
    // The last notice is taken as the job's result message, and it is empty when there are no
    // notices.
    const std::string result = r.notices.empty() ? std::string() : r.notices.back().text;
    if (cli.opts.json) {
        ordered_json j;
        j["result"] = result;
        j["data"] = r.data ? ordered_json(*r.data) : ordered_json(nullptr);
        // The keys of extra are added after result and data, e.g. power with the number that was
        // set.
        for (auto& [k, v] : extra.items())
            j[k] = v;
        std::cout << j.dump() << std::endl;
    } else {
        (r.outcome == RfidOutcome::Failed ? std::cerr : std::cout) << result << std::endl;
        if (r.data)
            std::cout << app::escapeForTerminal(*r.data) << std::endl;
    }
    return r.outcome == RfidOutcome::Failed ? kExitFailed : kExitOk;
}

int runRfid(Cli& cli, const RfidOptions& o) {
    auto s = startDeviceSession(cli);
    if (!s)
        return endWithoutResult(cli, kExitFailed, {});
    app::Context& ctx = *s->ctx;
    const tools::RfidModel model = tools::rfidModelOf(ctx);

    // The checks of the window's fields come before the printer is touched.
    std::optional<int> length;
    // A length is needed for read and for a verified write. It is set for exactly the commands
    // that dereference it in the switch below.
    if (o.command == RfidCommand::Read || (o.command == RfidCommand::Write && o.verify)) {
        const tools::CheckedNumber c = tools::checkRfidReadLength(ctx, o.length);
        if (!c.value)
            return endWithoutResult(cli, kExitUsage, c.refusal.text);
        length = c.value;
    }
    std::string data;
    if (o.command == RfidCommand::Write) {
        // Characters the tag cannot take refuse the whole write rather than being removed.
        const tools::FilteredData f = tools::filterRfidData(o.data);
        if (!f.dropped.empty())
            return endWithoutResult(cli, kExitUsage,
                                    "rfid write: \"" + f.dropped +
                                        "\" cannot be written; the tag data takes the digits "
                                        "0-9 and the letters A-Z and a-z only");
        // The limit is checked on the filtered data, not on the text as typed.
        if (f.data.size() > static_cast<std::size_t>(tools::kRfidMaxDataChars))
            return endWithoutResult(cli, kExitUsage,
                                    "rfid write: " + std::to_string(f.data.size()) +
                                        " characters; the tag data holds at most " +
                                        std::to_string(tools::kRfidMaxDataChars));
        Adjustments adjusted;
        // Any difference between the typed and the filtered data is an adjustment, and with
        // --strict it refuses the write.
        if (f.data != o.data)
            adjusted.add("DATA", o.data, f.data, "the window types letters in upper case");
        adjusted.report();
        if (adjusted.refuse(o.strict))
            return endWithoutResult(cli, kExitUsage, "rfid write: nothing was sent");
        data = f.data;
    }
    // A value to set is checked here. The checked number is not kept; the text as typed is what is
    // sent later.
    if ((o.command == RfidCommand::Power || o.command == RfidCommand::Rssi) && o.value) {
        const tools::CheckedNumber c = o.command == RfidCommand::Power
                                           ? tools::checkRfidPower(ctx, *o.value)
                                           : tools::checkRfidRssi(ctx, *o.value);
        if (!c.value)
            return endWithoutResult(cli, kExitUsage, c.refusal.text);
    }
    // The test does not look at VALUE, so even reading the version is refused on a model whose
    // version cannot be set.
    if (o.command == RfidCommand::Version && !model.versionSettable)
        return endWithoutResult(cli, kExitUsage,
                                lang::loadedOrFormText(ctx, "_Err_RfidVersionFixed"));

    // The tool window is prepared only after every field check, so a refused value sends nothing
    // to the printer.
    const functions::ActionResult pre =
        functions::prepareToolWindow(s->t(), s->row, functions::ToolWindow::RfidSettings);
    if (pre.outcome != functions::ActionOutcome::OpenWindow)
        return endWithoutResult(cli, kExitFailed, firstFailure(pre.notices));

    StopOnInterrupt interrupt(s->t());
    device::JobWaits waits(s->t(), waitReporter());
    // Read, write and calibrate report and return here; the three settings break out to the code
    // below.
    switch (o.command) {
        case RfidCommand::Read:
            return reportRfid(cli, tools::rfidRead(waits, *length));
        case RfidCommand::Write:
            return reportRfid(cli, o.verify ? tools::rfidWriteRead(waits, data, *length)
                                            : tools::rfidWrite(waits, data));
        case RfidCommand::Calibrate:
            return reportRfid(cli, tools::rfidCalibrate(waits));
        case RfidCommand::Power:
        case RfidCommand::Rssi:
        case RfidCommand::Version:
            break;
    }
    // key names the setting in the read-failure message and as the JSON field.
    const char* key = o.command == RfidCommand::Power  ? "power"
                      : o.command == RfidCommand::Rssi ? "rssi"
                                                       : "version";
    if (o.value) {
        const tools::RfidSetting setting =
            o.command == RfidCommand::Power  ? tools::RfidSetting::Power
            : o.command == RfidCommand::Rssi ? tools::RfidSetting::Rssi
                                             : tools::RfidSetting::Version;
        ordered_json extra;
        // In JSON, power and RSSI are given as numbers and the version as its trimmed text;
        // std::stoi reads the leading number of the trimmed value.
        const std::string v = app::trimBlanks(*o.value);
        if (o.command == RfidCommand::Version)
            extra[key] = v;
        else
            extra[key] = std::stoi(v);
        // The value sent is *o.value as typed; only the JSON copy is trimmed.
        return reportRfid(cli, tools::rfidSet(waits, setting, *o.value), extra);
    }
    // Without VALUE, all settings are read in one job and the one asked for is picked out.
    const tools::RfidSettings settings = tools::readRfidSettings(waits);
    if (!settings.opened)
        return endWithoutResult(cli, kExitFailed, firstFailure(settings.notices));
    const std::string value = o.command == RfidCommand::Power  ? settings.power
                              : o.command == RfidCommand::Rssi ? settings.rssi
                                                               : settings.version.value_or("");
    // An empty value, including a version the printer did not return, is reported as a read
    // failure.
    if (value.empty())
        return endWithoutResult(
            cli, kExitFailed,
            std::string("rfid ") + key + ": " + lang::loadedOrFormText(ctx, "_Err_ReadData"));
    if (cli.opts.json) {
        ordered_json j;
        j["result"] = nullptr;
        j["data"] = nullptr;
        long long n = 0;
        // A power or RSSI that parses as an integer goes into the JSON as a number; the version
        // always stays text.
        if (o.command != RfidCommand::Version && app::parseInt(value, n))
            j[key] = n;
        else
            j[key] = value;
        std::cout << j.dump() << std::endl;
    } else {
        std::cout << app::escapeForTerminal(value) << std::endl;
    }
    return kExitOk;
}

void addToolCommands(Cli& cli) {
    auto* pt = cli.app().add_subcommand(
        "print-text",
        "Print test text as the print-text button's window does: each LINE one line, in the "
        "printer's command language");
    pt->fallthrough();
    auto po = std::make_shared<PrintTextOptions>();
    pt->add_option("LINE", po->lines, "A line of text (one argument per line)")->required();
    addNumber(pt, "--width", po->width, 0, 999,
              "Label width in mm, checked as the window's box is (10 to the paper width)");
    addNumber(pt, "--height", po->height, 0, 999,
              "Label height in mm, checked as the window's box is (10 to 210)");
    addNumber(pt, "--codepage", po->codePage, 1, 99999,
              "Tick the language box with this code page (65001 UTF-8, 936, 950, 932, 949, "
              "1250-1258, 874)");
    pt->add_flag("--dry-run", po->dryRun,
                 "Print the program (text, or hex where it is not printable) and send nothing; "
                 "the language comes from the model lists");
    pt->add_flag("--strict", po->strict, "Refuse a value the window would correct");
    pt->callback([&cli, po] { cli.action = [&cli, po] { return runPrintText(cli, *po); }; });

    auto* st = cli.app().add_subcommand(
        "scan-test",
        "Scan test: the printer scans, the scanned text is printed on a label and shown here "
        "(exit 1 when nothing was scanned after the last attempt)");
    st->fallthrough();
    auto so = std::make_shared<ScanOptions>();
    st->add_option("--width", so->width,
                   "Label width in mm, a whole number up to 108 (default 50)");
    st->add_option("--height", so->height, "Label height in mm (default 30)");
    st->callback([&cli, so] { cli.action = [&cli, so] { return runScanTestCommand(cli, *so); }; });

    auto* rfid = cli.app().add_subcommand("rfid", "RFID settings: the tag, power, RSSI, version");
    rfid->fallthrough();
    rfid->require_subcommand(1);
    auto ro = std::make_shared<RfidOptions>();
    // run holds its own copy of the shared pointer. Each subcommand's callback sets ro->command
    // and then calls run, which installs the same action.
    auto run = [&cli, ro] { cli.action = [&cli, ro] { return runRfid(cli, *ro); }; };

    auto* read = rfid->add_subcommand("read", "Read the tag (its data on standard output)");
    read->fallthrough();
    read->add_option("--length", ro->length, "Bytes to read, 1 to 12 (default 12)");
    read->callback([ro, run] {
        ro->command = RfidCommand::Read;
        run();
    });
    auto* write = rfid->add_subcommand(
        "write", "Write DATA to the tag (digits and letters; letters go in upper case)");
    write->fallthrough();
    write->add_option("DATA", ro->data, "The data, at most 24 characters")->required();
    write->add_flag("--verify", ro->verify, "Read the tag back after writing and compare");
    write->add_option("--length", ro->length,
                      "Bytes read back with --verify, 1 to 12 (default 12)");
    write->add_flag("--strict", ro->strict, "Refuse lower-case letters instead of raising them");
    write->callback([ro, run] {
        ro->command = RfidCommand::Write;
        run();
    });
    struct Setting {
        const char* name;
        RfidCommand command;
        const char* help;
        const char* valueHelp;
    };
    // power, rssi and version differ only in name, command and help texts, so one loop builds all
    // three.
    for (const Setting& setting :
         {Setting{"power", RfidCommand::Power, "Read or set the transmit power",
                  "The power to set, 0 to 150"},
          Setting{"rssi", RfidCommand::Rssi, "Read or set the RSSI threshold",
                  "The threshold to set, 0 to 255"},
          Setting{"version", RfidCommand::Version,
                  "Read or set the RFID version (models whose version can be set)",
                  "The version text to set"}}) {
        auto* sub = rfid->add_subcommand(setting.name, setting.help);
        sub->fallthrough();
        // The function stores VALUE only when it is given, which leaves ro->value unset for a
        // read.
        sub->add_option_function<std::string>(
            "VALUE", [ro](const std::string& v) { ro->value = v; }, setting.valueHelp);
        // command is copied out because setting lives in a temporary list that ends with the loop,
        // while the callback runs later.
        const RfidCommand command = setting.command;
        sub->callback([ro, run, command] {
            ro->command = command;
            run();
        });
    }
    auto* calibrate = rfid->add_subcommand("calibrate", "Start the RFID calibration");
    calibrate->fallthrough();
    calibrate->callback([ro, run] {
        ro->command = RfidCommand::Calibrate;
        run();
    });
}

}  // namespace

VEXA_CLI_COMMAND(46, addToolCommands);

}  // namespace vexa::cli
