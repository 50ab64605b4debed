/*
 * Tests the catalogue, which turns the model-list and protocol files, the built-in lists and the
 * edition named in Option.ini into answers about a model: capability lists, paper width, command
 * language, SDK name, function buttons, parameter form, print speed, feature values and
 * permissions. CatalogueTest writes both data files into a CatalogueFixture folder; make() builds
 * a fresh Context and sets the catalogue up on it. To change the edition, a test rewrites
 * Option.ini through fx.option and calls make() again. Some answers come from values loaded at
 * setup, others from the files as they are at the call.
 */
#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include "app/text_utils.h"
#include "catalogue/roles.h"
#include "catalogue_fixture.h"

using namespace vexa;
using catalogue::Catalogue;

namespace {

// The capability file of most tests.
constexpr const char* kModelList = R"([ParameterSet]
x1=,ZULU,
PaperWidth56=,P56,
PaperWidth80=,ZR-B400,P80,
PaperWidth108=,P108,
FTN_PaperWidth_1=,P72,
IPS5=,FAST,
IPS7=,FAST,FASTER,
IsbtnDLF=,ALPHA,
IsbtnModel=,ALPHA,
IsbtnDLFont=,ALPHA,
NIsbtnPrinterInformation=,BRAVO,
NIsbtnStartLearn=,BRAVO,
IsbtnFrontLearn=,ALPHA,
IsbtnCommandTest=,ALPHA,
IsbtnPrinterStatus=,ALPHA,
HaveScanTest=,ALPHA,
FTN_AdvancedSettings_0=,ALPHA,
FTN_RfidSet_0=,ALPHA,
FTN_DfuBin_Visible=,ALPHA,
P47_ParameterSetting=,BOTH,
KT_ParameterSetting=,BOTH,KT,
WJ_ParameterSetting=,WJ,
U52_ParameterSetting=,U52,
DQM207B_ParameterSetting=,D207,
MRV7_ParameterSetting=,M7,
T25_ParameterSetting=FIRST,T25,LAST
)";

class CatalogueTest : public ::testing::Test {
  protected:
    CatalogueTest() {
        fx.file("PrinterTypeList_Label.ini", kModelList);
        fx.file("ProtocolType.ini",
                "[Protocol]\nTSPL=,TWO,T1,\nCPCL=,TWO,C1,\nESC=,E1,\nZPL=,Z1,E1,\n");
    }
    // Each call makes a new Context from the current files and returns the catalogue that
    // setupCatalogue builds on it.
    Catalogue& make() {
        ctx = fx.context();
        return catalogue::setupCatalogue(*ctx);
    }
    test::CatalogueFixture fx;
    std::unique_ptr<app::Context> ctx;
};

TEST_F(CatalogueTest, BuiltInAdditionsFollowTheFileValueOfTheirKeyOnly) {
    auto& cat = make();
    // The file names one model; the two built-in names follow after two commas.
    EXPECT_EQ(cat.capability("x1"), ",ZULU,,ALPHA,BRAVO,");
    // Every name is found with its commas around it; the empty piece at the joint does not hide
    // any of them.
    for (const char* m : {"ZULU", "ALPHA", "BRAVO"})
        EXPECT_TRUE(cat.listed("x1", m)) << m;
    // Both the lookup and the additions match the key without case.
    EXPECT_EQ(cat.capability("X1"), ",ZULU,,ALPHA,BRAVO,");  // keys compare without case
    // A key the file does not have still gets its additions.
    EXPECT_EQ(cat.capability("GDS"), ",CHARLIE,");
    EXPECT_EQ(cat.capability("IsbtnModel"), ",ALPHA,");
    // Other sections and other files are left alone.
    EXPECT_EQ(ctx->ini.readIniValue("PrinterTypeList_Label.ini", "Other", "x1"), "");
    EXPECT_EQ(ctx->ini.readIniValue("ProtocolType.ini", "ParameterSet", "x1"), "");
    // The mobile model list is the exception: its [ParameterSet] gets the [MobileAdditions] names
    // even though the fixture writes no such file.
    EXPECT_EQ(ctx->ini.readIniValue("PrinterTypeList_Mobile.ini", "ParameterSet", "x1"),
              ",CHARLIE,");
    // Setting the catalogue up again does not add the names twice.
    catalogue::setupCatalogue(*ctx);
    // A Catalogue built directly on the same context must not add the names again either.
    Catalogue second(*ctx);
    EXPECT_EQ(cat.capability("x1"), ",ZULU,,ALPHA,BRAVO,");
}

