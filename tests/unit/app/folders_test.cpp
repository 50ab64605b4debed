// Where the program reads and writes: the build-tree and installed layouts,
// the XDG folders, and the seeding of the user's data folder.
#include "app/folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "app/fs_utils.h"
#include "test_support.h"

namespace vexa::app {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// An environment of its own for each case.
Environment envOf(std::map<std::string, std::string> vars) {
    // The lambda takes ownership of the map, so the returned Environment stays valid after envOf
    // returns. A name missing from the map reads as unset (nullopt), which is distinct from a
    // variable set to the empty string.
    return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
        const auto it = vars.find(name);
        if (it == vars.end())
            return std::nullopt;
        return it->second;
    };
}

class FoldersTest : public ::testing::Test {
  protected:
    // <tmp>/usr/bin/ with the shipped data set below <tmp>/usr/share/vexa-utility/.
    std::string installedBin() {
        // One file under share/vexa-utility/files is enough for the tests below to expect
        // Layout::Installed for the sibling usr/bin folder.
        dir.write("usr/share/vexa-utility/files/Option.ini", "[Option]\n");
        // Nothing is written into bin itself, so it has to be created explicitly; decideFolders
        // receives it as the program's folder.
        fs::create_directories(dir.path() + "usr/bin");
        // The path ends in '/', and the expected paths below are built on it by plain
        // concatenation.
        return dir.path() + "usr/bin/";
    }
    TempDir dir;
};

TEST_F(FoldersTest, BuildTreeKeepsEverythingBesideTheProgram) {
    // files/Option.ini beside the program is what marks the build tree.
    dir.write("build/bin/files/Option.ini", "[Option]\n");
    // Even with a shipment next door: a folder that carries files/ runs as it is.
    dir.write("build/share/vexa-utility/files/Option.ini", "");
    const std::string exe = dir.path() + "build/bin/";
    // An empty option means no --files was given. With only HOME set, every XDG folder falls back
    // to its default below /home/u.
    const Folders f = decideFolders(exe, {}, envOf({{"HOME", "/home/u"}}));
    EXPECT_EQ(f.layout, Layout::BuildTree);
    // filesDir and shippedFilesDir are the same folder here, so the build tree reads and writes
    // its data in place.
    EXPECT_EQ(f.filesDir, exe + "files/");
    EXPECT_FALSE(f.filesDirGiven);
    EXPECT_EQ(f.shippedFilesDir, exe + "files/");
    EXPECT_EQ(f.iconsDir, exe + "icons/");
    EXPECT_EQ(f.libraryDir, exe);
    EXPECT_EQ(f.resultDir, exe + "PgmOrCdr/");
    EXPECT_EQ(f.exeMarkerDir, exe);
    // The build tree has no developer folder, while the installed layout puts it in the state
    // folder.
    EXPECT_EQ(f.developerDir, "");
    EXPECT_EQ(f.settingsDir, "");  // the working folder, as always
    // With VEXA_SYSTEM_ROOT unset, systemRoot is "/".
    EXPECT_EQ(f.systemRoot, "/");
    // Here userDataRoot is the XDG data home; in the installed layout it is the config folder
    // instead.
    EXPECT_EQ(f.userDataRoot, "/home/u/.local/share/");
    EXPECT_EQ(f.cacheDir, "/home/u/.cache/vexa-utility/");
}

