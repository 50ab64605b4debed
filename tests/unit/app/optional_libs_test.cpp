/*
 * Checks the wrappers around two optionally loaded shared libraries. When a library file is
 * absent, load fails quietly and every call is skipped, answering nullopt, 0 or false. When the
 * test plugin from VEXA_TEST_PLUGIN_DIR is present, offered calls reach it, entry points it lacks
 * are skipped, and unload calls its uninit. The plugin's TestCmds_Log returns the calls it
 * received, and the test reads it through a second dlopen handle.
 */
#include "app/optional_libs.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "test_support.h"

using namespace vexa::app;

namespace {
// VEXA_TEST_PLUGIN_DIR must expand to a string literal, since it is joined to "/" by literal
// concatenation.
const std::string kPluginDir = VEXA_TEST_PLUGIN_DIR "/";
}

TEST(OptionalLibraries, MissingFilesAreNotErrorsAndEveryCallIsSkipped) {
    vexa::test::TempDir empty;
    CommandsLibrary cmds;
    LanguageLibrary lang;
    EXPECT_FALSE(cmds.load(empty.path()));
    EXPECT_FALSE(lang.load(empty.path()));
    cmds.init();
    cmds.setIsDebug(true);
    EXPECT_EQ(cmds.transformPrtName("ALPHA"), std::nullopt);
    // A library that is not loaded answers 0 for every permission number.
    EXPECT_EQ(cmds.getPermissionByNo("0302000001"), 0);
    EXPECT_EQ(cmds.showForm("UltSetIDSN"), std::nullopt);
    EXPECT_FALSE(lang.offersReadIni());
    EXPECT_EQ(lang.readIni("UtilityForLabelLanguage.ini", "1042", "_OK"), std::nullopt);
    cmds.unload();
    lang.unload();
}

TEST(OptionalLibraries, LoadsCallsAndSkipsMissingEntryPoints) {
    CommandsLibrary cmds;
    ASSERT_TRUE(cmds.load(kPluginDir));
    cmds.init();
    cmds.setIsDebug(true);
    cmds.setToolType("Label");
    cmds.setOemCo("Label_TAGSMITH");  // not offered by this library: skipped
    EXPECT_EQ(cmds.transformPrtName("ALPHA"), std::optional<std::string>("BETA"));
    // nullopt here comes from the library's own refusal, while the nullopt two lines below comes
    // from an entry point that is missing.
    EXPECT_EQ(cmds.transformPrtName("GAMMA"), std::nullopt);      // the library said no
    EXPECT_EQ(cmds.transformPrtMapModel("ALPHA"), std::nullopt);  // not offered
    EXPECT_EQ(cmds.getPermissionByNo("0302000001"), 7);
    EXPECT_EQ(cmds.getPermissionByNo("0301000001"), 0);
    EXPECT_EQ(cmds.showForm("UltSetIDSN"), std::nullopt);

    // The library saw exactly the calls it offers, in order.
    void* self = ::dlopen((kPluginDir + kCommandsLibraryFile).c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(self, nullptr);
    auto logFn = reinterpret_cast<const char* (*)()>(::dlsym(self, "TestCmds_Log"));
    ASSERT_NE(logFn, nullptr);
    EXPECT_STREQ(logFn(), "init;debug1;tool=Label;");
    cmds.unload();
    // unload has appended uninit, and only the calls the library offers appear; setOemCo is
    // absent.
    EXPECT_STREQ(logFn(), "init;debug1;tool=Label;uninit;");
    ::dlclose(self);
    EXPECT_FALSE(cmds.loaded());
    // After unload the wrapper answers as if the file had never been found.
    EXPECT_EQ(cmds.getPermissionByNo("0302000001"), 0);
}

TEST(OptionalLibraries, LanguageLibraryAnswersInUtf8) {
    LanguageLibrary lang;
    ASSERT_TRUE(lang.load(kPluginDir));
    lang.init();
    lang.setLanguageId("1042");
    ASSERT_TRUE(lang.offersReadIni());
    EXPECT_EQ(lang.readIni("UtilityForLabelLanguage.ini", "1042", "_OK"),
              std::optional<std::string>("lib:1042:_OK"));
    // A key longer than the 255-character buffer is cut, never overrun.
    const auto longAnswer = lang.readIni("f", "7", std::string(400, 'k'));
    ASSERT_TRUE(longAnswer);
    // The answer is "lib:7:" plus 400 characters, but only 254 characters come back, which fill
    // the 255-character buffer together with its terminator.
    EXPECT_EQ(longAnswer->size(), 254u);
    lang.unload();
}