TEST_F(CatalogueTest, TailOfAListedNameIsNotListedButPassesTheLooseTests) {
    auto& cat = make();
    // listed needs ",B400," in the value; listedLoose also accepts the tail of a listed name, and
    // defaultPaperWidth uses that loose match.
    EXPECT_FALSE(cat.listed("PaperWidth80", "B400"));
    EXPECT_TRUE(cat.listedLoose("PaperWidth80", "B400"));
    EXPECT_EQ(cat.defaultPaperWidth("B400"), "80");
    // A list without its leading / trailing comma misses its first / last name.
    EXPECT_FALSE(cat.listed("T25_ParameterSetting", "FIRST"));
    EXPECT_TRUE(cat.listed("T25_ParameterSetting", "T25"));
    EXPECT_FALSE(cat.listed("T25_ParameterSetting", "LAST"));
    EXPECT_FALSE(cat.listed("NoSuchKey", ""));
}

TEST_F(CatalogueTest, DefaultPaperWidthFirstMatchWins) {
    auto& cat = make();
    const std::pair<const char*, const char*> cases[] = {
        {"P72", "72"}, {"P56", "56"}, {"P80", "80"}, {"P108", "108"}, {"NONE", "48"}};
    for (const auto& [model, width] : cases)
        EXPECT_EQ(cat.defaultPaperWidth(model), width);
    ctx->developer.switchOn();
    // In developer mode, P72 yields 720 instead of 72.
    EXPECT_EQ(cat.defaultPaperWidth("P72"), "720");
}

TEST_F(CatalogueTest, CommandLanguageFromTheListsCpclFirst) {
    auto& cat = make();
    // TWO is on both the TSPL and the CPCL list and gets 3 because CPCL is tested first; a model
    // on no list gets 1.
    const std::pair<const char*, int> cases[] = {{"TWO", 3}, {"C1", 3}, {"T1", 1},
                                                 {"E1", 0},  {"Z1", 4}, {"NONE", 1}};
    for (const auto& [model, protocol] : cases)
        EXPECT_EQ(cat.protocolFromLists(model), protocol) << model;
    EXPECT_EQ(catalogue::descOfProtocol(3), "Desc:CPCL");
    EXPECT_EQ(catalogue::descOfProtocol(5), "Desc:EPL");
    // An unknown number is put into the text as it is.
    EXPECT_EQ(catalogue::descOfProtocol(9), "Desc:9");
}

TEST_F(CatalogueTest, EditionModesCombineTheCommandLanguageLists) {
    // Lodestar: mode 2, the edition's TSPL list alone.
    fx.option("Label", "Label_Lodestar");
    auto& lodestar = make();
    EXPECT_EQ(lodestar.tsplList(), ",LS-40,LS-42,LS-60,LS-80,");
    EXPECT_EQ(lodestar.protocolFromLists("T1"), 1);  // no list: TSPL anyway
    EXPECT_EQ(lodestar.protocolFromLists("E1"), 1);  // the file's ESC list is not used
    // TAGSMITH: mode 3, the file's list, ",", the edition's list.
    fx.option("Label", "Label_TAGSMITH");
    auto& tagsmith = make();
    EXPECT_EQ(tagsmith.tsplList(), ",TWO,T1,,,TS-100,");
    // The ESC list is joined the same way, so E1 is found on it and gets 0.
    EXPECT_EQ(tagsmith.escList(), ",E1,,,");
    EXPECT_EQ(tagsmith.protocolFromLists("E1"), 0);
}

