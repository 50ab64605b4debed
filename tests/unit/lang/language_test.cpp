/*
 * Checks how the program picks its interface language and serves its texts. It covers locale
 * mapping, the choice from the command line, system or developer mode, the English fallback of
 * data texts, prefixed keys under the Label option, language libraries present or absent, and the
 * saved interface language. Each fixture test writes a language file through the catalogue
 * fixture. start() then builds a fresh context and runs optional-library loading, catalogue setup
 * and language setup in that order, so each later start() sees the files and options the test
 * changed in between.
 */
#include "lang/language.h"
#include "startup/core_startup.h"

#include <gtest/gtest.h>

#include "../catalogue/catalogue_fixture.h"
#include "app/fs_utils.h"
#include "catalogue/catalogue.h"

using namespace vexa;

namespace {

// Passed as the executable directory in LibraryAnswersItsLanguagesAndAllNumberedTexts so that
// start() can find the small test library there.
const std::string kTestPluginDir = VEXA_TEST_PLUGIN_DIR "/";
// Prepended to copies of form keys in section 2052; TagsmithPrefixedKeysAndItsExtraLanguage shows
// that, with the Label option set, the prefixed copy wins over the plain key even when its value
// is empty.
constexpr const char* kPrefix2052 = "(简体中文)____________(未知)________________{LWR999} - ";

// A language file with the sections the tests look at.
std::string languageFile(const std::string& list, const std::string& dflt) {
    // List and DefaultLanguageID drive the choice, and [Global] adds _Version. Only 1033 has
    // Lang_Pos_00010030_11, so fallbacks show. The _FontCharset values 129, empty and 0 in 1042, 7
    // and 1040 exercise the rewrite to "1".
    return "[LanguageCollect]\nList=" + list + "\nDefaultLanguageID=" + dflt +
           "\n[Global]\n_Version=9.9\n"
           "[2052]\n_OK=确定\n_Err_OpenPort=打开端口失败\nLang_Word_Space=1 1\n"
           "FormMain_Label_btnAddPrinter=添加\n" +
           std::string(kPrefix2052) + "FormMain_Label_btnAddPrinter=TAGSMITH 添加\n" + kPrefix2052 +
           "FormMain_Label_btnQuit=\nFormMain_Label_btnQuit=退出\n"
           "Lang_All_00210181_12=中文\nLang_All_00210181_11=English\n"
           "Lang_All_00210181_19=한국어\nLang_All_00210171_11=标签工具\n"
           "[1033]\n_OK=OK\n_Err_OpenPort=Cannot open the port\n_FontCharset=0\n"
           "Lang_All_00210181_12=Chinese\nLang_All_00210181_11=English\n"
           "Lang_All_00210181_19=English\nLang_Pos_00010030_11=List {0}\n"
           "[1034]\n_OK=Aceptar\n"
           "[1042]\n_OK=file-ko\n_FontCharset=129\n"
           "[7]\n_OK=file-de\n_FontCharset=\n"
           "[1040]\n_OK=file-it\n_FontCharset=0\n";
}

class LanguageTest : public ::testing::Test {
  protected:
    LanguageTest() {
        // The default file offers 2052, 1033 and 1034 with 1033 as default; tests that need
        // another list rewrite the file before calling start().
        fx.file("UtilityForLabelLanguage.ini", languageFile("2052,1033,1034", "1033"));
    }

    // ctx is replaced on each call, which destroys the previous context, so a reference returned
    // by an earlier start() must not be used after the next one.
    app::Context& start(const std::vector<std::string>& args, const std::string& system = "1033",
                        const std::string& exeDir = {}, bool developer = false) {
        ctx = fx.context(exeDir);
        // Switched on before setupLanguage so that the language choice sees developer mode.
        if (developer)
            ctx->developer.switchOn();
        lang::LanguageSetupOptions o;
        o.systemLanguage = system;
        startup::loadOptionalLibraries(*ctx);
        catalogue::setupCatalogue(*ctx);
        // Runs last, after libraries and catalogue are set up; the library tests assert
        // ctx->lang.loaded() right after start().
        lang::setupLanguage(*ctx, args, o);
        return *ctx;
    }

