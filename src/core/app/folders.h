// Where the program finds what it reads and keeps what it writes.
//
// Two layouts, told apart by what lies around the program:
//
//   build tree   "files/" beside the program (a build folder, an unpacked
//                copy): everything beside the program as it has always been:
//                files/ (data folder, written too), icons/, PrtDll/,
//                PgmOrCdr/ and the second developer marker; the developer
//                log below the marker folder at the system root; the base
//                edition's settings file in the working folder.
//   installed    <prefix>/bin/<program> with <prefix>/share/vexa-utility/files/:
//                the shipped data set, icons and emulator profiles are read
//                from <prefix>/share/vexa-utility/, the optional libraries
//                from <prefix>/lib/vexa-utility/PrtDll/. Nothing is written
//                below the prefix: the data folder (printer list, Option.ini,
//                the copies of the shipped files) and the settings live in
//                $XDG_CONFIG_HOME/vexa-utility/, the results (PgmOrCdr) and
//                logs in $XDG_STATE_HOME/vexa-utility/, work files in
//                $XDG_CACHE_HOME/vexa-utility/.
//
// A data folder named by --files or by $VEXA_FILES_DIR wins in both layouts.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vexa::app {

enum class Layout { BuildTree, Installed };

inline constexpr const char* kProgramFolderName = "vexa-utility";

// Every folder ends in a separator ("/usr/share/vexa-utility/files/"), as
// messages show it, except developerDir and settingsDir, which may be empty.
struct Folders {
    using path = std::filesystem::path;
    Layout layout = Layout::BuildTree;
    path exeDir;                 // the program's folder
    path filesDir;               // the data folder: every INI and list file, PrinterList.txt
    bool filesDirGiven = false;  // named by --files or $VEXA_FILES_DIR
    path shippedFilesDir;        // the data set as shipped
    path shareDir;               // installed: <prefix>/share/vexa-utility/; build tree: exeDir
    path iconsDir;
    path libraryDir;    // the folder that holds PrtDll/
    path resultDir;     // PgmOrCdr/
    path systemRoot;    // stands for the root of the system drive (developer markers)
    path exeMarkerDir;  // where the developer marker "beside the program" is looked for
    path developerDir;  // holds the developer base folders; empty: the marker folder
    path userDataRoot;  // stands for LOCALAPPDATA (the editions' per-user folders)
    path settingsDir;   // the base edition's settings file; empty: the working folder
    path configDir;     // $XDG_CONFIG_HOME/vexa-utility/
    path stateDir;      // $XDG_STATE_HOME/vexa-utility/
    path cacheDir;      // $XDG_CACHE_HOME/vexa-utility/ (work files, both layouts)
};

// An environment variable, nullopt when unset.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;
Environment processEnvironment();

// The XDG base folders (ending in a separator): the variable when it holds
// an absolute path, else the default below $HOME (~/.config,
// ~/.local/state, ~/.cache).
std::filesystem::path xdgConfigHome(const Environment& env);
std::filesystem::path xdgStateHome(const Environment& env);
std::filesystem::path xdgCacheHome(const Environment& env);

// Whether a program in exeDir runs from an installation.
bool isInstalledLayout(const std::filesystem::path& exeDir);

// The folders of a program in exeDir; filesDirOption is the --files option
// (empty: not given). Reads nothing but the environment and whether folders
// exist; creates nothing.
Folders decideFolders(const std::filesystem::path& exeDir,
                      const std::filesystem::path& filesDirOption = {},
                      const Environment& env = processEnvironment());

// The file that records which shipped files were copied into the data folder.
inline constexpr const char* kSeedManifestName = ".shipped-files";

struct SeedReport {
    std::vector<std::string> copied;   // missing in the data folder: copied
    std::vector<std::string> updated;  // unchanged by the user, changed in the shipment: replaced
    std::vector<std::string> kept;     // changed by the user: left as they are
    std::string error;                 // empty when the data folder is ready
    bool ok() const { return error.empty(); }
};

// Brings the user's data folder up to date with the shipped data set (every
// file of shippedDir): a file the folder lacks is copied; one the user never
// changed since it was copied is replaced when the shipped file changed; one
// the user changed is kept. Files are written whole (temporary file and
// rename). Creates dataDir when missing.
SeedReport seedDataFolder(const std::filesystem::path& shippedDir,
                          const std::filesystem::path& dataDir);

// What the program does with its folders before anything reads them: in the
// installed layout (data folder not given) the data folder is seeded; when
// that fails, the shipped data set is read in place (writes then fail with
// their own messages) and the report says why. The build tree needs nothing.
SeedReport prepareFolders(Folders& folders);

}  // namespace vexa::app
