/*
 * Gathers the support report. diagnose fills one Diagnosis in a fixed order: the data-set check,
 * the two library flags, the printer list, the USB devices, the serial and parallel ports, the
 * user's groups, the udev rule files and the tail of the newest log. Every system path it reads
 * comes from DiagnoseSources, so the same code reads /sys, /dev and the udev folders or a test's
 * copies of them. A missing file or an unreadable folder leaves its field empty or false and does
 * not stop the report. accessOf and hideSecrets are also called on their own.
 */
#include "support/diagnosis.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>

#include "app/checksums.h"
#include "app/fs_utils.h"
#include "app/numbers.h"
#include "app/profile.h"
#include "device/port_enum.h"
#include "device/usb_ident.h"

namespace vexa::support {

namespace fs = std::filesystem;

namespace {

// Builds an ls-style mode string: one type letter (c, b, d, l, otherwise '-') followed by nine
// permission letters. The mask 0400 >> i walks from owner read (0400) down to other execute (01).
// For example, a character device with mode 0660 gives "crw-rw----".
std::string modeText(mode_t m) {
    std::string s = S_ISCHR(m) ? "c" : S_ISBLK(m) ? "b" : S_ISDIR(m) ? "d" : S_ISLNK(m) ? "l" : "-";
    const char* rwx = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i)
        s += (m & (0400 >> i)) ? rwx[i] : '-';
    return s;
}

// When the password database has no entry, this falls back to the numeric id, so an owner always
// has some text. The name is copied out of getpwuid's static record at once.
std::string userName(uid_t uid) {
    const passwd* pw = ::getpwuid(uid);
    return pw && pw->pw_name ? pw->pw_name : std::to_string(uid);
}

// Works like userName, but on the group database.
std::string groupName(gid_t gid) {
    const group* gr = ::getgrgid(gid);
    return gr && gr->gr_name ? gr->gr_name : std::to_string(gid);
}

// Reads a small sysfs attribute whole and strips trailing LF, CR and spaces, so "3\n" becomes "3".
// An unreadable file gives an empty string.
std::string trimmedAttribute(const fs::path& path) {
    std::string text;
    if (!app::readWholeFile(path, text))
        return {};
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Returns the names of the regular files directly in dir, with dot-files left out and the names
// sorted, so the report and the digest come out in a stable order. Because the iterator gets an
// error_code, a missing or unreadable folder just gives an empty list.
std::vector<std::string> regularFiles(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && !name.empty() && name.front() != '.')
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Compares each shipped data file with the file of the same name in the folder the program reads.
// Every shipped file also goes into one buffer whose fingerprint becomes dataSetDigest, so
// editing, adding or renaming a shipped file changes the digest. When both folders are the same
// place, no per-file state is recorded.
void reportDataSet(const app::Context& ctx, Diagnosis& d) {
    const app::Folders& f = ctx.folders();
    d.languageFileVersion =
        app::iniRead(ctx.filesDir() / ctx.languageFileName, "Global", "_Version");
    std::string all;
    const std::vector<std::string> shipped = regularFiles(f.shippedFilesDir);
    const bool sameFolder =
        f.shippedFilesDir.lexically_normal() == ctx.filesDir().lexically_normal();
    for (const std::string& name : shipped) {
        std::string theirs, mine;
        app::readWholeFile(f.shippedFilesDir / name, theirs);
        // The NUL between name and content keeps, for example, name "ab" with content "c" from
        // hashing the same as name "a" with content "bc".
        all += name + '\0' + theirs;
        if (sameFolder || name == app::kPrinterListFileName)
            continue;
        const fs::path path = ctx.filesDir() / name;
        // A file that cannot be read counts as "missing", whether it is absent or not readable.
        const char* state = !app::readWholeFile(path, mine) ? "missing"
                            : mine == theirs                ? "as shipped"
                                                            : "changed";
        d.dataFiles.push_back({name, state});
    }
    char digest[16];
    // Formats the fingerprint as eight upper-case hexadecimal digits, zero-padded.
    std::snprintf(digest, sizeof digest, "%08X", app::contentFingerprint(all));
    d.dataSetDigest = digest;
    // Files the program reads that were not shipped are reported as "own". When the two folders
    // are the same, only the printer list counts as own.
    for (const std::string& name : regularFiles(ctx.filesDir()))
        if (sameFolder ? name == app::kPrinterListFileName
                       : std::find(shipped.begin(), shipped.end(), name) == shipped.end())
            d.dataFiles.push_back({name, "own"});
}

// Without a backend, USB is skipped and usbAvailable stays false. For each device the report also
// finds its /dev node from sysfs busnum and devnum: busnum 1 and devnum 5 give "bus/usb/001/005"
// under devRoot. The port string is taken from the printer entry with the same bus and port path.
void reportUsb(const DiagnoseSources& src, Diagnosis& d) {
    if (!src.usb)
        return;
    std::vector<device::UsbDeviceInfo> devices;
    d.usbAvailable = src.usb->devices(devices, d.usbError);
    const std::vector<device::UsbPrinterEntry> printers = device::usbPrinters(devices);
    for (const device::UsbDeviceInfo& info : devices) {
        UsbDeviceReport r;
        r.info = info;
        r.text = device::usbDeviceText(info);
        r.printer = device::isUsbPrinter(info);
        r.models = device::modelsOfUsbIds(info.vendorId, info.productId);
        for (const auto& p : printers)
            if (p.device.bus == info.bus && p.device.portPath == info.portPath)
                r.portString = p.portString;
        r.drivers = device::usbInterfaceDrivers(info, src.sysfsRoot);
        const fs::path sys = src.sysfsRoot / "bus/usb/devices" / device::usbSysfsName(info);
        const auto bus = app::parseDecimal(trimmedAttribute(sys / "busnum"));
        const auto dev = app::parseDecimal(trimmedAttribute(sys / "devnum"));
        if (bus && dev) {
            char node[32];
            std::snprintf(node, sizeof node, "bus/usb/%03lld/%03lld", *bus, *dev);
            r.node = accessOf((src.devRoot / node).string());
        }
        // The udev database names the tags of the node ("uaccess" gives the seat access).
        if (const std::string numbers = trimmedAttribute(sys / "dev"); !numbers.empty()) {
            std::string db;
            if (app::readWholeFile(src.udevDataDir / ("c" + numbers), db)) {
                std::istringstream lines(db);
                std::string line;
                while (std::getline(lines, line))
                    if (line.rfind("G:", 0) == 0)
                        r.tags.push_back(line.substr(2));
            }
        }
        d.usb.push_back(std::move(r));
    }
}

// Reports the effective user and the sorted, de-duplicated supplementary groups plus the effective
// group. For "lp" and "dialout", neededGroups says whether this process holds the group now.
// groupsAtLogin says whether the group database gives it, as the primary group or as a listed
// member, so the two can differ when the database changed after the process started. A group that
// does not exist is false in both maps.
void reportUser(Diagnosis& d) {
    d.user = userName(::geteuid());
    // The first getgroups call only counts the groups. If the second call fails, the list is left
    // with just the effective group.
    std::vector<gid_t> gids(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)) + 1);
    const int n = ::getgroups(static_cast<int>(gids.size()), gids.data());
    gids.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    gids.push_back(::getegid());
    std::sort(gids.begin(), gids.end());
    gids.erase(std::unique(gids.begin(), gids.end()), gids.end());
    for (gid_t g : gids)
        d.groups.push_back(groupName(g));
    const passwd* pw = ::getpwuid(::geteuid());
    for (const char* needed : {"lp", "dialout"}) {
        const group* gr = ::getgrnam(needed);
        if (!gr) {
            d.neededGroups[needed] = false;
            d.groupsAtLogin[needed] = false;
            continue;
        }
        d.neededGroups[needed] = std::find(gids.begin(), gids.end(), gr->gr_gid) != gids.end();
        bool listed = pw && pw->pw_gid == gr->gr_gid;
        for (char** m = gr->gr_mem; m && *m && !listed; ++m)
            listed = d.user == *m;
        d.groupsAtLogin[needed] = listed;
    }
}

