// The start-up both programs run.
#include "startup/core_startup.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "../catalogue/catalogue_fixture.h"
#include "app/optional_libs.h"
#include "catalogue/catalogue.h"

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

}  // namespace
}  // namespace vexa::startup
