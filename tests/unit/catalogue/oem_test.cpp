/*
 * Checks the edition factory. Every known tool and edition pair must yield its own subclass with
 * well-formed, unique edition and product codes, and a user folder created under the local
 * application data path. Any unmatched pair falls back to the base class with its defaults.
 * Further cases pin table values of a few editions, how the programmer and fixed-marker flags add
 * models, how the main-window caption is put together, and what happens when the user folder
 * cannot be made. Each test makes a fresh temporary folder, so created folders do not carry over
 * between tests.
 */
#include "catalogue/oem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "app/fs_utils.h"
#include "test_support.h"

using namespace vexa::catalogue;

namespace {

// Fills the three fields that createEdition reads. The programmer and fixedMarker flags keep their
// defaults unless a test sets them.
EditionInput input(const std::string& tool, const std::string& oem, const std::string& appData) {
    EditionInput in;
    in.toolType = tool;
    in.oemCo = oem;
    in.localAppData = appData;
    return in;
}

// Thirty-two upper-case hexadecimal digits.
bool isEditionCode(const std::string& s) {
    return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
           });
}

// "PL" or "PM", five digits, three letters.
bool isProductCode(const std::string& s) {
    // Applies a ctype test such as ::isdigit to n characters starting at from. The cast to
    // unsigned char keeps bytes above 0x7F from reaching the test as negative values. The size
    // check on the next statement runs first, so the ranges stay inside the string.
    auto all = [&](std::size_t from, std::size_t n, int (*test)(int)) {
        return std::all_of(s.begin() + from, s.begin() + from + n,
                           [&](char c) { return test(static_cast<unsigned char>(c)) != 0; });
    };
    // rfind with position 0 can only match at the start, so it works as a prefix test:
    // "PL12345ABC" passes while "XPL1234ABC" fails.
    return s.size() == 10 && (s.rfind("PL", 0) == 0 || s.rfind("PM", 0) == 0) &&
           all(2, 5, ::isdigit) && all(7, 3, ::isupper);
}

TEST(Editions, EveryEditionHasItsOwnCodesAndUserFolder) {
    vexa::test::TempDir appData;
    std::set<std::string> codes, products, classes;
    for (const auto& [tool, oem] : knownEditions()) {
        const auto e = createEdition(input(tool, oem, appData.path()));
        // Names the edition in any failure inside this loop pass.
        SCOPED_TRACE(oem);
        EXPECT_NE(std::string(e->className()), "TOemClass");
        EXPECT_TRUE(isEditionCode(e->editionCode)) << e->editionCode;
        EXPECT_TRUE(isProductCode(e->productCode)) << e->productCode;
        EXPECT_EQ(e->productCode.substr(0, 2), tool == "Label" ? "PL" : "PM");
        // insert(...).second is false for a value already seen, so these three checks fail on any
        // duplicate code, product code or class name across editions.
        EXPECT_TRUE(codes.insert(e->editionCode).second);
        EXPECT_TRUE(products.insert(e->productCode).second);
        EXPECT_TRUE(classes.insert(e->className()).second);
        // The folder is the application data path followed directly by the product code, so
        // appData.path() is expected to end in a separator.
        EXPECT_EQ(e->userDataDir, appData.path() + e->productCode + "/OcUserData/");
        EXPECT_TRUE(vexa::app::dirExists(e->userDataDir));
        EXPECT_EQ(e->toolType, tool);
        EXPECT_EQ(e->editionName, oem);
    }
    // Duplicates would already have failed above, so this count is also the number of known
    // editions.
    EXPECT_EQ(codes.size(), 19u);
}

TEST(Editions, UnknownPairsGiveTheBaseEdition) {
    vexa::test::TempDir appData;
    for (const auto& [tool, oem] : std::vector<std::pair<std::string, std::string>>{
             {"Mobile", "Label_TAGSMITH"}, {"Label", ""}, {"Label", "label_tagsmith"}}) {
        const auto e = createEdition(input(tool, oem, appData.path()));
        EXPECT_STREQ(e->className(), "TOemClass");
        // The base edition makes no user folder and offers no languages.
        EXPECT_EQ(e->userDataDir, "");
        EXPECT_TRUE(e->offeredLanguages().empty());
        EXPECT_EQ(e->showLanguageRow, 0);
        EXPECT_EQ(e->showIdentifierRow, 1);
        EXPECT_EQ(e->nameMapMode, 0);
        EXPECT_EQ(e->tsplMode, 1);
    }
}