    test::CatalogueFixture fx;
    std::unique_ptr<app::Context> ctx;
};

// Region matters for zh, es and pt, while the encoding after "." and a modifier after "@" do not.
// A bare "de" and "C" still map, and unknown or empty locales give "".
TEST(LanguageRules, SystemLocaleToIdentifier) {
    const std::pair<const char*, const char*> cases[] = {
        {"zh_CN.UTF-8", "2052"}, {"zh_TW", "1028"},       {"zh_HK.UTF-8", "3076"},
        {"en_US.UTF-8", "1033"}, {"es_MX.UTF-8", "2058"}, {"es_ES@euro", "3082"},
        {"pt_PT", "2070"},       {"pt_BR", "1046"},       {"de_DE.UTF-8", "1031"},
        {"ja_JP", "1041"},       {"ru_RU", "1049"},       {"ko_KR", "1042"},
        {"fr_FR", "1036"},       {"it_IT", "1040"},       {"de", "1031"},
        {"C", "1033"},           {"xx_YY", ""},           {"", ""}};
    for (const auto& [locale, id] : cases)
        EXPECT_EQ(lang::localeToLanguageId(locale), id) << locale;

    // With LC_ALL unset, LC_MESSAGES (ja_JP, 1041) is read rather than LANG (de_DE, 1031).
    test::ScopedEnv all("LC_ALL", std::nullopt), messages("LC_MESSAGES", "ja_JP.UTF-8"),
        lang("LANG", "de_DE.UTF-8");
    EXPECT_EQ(lang::systemLanguageId(), "1041");
}

TEST(LanguageRules, SystemLanguageMapping) {
    // Every Spanish variant folds to 1034; 2070 maps to 1046 and both 3076 and 5124 to 1028, while
    // other identifiers pass through unchanged.
    for (const char* spanish : {"1034", "2058", "3082", "11274", "20490"})
        EXPECT_EQ(lang::mapSystemLanguage(spanish), "1034") << spanish;
    EXPECT_EQ(lang::mapSystemLanguage("2070"), "1046");
    EXPECT_EQ(lang::mapSystemLanguage("3076"), "1028");
    EXPECT_EQ(lang::mapSystemLanguage("5124"), "1028");
    EXPECT_EQ(lang::mapSystemLanguage("1031"), "1031");
    EXPECT_EQ(lang::mapSystemLanguage("21514"), "21514");  // not in the Spanish list
}

TEST_F(LanguageTest, ChoiceOfTheLanguage) {
    struct Case {
        std::vector<std::string> args;
        const char* system;
        bool developer;
        const char* expected;
    };
    // Only args[1] is compared, exactly and case-sensitively, so "-SwitchDealer" first hides
    // "-CN". Developer mode wants 1028, which falls through when unlisted. With -JP the result is
    // the default, not the listed system language 2052.
    const Case cases[] = {
        {{"prog", "-CN"}, "1033", false, "2052"},
        {{"prog", "-EN", "-CN"}, "2052", false, "1033"},  // only the first argument
        {{"prog", "-cn"}, "1033", false, "1033"},         // exact comparison
        {{"prog", "-SwitchDealer", "-CN"}, "1033", false, "1033"},
        {{"prog", "-CN"}, "1033", true, "1033"},   // developer: 1028, not listed here
        {{"prog"}, "2058", false, "1034"},         // Spanish (Mexico)
        {{"prog"}, "1031", false, "1033"},         // German: not listed, the default
        {{"prog", "-JP"}, "2052", false, "1033"},  // listed? no: the default
    };
    for (const auto& c : cases) {
        start(c.args, c.system, {}, c.developer);
        EXPECT_EQ(ctx->languageId, c.expected) << c.args.back() << " " << c.system;
    }
    // Developer mode forces 1028 when the file offers it.
    fx.file("UtilityForLabelLanguage.ini", languageFile("2052,1033,1028", "1033"));
    start({"prog", "-CN"}, "1033", {}, true);
    EXPECT_EQ(ctx->languageId, "1028");
    // The List test is a plain substring test.
    fx.file("UtilityForLabelLanguage.ini", languageFile("2052,11033", "2052"));
    start({"prog"}, "1033");
    EXPECT_EQ(ctx->languageId, "1033");
    // No List entry and no default: no language, empty texts.
    fx.file("UtilityForLabelLanguage.ini", languageFile("2052", ""));
    // 1031 is not listed and the default is empty, so no language is chosen and every text reads
    // empty.
    start({"prog"}, "1031");
    EXPECT_EQ(ctx->languageId, "");
    EXPECT_EQ(ctx->text("_Err_OpenPort"), "");
}

TEST_F(LanguageTest, TextsLoadedAtStart) {
    // Texts come from section 2052 plus [Global]; a key present only in 1033 is still a key of
    // ctx->texts but with an empty value.
    start({"prog", "-CN"});
    EXPECT_EQ(ctx->text("_Err_OpenPort"), "打开端口失败");
    EXPECT_EQ(ctx->text("_OK"), "确定");
    EXPECT_EQ(ctx->text("Lang_All_00210181_12"), "中文");
    EXPECT_EQ(ctx->text("Lang_Pos_00010030_11"), "");  // only 1033 has it
    EXPECT_TRUE(ctx->texts.count("Lang_Pos_00010030_11"));
    EXPECT_EQ(ctx->text("_Version"), "9.9");
    EXPECT_EQ(lang::formText(*ctx, "FormMain_Label_btnAddPrinter"), "添加");
    // The catalogue object's words; the blank of Lang_Word_Space is kept.
    EXPECT_EQ(lang::constLangOf(*ctx).word("Lang_Word_Space"), " ");
    // Only formText returns the raw "1 1"; text, windowText and the catalogue object's word all
    // return a single blank.
    EXPECT_EQ(lang::windowText(*ctx, "Lang_Word_Space"), " ");
    EXPECT_EQ(lang::formText(*ctx, "Lang_Word_Space"), "1 1");
    EXPECT_EQ(ctx->text("Lang_Word_Space"), " ");
}

TEST_F(LanguageTest, DataTextsFallBackToEnglishOtherTextsReadEmpty) {
    // -ES selects 1034, which the default List offers; section 1034 holds only _OK, so every other
    // key shows the fallback rule.
    start({"prog", "-ES"});
    ASSERT_EQ(ctx->languageId, "1034");
    // A text the language has is its own.
    EXPECT_EQ(lang::dataText(*ctx, "_OK"), "Aceptar");
    // A key the language lacks: empty for every text, English for data texts
    // (a form key and a numbered one alike).
    EXPECT_EQ(lang::windowText(*ctx, "_Err_OpenPort"), "");
    EXPECT_EQ(lang::dataText(*ctx, "_Err_OpenPort"), "Cannot open the port");
    EXPECT_EQ(lang::windowText(*ctx, "Lang_Pos_00010030_11"), "");
    EXPECT_EQ(lang::dataText(*ctx, "Lang_Pos_00010030_11"), "List {0}");
    // A key English lacks as well stays empty, never the key itself.
    EXPECT_EQ(lang::dataText(*ctx, "FormPrinterStatus_NoSuchCondition"), "");
}

TEST_F(LanguageTest, TagsmithPrefixedKeysAndItsExtraLanguage) {
    // The Label option enables prefixed keys and appends 1042 to the List read through ctx->ini,
    // though the file on disk offers only 2052 and 1033.
    fx.option("Label", "Label_TAGSMITH");
    fx.file("UtilityForLabelLanguage.ini", languageFile("2052,1033", "1033"));
    start({"prog", "-CN"});
    EXPECT_EQ(lang::formText(*ctx, "FormMain_Label_btnAddPrinter"), "TAGSMITH 添加");
    EXPECT_EQ(lang::formText(*ctx, "FormMain_Label_btnQuit"), "");  // prefixed, empty, wins
    EXPECT_EQ(ctx->ini.readIniValue("UtilityForLabelLanguage.ini", "LanguageCollect", "List"),
              "2052,1033,1042");
    // The word reads of the catalogue object are plain.
    EXPECT_EQ(lang::constLangOf(*ctx).word("Lang_Word_Space"), " ");
    // System language 1042 is chosen because of the appended entry, while the catalogue object
    // checks the unpatched List and keeps the default 1033.
    start({"prog"}, "1042");
    EXPECT_EQ(ctx->languageId, "1042");
    EXPECT_EQ(lang::constLangOf(*ctx).languageId, "1033");  // its own, unpatched List check

    fx.option("Label", "");
    start({"prog", "-CN"});
    EXPECT_EQ(lang::formText(*ctx, "FormMain_Label_btnAddPrinter"), "添加");
    // With the option cleared, 1042 is no longer listed and the default 1033 is chosen.
    start({"prog"}, "1042");
    EXPECT_EQ(ctx->languageId, "1033");
}

TEST_F(LanguageTest, LibraryLanguagesWithoutTheLibrary) {
    start({"prog"});
    // Without a library the file's own sections are read; _FontCharset of 1042 is always "1", of 7
    // "1" because it is empty, and 1040 and 1033 keep "0".
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"1042", "_OK", "file-ko"},    {"1042", "_FontCharset", "1"},  // always 1
        {"7", "_FontCharset", "1"},    {"1040", "_FontCharset", "0"},  // 1 only when empty
        {"1033", "_FontCharset", "0"},
    };
    for (const auto& [section, key, value] : cases)
        EXPECT_EQ(ctx->ini.readIniValue("UtilityForLabelLanguage.ini", section, key), value)
            << section << " " << key;
    // Forcing 1042 loads its texts and sets uiFontCharset from the rewritten "1".
    lang::forceLanguage(*ctx, "1042");
    EXPECT_EQ(ctx->text("_OK"), "file-ko");
    EXPECT_EQ(ctx->uiFontCharset, "1");
}

