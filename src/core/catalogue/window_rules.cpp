// The catalogue's rules for windows: the main window's function buttons and
// their grid, the firmware button, and the parameter window a model gets.
#include "catalogue/catalogue.h"

#include <algorithm>
#include <set>

#include "app/fs_utils.h"
#include "app/profile.h"
#include "app/text_utils.h"
#include "catalogue/catalogue_files.h"
#include "catalogue/roles.h"

namespace vexa::catalogue {

using namespace detail;

std::string ParameterFormChoice::developerText(const std::string& template00010030) const {
    // Row 20 is parameterForm's no-match fallback and ignores the template; for other rows only
    // the first "{0}" is replaced, and a template without it comes back unchanged.
    if (row == 20)
        return "Other Prt...(...)";
    std::string text = template00010030;
    const auto at = text.find("{0}");
    if (at != std::string::npos)
        text.replace(at, 3, matchedList);
    return text;
}

GridCell gridCell(int index, int buttonWidth, int buttonHeight) {
    // Buttons fill two columns row by row; with width 100 and height 30, index 3 gives top
    // 1*(30+19)+25 = 74 and left 66+100 = 166, while index 0 gives 25 and 33.
    GridCell c;
    c.top = (index / 2) * (buttonHeight + 19) + 25;
    c.left = index % 2 == 0 ? 33 : 33 * 2 + buttonWidth;
    return c;
}

// ---- main window ----

std::vector<std::string> Catalogue::functionButtons(const std::string& model) const {
    // loaded checks whether the model is in the loaded capability list of the given key.
    auto loaded = [&](const char* key) { return app::listHasModel(model, loadedCapability(key)); };
    std::vector<std::string> b;
    // Keys starting "NIs" are exclusion lists: the button is added only when the model is not
    // listed.
    if (!loaded("NIsbtnPrinterInformation"))
        b.emplace_back("btnPrinterInformation");
    if (!builtins_->has(lists::PrintTextExclusion, model))
        b.emplace_back("btnPrintText");
    // These three buttons, with the parameter and factory buttons below, are added for every
    // model.
    b.emplace_back("btnPrintConfigInfo");
    if (!loaded("NIsbtnStartLearn"))
        b.emplace_back("btnStartLearn");
    if (loaded("IsbtnFrontLearn"))
        b.emplace_back("btnFrontLearn");
    b.emplace_back("btnParameterSetting");
    b.emplace_back("btnFactorySetting");
    if (loaded("IsbtnDLF"))
        b.emplace_back("Button2");
    if (loaded("IsbtnModel"))
        b.emplace_back("btnModelTest");
    if (loaded("x1"))
        b.emplace_back("Button3");
    if (loaded("IsbtnDLFont"))
        b.emplace_back("Button1");
    // The command test button comes from either the catalogue list or the built-in list.
    if (listed("IsbtnCommandTest", model) || builtins_->has(lists::CommandTest, model))
        b.emplace_back("btnCommandTest");
    if (listed("IsbtnPrinterStatus", model))
        b.emplace_back("Button4");
    if (listed("HaveScanTest", model))
        b.emplace_back("btnScanTest");
    if (loaded("FTN_AdvancedSettings_0"))
        b.emplace_back("btnAdvancedSettings");
    // Developer mode adds this button whatever the model's capability list says.
    if (ctx_.developer.on())
        b.emplace_back("btnAdvancedSettings");
    if (loaded("FTN_RfidSet_0"))
        b.emplace_back("btnRfidSet");
    return b;
}

bool Catalogue::dfu2Visible(const std::string& model) const {
    return labelFtnCheck("FTNNo_DfuBin_Visible", model);
}

ParameterFormChoice Catalogue::parameterForm(const std::string& model) const {
    struct Row {
        const char* key;
        bool fresh;
        const char* form;
        const char* alt;
        const char* minimum;
    };
    // Rows are tested in table order and the first hit wins; its position plus one is the reported
    // row, so rows run 1 to 19 and 20 means none matched. Only three rows carry an alternate form
    // and minimum firmware.
    static const Row rows[] = {
        {"DQM207B_NoNetParameterSetting", false, "T_frmParaSet_207_KTR209M", "", ""},
        {"P47_ParameterSetting", false, "T_frmParaSet_P47", "", ""},
        {"P36_ParameterSetting", false, "T_frmParaSet_P36", "", ""},
        {"S9_ParameterSetting", false, "T_frmParaSet_S9", "", ""},
        {"J63S_ParameterSetting", false, "T_frmParaSet_J63S", "", ""},
        {"XBZ_ParameterSetting", false, "T_frmParaSet_XBZ", "", ""},
        {"F27_ParameterSetting", false, "T_frmParaSet_F27", "", ""},
        {"F58_ParameterSetting", true, "T_frmParaSet_F58", "", ""},
        {"T25_ParameterSetting", true, "T_frmParaSet_T25", "", ""},
        {"KD_ParameterSetting", false, "T_frmParaSet_KD", "", ""},
        {"J63D_ParameterSetting", true, "T_frmParaSet_J63D", "", ""},
        {"U52_ParameterSetting", false, "T_frmParaSet_U52", "T_frmParaSet_U52_Alto", "1.0.0"},
        {nullptr, false, "T_frmParaSet_MRW", "", ""},  // MRW or WJ
        {"MRW219_ParameterSetting", false, "T_frmParaSet_MRW219", "", ""},
        {"T48_ParameterSetting", false, "T_frmParaSet_T48", "", ""},
        {"DQM207B_ParameterSetting", false, "T_frmParaSet_207", "T_frmParaSet_207_Alto", "1.03.0"},
        {"U52P_ParameterSetting", false, "T_frmParaSet_U52P", "", ""},
        {"MRV7_ParameterSetting", false, "T_frmParaSet_MRV7", "T_frmParaSet_MRV7_Alto", "1.0.0"},
        {"KT_ParameterSetting", false, "T_frmParaSet_KT", "", ""},
    };
    ParameterFormChoice c;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        std::string list;
        bool hit = false;
        // The row without a key (row 13) matches the model against both the MRW and WJ lists and
        // reports them joined with "   ,".
        if (!r.key) {
            const std::string mrw = loadedCapability("MRW_ParameterSetting");
            const std::string wj = loadedCapability("WJ_ParameterSetting");
            hit = app::listHasModel(model, mrw) || app::listHasModel(model, wj);
            list = mrw + "   ," + wj;
        } else {
            // Rows marked fresh read through capability instead of loadedCapability.
            list = r.fresh ? capability(r.key) : loadedCapability(r.key);
            hit = app::listHasModel(model, list);
        }
        if (!hit)
            continue;
        // For example, a model found only in the T25 list is caught at index 8 and reported as row
        // 9.
        c.row = static_cast<int>(i) + 1;
        c.matchedList = list;
        c.form = r.form;
        c.altForm = r.alt;
        c.minimumFirmware = r.minimum;
        return c;
    }
    // The fallback keeps matchedList, altForm and minimumFirmware empty and opens the MRW form.
    c.row = 20;
    c.form = "T_frmParaSet_MRW";
    return c;
}

}  // namespace vexa::catalogue
