/*
 * Decides where the program finds its shipped data, icons, libraries and user files, and fills a
 * user data folder from the shipped data set. decideFolders reads the executable's folder and an
 * injected environment and picks an installed layout (a "bin" folder whose prefix holds
 * share/<program folder>/files) or a build-tree layout. For the installed layout without a given
 * files folder, prepareFolders then calls seedDataFolder. That copies each shipped file into the
 * data folder and records its fingerprint and size in a manifest. A later run overwrites a file
 * only while it still matches the manifest, so files the user edited are kept.
 */
#include "app/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "app/checksums.h"
#include "app/fs_utils.h"
#include "app/profile.h"

namespace vexa::app {

namespace fs = std::filesystem;

namespace {

// Folders are kept ending in a separator: `/ ""` adds one where it is missing.
fs::path homeDir(const Environment& env) {
    // Set but empty $HOME counts as unset; /tmp/ is the last resort when the password database has
    // no home either.
    if (const auto home = env("HOME"); home && !home->empty())
        return fs::path(*home) / "";
    // No $HOME (a service, a cron job): the password database.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir)
        return fs::path(pw->pw_dir) / "";
    return "/tmp/";
}

// The XDG rule: a relative or empty value is ignored.
fs::path xdgHome(const Environment& env, const char* name, const char* fallback) {
    // For example, XDG_CONFIG_HOME="cfg" is ignored and "$HOME/.config/" is used.
    if (const auto v = env(name); v && !v->empty() && v->front() == '/')
        return fs::path(*v) / "";
    return homeDir(env) / fallback / "";
}

// "<exe>/../" when the program lies in a folder named "bin".
std::optional<fs::path> prefixOf(const fs::path& exeDir) {
    // Normalising resolves ".." so "/opt/x/bin/../bin/" still counts; a trailing separator leaves
    // an empty filename, which the next step strips. "/usr/bin/" gives "/usr/".
    fs::path dir = exeDir.lexically_normal();
    if (dir.filename().empty())
        dir = dir.parent_path();
    if (dir.filename() != "bin")
        return std::nullopt;
    return dir.parent_path() / "";
}

struct FileStamp {
    std::uint32_t fingerprint = 0;
    std::uint64_t size = 0;
    // Two stamps match only when both fingerprint and size are equal.
    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stampOf(const fs::path& path) {
    std::string bytes;
    // A missing file and an unreadable one both give nullopt.
    if (!readWholeFile(path, bytes))
        return std::nullopt;
    return FileStamp{contentFingerprint(bytes), bytes.size()};
}

// Manifest lines: "<fingerprint as 8 hex digits> <size> <file name>".
std::map<std::string, FileStamp> readManifest(const fs::path& path) {
    std::map<std::string, FileStamp> out;
    std::string text;
    if (!readWholeFile(path, text))
        return out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string fingerprint, name;
        std::uint64_t size = 0;
        // The "#" header lines fail here because their second word is not a number; a fingerprint
        // must be exactly eight characters.
        if (!(fields >> fingerprint >> size) || fingerprint.size() != 8)
            continue;
        // The name is the rest of the line after the size, so it may contain spaces; a name with
        // '/' is dropped so entries stay inside the data folder.
        std::getline(fields >> std::ws, name);
        if (name.empty() || name.find('/') != std::string::npos)
            continue;
        char* end = nullptr;
        const unsigned long value = std::strtoul(fingerprint.c_str(), &end, 16);
        // All eight characters must be hex digits. With duplicate names the later line wins.
        if (end != fingerprint.c_str() + 8)
            continue;
        out[name] = {static_cast<std::uint32_t>(value), size};
    }
    return out;
}

std::string manifestText(const std::map<std::string, FileStamp>& entries) {
    std::string out =
        "# Shipped files copied into this folder, as they were copied (crc size name).\n"
        "# A file whose content still matches is updated with the program; edit it and\n"
        "# it is yours: it is kept.\n";
    for (const auto& [name, stamp] : entries) {
        char fingerprint[16];
        // Uppercase hex; readManifest accepts either case. Entries come out sorted by name from
        // the map.
        std::snprintf(fingerprint, sizeof fingerprint, "%08X", stamp.fingerprint);
        out += std::string(fingerprint) + " " + std::to_string(stamp.size) + " " + name + "\n";
    }
    return out;
}

bool copyWhole(const fs::path& from, const fs::path& to) {
    std::string bytes;
    // The target is replaced as a whole, so a failed copy does not leave a half-written file.
    return readWholeFile(from, bytes) && writeFileAtomically(to, bytes);
}

}  // namespace

Environment processEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        // Looked up at call time; a variable set to the empty string comes back as an empty
        // string, which the callers here treat as unset.
        const char* v = std::getenv(name.c_str());
        if (!v)
            return std::nullopt;
        return std::string(v);
    };
}

