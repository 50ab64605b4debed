// vexa-cli model and vexa-cli text, run as a user runs them: on the shipped
// data set, on data folders of their own, with and without the optional
// libraries beside the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "run_program.h"
#include "test_support.h"

using nlohmann::json;
using vexa::test::ProgramResult;
using vexa::test::runProgram;
using vexa::test::TempDir;

namespace {

const std::string kCli = vexa::test::binDir() + "vexa-cli";
const std::string kShipped = vexa::test::binDir() + "files";

class CliCatalogue : public ::testing::Test {
  protected:
    // A private user folder and system root, and a fixed system language.
    ProgramResult cli(const std::vector<std::string>& args, const std::string& lang = "en_US.UTF-8",
                      const std::string& program = kCli) {
        return runProgram(program, args,
                          {{"LOCALAPPDATA", home.path()},
                           {"VEXA_SYSTEM_ROOT", home.path()},
                           {"LC_ALL", std::nullopt},
                           {"LC_MESSAGES", std::nullopt},
                           {"LANG", lang}});
    }
    json model(const std::vector<std::string>& args, const std::string& program = kCli) {
        const auto r = cli(args, "en_US.UTF-8", program);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return json::parse(r.out, nullptr, false);
    }
    TempDir home;
    TempDir data;
};

bool hasItem(const json& array, const std::string& item) {
    for (const auto& i : array)
        if (i == item)
            return true;
    return false;
}

TEST_F(CliCatalogue, ModelOfTheShippedRangeWithTheOptionalLibraries) {
    // "P36L-T" is a printer-list name our commands library maps to P36L, a
    // model in both the CPCL and the TSPL list.
    const json j = model({"--files", kShipped, "--model", "P36L-T", "model", "--json"});
    EXPECT_EQ(j["printer_name"], "P36L-T");
    EXPECT_EQ(j["model"], "P36L");
    EXPECT_EQ(j["sdk_model"], "P36L");
    EXPECT_EQ(j["protocol"], 3);
    EXPECT_EQ(j["protocol_desc"], "Desc:CPCL");
    EXPECT_EQ(j["paper_width"], "72");
    EXPECT_EQ(j["parameter_form"], "T_frmParaSet_P36");
    EXPECT_TRUE(hasItem(j["capabilities"], "FTN_btnPrintText_Form1"));

    const json mrv7 = model({"--files", kShipped, "--model", "MRV7", "model", "--json"});
    EXPECT_EQ(mrv7["parameter_form"], json::array({"T_frmParaSet_MRV7", "T_frmParaSet_MRV7_Alto"}));
    EXPECT_EQ(
        mrv7["buttons"],
        json::array({"btnPrinterInformation", "btnPrintText", "btnPrintConfigInfo", "btnStartLearn",
                     "btnParameterSetting", "btnFactorySetting", "btnModelTest", "Button1"}));
    const json nq52 = model({"--files", kShipped, "--model", "NQ52", "model", "--json"});
    EXPECT_EQ(nq52["sdk_model"], "U52");
    EXPECT_EQ(nq52["protocol_desc"], "Desc:ESC");
}

TEST_F(CliCatalogue, ModelWithoutTheOptionalLibraries) {
    // The same program in a folder of its own: no PrtDll/ beside it.
    TempDir alone;
    const std::string copy = alone.path() + "vexa-cli";
    std::filesystem::copy_file(kCli, copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    const json j = model({"--files", kShipped, "--model", "P36L-T", "model", "--json"}, copy);
    EXPECT_EQ(j["model"], "P36L-T");
    EXPECT_EQ(j["sdk_model"], "WQ330");
    EXPECT_EQ(j["protocol"], 1);
    EXPECT_EQ(j["parameter_form"], "T_frmParaSet_MRW");
    // The built-in lists come with the data folder only there.
    EXPECT_EQ(
        model({"--files", kShipped, "--model", "P36L", "model", "--json"}, copy)["paper_width"],
        "72");
}

TEST_F(CliCatalogue, ModelFromADataFolderOfItsOwn) {
    data.write("PrinterTypeList_Label.ini",
               "[ParameterSet]\nPaperWidth80=,ZR-B400,\nP47_ParameterSetting=,P47,\n"
               "KT_ParameterSetting=,KT,\n");
    data.write("ProtocolType.ini", "[Protocol]\nTSPL=,B400,\nCPCL=,B400,\n");
    data.write("PrinterList.txt", "WQ336|USB|USB|\r\nNQ52|NET|NET,10.0.0.1|second\r\n");

    // The tail of a listed name: not listed, but the loose paper-width test holds.
    const json b400 = model({"--files", data.path(), "--model", "B400", "model", "--json"});
    EXPECT_EQ(b400["paper_width"], "80");
    EXPECT_FALSE(hasItem(b400["capabilities"], "PaperWidth80"));
    EXPECT_EQ(b400["protocol"], 3);  // CPCL before TSPL
    EXPECT_EQ(b400["sdk_model"], "WQ330");

    // The built-in addition of P47_ParameterSetting (P47C) joins the file's value.
    const json p47c = model({"--files", data.path(), "--model", "P47C", "model", "--json"});
    EXPECT_EQ(p47c["parameter_form"], "T_frmParaSet_P47");
    EXPECT_TRUE(hasItem(p47c["capabilities"], "P47_ParameterSetting"));

    // A row of the printer list.
    const json row = model({"--files", data.path(), "--printer", "2", "model", "--json"});
    EXPECT_EQ(row["printer_name"], "NQ52");
    const auto missing = cli({"--files", data.path(), "--printer", "3", "model"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("row 3"), std::string::npos);

    const auto text = cli({"--files", data.path(), "--model", "B400", "model"});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_NE(text.out.find("Protocol: 3 Desc:CPCL"), std::string::npos) << text.out;
}

TEST_F(CliCatalogue, TextInTheChosenLanguage) {
    const std::vector<std::string> key = {"--files", kShipped, "text", "_Err_OpenPort"};
    EXPECT_EQ(cli(key, "es_MX.UTF-8").out, "No se pudo abrir el puerto\n");  // -> 1034
    EXPECT_EQ(cli(key, "en_US.UTF-8").out, "Failed to open the port\n");
    auto withArgs = key;
    withArgs.insert(withArgs.begin(), "-EN");
    EXPECT_EQ(cli(withArgs, "es_ES.UTF-8").out, "Failed to open the port\n");
    withArgs = key;
    withArgs.insert(withArgs.end(), {"--lang", "2052"});
    EXPECT_EQ(cli(withArgs).out, "打开端口失败\n");
    EXPECT_EQ(cli({"--files", kShipped, "text", "Lang_Word_Space"}).out, " \n");
    const auto j = json::parse(
        cli({"--files", kShipped, "--lang", "1042", "--json", "text", "_FontCharset"}).out);
    EXPECT_EQ(j["language"], "1042");
    EXPECT_EQ(j["text"], "1");
    // A key that no language has is an error, not an empty text.
    const auto none = cli({"--files", kShipped, "text", "NoSuchKey"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(cli({"--files", kShipped, "text"}).exitCode, 2);
}

TEST_F(CliCatalogue, TextFromALanguageFileOfItsOwn) {
    const std::string prefix = "(简体中文)____________(未知)________________{LWR999} - ";
    data.write("UtilityForLabelLanguage.ini",
               "[LanguageCollect]\nList=2052,11033\nDefaultLanguageID=2052\n"
               "[2052]\nFormMain_Label_btnAddPrinter=plain\n" +
                   prefix +
                   "FormMain_Label_btnAddPrinter=edition\n"
                   "[1033]\nFormMain_Label_btnAddPrinter=English\n");
    const std::vector<std::string> key = {"--files", data.path(), "text",
                                          "FormMain_Label_btnAddPrinter"};
    // 1033 occurs inside "11033": the plain substring test accepts it.
    EXPECT_EQ(cli(key, "en_US.UTF-8").out, "English\n");
    EXPECT_EQ(cli(key, "de_DE.UTF-8").out, "plain\n");  // not listed: the default
    data.write("Option.ini", "[Option]\nToolType=Label\nOemCo=Label_TAGSMITH\n");
    EXPECT_EQ(cli(key, "de_DE.UTF-8").out, "edition\n");
}

}  // namespace