TEST_F(FoldersTest, InstalledReadsThePrefixAndWritesTheUsersXdgFolders) {
    const std::string bin = installedBin();
    const std::string usr = dir.path() + "usr/";
    const Folders f = decideFolders(bin, {}, envOf({{"HOME", "/home/u"}}));
    EXPECT_EQ(f.layout, Layout::Installed);
    EXPECT_EQ(f.shippedFilesDir, usr + "share/vexa-utility/files/");
    EXPECT_EQ(f.iconsDir, usr + "share/vexa-utility/icons/");
    // The test never creates usr/lib, so libraryDir is derived from the prefix rather than found
    // on disk.
    EXPECT_EQ(f.libraryDir, usr + "lib/vexa-utility/");
    // With no XDG_CONFIG_HOME, HOME + "/.config/vexa-utility/" serves as filesDir, settingsDir,
    // exeMarkerDir and userDataRoot at once.
    EXPECT_EQ(f.filesDir, "/home/u/.config/vexa-utility/");
    EXPECT_EQ(f.settingsDir, "/home/u/.config/vexa-utility/");
    EXPECT_EQ(f.exeMarkerDir, "/home/u/.config/vexa-utility/");
    EXPECT_EQ(f.userDataRoot, "/home/u/.config/vexa-utility/");
    // resultDir is PgmOrCdr/ inside the state folder, which defaults to HOME +
    // "/.local/state/vexa-utility/".
    EXPECT_EQ(f.resultDir, "/home/u/.local/state/vexa-utility/PgmOrCdr/");
    EXPECT_EQ(f.developerDir, "/home/u/.local/state/vexa-utility/");
    EXPECT_EQ(f.cacheDir, "/home/u/.cache/vexa-utility/");
    // Nothing of it lies below the prefix.
    for (const fs::path* written :
         {&f.filesDir, &f.resultDir, &f.developerDir, &f.cacheDir, &f.settingsDir, &f.userDataRoot})
        EXPECT_NE(written->string().rfind(usr, 0), 0u) << *written;
    // isInstalledLayout accepts the bin folder with or without its trailing '/', but refuses a
    // folder that is not a bin folder.
    EXPECT_TRUE(isInstalledLayout(dir.path() + "usr/bin"));  // without the trailing '/'
    EXPECT_FALSE(isInstalledLayout(dir.path() + "usr/"));    // not a bin folder
}

TEST_F(FoldersTest, EnvironmentChoosesTheFolders) {
    const std::string bin = installedBin();
    // root is the expected systemRoot, and userData is the expected userDataRoot.
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        std::string option;
        std::string files, config, state, cache, userData, root;
    } cases[] = {
        {"XDG folders",
         {{"HOME", "/h"},
          {"XDG_CONFIG_HOME", "/c"},
          {"XDG_STATE_HOME", "/s/"},
          {"XDG_CACHE_HOME", "/k"}},
         "",
         "/c/vexa-utility/",
         "/c/vexa-utility/",
         "/s/vexa-utility/",
         "/k/vexa-utility/",
         "/c/vexa-utility/",
         "/"},
        {"relative and empty XDG values are ignored",
         {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "rel"}, {"XDG_STATE_HOME", ""}},
         "",
         "/h/.config/vexa-utility/",
         "/h/.config/vexa-utility/",
         "/h/.local/state/vexa-utility/",
         "/h/.cache/vexa-utility/",
         "/h/.config/vexa-utility/",
         "/"},
        {"VEXA_FILES_DIR names the data folder; LOCALAPPDATA the editions' folders",
         {{"HOME", "/h"},
          {"VEXA_FILES_DIR", "/data"},
          {"LOCALAPPDATA", "/appdata"},
          {"VEXA_SYSTEM_ROOT", "/root"}},
         "",
         "/data/",
         "/h/.config/vexa-utility/",
         "/h/.local/state/vexa-utility/",
         "/h/.cache/vexa-utility/",
         "/appdata/",
         "/root/"},
        {"--files wins over VEXA_FILES_DIR",
         {{"HOME", "/h"}, {"VEXA_FILES_DIR", "/data"}},
         "/opt/mine",
         "/opt/mine/",
         "/h/.config/vexa-utility/",
         "/h/.local/state/vexa-utility/",
         "/h/.cache/vexa-utility/",
         "/h/.config/vexa-utility/",
         "/"},
    };
    for (const Case& c : cases) {
        // The table pins these rules: a trailing '/' in a value ("/s/") is not doubled; relative
        // or empty XDG values fall back to HOME; LOCALAPPDATA becomes userDataRoot with no program
        // folder appended; VEXA_SYSTEM_ROOT and the option gain a trailing '/'; and the option
        // wins over VEXA_FILES_DIR.
        const Folders f = decideFolders(bin, c.option, envOf(c.env));
        EXPECT_EQ(f.filesDir, c.files) << c.what;
        // filesDirGiven is expected true exactly when filesDir differs from configDir, that is,
        // when VEXA_FILES_DIR or the option moved the data folder.
        EXPECT_EQ(f.filesDirGiven, c.files != c.config) << c.what;
        EXPECT_EQ(f.configDir, c.config) << c.what;
        EXPECT_EQ(f.stateDir, c.state) << c.what;
        EXPECT_EQ(f.cacheDir, c.cache) << c.what;
        EXPECT_EQ(f.userDataRoot, c.userData) << c.what;
        EXPECT_EQ(f.systemRoot, c.root) << c.what;
    }
    // The build tree honours VEXA_FILES_DIR too.
    dir.write("b/files/Option.ini", "");
    // Even with no HOME and a program path without a trailing '/', VEXA_FILES_DIR still sets
    // filesDir in the build tree.
    EXPECT_EQ(decideFolders(dir.path() + "b", {}, envOf({{"VEXA_FILES_DIR", "/data"}})).filesDir,
              "/data/");
}