fs::path xdgConfigHome(const Environment& env) {
    return xdgHome(env, "XDG_CONFIG_HOME", ".config");
}

fs::path xdgStateHome(const Environment& env) {
    return xdgHome(env, "XDG_STATE_HOME", ".local/state");
}

fs::path xdgCacheHome(const Environment& env) {
    return xdgHome(env, "XDG_CACHE_HOME", ".cache");
}

bool isInstalledLayout(const fs::path& exeDir) {
    // A "files" folder beside the program means a build tree, even when that folder is named
    // "bin".
    if (dirExists(exeDir / "files"))
        return false;  // a folder that carries its data set runs as it is
    const auto prefix = prefixOf(exeDir);
    return prefix && dirExists(*prefix / "share" / kProgramFolderName / "files");
}

Folders decideFolders(const fs::path& exeDir, const fs::path& filesDirOption,
                      const Environment& env) {
    Folders f;
    f.exeDir = exeDir / "";
    // Precedence for the files folder: the option, then $VEXA_FILES_DIR, then the layout's
    // default, which is overridden further down.
    const auto given = [&]() -> std::optional<fs::path> {
        if (!filesDirOption.empty())
            return filesDirOption;
        if (const auto v = env("VEXA_FILES_DIR"); v && !v->empty())
            return *v;
        return std::nullopt;
    }();
    const auto root = env("VEXA_SYSTEM_ROOT");
    // Where the developer marker folder is looked for; "/" unless $VEXA_SYSTEM_ROOT is set.
    f.systemRoot = root && !root->empty() ? fs::path(*root) / "" : fs::path("/");
    f.configDir = xdgConfigHome(env) / kProgramFolderName / "";
    f.stateDir = xdgStateHome(env) / kProgramFolderName / "";
    f.cacheDir = xdgCacheHome(env) / kProgramFolderName / "";
    const auto localAppData = env("LOCALAPPDATA");
    const bool hasLocalAppData = localAppData && !localAppData->empty();

    if (isInstalledLayout(exeDir)) {
        // Cannot be empty: isInstalledLayout succeeded only with a prefix.
        const fs::path prefix = *prefixOf(exeDir);
        f.layout = Layout::Installed;
        f.shareDir = prefix / "share" / kProgramFolderName / "";
        f.shippedFilesDir = f.shareDir / "files" / "";
        f.iconsDir = f.shareDir / "icons" / "";
        f.libraryDir = prefix / "lib" / kProgramFolderName / "";
        // With exe "/usr/bin/": shared data in "/usr/share/<program folder>/", libraries in
        // "/usr/lib/<program folder>/", and editable files and the beside-the-program marker in
        // the XDG config folder.
        f.filesDir = f.configDir;
        f.resultDir = f.stateDir / "PgmOrCdr" / "";
        f.exeMarkerDir = f.configDir;
        f.developerDir = f.stateDir;
        f.userDataRoot = hasLocalAppData ? fs::path(*localAppData) / "" : f.configDir;
        f.settingsDir = f.configDir;
    } else {
        // Everything lives beside the program; the empty developerDir makes DeveloperMode use the
        // marker folder at the system root.
        f.layout = Layout::BuildTree;
        f.shareDir = f.exeDir;
        f.shippedFilesDir = f.exeDir / "files" / "";
        f.iconsDir = f.exeDir / "icons" / "";
        f.libraryDir = f.exeDir;
        f.filesDir = f.shippedFilesDir;
        f.resultDir = f.exeDir / "PgmOrCdr" / "";
        f.exeMarkerDir = f.exeDir;
        f.developerDir.clear();
        if (hasLocalAppData) {
            f.userDataRoot = fs::path(*localAppData) / "";
        } else if (const auto data = env("XDG_DATA_HOME"); data && !data->empty()) {
            f.userDataRoot = fs::path(*data) / "";
        } else {
            f.userDataRoot = homeDir(env) / ".local/share" / "";
        }
        f.settingsDir.clear();
    }
    // A given folder is marked so prepareFolders does not seed into it.
    if (given) {
        f.filesDir = *given / "";
        f.filesDirGiven = true;
    }
    return f;
}