TEST(Editions, TableValuesOfSomeEditions) {
    vexa::test::TempDir appData;
    const auto nolta = createEdition(input("Label", "Label_Nolta_QC510", appData.path()));
    EXPECT_EQ(nolta->modelList.size(), 6u);
    EXPECT_EQ(nolta->nameMap.size(), 7u);
    EXPECT_EQ(nolta->offeredLanguages(),
              (std::vector<std::string>{"2052", "1033", "1042", "7", "1040", "1036"}));
    EXPECT_EQ(nolta->showLanguageRow, 1);
    EXPECT_EQ(nolta->versionText, "V1.0.0.5");

    auto programmer = input("Label", "Label_Nolta_QC510", appData.path());
    programmer.programmer = true;
    // Turning on programmer raises the Nolta list from 6 to 8 models. For the logistics marker
    // edition, fixedMarker raises it from 3 to 4.
    EXPECT_EQ(createEdition(programmer)->modelList.size(), 8u);

    auto marker = input("Mobile", "Mobile_Logistics", appData.path());
    EXPECT_EQ(createEdition(marker)->modelList.size(), 3u);
    marker.fixedMarker = true;
    EXPECT_EQ(createEdition(marker)->modelList.size(), 4u);

    const auto tagsmith = createEdition(input("Label", "Label_TAGSMITH", appData.path()));
    EXPECT_EQ(tagsmith->offeredLanguages(), (std::vector<std::string>{"2052", "1033", "1042"}));
    // Name mapping is case-sensitive. A hit returns true with the mapped model, and a miss returns
    // false with the name unchanged.
    EXPECT_EQ(tagsmith->mapName("TS-100B"), std::make_pair(true, std::string("WQ330")));
    EXPECT_EQ(tagsmith->mapName("ts-100b"), std::make_pair(false, std::string("ts-100b")));
}

TEST(Editions, MainWindowCaption) {
    vexa::test::TempDir appData;
    // Stands in for the text table: one key gives the utility title, and any other key gives the
    // cross-border label.
    const auto text = [](const std::string& key) {
        return key == "Lang_All_00210171_11" ? std::string("Label Utility")
                                             : std::string("Cross-border");
    };
    const auto base = createEdition(input("Label", "", appData.path()));
    // The base edition uses the caller's default title and the version unchanged, joined by two
    // spaces.
    EXPECT_EQ(mainWindowCaption(*base, mainWindowVersion(*base, "1.0.0"), text, "Vexa Utility"),
              "Vexa Utility  1.0.0");
    const auto hexan = createEdition(input("Label", "Label_Hexan", appData.path()));
    EXPECT_EQ(mainWindowCaption(*hexan, mainWindowVersion(*hexan, "1.0.0"), text, "x"),
              "Hexan Label Utility  V1.0.0.0");
    const auto cross = createEdition(input("Label", "Label_CrossBorderEBussiness", appData.path()));
    // Cross-border joins two looked-up texts with "--" instead of using the default title.
    EXPECT_EQ(mainWindowCaption(*cross, mainWindowVersion(*cross, "1.0.0"), text, "x"),
              "Label Utility--Cross-border  V1.0.0.0");
    const auto nolta = createEdition(input("Label", "Label_Nolta_QC510", appData.path()));
    // Nolta keeps the caller's default title but puts its own versionText in place of the given
    // version.
    EXPECT_EQ(mainWindowCaption(*nolta, mainWindowVersion(*nolta, "1.0.0"), text, "Vexa"),
              "Vexa  V1.0.0.5");
}

TEST(Editions, AUserFolderThatCannotBeCreatedLeavesTheFolderEmpty) {
    vexa::test::TempDir dir;
    // A regular file stands where the folder's parent should be, so creating the folder below it
    // must fail.
    const std::string blocker = dir.write("file", "not a folder");
    const auto e = createEdition(input("Label", "Label_Hexan", blocker + "/"));
    EXPECT_EQ(e->userDataDir, "");
    EXPECT_TRUE(e->userDataDirFailed);
}

}  // namespace