TEST_F(CatalogueTest, SdkModelNameByTheEditionsNameMapMode) {
    fx.file("PrinterMap.ini", "[Map]\nFILEMAPPED=FROMFILE\nTS-100=FROMFILE2\n");
    struct Case {
        const char* oemCo;
        const char* model;
        const char* sdk;
    };
    const Case cases[] = {
        // base edition: the file only; an unmapped model gives the default
        {"", "FILEMAPPED", "FROMFILE"},
        {"", "NQ52", "WQ330"},
        {"", "OTHER", "WQ330"},
        // mode 1 (Lodestar): the edition map, else the alias rule
        {"Label_Lodestar", "FILEMAPPED", "FILEMAPPED"},
        {"Label_Lodestar", "LS-60", "MRV7"},
        {"Label_Lodestar", "NQ52", "U52"},
        {"Label_Lodestar", "U52-X", "U52"},
        // mode 2 (TAGSMITH): the file first, then the edition map, then the alias
        {"Label_TAGSMITH", "TS-100", "FROMFILE2"},
        {"Label_TAGSMITH", "TS-100B", "WQ330"},
        {"Label_TAGSMITH", "NQ52", "U52"},
        {"Label_TAGSMITH", "OTHER", "OTHER"},
    };
    for (const auto& c : cases) {
        fx.option("Label", c.oemCo);
        auto& cat = make();
        // Each row rewrites Option.ini and makes a new catalogue, so the edition's map mode is
        // read fresh; the second argument is the name that comes back when nothing maps the model.
        EXPECT_EQ(cat.resolveSdkModelName(c.model, "WQ330"), c.sdk) << c.oemCo << " " << c.model;
    }
    fx.option("Label", "");
    // sdkModelFromCatalogue gives an empty string for a model it cannot map, instead of a default.
    EXPECT_EQ(make().sdkModelFromCatalogue("OTHER"), "");
}

TEST_F(CatalogueTest, PrinterModelTakesTheUsbIdentificationWhenItReplacesTheName) {
    auto& cat = make();
    EXPECT_EQ(cat.resolvePrinterModel("Orvix 3"), "Orvix 3");  // no hook, no library
    const catalogue::UsbIdentifyHook usb =
        [](const std::string& name) -> std::optional<std::string> {
        if (name == "Orvix 3")
            return std::string("ZR-B400Q");
        return std::nullopt;
    };
    // The hook's answer replaces the name only when it returns a value; for P47 it returns
    // nothing, so the name stays.
    EXPECT_EQ(cat.resolvePrinterModel("Orvix 3", usb), "ZR-B400Q");
    EXPECT_EQ(cat.resolvePrinterModel("P47", usb), "P47");
    // The fixture's row "A,PAIR,B,1" comes back with its short names resolved through [Names].
    const auto& rows = cat.builtins().usbIdentification();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].listedName, "ALPHA");
    EXPECT_EQ(rows[0].pair, "VID_5E10&PID_0A01");
    EXPECT_TRUE(rows[0].replaced);
}

TEST_F(CatalogueTest, FunctionButtonsInGridOrder) {
    auto& cat = make();
    // Buttons come back in grid order, each one included when its key lists the model.
    EXPECT_EQ(cat.functionButtons("ALPHA"),
              (std::vector<std::string>{
                  "btnPrinterInformation", "btnPrintText", "btnPrintConfigInfo", "btnStartLearn",
                  "btnFrontLearn", "btnParameterSetting", "btnFactorySetting", "Button2",
                  "btnModelTest", "Button3", "Button1", "btnCommandTest", "Button4", "btnScanTest",
                  "btnAdvancedSettings", "btnRfidSet"}));
    // Hidden by the N… keys and the built-in exclusion; command test by the built-in list.
    EXPECT_EQ(cat.functionButtons("BRAVO"),
              (std::vector<std::string>{"btnPrintText", "btnPrintConfigInfo", "btnParameterSetting",
                                        "btnFactorySetting", "Button3", "btnCommandTest"}));
    // CHARLIE is on the built-in PrintTextExclusion list, so it loses the test-text button and
    // keeps five.
    EXPECT_EQ(cat.functionButtons("CHARLIE").size(), 5u);  // no test-text button
    EXPECT_TRUE(cat.dfu2Visible("ALPHA"));
    EXPECT_FALSE(cat.dfu2Visible("BRAVO"));

    // Developer mode places the advanced-settings button again.
    ctx->developer.switchOn();
    auto dev = cat.functionButtons("ALPHA");
    // ALPHA already has the button through its own key, so it now appears twice; a model on no
    // list still ends with it.
    EXPECT_EQ(std::count(dev.begin(), dev.end(), "btnAdvancedSettings"), 2);
    EXPECT_EQ(cat.functionButtons("NONE").back(), "btnAdvancedSettings");

    // Seven buttons fill four rows; the last sits in the left column.
    const auto last = catalogue::gridCell(6, 100, 30);
    // With width 100 and height 30, the left column starts at 33 and the right at 166; rows are 49
    // apart, starting at 25.
    EXPECT_EQ(last.left, 33);
    EXPECT_EQ(last.top, 3 * 49 + 25);
    EXPECT_EQ(catalogue::gridCell(1, 100, 30).left, 166);
}

