// The support report over an installation in a temporary folder: a scripted
// USB bus, a sysfs, /dev and udev database of its own, a developer log.
#include "support/diagnosis.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "app/fs_utils.h"
#include "test_support.h"

namespace vexa::support {
namespace {

namespace fs = std::filesystem;

// Builds a whole installation in a temporary folder and runs diagnose over it: shipped data, the
// user's copy, a printer list, developer logs, and a sysfs, /dev and udev database of its own.
// ScriptedUsb is a UsbBackend that lists a fixed set of devices and fails every open. usbDevice
// builds a device on bus 1 with a port path, serial and one interface carrying the given class
// code. diagnose gets all of these through a DiagnoseSources value, so nothing of the real machine
// is read. The second test feeds single lines to hideSecrets.
struct ScriptedUsb : device::UsbBackend {
    bool devices(std::vector<device::UsbDeviceInfo>& out, std::string&) override {
        out = list;
        return true;
    }
    std::unique_ptr<device::UsbDeviceHandle> open(const device::UsbDeviceInfo&,
                                                  device::PortFailure& failure) override {
        // Every open fails, so the report can only come from the device list and the files.
        failure = {device::FailureCause::Other, "USB", "not here"};
        return nullptr;
    }
    std::vector<device::UsbDeviceInfo> list;
};

device::UsbDeviceInfo usbDevice(std::uint16_t vid, std::uint16_t pid, std::uint8_t cls,
                                const char* path, const char* serial) {
    device::UsbDeviceInfo d;
    d.vendorId = vid;
    d.productId = pid;
    d.bus = 1;
    d.portPath = path;
    d.serial = serial;
    // Class 3 is a HID device such as the mouse; class 7 marks a printer.
    d.interfaces = {{0, 0, cls, {{0x01, true, 64}}}};
    return d;
}

TEST(Diagnosis, ReportsTheInstallationPrintersUsbPortsRuleAndLogWithoutSecrets) {
    test::TempDir dir;
    // An installation: the shipped set, the user's copy with one file changed.
    dir.write("usr/share/vexa-utility/files/Option.ini", "[Option]\n");
    // This _Version entry is what the report gives as the language file version.
    dir.write("usr/share/vexa-utility/files/UtilityForLabelLanguage.ini",
              "[Global]\n_Version=1.2.3\n");
    dir.write("usr/lib/udev/rules.d/70-vexa-utility.rules", "# rule\n");
    fs::create_directories(dir.path() + "usr/bin");
    const std::map<std::string, std::string> env = {{"HOME", dir.path() + "home"},
                                                    {"VEXA_SYSTEM_ROOT", dir.path() + "root"}};
    app::Folders folders =
        app::decideFolders(dir.path() + "usr/bin", {}, [&](const std::string& n) {
            const auto it = env.find(n);
            return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
        });
    ASSERT_TRUE(app::prepareFolders(folders).ok());
    // The user's Option.ini differs from the shipped one, so it is reported "changed";
    // PrinterList.txt exists only in the user's folder and is "own".
    dir.write("home/.config/vexa-utility/Option.ini", "[Option]\nOemCo=Label_TAGSMITH\n");
    // The first entry's port names the device at 1-2 with serial AAA, so that device is matched to
    // ZR-B400.
    dir.write("home/.config/vexa-utility/PrinterList.txt",
              "ZR-B400|USB|USB,VID_5E10&PID_0A01,AAA|Packing line\r\nKD-200|NET|NET,10.0.0.9|\r\n");
    // A developer log with a password on the wire.
    dir.write(
        "home/.local/state/vexa-utility/Base_Label_20200117_160501/Log/DebugLog/"
        "logfile20261214.log",
        "old day\r\n");
    // The newer of the two logs by its date is read; with three lines asked for, "first" is left
    // out.
    dir.write(
        "home/.local/state/vexa-utility/Base_Label_20200117_160501/Log/DebugLog/"
        "logfile20261215.log",
        "first\r\nsetval \"wlan.password\" \"hunter2\"\r\nBT pwd: 1234\r\nlast\r\n");
    app::RecordingUi ui;
    app::Context ctx(folders, ui);

    // Two printers of one kind and a mouse; the first printer as sysfs, /dev
    // and udev show it.
    ScriptedUsb usb;
    // Two printers share vendor and product and differ only by serial and port path.
    usb.list = {usbDevice(0x046D, 0xC077, 3, "1-1", ""), usbDevice(0x5E10, 0x0A01, 7, "1-2", "AAA"),
                usbDevice(0x5E10, 0x0A01, 7, "1-3", "BBB")};
    const std::string sys = dir.path() + "sys/";
    // Only 1-2 gets sysfs files: bus 1 and device 4 lead to dev/bus/usb/001/004, and 189:3 leads
    // to the udev entry c189:3.
    dir.write("sys/devices/usb1/1-2/busnum", "1\n");
    dir.write("sys/devices/usb1/1-2/devnum", "4\n");
    dir.write("sys/devices/usb1/1-2/dev", "189:3\n");
    dir.write("sys/bus/usb/drivers/usblp/bind", "");
    fs::create_directories(sys + "devices/usb1/1-2/1-2:1.0");
    fs::create_directories(sys + "bus/usb/devices");
    fs::create_directory_symlink(sys + "devices/usb1/1-2", sys + "bus/usb/devices/1-2");
    fs::create_directory_symlink(sys + "devices/usb1/1-2/1-2:1.0", sys + "bus/usb/devices/1-2:1.0");
    // The usblp link on interface 0 is what gives the driver map {0: usblp}.
    fs::create_directory_symlink(sys + "bus/usb/drivers/usblp",
                                 sys + "devices/usb1/1-2/1-2:1.0/driver");
    dir.write("dev/bus/usb/001/004", "");
    ::chmod((dir.path() + "dev/bus/usb/001/004").c_str(), 0664);
    dir.write("dev/usb/lp0", "");
    // The G: lines are reported as the device's tags.
    dir.write("udev/c189:3", "I:123\nG:seat\nG:uaccess\nQ:uaccess\n");

    DiagnoseSources src;
    src.usb = &usb;
    src.sysfsRoot = sys;
    src.devRoot = dir.path() + "dev/";
    src.udevDataDir = dir.path() + "udev/";
    // Only this folder counts as one udev reads, so the rule under usr/lib is found but not
    // active.
    src.udevRuleDirs = {dir.path() + "etc/udev/rules.d/"};
    src.listSerialPorts = false;
    // Only the last three lines of the log are kept.
    src.logLines = 3;
    const Diagnosis d = diagnose(ctx, "9.8.7", src);

    EXPECT_EQ(d.programVersion, "9.8.7");
    EXPECT_EQ(d.layout, "installed");
    EXPECT_EQ(d.languageFileVersion, "1.2.3");
    EXPECT_EQ(d.dataSetDigest.size(), 8u);
    std::map<std::string, std::string> states;
    for (const auto& f : d.dataFiles)
        states[f.name] = f.state;
    EXPECT_EQ(states,
              (std::map<std::string, std::string>{{"Option.ini", "changed"},
                                                  {"PrinterList.txt", "own"},
                                                  {"UtilityForLabelLanguage.ini", "as shipped"}}));
    ASSERT_EQ(d.printers.size(), 2u);
    EXPECT_EQ(d.printers[0].port, "USB,VID_5E10&PID_0A01,AAA");

    ASSERT_TRUE(d.usbAvailable);
    ASSERT_EQ(d.usb.size(), 3u);
    EXPECT_FALSE(d.usb[0].printer);
    EXPECT_EQ(d.usb[0].portString, "");
    const UsbDeviceReport& first = d.usb[1];
    EXPECT_TRUE(first.printer);
    EXPECT_EQ(first.portString, "USB,VID_5E10&PID_0A01,AAA");
    EXPECT_EQ(first.models, (std::vector<std::string>{"ZR-B400", "P47"}));
    EXPECT_EQ(first.drivers, (std::map<int, std::string>{{0, "usblp"}}));
    EXPECT_EQ(first.node.path, dir.path() + "dev/bus/usb/001/004");
    EXPECT_TRUE(first.node.exists);
    EXPECT_EQ(first.node.mode, "-rw-rw-r--");
    EXPECT_EQ(first.tags, (std::vector<std::string>{"seat", "uaccess"}));
    EXPECT_EQ(d.usb[2].portString, "USB,VID_5E10&PID_0A01,BBB");
    // 1-3 has no sysfs entry, so no device node path is reported for it.
    EXPECT_TRUE(d.usb[2].node.path.empty()) << "no sysfs entry: no node";

    ASSERT_EQ(d.parallelPorts.size(), 1u);
    EXPECT_EQ(d.parallelPorts[0].path, dir.path() + "dev/usb/lp0");
    // The lp0 node calls for the lp group; dialout is expected as well.
    EXPECT_EQ(d.neededGroups.count("lp"), 1u);
    EXPECT_EQ(d.neededGroups.count("dialout"), 1u);

    // The installation's own rule is found, but udev does not read that folder.
    EXPECT_EQ(
        d.udevRuleFiles,
        (std::vector<std::string>{dir.path() + "usr/lib/udev/rules.d/70-vexa-utility.rules"}));
    EXPECT_FALSE(d.udevRuleActive);

    // The chosen log is the one with the later date in its name.
    EXPECT_EQ(d.logFile.substr(d.logFile.size() - 19), "logfile20261215.log");
    EXPECT_EQ(d.logLines, (std::vector<std::string>{"setval \"wlan.password\" \"(hidden)\"",
                                                    "BT pwd: (hidden)", "last"}));

    // The rule where udev reads it is in effect.
    dir.write("etc/udev/rules.d/70-vexa-utility.rules", "# rule\n");
    // Once the rule sits in the folder udev reads, a second diagnose reports it active.
    EXPECT_TRUE(diagnose(ctx, "9.8.7", src).udevRuleActive);
}

TEST(Diagnosis, SecretsAreHiddenWhateverTheirSpelling) {
    // Each case pairs an input line with the text hideSecrets must return.
    const struct {
        const char* line;
        const char* shown;
    } cases[] = {
        {"password=abc", "password=(hidden)"},
        {"setval \"wifi.PSK\" \"s3cr3t pass\"", "setval \"wifi.PSK\" \"(hidden)\""},
        {"Passphrase: x,y", "Passphrase: (hidden),y"},
        {"TSPL NET,10.0.0.1 > 12 bytes (hidden)", "TSPL NET,10.0.0.1 > 12 bytes (hidden)"},
        {"ToolType:Label", "ToolType:Label"},
    };
    // A secret is hidden up to the closing quote or a comma: "Passphrase: x,y" keeps ",y". A line
    // with "(hidden)" but no key, or with no secret at all, stays as it is.
    for (const auto& c : cases)
        EXPECT_EQ(hideSecrets(c.line), c.shown) << c.line;
}

}  // namespace
}  // namespace vexa::support