TEST_F(LanguageTest, LibraryAnswersItsLanguagesAndAllNumberedTexts) {
    // The small test library answers "lib:<section>:<key>" for everything.
    start({"prog", "-CN"}, "1033", kTestPluginDir);
    ASSERT_TRUE(ctx->lang.loaded());
    // Numbered texts of the current language come from the library, which answers with its "lib:"
    // marker; _OK stays the file's value.
    EXPECT_EQ(ctx->text("Lang_All_00210181_12"), "lib:2052:Lang_All_00210181_12");
    EXPECT_EQ(ctx->text("_OK"), "确定");  // form and common keys of 2052: the file
    EXPECT_EQ(ctx->ini.readIniValue("UtilityForLabelLanguage.ini", "1042", "_OK"), "lib:1042:_OK");
    EXPECT_EQ(ctx->ini.readIniValue("UtilityForLabelLanguage.ini", "1042", "_FontCharset"), "1");
    EXPECT_EQ(ctx->ini.readIniValue("UtilityForLabelLanguage.ini", "7", "_FontCharset"), "1");
    // Only the language file is answered by the library; other ini files still read empty for
    // 1042.
    EXPECT_EQ(ctx->ini.readIniValue("PrinterTypeList_Label.ini", "1042", "x"), "");
}