void reportLog(const app::Context& ctx, std::size_t count, Diagnosis& d) {
    const fs::path folder = ctx.developer.logFolder(ctx.toolKind != 1);
    std::vector<std::string> logs;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("logfile", 0) == 0 && e.path().extension() == ".log")
            logs.push_back(e.path().string());
    }
    if (logs.empty())
        return;
    std::sort(logs.begin(), logs.end());  // "logfileYYYYMMDD.log": the newest last
    d.logFile = logs.back();
    std::string text;
    app::readWholeFile(d.logFile, text);
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(hideSecrets(line));
    }
    const std::size_t from = lines.size() > count ? lines.size() - count : 0;
    d.logLines.assign(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end());
}

}  // namespace

// stat follows symbolic links, so the mode and owner are those of the target. A path that cannot
// be stat'ed returns with exists false and empty fields. access() checks the process's real user
// and group ids.
DeviceAccess accessOf(const std::string& path) {
    DeviceAccess a;
    a.path = path;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return a;
    a.exists = true;
    a.mode = modeText(st.st_mode);
    a.owner = userName(st.st_uid);
    a.group = groupName(st.st_gid);
    a.readable = ::access(path.c_str(), R_OK) == 0;
    a.writable = ::access(path.c_str(), W_OK) == 0;
    return a;
}