TEST_F(CatalogueTest, LoadedKeysKeepTheirValueUntilReloadedFreshKeysDoNot) {
    auto& cat = make();
    fx.file("PrinterTypeList_Label.ini",
            "[ParameterSet]\nIsbtnModel=,NEW,\nIsbtnCommandTest=,NEW,\n");
    // The file changed after setup. IsbtnModel keeps its loaded value, so NEW gets no model-test
    // button, while the command-test key is read at the call and already lists NEW.
    const auto before = cat.functionButtons("NEW");
    EXPECT_EQ(std::count(before.begin(), before.end(), "btnModelTest"), 0);
    EXPECT_EQ(std::count(before.begin(), before.end(), "btnCommandTest"), 1);
    // reloadCapabilities reads the loaded keys again, after which IsbtnModel lists NEW as well.
    cat.reloadCapabilities();
    const auto after = cat.functionButtons("NEW");
    EXPECT_EQ(std::count(after.begin(), after.end(), "btnModelTest"), 1);
}

TEST_F(CatalogueTest, ParameterFormDispatch) {
    auto& cat = make();
    // BOTH is listed under both P47 and KT, and the row checked first decides. FIRST falls to the
    // default form because the T25 value lacks its leading comma.
    const std::pair<const char*, const char*> cases[] = {
        {"BOTH", "T_frmParaSet_P47"},  // row order decides over KT
        {"KT", "T_frmParaSet_KT"},     {"WJ", "T_frmParaSet_MRW"},   {"T25", "T_frmParaSet_T25"},
        {"FIRST", "T_frmParaSet_MRW"}, {"NONE", "T_frmParaSet_MRW"},
    };
    for (const auto& [model, form] : cases) {
        const auto c = cat.parameterForm(model);
        EXPECT_EQ(c.form, form) << model;
        EXPECT_FALSE(c.firmwareDependent()) << model;
    }
    // The three firmware-dependent rows name both forms.
    const std::tuple<const char*, const char*, const char*, const char*> firmware[] = {
        {"U52", "T_frmParaSet_U52", "T_frmParaSet_U52_Alto", "1.0.0"},
        {"D207", "T_frmParaSet_207", "T_frmParaSet_207_Alto", "1.03.0"},
        {"M7", "T_frmParaSet_MRV7", "T_frmParaSet_MRV7_Alto", "1.0.0"},
    };
    // Each firmware-dependent row gives a form, an alternative form and a minimum firmware
    // version.
    for (const auto& [model, form, alt, minimum] : firmware) {
        const auto c = cat.parameterForm(model);
        EXPECT_EQ(c.form, form);
        EXPECT_EQ(c.altForm, alt);
        EXPECT_EQ(c.minimumFirmware, minimum);
    }
    // The developer box names the matched list (row 13: both lists) or "Other Prt".
    EXPECT_EQ(cat.parameterForm("WJ").developerText("List:{0}"), "List:   ,,WJ,");
    EXPECT_EQ(cat.parameterForm("KT").developerText("List:{0}"), "List:,BOTH,KT,");
    EXPECT_EQ(cat.parameterForm("NONE").developerText("List:{0}"), "Other Prt...(...)");
    // Rows read at the click (T25) see a changed file; loaded rows (KT) do not.
    fx.file("PrinterTypeList_Label.ini", "[ParameterSet]\nT25_ParameterSetting=,NEWT25,\n");
    EXPECT_EQ(cat.parameterForm("NEWT25").form, "T_frmParaSet_T25");
    EXPECT_EQ(cat.parameterForm("KT").form, "T_frmParaSet_KT");
}

TEST_F(CatalogueTest, LabelFtnCheckKnowsOnlyTheElevenNames) {
    auto& cat = make();
    // The check needs the whole model name on the list, so P7 fails.
    EXPECT_TRUE(cat.labelFtnCheck("FTNNo_PaperWidth_1", "P72"));
    EXPECT_FALSE(cat.labelFtnCheck("FTNNo_PaperWidth_1", "P7"));
    // Only the eleven label FTN names are handled; any other gives false and an empty list.
    EXPECT_FALSE(cat.labelFtnCheck("FTNNo_AdvancedSettings_0", "ALPHA"));  // not a label FTN
    EXPECT_EQ(cat.labelFtnList("FTNNo_AdvancedSettings_0"), "");
    ctx->printer.currentModel = "ALPHA";
    // With no model given, the check uses the current printer model.
    EXPECT_TRUE(cat.labelFtnCheck("FTNNo_DfuBin_Visible"));
}

