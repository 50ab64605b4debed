// The support report: what support asks for when a printer cannot be
// reached, gathered in one go (vexa-cli diagnose). It holds nothing secret:
// no environment, no file contents beyond the log's last lines, and in
// those the values after password-like names are hidden.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/context.h"
#include "app/printer_list.h"
#include "device/ports/usb.h"

namespace vexa::support {

// A device file and what the running user may do with it.
struct DeviceAccess {
    std::string path;
    bool exists = false;
    std::string mode;  // "crw-rw----"
    std::string owner, group;
    bool readable = false, writable = false;  // for this user, now
};

struct UsbDeviceReport {
    device::UsbDeviceInfo info;
    std::string text;  // usbDeviceText
    bool printer = false;
    std::vector<std::string> models;  // of the USB table
    std::string portString;           // printers only: the string that names it
    std::map<int, std::string> drivers;
    DeviceAccess node;              // /dev/bus/usb/BBB/DDD
    std::vector<std::string> tags;  // the udev tags of the node ("uaccess", …)
};

struct DataFileReport {
    std::string name;
    std::string state;  // "as shipped", "changed", "missing", "own" (not shipped)
};

struct Diagnosis {
    std::string programVersion;
    std::string layout;  // "installed" or "build tree"
    app::Folders folders;
    std::string languageFileVersion;  // [Global] _Version of the language file
    std::string dataSetDigest;        // CRC of the shipped files, 8 hex digits
    std::vector<DataFileReport> dataFiles;
    bool commandsLibrary = false, languageLibrary = false;

    std::string printerListPath;
    std::vector<app::PrinterRecord> printers;

    bool usbAvailable = false;
    std::string usbError;
    std::vector<UsbDeviceReport> usb;

    std::vector<DeviceAccess> serialPorts, parallelPorts;
    std::string serialError;

    std::string user;
    std::vector<std::string> groups;            // of this process
    std::map<std::string, bool> neededGroups;   // "lp", "dialout": member now
    std::map<std::string, bool> groupsAtLogin;  // the same from the group database

    std::vector<std::string> udevRuleFiles;  // the rule files found
    bool udevRuleActive = false;             // one lies where udev reads rules

    std::string logFile;  // the newest log file, empty when none
    std::vector<std::string> logLines;
};

// Where the report looks; tests point it at folders of their own.
struct DiagnoseSources {
    device::UsbBackend* usb = nullptr;  // null: USB not looked at
    std::filesystem::path sysfsRoot = "/sys/";
    std::filesystem::path devRoot = "/dev/";
    std::filesystem::path udevDataDir = "/run/udev/data/";
    // Where udev reads rules; the installation's own folder is looked at too.
    std::vector<std::filesystem::path> udevRuleDirs = {
        "/etc/udev/rules.d/", "/run/udev/rules.d/", "/usr/lib/udev/rules.d/", "/lib/udev/rules.d/"};
    bool listSerialPorts = true;  // through libserialport
    std::size_t logLines = 20;
};

inline constexpr const char* kUdevRuleName = "70-vexa-utility.rules";

Diagnosis diagnose(app::Context& ctx, const std::string& programVersion,
                   const DiagnoseSources& sources = {});

DeviceAccess accessOf(const std::string& path);

// The value after a password-like name ("password", "pwd", "psk", "secret",
// "passphrase") replaced by "(hidden)".
std::string hideSecrets(const std::string& line);

}  // namespace vexa::support