// The shipped data set of one version, and the user's folder it seeds.
class SeedTest : public ::testing::Test {
  protected:
    // Writes one file of the shipped data set into shipped/, which is where seedDataFolder copies
    // from.
    void ship(const std::string& name, const std::string& text) {
        dir.write("shipped/" + name, text);
    }
    std::string mine(const std::string& name) { return test::readFile(data() + name); }
    std::string shipped() const { return dir.path() + "shipped/"; }
    // The user's data folder is handed to seedDataFolder directly; decideFolders plays no part in
    // these tests.
    std::string data() const { return dir.path() + "home/.config/vexa-utility/"; }
    TempDir dir;
};

TEST_F(SeedTest, FirstStartCopiesAndLaterStartsKeepTheUsersChanges) {
    ship("Option.ini", "[Option]\nOemCo=\n");
    ship("UtilityForLabelLanguage.ini", "v1");
    ship("ProtocolType.ini", "p1");
    SeedReport r = seedDataFolder(shipped(), data());
    ASSERT_TRUE(r.ok()) << r.error;
    // copied lists names in sorted order, not in the order the files were shipped.
    EXPECT_EQ(r.copied, (std::vector<std::string>{"Option.ini", "ProtocolType.ini",
                                                  "UtilityForLabelLanguage.ini"}));
    EXPECT_EQ(mine("UtilityForLabelLanguage.ini"), "v1");

    // The user edits one file, deletes another and adds a printer list.
    dir.write("home/.config/vexa-utility/Option.ini", "[Option]\nOemCo=Label_TAGSMITH\n");
    fs::remove(data() + "ProtocolType.ini");
    dir.write("home/.config/vexa-utility/PrinterList.txt", "ZR-B400|USB|USB|\r\n");
    // The next version of the program ships new texts and a new option file.
    ship("Option.ini", "[Option]\nOemCo=\nPrinterCodePage=936\n");
    ship("UtilityForLabelLanguage.ini", "v2");
    ship("BuiltInModelLists.ini", "new");
    // Second run: BuiltInModelLists.ini is new and ProtocolType.ini was deleted, so both are
    // copied. UtilityForLabelLanguage.ini is unchanged by the user, so it is updated. Option.ini
    // was edited, so it is kept. PrinterList.txt was never shipped, so it appears in no list.
    r = seedDataFolder(shipped(), data());
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.copied, (std::vector<std::string>{"BuiltInModelLists.ini", "ProtocolType.ini"}));
    EXPECT_EQ(r.updated, (std::vector<std::string>{"UtilityForLabelLanguage.ini"}));
    EXPECT_EQ(r.kept, (std::vector<std::string>{"Option.ini"}));
    EXPECT_EQ(mine("UtilityForLabelLanguage.ini"), "v2");
    EXPECT_EQ(mine("Option.ini"), "[Option]\nOemCo=Label_TAGSMITH\n");
    EXPECT_EQ(mine("PrinterList.txt"), "ZR-B400|USB|USB|\r\n");

    // Nothing changed: nothing is written, not even the record.
    const auto stamp = fs::last_write_time(data() + kSeedManifestName);
    r = seedDataFolder(shipped(), data());
    EXPECT_TRUE(r.copied.empty() && r.updated.empty());
    // Option.ini is reported as kept on every run for as long as it differs from the shipment.
    EXPECT_EQ(r.kept, (std::vector<std::string>{"Option.ini"}));
    EXPECT_EQ(fs::last_write_time(data() + kSeedManifestName), stamp);
}