TEST_F(CatalogueTest, PrintSpeedRange) {
    auto& cat = make();
    // The speed keys are tried in a fixed order, and a model matches where its name with a comma
    // after it occurs anywhere in the value.
    EXPECT_EQ(cat.maxPrintSpeed("FAST"), 5);   // IPS5 before IPS7
    EXPECT_EQ(cat.maxPrintSpeed("ASTER"), 7);  // "ASTER," occurs in the IPS7 value
    // A model on no speed list gets 3; the built-in SpeedMax4 list gives CHARLIE 4.
    EXPECT_EQ(cat.maxPrintSpeed("NONE"), 3);
    EXPECT_EQ(cat.maxPrintSpeed("CHARLIE"), 4);  // built-in list
    EXPECT_EQ(cat.maxPrintSpeed("LN-J63S"), 4);
}

TEST_F(CatalogueTest, FeatureValuesAndPermissionsWithoutTheCommandsLibrary) {
    auto& cat = make();
    ctx->printer.currentModel = "ALPHA";
    ctx->printer.currentPrinterName = "BRAVO";
    // Feature values and permissions are computed only by this call, from the current model and
    // printer name, so every change below is followed by another call.
    cat.recomputeFeatureValues();
    EXPECT_EQ(ctx->feature("CommandTest"), 0);
    EXPECT_EQ(ctx->feature("Level255"), 1);  // tested with the printer name
    EXPECT_EQ(ctx->feature("LevelListMax"), 255);
    // PtQueryAllowed needs the model on both built-in lists; ALPHA is on both, BRAVO only on the
    // first.
    EXPECT_EQ(ctx->feature("PtQueryAllowed"), 1);
    EXPECT_EQ(ctx->feature("PtQueryEnabled"), 1);
    EXPECT_EQ(ctx->feature("PtModeMapping"), 2);
    EXPECT_EQ(ctx->feature("PtFeedCount"), 3);
    EXPECT_EQ(ctx->permission("0302000001"), 1);  // forced by its built-in list
    EXPECT_EQ(ctx->permission("0135000001"), 0);
    // Every known permission number gets an entry, including those left at 0.
    EXPECT_EQ(ctx->permissions.size(), catalogue::permissionNumbers().size());

    ctx->printer.currentModel = "BRAVO";
    cat.recomputeFeatureValues();
    EXPECT_EQ(ctx->feature("PtQueryAllowed"), 0);  // only one of the two lists
    EXPECT_EQ(ctx->feature("PtModeMapping"), 0);
    EXPECT_EQ(ctx->permission("0302000001"), 0);
    ctx->printer.currentPrinterName = "ALPHA";
    cat.recomputeFeatureValues();
    // LevelListMax falls to 127 once the printer name is no longer on the Level255 list.
    EXPECT_EQ(ctx->feature("LevelListMax"), 127);
}

TEST_F(CatalogueTest, PermissionsFromOurCommandsLibrary) {
    fx.file("PrinterMap.ini", "[Map]\nU52-NB=U52-NB\n");
    ctx = fx.context(test::binDir());  // our build: PrtDll/ beside the programs
    ASSERT_TRUE(ctx->cmds.load(ctx->exeDir()));
    auto& cat = catalogue::setupCatalogue(*ctx);
    ctx->printer.currentModel = "KT-550";
    ctx->cmds.setPrinterBasName("KT-550");
    // Permissions from the library depend on the printer base name given to it, so changing only
    // that name changes permission 0301000001.
    cat.recomputeFeatureValues();
    EXPECT_EQ(ctx->permission("0135000052"), 1);
    EXPECT_EQ(ctx->feature("LevelListMax"), 255);  // by the permission
    EXPECT_EQ(ctx->permission("0301000001"), 0);
    ctx->cmds.setPrinterBasName("S9");
    cat.recomputeFeatureValues();
    EXPECT_EQ(ctx->permission("0301000001"), 2);
    // Its name map turns a printer-list name into a model.
    EXPECT_EQ(cat.resolvePrinterModel("P36L-T"), "P36L");
    EXPECT_EQ(cat.resolvePrinterModel("P36L"), "P36L");
    EXPECT_EQ(cat.resolveSdkModelName("U52-NB", "WQ330"), "U52");
    EXPECT_EQ(ctx->cmds.showForm("UltSetIDSN"), std::optional<std::uint8_t>(0));
}