TEST_F(LanguageTest, OurLanguageLibraryServesItsOwnTexts) {
    start({"prog", "-CN"}, "1033", test::binDir());
    ASSERT_TRUE(ctx->lang.loaded());
    // Its own file has the four library languages; other sections come from
    // the language file it was told about.
    EXPECT_EQ(ctx->ini.readIniValue("UtilityForLabelLanguage.ini", "1042", "_OK"), "확인");
    EXPECT_EQ(ctx->ini.readIniValue("UtilityForLabelLanguage.ini", "1042", "_FontCharset"), "1");
    EXPECT_EQ(ctx->text("Lang_All_00210181_12"), "中文");
    EXPECT_EQ(lang::readLangText(*ctx, "NoSuchKey"), "");
}

TEST_F(LanguageTest, InterfaceLanguageListAndApply) {
    // With the Label option the list holds an empty entry plus three named languages, and section
    // 7 gets no name.
    fx.option("Label", "Label_TAGSMITH");
    start({"prog", "-CN"});
    auto list = lang::InterfaceLanguageList::build(*ctx);
    ASSERT_EQ(list.entries().size(), 4u);
    EXPECT_EQ(list.entries()[0].id, "");
    EXPECT_EQ(list.nameOf("1033"), std::optional<std::string>("English"));
    EXPECT_EQ(list.idOf("한국어"), std::optional<std::string>("1042"));
    EXPECT_EQ(list.nameOf("7"), std::nullopt);

    // applyLanguage takes a shown name, sets both ctx and the catalogue object to 1033, and
    // reloads the texts.
    EXPECT_TRUE(lang::applyLanguage(*ctx, "English"));
    EXPECT_EQ(ctx->languageId, "1033");
    EXPECT_EQ(lang::constLangOf(*ctx).languageId, "1033");
    EXPECT_EQ(ctx->text("_Err_OpenPort"), "Cannot open the port");
    // In English two entries are called "English": the first one's identifier wins.
    list = lang::InterfaceLanguageList::build(*ctx);
    EXPECT_EQ(list.idOf("English"), std::optional<std::string>("1033"));
    EXPECT_FALSE(lang::applyLanguage(*ctx, ""));  // the empty entry changes nothing
    EXPECT_FALSE(lang::applyLanguage(*ctx, "Klingon"));
    EXPECT_EQ(ctx->languageId, "1033");

    // Without the option only the empty entry remains, and applyLanguageId refuses 1033, leaving
    // the command-line choice 2052.
    fx.option("Label", "");
    start({"prog", "-CN"});
    EXPECT_EQ(lang::InterfaceLanguageList::build(*ctx).entries().size(), 1u);
    EXPECT_FALSE(lang::applyLanguageId(*ctx, "1033"));
    EXPECT_EQ(ctx->languageId, "2052");
}

