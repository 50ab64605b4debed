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

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vexa::app {

enum class Layout { BuildTree, Installed };

inline constexpr const char* kProgramFolderName = "vexa-utility";

// Every folder with a trailing '/', except settingsDir, which may be empty
// (the working folder).
struct Folders {
    Layout layout = Layout::BuildTree;
    std::string exeDir;           // the program's folder
    std::string filesDir;         // the data folder: every INI and list file, PrinterList.txt
    bool filesDirGiven = false;   // named by --files or $VEXA_FILES_DIR
    std::string shippedFilesDir;  // the data set as shipped
    std::string shareDir;         // installed: <prefix>/share/vexa-utility/; build tree: exeDir
    std::string iconsDir;
    std::string libraryDir;    // the folder that holds PrtDll/
    std::string resultDir;     // PgmOrCdr/
    std::string systemRoot;    // stands for the root of the system drive (developer markers)
    std::string exeMarkerDir;  // where the developer marker "beside the program" is looked for
    std::string developerDir;  // holds the developer base folders; empty: the marker folder
    std::string userDataRoot;  // stands for LOCALAPPDATA (the editions' per-user folders)
    std::string settingsDir;   // the base edition's settings file; empty: the working folder
    std::string configDir;     // $XDG_CONFIG_HOME/vexa-utility/
    std::string stateDir;      // $XDG_STATE_HOME/vexa-utility/
    std::string cacheDir;      // $XDG_CACHE_HOME/vexa-utility/ (work files, both layouts)
};

// An environment variable, nullopt when unset.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;
Environment processEnvironment();

// The XDG base folders (trailing '/'): the variable when it holds an
// absolute path, else the default below $HOME (~/.config, ~/.local/state,
// ~/.cache).
std::string xdgConfigHome(const Environment& env);
std::string xdgStateHome(const Environment& env);
std::string xdgCacheHome(const Environment& env);

// Whether a program in exeDir runs from an installation.
bool isInstalledLayout(const std::string& exeDir);

// The folders of a program in exeDir; filesDirOption is the --files option
// (empty: not given). Reads nothing but the environment and whether folders
// exist; creates nothing.
Folders decideFolders(const std::string& exeDir, const std::string& filesDirOption = {},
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
SeedReport seedDataFolder(const std::string& shippedDir, const std::string& dataDir);

// What the program does with its folders before anything reads them: in the
// installed layout (data folder not given) the data folder is seeded; when
// that fails, the shipped data set is read in place (writes then fail with
// their own messages) and the report says why. The build tree needs nothing.
SeedReport prepareFolders(Folders& folders);

}  // namespace vexa::app