TEST_F(CatalogueTest, ModelNamesOfferedByTheEditionsSource) {
    fx.file("CompanyPrinterList_Label.txt", "C1\n\n  C2 \nC3\n");
    make();
    // The base edition reads the company list with blank lines dropped, keeping the blanks around
    // each name.
    EXPECT_EQ(ctx->modelNames, (std::vector<std::string>{"C1", "  C2 ", "C3"}));
    fx.option("Label", "Label_Hexan");  // source 1: the edition's list only
    make();
    EXPECT_EQ(ctx->modelNames, (std::vector<std::string>{"Hexan HL-40"}));
    fx.option("Label", "Label_DORVO");  // source 2: file first
    make();
    EXPECT_EQ(ctx->modelNames, (std::vector<std::string>{"C1", "  C2 ", "C3", "DV-40"}));
    EXPECT_TRUE(fx.ui.boxes.empty());
    ctx = fx.context();
    ctx->developer.switchOn();
    // In developer mode, setup shows one box that lists the offered names joined by commas.
    catalogue::setupCatalogue(*ctx);
    ASSERT_EQ(fx.ui.boxes.size(), 1u);
    EXPECT_EQ(fx.ui.boxes[0].text, "Test_PrtList____x:C1,  C2 ,C3,DV-40");
}

TEST_F(CatalogueTest, MobileBrockComparesItsFourKeptValues) {
    fx.file("PrinterTypeList_Label.ini",
            "[ParameterSet]\nIsbtnSetArabic=,BK-58,\nIsbtnDownloadImages=,OTHER,\n"
            "G400_ParameterSetting=,BK-58,\nNIsbtnPrintText=,FILE,\n");
    fx.option("Mobile", "Mobile_BROCK");
    auto& cat = make();
    std::vector<std::string> shown;
    for (const auto& b : fx.ui.boxes)
        shown.push_back(b.text);
    // For the BROCK edition, setup compares the file's values with the built-in lists and shows a
    // box for each mismatch, in a fixed order; here two boxes are expected.
    EXPECT_EQ(shown, (std::vector<std::string>{"配置信息不一致:图片下载(ERRNO:20191101_102602)",
                                               "配置信息不一致:参数设置(ERRNO:20191101_104401)"}));
    // In this edition the built-in BROCK list decides, so BK-58 passes and FILE, listed only in
    // the file, does not.
    EXPECT_TRUE(cat.ftnVar().check("FTNNo_btnPrintText_0", "BK-58"));
    EXPECT_FALSE(cat.ftnVar().check("FTNNo_btnPrintText_0", "FILE"));
    EXPECT_EQ(cat.ftnVar().list("FTNNo_WifiSet_0_RestoreFEsc"), ",");
    // An FTN name the table does not know never passes.
    EXPECT_FALSE(cat.ftnVar().check("FTNNo_Unknown", "BK-58"));

    // Other editions take the model-list key and never compare.
    fx.ui.boxes.clear();
    fx.option("Label", "");
    auto& base = make();
    EXPECT_TRUE(fx.ui.boxes.empty());
    EXPECT_TRUE(base.ftnVar().check("FTNNo_btnPrintText_0", "FILE"));
    EXPECT_TRUE(base.ftnVar().check("FTNNo_ReadPrtBasicInfo_0", "ALPHA"));
}

TEST(BuiltinLists, UnknownNamesAreReportedAndTheShippedFileIsTheFallback) {
    test::TempDir dir;
    // load reads the lists from the given file and resolves each short name through [Names].
    const auto bad = catalogue::BuiltinLists::load(
        dir.write("b.ini", "[Names]\nA=ALPHA\n[Lists]\nL=A,MISSING\nE=\n"));
    EXPECT_EQ(bad.list("L"), ",ALPHA,");
    EXPECT_EQ(bad.list("E"), "");
    // An unknown short name is named in error() and left out of the list; an empty list gives an
    // empty string.
    EXPECT_NE(bad.error().find("MISSING"), std::string::npos);

    // A data folder without the file gets the one beside the program.
    const auto shipped = catalogue::BuiltinLists::loadFor(dir.path(), test::binDir() + "files");
    EXPECT_TRUE(shipped.error().empty()) << shipped.error();
    EXPECT_TRUE(shipped.has("AliasU52", "NQ52"));
    EXPECT_EQ(shipped.usbIdentification().size(), 4u);
    // When neither folder has the file, error() is set and every list reads empty.
    const auto none = catalogue::BuiltinLists::loadFor(dir.path(), dir.path());
    EXPECT_FALSE(none.error().empty());
    EXPECT_EQ(none.list("AliasU52"), "");
}

}  // namespace
