/*
 * Checks how startup sets roles and developer state. Command-line switches set role flags. The
 * developer startup prompts only when the fixed marker exists, and from the answers it sets
 * developer mode, factory mode and the key bank. The result folder and its files are created
 * inside one folder whatever name is given. The last test pins the size and uniqueness of the
 * permission number list and which numbers map to a forced list.
 */
#include "catalogue/roles.h"

#include <gtest/gtest.h>

#include <set>

#include "app/fs_utils.h"
#include "catalogue_fixture.h"

using namespace vexa;

namespace {

TEST(Roles, SwitchesCompareExactly) {
    app::Roles r;
    // Switches match exactly, so "-switchprogrammer" in the wrong case sets nothing. A repeated
    // switch does no harm, and the program path in the first slot is not taken as a switch.
    catalogue::applyRoleSwitches(r, {"/usr/bin/vexa-utility", "-switchprogrammer", "-SwitchDealer",
                                     "-SwitchDealer", "-SwitchTechnical"});
    EXPECT_TRUE(r.dealer);
    EXPECT_TRUE(r.technical);
    EXPECT_FALSE(r.customerServicePeople);
    EXPECT_FALSE(r.programmer);
    // A second call only adds flags; those set by the first call stay on.
    catalogue::applyRoleSwitches(r, {"-SwitchProgrammer", "-SwitchCustomerServicePeople"});
    EXPECT_TRUE(r.programmer);
    EXPECT_TRUE(r.customerServicePeople);
}

TEST(Roles, DeveloperStartupPrompts) {
    struct Case {
        bool fixedMarker, exeMarker;
        std::vector<bool> answers;
        std::size_t prompts;
        bool developer, factory;
        int keyBank;
    };
    // Each row gives the answers to the two prompts, then the expected developer state, factory
    // mode and key bank. The key bank drops from 1 to 0 only when factory mode was accepted.
    const Case cases[] = {
        {false, false, {}, 0, false, false, 1},
        {false, true, {}, 0, false, false, 1},  // the marker beside the program alone
        {true, false, {false, false}, 2, false, false, 1},
        {true, true, {false, false}, 2, true, false, 1},  // both markers: on anyway
        {true, false, {true, true}, 2, true, true, 0},
        {true, false, {false, true}, 2, false, true, 0},
    };
    for (const auto& c : cases) {
        test::CatalogueFixture fx;
        if (c.fixedMarker)
            fx.fixedMarker();
        if (c.exeMarker)
            fx.exeMarker();
        // The recording UI hands these answers to the message boxes in order.
        fx.ui.answers = c.answers;
        auto ctx = fx.context();
        catalogue::runDeveloperStartup(*ctx, {"prog", "-SwitchProgrammer"});
        SCOPED_TRACE(testing::Message() << c.fixedMarker << c.exeMarker << c.answers.size());
        ASSERT_EQ(fx.ui.boxes.size(), c.prompts);
        if (c.prompts) {
            EXPECT_EQ(fx.ui.boxes[0].text, "Ener DMode?");
            EXPECT_EQ(fx.ui.boxes[1].text, "Ener Factory Mode?");
        }
        EXPECT_EQ(ctx->developer.on(), c.developer);
        EXPECT_EQ(ctx->factoryMode, c.factory);
        EXPECT_EQ(ctx->keyBank, c.keyBank);
        // -SwitchProgrammer takes effect in every case, whatever the prompts.
        EXPECT_TRUE(ctx->roles.programmer);
        EXPECT_TRUE(app::dirExists(catalogue::resultDir(*ctx)));
    }
}

TEST(Roles, ResultFilesStayInsideTheResultFolder) {
    test::CatalogueFixture fx;
    auto ctx = fx.context();
    const std::string dir = catalogue::resultDir(*ctx);
    EXPECT_EQ(dir, fx.dir.path() + "PgmOrCdr/");
    const std::string orvix = catalogue::resultFilePath(*ctx, "Orvix 3");
    EXPECT_EQ(orvix, dir + "Orvix 3/UsbVidPidCheck_Res.ini");
    EXPECT_TRUE(app::fileExists(orvix));
    // Names that climb out, are empty or hold a separator must still give a path under the result
    // folder with no "/../" step, and the file must exist.
    for (const char* name : {"../../etc", "..", "", "a/b"}) {
        const std::string p = catalogue::resultFilePath(*ctx, name);
        EXPECT_EQ(p.rfind(dir, 0), 0u) << name;
        EXPECT_EQ(p.find("/../"), std::string::npos) << name;
        EXPECT_TRUE(app::fileExists(p)) << name;
    }
}

TEST(Roles, PermissionNumbersAndForcedLists) {
    const auto& n = catalogue::permissionNumbers();
    EXPECT_EQ(n.size(), 42u);
    // Building a set removes duplicates, so equal sizes mean the 42 numbers are distinct.
    EXPECT_EQ(std::set<std::string>(n.begin(), n.end()).size(), n.size());
    EXPECT_EQ(catalogue::permissionForcedList("0142020002"), "Permission_0142020002");
    // A number without a forced list gives an empty string.
    EXPECT_EQ(catalogue::permissionForcedList("0301000001"), "");
}

}  // namespace