TEST_F(SeedTest, FilesThatWereThereBeforeAreTheUsers) {
    ship("Option.ini", "shipped");
    ship("PrinterMap.ini", "same");
    dir.write("home/.config/vexa-utility/Option.ini", "older copy of the user");
    dir.write("home/.config/vexa-utility/PrinterMap.ini", "same");
    const SeedReport r = seedDataFolder(shipped(), data());
    // With no record, a file that differs from the shipment is kept. PrinterMap.ini equals the
    // shipment, so it is neither copied nor kept.
    EXPECT_EQ(r.kept, (std::vector<std::string>{"Option.ini"}));
    EXPECT_TRUE(r.copied.empty());
    EXPECT_EQ(mine("Option.ini"), "older copy of the user");
    // A file equal to the shipment is recorded, so later shipments update it.
    ship("PrinterMap.ini", "newer");
    // Because PrinterMap.ini was recorded when it matched, a changed shipment now counts as an
    // update.
    EXPECT_EQ(seedDataFolder(shipped(), data()).updated,
              (std::vector<std::string>{"PrinterMap.ini"}));
    EXPECT_EQ(mine("PrinterMap.ini"), "newer");
}

TEST_F(SeedTest, AManifestWrittenBeforeStillKnowsTheFilesTheUserNeverChanged) {
    // The record an earlier version wrote: "123456789" (9 bytes) as copied.
    dir.write("home/.config/vexa-utility/.shipped-files", "D202D277 9 ProtocolType.ini\n");
    // The record line holds checksum, size and name. D202D277 is the firmwareCrc32 of "123456789"
    // asserted in the checksum test, and the size is 9, so the file counts as untouched and may be
    // replaced.
    dir.write("home/.config/vexa-utility/ProtocolType.ini", "123456789");
    ship("ProtocolType.ini", "newer");
    EXPECT_EQ(seedDataFolder(shipped(), data()).updated,
              (std::vector<std::string>{"ProtocolType.ini"}));
    EXPECT_EQ(mine("ProtocolType.ini"), "newer");
}

TEST_F(SeedTest, FailuresAreReportedAndTheShipmentIsReadInPlace) {
    // A shipped folder that holds nothing is reported as a failure.
    EXPECT_FALSE(seedDataFolder(shipped(), data()).ok());  // nothing shipped
    ship("UtilityForLabelLanguage.ini", "v1");
    // A plain file at home/.config makes it impossible to create the data folder below it.
    dir.write("home/.config", "a file where the folder should be");
    const SeedReport r = seedDataFolder(shipped(), data());
    EXPECT_NE(r.error.find("cannot be created"), std::string::npos) << r.error;

    // The program then reads the shipped data set where it lies.
    const std::string bin = dir.path() + "usr/bin/";
    fs::create_directories(bin);
    dir.write("usr/share/vexa-utility/files/UtilityForLabelLanguage.ini", "v1");
    // HOME is the temporary home, so the config folder falls below the blocked .config.
    Folders f = decideFolders(bin, {}, envOf({{"HOME", dir.path() + "home"}}));
    EXPECT_FALSE(prepareFolders(f).ok());
    // prepareFolders takes f by reference: after seeding fails, it points filesDir at the shipment
    // so the program reads it in place.
    EXPECT_EQ(f.filesDir, f.shippedFilesDir);

    // A data folder of the user's choice is never seeded.
    Folders given = decideFolders(bin, dir.path() + "mine", envOf({{"HOME", "/nowhere"}}));
    EXPECT_TRUE(prepareFolders(given).ok());
    // A folder given by the option is neither seeded nor even created by prepareFolders, although
    // the call still succeeds.
    EXPECT_FALSE(dirExists(dir.path() + "mine"));
}

}  // namespace
}  // namespace vexa::app