TEST_F(LanguageTest, SavedInterfaceLanguageIsAppliedAtStart) {
    fx.option("Label", "Label_TAGSMITH");
    // The settings file sits in the edition's user folder under the fixture directory.
    const std::string sysPm = fx.dir.path() + "appdata/PL00113TGS/OcUserData/PrtConfig_SysPm.ini";
    start({"prog", "-CN"});
    EXPECT_EQ(lang::sysPmFile(*ctx), sysPm);
    EXPECT_EQ(app::iniRead(sysPm, "SysPm", "ToolLang"), "");
    EXPECT_TRUE(app::iniHasKey(sysPm, "SysPm", "ToolLang"));  // created with an empty value

    ASSERT_TRUE(lang::saveInterfaceLanguage(*ctx, "1033"));
    // The saved 1033 wins over "-CN" on the next start.
    start({"prog", "-CN"});
    EXPECT_EQ(ctx->languageId, "1033");
    EXPECT_EQ(ctx->text("_OK"), "OK");

    // A saved language the list does not offer is not applied.
    ASSERT_TRUE(lang::saveInterfaceLanguage(*ctx, "1034"));
    // The saved 1034 is not in the list, so the command-line choice 2052 is used.
    start({"prog", "-CN"});
    EXPECT_EQ(ctx->languageId, "2052");
}

TEST_F(LanguageTest, TheCommandLineOnlyReadsTheSettingsFile) {
    fx.option("Label", "Label_TAGSMITH");
    ctx = fx.context();
    lang::LanguageSetupOptions o;
    // With createSettingsFile off, setupLanguage must not create the settings file; the language
    // then comes from the system identifier 2052.
    o.createSettingsFile = false;
    o.systemLanguage = "2052";
    catalogue::setupCatalogue(*ctx);
    lang::setupLanguage(*ctx, {"prog"}, o);
    EXPECT_FALSE(app::fileExists(lang::sysPmFile(*ctx)));
    EXPECT_EQ(ctx->languageId, "2052");
    // The base edition has no user folder: the bare file name.
    fx.option("Label", "");
    ctx = fx.context();
    catalogue::setupCatalogue(*ctx);
    lang::setupLanguage(*ctx, {"prog"}, o);
    EXPECT_EQ(lang::sysPmFile(*ctx), "PrtConfig_SysPm.ini");
}

}  // namespace
