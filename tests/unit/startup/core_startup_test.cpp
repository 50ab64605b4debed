// The start-up both programs run.
#include "startup/core_startup.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "../catalogue/catalogue_fixture.h"
#include "app/fs_utils.h"
#include "app/optional_libs.h"
#include "catalogue/catalogue.h"
#include "catalogue/roles.h"
#include "lang/language.h"

namespace vexa::startup {
namespace {

const std::string kTestPluginDir = VEXA_TEST_PLUGIN_DIR "/";

TEST(CoreStartup, LibrariesCatalogueLanguageAndTheCommandsLibraryHandshake) {
    vexa::test::CatalogueFixture fx;
    auto ctx = fx.context(kTestPluginDir);
    CoreStartOptions options;
    options.language.createSettingsFile = false;
    options.language.language = "1033";
    startCore(*ctx, {"prog"}, options);

    EXPECT_TRUE(ctx->lang.loaded());
    ASSERT_TRUE(ctx->cmds.loaded());
    EXPECT_NE(ctx->catalogue, nullptr);
    EXPECT_EQ(ctx->languageId, "1033");
    EXPECT_EQ(ctx->printer.currentSdk, app::kTspl);
    // The commands library was started and then told the debug state and the
    // tool type, in that order (our test library records what it offers).
    void* self =
        ::dlopen((kTestPluginDir + app::kCommandsLibraryFile).c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(self, nullptr);
    auto log = reinterpret_cast<const char* (*)()>(::dlsym(self, "TestCmds_Log"));
    ASSERT_NE(log, nullptr);
    EXPECT_STREQ(log(), "init;debug0;tool=Label;");
    ::dlclose(self);
}

// What is wrong with the data files is gathered once, each line naming its
// file; the program goes on with what it could read. A chosen language the
// file does not offer becomes the file's default.
TEST(CoreStartup, DataFileProblemsAreGatheredOnceAndAChosenLanguageIsChecked) {
    vexa::test::CatalogueFixture fx;
    fx.file("Option.ini", "[Option\nToolType=Label\n");
    fx.file("PrinterTypeList_Label.ini", std::string("\x00\x01\xFF\xFE\x80garbage", 12));
    fx.file("UtilityForLabelLanguage.ini",
            "[LanguageCollect]\nList=2052,1033\nDefaultLanguageID=1033\n[1033]\n_OK=OK\n");
    auto ctx = fx.context(kTestPluginDir);
    CoreStartOptions options;
    options.language.createSettingsFile = false;
    options.language.language = "9999";
    startCore(*ctx, {"prog"}, options);
    checkDataFiles(*ctx);  // a second look adds nothing

    EXPECT_EQ(ctx->languageId, "1033");
    EXPECT_EQ(ctx->text("_OK"), "OK");
    const std::string files = ctx->filesDir();
    const std::vector<std::string> expected = {
        files + "Option.ini has a section header without \"]\" in line 1",
        files + "PrinterTypeList_Label.ini is not text (it holds NUL bytes)",
        files + "PrinterMap.ini is missing",
        files + "ProtocolType.ini is missing",
    };
    EXPECT_EQ(ctx->ini.problems(), expected);
}

// Every file below a folder with its size and time: what an installation holds.
std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> treeOf(
    const std::string& root) {
    std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        files[e.path().string()] = {e.is_regular_file() ? e.file_size() : 0, e.last_write_time()};
    return files;
}

TEST(CoreStartup, InstalledProgramReadsThePrefixAndWritesOnlyTheUsersFolders) {
    namespace fs = std::filesystem;
    vexa::test::TempDir dir;
    // <prefix>/bin, the shipped data set and our test libraries as installed.
    const std::string prefix = dir.path() + "usr/";
    fs::create_directories(prefix + "bin");
    fs::create_directories(prefix + "share/vexa-utility");
    fs::copy(vexa::test::binDir() + "files", prefix + "share/vexa-utility/files",
             fs::copy_options::recursive);
    fs::remove(prefix + "share/vexa-utility/files/PrinterList.txt");
    fs::create_directories(prefix + "lib/vexa-utility");
    fs::copy(kTestPluginDir + "PrtDll", prefix + "lib/vexa-utility/PrtDll",
             fs::copy_options::recursive);
    // Both developer markers: the log and the result folder are written too.
    dir.write(std::string("root/xx") + app::kMarkerStamp1 + "/dfile" + app::kMarkerStamp1 + ".txt",
              "");
    dir.write(std::string("home/.config/vexa-utility/x") + app::kMarkerStamp2 + ".txt", "");
    const auto before = treeOf(prefix);

    const std::map<std::string, std::string> vars = {{"HOME", dir.path() + "home"},
                                                     {"VEXA_SYSTEM_ROOT", dir.path() + "root"}};
    app::Folders folders = app::decideFolders(prefix + "bin/", {}, [&](const std::string& name) {
        const auto it = vars.find(name);
        return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
    ASSERT_EQ(folders.layout, app::Layout::Installed);
    ASSERT_TRUE(app::prepareFolders(folders).ok());
    app::RecordingUi ui;
    ui.defaultAnswer = true;  // "Ener DMode?" OK
    app::Context ctx(folders, ui);
    startCore(ctx, {prefix + "bin/vexa-utility"});
    EXPECT_TRUE(ctx.developer.on());
    EXPECT_TRUE(ctx.cmds.loaded()) << "the optional libraries of <prefix>/lib/vexa-utility";
    EXPECT_FALSE(ctx.modelNames.empty()) << "the model list of the seeded data folder";
    catalogue::resultFilePath(ctx, "Orvix 3");
    ctx.writeLog("a line");

    const std::string config = dir.path() + "home/.config/vexa-utility/";
    const std::string state = dir.path() + "home/.local/state/vexa-utility/";
    EXPECT_EQ(ctx.filesDir(), config);
    EXPECT_TRUE(app::fileExists(config + "UtilityForLabelLanguage.ini"));
    EXPECT_EQ(lang::sysPmFile(ctx), config + "PrtConfig_SysPm.ini");
    EXPECT_TRUE(app::fileExists(config + "PrtConfig_SysPm.ini"));
    EXPECT_TRUE(app::fileExists(state + "PgmOrCdr/Orvix 3/UsbVidPidCheck_Res.ini"));
    EXPECT_TRUE(app::dirExists(state + app::kLabelBaseName + "/Log/DebugLog"));
    EXPECT_EQ(ctx.workDir(), dir.path() + "home/.cache/vexa-utility/");
    EXPECT_EQ(treeOf(prefix), before) << "nothing below the prefix changed";
    EXPECT_FALSE(
        app::dirExists(dir.path() + "root/xx" + app::kMarkerStamp1 + "/" + app::kLabelBaseName))
        << "no log below the system root";
}

}  // namespace
}  // namespace vexa::startup
