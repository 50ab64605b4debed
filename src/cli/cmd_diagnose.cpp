// vexa-cli diagnose: the support report in one go (support/diagnosis.h).
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "core_setup.h"
#include "support/diagnosis.h"
#include "usb_json.h"

namespace vexa::cli {

namespace {

using nlohmann::ordered_json;

// Builds the support report. The command starts the context, lends a libusb backend to
// support::diagnose as its USB source, and then writes the result as two-space indented JSON or as
// sectioned text. JSON holds every gathered field. Text leaves out USB devices that are neither
// printers nor have a port string, and only counts them. Text also adds hints derived from what
// was found: blocked USB or serial access, and a printer held by usbfs. accessJson and accessText
// render one device node's existence and permissions. The command returns kExitOk whatever the
// report shows.
ordered_json accessJson(const support::DeviceAccess& a) {
    ordered_json j;
    j["path"] = a.path;
    j["exists"] = a.exists;
    // Permission fields appear only for an existing node; a missing one reports just path and
    // exists.
    if (a.exists) {
        j["mode"] = a.mode;
        j["owner"] = a.owner;
        j["group"] = a.group;
        j["readable"] = a.readable;
        j["writable"] = a.writable;
    }
    return j;
}

std::string accessText(const support::DeviceAccess& a) {
    if (!a.exists)
        return a.path + "  (missing)";
    // Readable and writable combine into one of four phrases.
    const char* rights = a.readable && a.writable ? "read, write"
                         : a.readable             ? "read only"
                         : a.writable             ? "write only"
                                                  : "no access";
    // Shape: path, mode, owner:group, then the rights phrase in parentheses.
    return a.path + "  " + a.mode + " " + a.owner + ":" + a.group + "  (" + rights + ")";
}

ordered_json toJson(const support::Diagnosis& d) {
    ordered_json j;
    j["program"] = {{"version", d.programVersion}, {"layout", d.layout}};
    const app::Folders& f = d.folders;
    j["folders"] = {{"program", f.exeDir.string()},
                    {"data", f.filesDir.string()},
                    {"shipped_data", f.shippedFilesDir.string()},
                    {"optional_libraries", (f.libraryDir / "PrtDll/").string()},
                    {"results", f.resultDir.string()},
                    {"state", f.stateDir.string()},
                    {"work_files", f.cacheDir.string()}};
    ordered_json files = ordered_json::array();
    for (const auto& file : d.dataFiles)
        files.push_back({{"name", file.name}, {"state", file.state}});
    j["data_set"] = {{"language_file_version", d.languageFileVersion},
                     {"shipped_digest", d.dataSetDigest},
                     {"files", files}};
    j["optional_libraries"] = {{"commands", d.commandsLibrary}, {"language", d.languageLibrary}};
    ordered_json printers = ordered_json::array();
    for (const auto& p : d.printers)
        printers.push_back(
            {{"model", p.model}, {"port_type", p.portType}, {"port", p.port}, {"notes", p.notes}});
    j["printers"] = {{"file", d.printerListPath}, {"rows", printers}};
    ordered_json usb = ordered_json::array();
    for (const auto& u : d.usb) {
        ordered_json e;
        e["text"] = u.text;
        addUsbIdentity(e, u.info);
        e["printer"] = u.printer;
        e["models"] = u.models;
        if (!u.portString.empty())
            e["port"] = u.portString;
        ordered_json drivers = ordered_json::object();
        // JSON object keys must be strings, so interface numbers become text keys such as "0".
        for (const auto& [iface, driver] : u.drivers)
            drivers[std::to_string(iface)] = driver;
        e["drivers"] = drivers;
        // A node entry appears only when a device path is known.
        if (!u.node.path.empty())
            e["node"] = accessJson(u.node);
        e["udev_tags"] = u.tags;
        usb.push_back(e);
    }
    j["usb"] = {{"available", d.usbAvailable}, {"error", d.usbError}, {"devices", usb}};
    ordered_json serial = ordered_json::array(), parallel = ordered_json::array();
    for (const auto& a : d.serialPorts)
        serial.push_back(accessJson(a));
    for (const auto& a : d.parallelPorts)
        parallel.push_back(accessJson(a));
    j["serial_ports"] = {{"error", d.serialError}, {"ports", serial}};
    j["parallel_ports"] = parallel;
    ordered_json needed = ordered_json::object();
    for (const auto& [group, member] : d.neededGroups)
        needed[group] = {{"now", member}, {"at_next_login", d.groupsAtLogin.at(group)}};
    j["user"] = {{"name", d.user}, {"groups", d.groups}, {"needed_groups", needed}};
    // Installed means at least one rule file was found; whether it is in effect is reported
    // separately.
    j["udev_rule"] = {{"installed", !d.udevRuleFiles.empty()},
                      {"in_effect", d.udevRuleActive},
                      {"files", d.udevRuleFiles}};
    j["log"] = {{"file", d.logFile}, {"last_lines", d.logLines}};
    return j;
}

void printText(const support::Diagnosis& d) {
    std::ostream& o = std::cout;
    const app::Folders& f = d.folders;
    o << "Vexa Label Utility " << d.programVersion << " (" << d.layout << ")\n";
    o << "\nFolders\n"
      << "  program             " << f.exeDir.string() << "\n"
      << "  data                " << f.filesDir.string() << "\n"
      << "  shipped data        " << f.shippedFilesDir.string() << "\n"
      << "  optional libraries  " << (f.libraryDir / "PrtDll/").string() << "  (commands library "
      << (d.commandsLibrary ? "loaded" : "absent") << ", language library "
      << (d.languageLibrary ? "loaded" : "absent") << ")\n"
      << "  results             " << f.resultDir.string() << "\n"
      << "  work files          " << f.cacheDir.string() << "\n";
    o << "\nData set: language file "
      << (d.languageFileVersion.empty() ? "?" : d.languageFileVersion) << ", shipped files "
      << d.dataSetDigest << "\n";
    // Only files not in their shipped state are listed.
    for (const auto& file : d.dataFiles)
        if (file.state != "as shipped")
            o << "  " << file.name << ": " << file.state << "\n";
    o << "\nPrinters (" << d.printerListPath << ")\n";
    if (d.printers.empty())
        o << "  none\n";
    // Rows are numbered from 1 in list order.
    int row = 0;
    for (const auto& p : d.printers)
        o << "  " << ++row << "  " << p.model << "  " << p.portType << "  " << p.port
          << (p.notes.empty() ? "" : "  " + p.notes) << "\n";
    o << "\nUSB\n";
    if (!d.usbAvailable)
        o << "  not available: " << d.usbError << "\n";
    else if (d.usb.empty())
        o << "  no devices\n";
    for (const auto& u : d.usb) {
        if (!u.printer && u.portString.empty())
            continue;  // other devices only in --json
        o << "  " << u.text << (u.printer ? "  [printer]" : "") << "\n";
        o << "      port " << u.portString;
        if (!u.models.empty()) {
            o << "  model";
            for (const auto& m : u.models)
                o << " " << m;
        }
        if (!u.info.serial.empty())
            o << "  serial " << u.info.serial;
        o << "\n      drivers:";
        if (u.drivers.empty())
            o << " none";
        for (const auto& [iface, driver] : u.drivers)
            o << " interface " << iface << " " << driver;
        o << "\n";
        if (!u.node.path.empty()) {
            o << "      node " << accessText(u.node) << "  udev tags:";
            for (const auto& t : u.tags)
                o << " " << t;
            o << (u.tags.empty() ? " none" : "") << "\n";
        }
    }
    if (d.usbAvailable) {
        // Counts exactly the devices skipped above, so the text report still says how many it left
        // out.
        const auto others = std::count_if(d.usb.begin(), d.usb.end(), [](const auto& u) {
            return !u.printer && u.portString.empty();
        });
        if (others > 0)
            o << "  (" << others << " other devices: see --json)\n";
    }
    o << "\nSerial ports\n";
    if (!d.serialError.empty())
        o << "  cannot be listed: " << d.serialError << "\n";
    else if (d.serialPorts.empty())
        o << "  none\n";
    for (const auto& a : d.serialPorts)
        o << "  " << accessText(a) << "\n";
    o << "\nParallel and printer ports\n";
    if (d.parallelPorts.empty())
        o << "  none\n";
    for (const auto& a : d.parallelPorts)
        o << "  " << accessText(a) << "\n";
    o << "\nUser " << d.user << ", groups:";
    for (const auto& g : d.groups)
        o << " " << g;
    o << "\n";
    for (const auto& [group, member] : d.neededGroups)
        o << "  " << group << ": " << (member ? "member" : "not a member")
          << (!member && d.groupsAtLogin.at(group) ? " (added: log in again)" : "") << "\n";
    o << "\nudev rule " << support::kUdevRuleName << ": ";
    if (d.udevRuleFiles.empty())
        o << "not installed\n";
    else
        o << (d.udevRuleActive ? "in effect" : "installed, but not where udev reads rules") << "\n";
    for (const auto& file : d.udevRuleFiles)
        o << "  " << file << "\n";
    // What the user can do about what was found.
    std::vector<std::string> hints;
    const bool usbBlocked = std::any_of(d.usb.begin(), d.usb.end(), [](const auto& u) {
        // A device counts as blocked when it is a printer or has a port string, and its node
        // exists but is not writable.
        return (u.printer || !u.portString.empty()) && u.node.exists && !u.node.writable;
    });
    // The two USB hints are exclusive: a rule that is not in effect is named first, and the group
    // advice is given only when the rule is in effect.
    if (usbBlocked && !d.udevRuleActive)
        hints.push_back(
            "A USB printer is out of reach and the udev rule is not in effect: "
            "install the package (or the rule into /usr/lib/udev/rules.d), then "
            "plug the printer in again.");
    else if (usbBlocked)
        hints.push_back(
            "A USB printer is out of reach: without a local session the rule's "
            "uaccess gives nothing; add the user to the group lp (sudo usermod -aG lp " +
            d.user + ") and log in again.");
    const bool serialBlocked = std::any_of(d.serialPorts.begin(), d.serialPorts.end(),
                                           [](const auto& a) { return a.exists && !a.writable; });
    // neededGroups must contain "dialout", or at() throws.
    if (serialBlocked && !d.neededGroups.at("dialout"))
        hints.push_back("Serial ports need the group dialout: sudo usermod -aG dialout " + d.user +
                        ", then log in again.");
    // One hint is added per usbfs-bound interface of a printer, so a printer with two such
    // interfaces gets the hint twice.
    for (const auto& u : d.usb)
        for (const auto& [iface, driver] : u.drivers)
            if (driver == "usbfs" && u.printer)
                hints.push_back("Another program holds " + u.text +
                                " (driver usbfs): a print spooler or ipp-usb; stop it to reach "
                                "the printer.");
    if (!hints.empty()) {
        o << "\nHints\n";
        for (const auto& h : hints)
            o << "  " << h << "\n";
    }
    o << "\nLog";
    // An empty log file name selects the "none" line instead of a list.
    if (d.logFile.empty()) {
        o << ": none (the log is written in developer mode)\n";
    } else {
        o << " (" << d.logFile << ", last lines)\n";
        for (const auto& line : d.logLines)
            o << "  " << line << "\n";
    }
    o << std::flush;
}

int runDiagnose(Cli& cli) {
    app::Context& ctx = startedContext(cli);
    auto usb = device::makeLibusbBackend();
    support::DiagnoseSources sources;
    // The backend is only borrowed: usb owns it and outlives the diagnose call.
    sources.usb = usb.get();
    const support::Diagnosis d = support::diagnose(ctx, VEXA_VERSION, sources);
    if (cli.opts.json)
        std::cout << toJson(d).dump(2) << std::endl;
    else
        printText(d);
    return kExitOk;
}

}  // namespace

VEXA_CLI_COMMAND(90, [](Cli& cli) {
    auto* diagnose = cli.app().add_subcommand(
        "diagnose",
        "Support report: version, data set, printer list, USB devices with their ids and drivers, "
        "serial and parallel ports with their permissions, the udev rule, the log's last lines "
        "(nothing secret)");
    diagnose->fallthrough();
    diagnose->callback([&cli] { cli.action = [&cli] { return runDiagnose(cli); }; });
});

}  // namespace vexa::cli