SeedReport seedDataFolder(const fs::path& shippedDir, const fs::path& dataDir) {
    SeedReport report;
    if (!dirExists(shippedDir)) {
        report.error = shippedDir.string() + ": the shipped data set is missing";
        return report;
    }
    if (!makeDirs(dataDir)) {
        report.error = dataDir.string() + ": cannot be created";
        return report;
    }
    const fs::path manifestPath = dataDir / kSeedManifestName;
    auto manifest = readManifest(manifestPath);
    // Kept so the manifest is rewritten only when an entry changed.
    const auto before = manifest;
    std::error_code ec;
    std::vector<std::string> names;
    // Only regular files directly in the shipped folder are seeded; subfolders are skipped. A
    // listing error stops before anything is copied.
    for (const auto& entry : fs::directory_iterator(shippedDir, ec))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    if (ec) {
        report.error = shippedDir.string() + ": " + ec.message();
        return report;
    }
    // Sorting fixes the copy order and the order of the report lists.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const fs::path from = shippedDir / name;
        const fs::path to = dataDir / name;
        const auto shipped = stampOf(from);
        // Other files are still seeded; report.error keeps only the last problem.
        if (!shipped) {
            report.error = from.string() + ": cannot be read";
            continue;
        }
        const auto mine = stampOf(to);
        const auto recorded = manifest.find(name);
        // Also adopts a user file that happens to equal the shipment.
        if (mine && *mine == *shipped) {
            manifest[name] = *shipped;  // already current
            continue;
        }
        // A file that exists but cannot be read is neither missing nor untouched, so it is kept.
        const bool missing = !mine && !fileExists(to);
        // Untouched means the file still matches what was last copied. For example, with manifest
        // A/100, file A/100 and shipment B/120 the file is updated; with file C/130 it is kept.
        const bool untouched = mine && recorded != manifest.end() && recorded->second == *mine;
        if (!missing && !untouched) {
            report.kept.push_back(name);  // the user's own version
            continue;
        }
        if (!copyWhole(from, to)) {
            report.error = to.string() + ": cannot be written";
            continue;
        }
        manifest[name] = *shipped;
        (missing ? report.copied : report.updated).push_back(name);
    }
    // A manifest write failure is reported only when no earlier error was recorded.
    if (manifest != before && !writeFileAtomically(manifestPath, manifestText(manifest)) &&
        report.error.empty())
        report.error = manifestPath.string() + ": cannot be written";
    return report;
}

SeedReport prepareFolders(Folders& folders) {
    // A build tree or a given files folder is used as it is and not seeded.
    if (folders.layout != Layout::Installed || folders.filesDirGiven)
        return {};
    SeedReport report = seedDataFolder(folders.shippedFilesDir, folders.filesDir);
    // With seeding not ok and no language file in the data folder, the shipped folder is read in
    // place.
    if (!report.ok() && !fileExists(folders.filesDir / "UtilityForLabelLanguage.ini"))
        folders.filesDir = folders.shippedFilesDir;  // read the shipment in place
    return report;
}

}  // namespace vexa::app
