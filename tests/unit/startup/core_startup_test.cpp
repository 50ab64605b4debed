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

}  // namespace
}  // namespace vexa::startup