// Group 1 of the pattern is the password-like name, with an optional word tail, closing quote, '='
// or ':' and blanks. Group 2 is the value, either a quoted text or a run up to a quote, blank,
// comma or semicolon. Text before each value is copied unchanged. For example, "password=abc;
// user=x" becomes "password=(hidden); user=x", and "\"pwd\": \"a b\"" becomes "\"pwd\":
// \"(hidden)\"". The separator is optional, so "passwd abc" also hides "abc".
std::string hideSecrets(const std::string& line) {
    // A password-like name, then its value: a quoted text or one word.
    static const std::regex secret(
        R"(((?:password|passwd|passphrase|pwd|psk|secret)[\w.\-]*"?\s*[=:]?\s*)("[^"]*"?|[^"\s,;]+))",
        std::regex::icase);
    std::string out;
    auto from = line.cbegin();
    for (std::sregex_iterator it(line.begin(), line.end(), secret), end; it != end; ++it) {
        const std::smatch& m = *it;
        out.append(from, m[2].first);
        out += m.str(2).front() == '"' ? "\"(hidden)\"" : "(hidden)";
        from = m[2].second;
    }
    out.append(from, line.cend());
    return out;
}

// The printer list is loaded fresh from the files folder with the printer code page, so the report
// shows what is on disk now.
Diagnosis diagnose(app::Context& ctx, const std::string& programVersion,
                   const DiagnoseSources& src) {
    Diagnosis d;
    d.programVersion = programVersion;
    d.folders = ctx.folders();
    d.layout = ctx.folders().layout == app::Layout::Installed ? "installed" : "build tree";
    reportDataSet(ctx, d);
    d.commandsLibrary = ctx.cmds.loaded();
    d.languageLibrary = ctx.lang.loaded();

    app::PrinterList list(ctx.filesDir(), ctx.options.printerCodePage);
    list.load();
    d.printerListPath = list.path().string();
    d.printers = list.rows();

    reportUsb(src, d);
    if (src.listSerialPorts) {
        const device::PortList serial = device::enumerateSerialPorts();
        d.serialError = serial.error;
        for (const auto& name : serial.names)
            d.serialPorts.push_back(accessOf(name));
    }
    for (const auto& name : device::enumerateParallelPorts(src.devRoot).names)
        d.parallelPorts.push_back(accessOf(name));
    reportUser(d);

    // The rule files, each once (/lib is /usr/lib on most systems).
    std::vector<fs::path> seen;
    // Counts a rule file once by its weakly canonical path, so /lib/udev/rules.d and
    // /usr/lib/udev/rules.d count once when one links to the other. It returns true only for a
    // file that exists and was not seen before.
    auto found = [&](const fs::path& path) {
        std::error_code ec;
        const fs::path real = fs::weakly_canonical(path, ec);
        if (!app::fileExists(path) || std::find(seen.begin(), seen.end(), real) != seen.end())
            return false;
        seen.push_back(real);
        d.udevRuleFiles.push_back(path.string());
        return true;
    };
    // A rule file in any folder udev reads marks the rule as active.
    for (const fs::path& dir : src.udevRuleDirs)
        if (found(dir / kUdevRuleName))
            d.udevRuleActive = true;
    // For an installed layout, the installation's own rule folder is looked at too, two levels
    // above shareDir. For example, /opt/x/share/y gives /opt/x/lib/udev/rules.d. Finding the file
    // only there does not make the rule active.
    if (ctx.folders().layout == app::Layout::Installed)
        // This installation's own copy: in effect only when udev reads its folder.
        found(
            (ctx.folders().shareDir / "../../lib/udev/rules.d" / kUdevRuleName).lexically_normal());
    reportLog(ctx, src.logLines, d);
    return d;
}

}  // namespace vexa::support
