#include "catalogue/oem.h"

#include <array>

#include "app/fs_utils.h"
#include "app/text_utils.h"

namespace vexa::catalogue {

void Edition::create(const EditionInput& in) {
    setValues(in);
    toolType = in.toolType;
    editionName = in.oemCo;
    applyIdentity(in);
    captionSuffix = captionSuffixText([](const std::string&) { return std::string(); });
}

std::pair<bool, std::string> Edition::mapName(const std::string& name) const {
    for (const auto& [from, to] : nameMap)
        if (from == name)
            return {true, to};
    return {false, name};
}

std::vector<std::string> Edition::offeredLanguages() const {
    std::vector<std::string> out;
    const std::array<std::pair<int, const char*>, 6> flags = {{{offer2052, "2052"},
                                                               {offer1033, "1033"},
                                                               {offer1042, "1042"},
                                                               {offer7, "7"},
                                                               {offer1040, "1040"},
                                                               {offer1036, "1036"}}};
    for (const auto& [flag, id] : flags)
        if (flag == 1)
            out.emplace_back(id);
    return out;
}

void Edition::computeUserDataDir(const EditionInput& in) {
    userDataDir.clear();
    if (app::trimBlanks(productCode).empty() || app::trimBlanks(editionCode).empty())
        return;
    std::string dir = app::withSlash(in.localAppData) + productCode + "/";
    if (!app::makeDirs(dir)) {
        userDataDirFailed = true;
        return;
    }
    dir += "OcUserData/";
    if (!app::makeDirs(dir)) {
        userDataDirFailed = true;
        return;
    }
    userDataDir = dir;
}

namespace {

// The values of one edition of the table.
struct EditionData {
    const char* toolType;
    const char* oemCo;
    const char* className;
    const char* version;  // nullptr: no version of its own
    int captionMode;
    const char* captionText;
    int modelListSource;
    std::vector<std::string> models;
    int nameMapMode;
    std::vector<std::pair<std::string, std::string>> nameMap;
    int listMode;  // the same mode for the four command languages
    const char* tspl;
    const char* esc;
    const char* cpcl;
    const char* zpl;
    std::vector<std::string> languages;  // offered; a non-empty list shows the row
    const char* editionCode;
    const char* productCode;
};

const std::vector<EditionData>& editionTable() {
    static const std::vector<EditionData> table = {
        {"Mobile",
         "Mobile_BROCK",
         "TOemMobileBrock",
         nullptr,
         0,
         "",
         0,
         {},
         0,
         {},
         2,
         ",",
         ",BK-58,",
         ",BK-80C,",
         ",",
         {},
         "3BD7834CFCF0FA240A84D99F79F69786",
         "PM00201BRK"},
        {"Mobile",
         "Mobile_Printer",
         "TOemMobile_Printer",
         nullptr,
         0,
         "",
         2,
         {"MP-210"},
         2,
         {{"MP-210", "WQ336"}},
         3,
         ",",
         ",",
         ",MP-210,",
         ",",
         {},
         "DAB34FC5EA010BB7A534FA90C5E06E2E",
         "PM00202PRN"},
        {"Mobile",
         "Mobile_Logistics",
         "TOemMobile_Logistics",
         nullptr,
         0,
         "",
         2,
         {"LG-300", "LG-310", "LG-320"},
         2,
         {{"LG-300", "WQ336"}, {"LG-310", "WQ336"}, {"LG-320", "WQ336"}},
         3,
         ",",
         ",",
         ",LG-300,LG-310,LG-320,",
         ",",
         {},
         "CB4F483947D74A764ED07799189233DF",
         "PM00203LGS"},
        {"Mobile",
         "Mobile_Nolta",
         "TOemMobile_Nolta",
         nullptr,
         0,
         "",
         2,
         {},
         2,
         {{"NM-58", "WQ336"}, {"NM-80", "WQ336"}},
         3,
         ",",
         ",",
         ",NM-80,",
         ",",
         {},
         "253429C8E4EA9036FF676511AB073DAA",
         "PM00204NLT"},
        {"Label",
         "Label_Hexan",
         "TOemLabelHexan",
         "V1.0.0.0",
         1,
         "Hexan",
         1,
         {"Hexan HL-40"},
         1,
         {},
         1,
         "",
         "",
         "",
         "",
         {},
         "1AEB8E481F28E547EF772C77839A557D",
         "PL00101HXN"},
        {"Label",
         "Label_Kirra",
         "TOemLabelKirra",
         "V1.0.0.0",
         1,
         "KIRRA",
         1,
         {"Kirra K-42"},
         1,
         {},
         1,
         "",
         "",
         "",
         "",
         {},
         "F209C64145F3DDA01B3F77E6B2FCB09C",
         "PL00102KRA"},
        {"Label",
         "Label_Lodestar",
         "TOemLabelLodestar",
         "V1.0.0.1",
         1,
         "Lodestar",
         1,
         {"LS-40", "LS-42", "LS-60", "LS-80"},
         1,
         {{"LS-40", "WQ330"}, {"LS-42", "WQ330"}, {"LS-60", "MRV7"}},
         2,
         ",LS-40,LS-42,LS-60,LS-80,",
         ",",
         ",",
         ",",
         {},
         "0D479074F59ED7E2B5E0F26E67A9E8EE",
         "PL00103LDS"},
        {"Label",
         "Label_PV_OfRB",
         "TOemLabel_PV_OfRB",
         "V1.0.0.0",
         1,
         "PV",
         1,
         {"PV-200", "PV-210"},
         1,
         {{"PV-200", "WQ330"}},
         2,
         ",PV-200,",
         ",",
         ",",
         ",",
         {},
         "F7ED03AACC3C261DC2033FE472015778",
         "PL00104PVR"},
        {"Label",
         "Label_Marvane",
         "TOemLabel_Marvane",
         "V1.0.0.0",
         1,
         "Marvane",
         1,
         {"Marvane M1"},
         1,
         {},
         2,
         ",Marvane M1,",
         ",",
         ",",
         ",",
         {},
         "48E8901029E8BFC832EEAA6CBE064C7E",
         "PL00105MRV"},
        {"Label",
         "Label_CrossBorderEBussiness",
         "TOemLabel_CrossBorderEBussiness",
         "V1.0.0.0",
         1,
         "",
         1,
         {"CB-100"},
         1,
         {},
         2,
         ",CB-100,",
         ",",
         ",",
         ",",
         {},
         "4B6A3BE0E2A1F4B2C191F8CE216DE981",
         "PL00106CBE"},
        {"Label",
         "Label_ZELKO_OfRB_OrPV",
         "TOemLabel_ZELKO_OfRB_OrPV",
         "V1.0.0.0",
         1,
         "PV",
         1,
         {"ZK-300"},
         1,
         {{"ZK-300", "WQ330"}},
         2,
         ",",
         ",",
         ",",
         ",",
         {},
         "5F5CA3599F2B6CFC3B17DCF64E970EA3",
         "PL00107ZLK"},
        {"Label",
         "Label_ElectricBusiness",
         "TOemLabel_ElectricBusiness",
         nullptr,
         0,
         "",
         2,
         {"EB-60"},
         2,
         {{"EB-60", "WQ330"}},
         3,
         ",",
         ",",
         ",",
         ",",
         {},
         "5F765E46BA039637A5C2F779ECDF7CF2",
         "PL00108ELB"},
        {"Label",
         "Label_Nolta_QC510",
         "TOemLabel_Nolta_QC510",
         "V1.0.0.5",
         0,
         "",
         2,
         {"QC510", "QC510B", "QC510W", "QC520", "QC530", "QC540"},
         2,
         {{"QC510", "WQ330"},
          {"QC510B", "WQ330"},
          {"QC510W", "WQ330"},
          {"QC520", "WQ330"},
          {"QC530", "MRV7"},
          {"QC540", "MRV7"},
          {"QC510-P", "WQ330"}},
         3,
         ",QC510,QC520,QC530,",
         ",",
         ",",
         ",",
         {"2052", "1033", "1042", "7", "1040", "1036"},
         "D5B199B4C344E4D84B2A9B3D03B225F8",
         "PL00109NQC"},
        {"Label",
         "Label_DORVO",
         "TOemLabel_DORVO",
         nullptr,
         0,
         "",
         2,
         {"DV-40"},
         2,
         {{"DV-40", "WQ330"}},
         3,
         ",DV-40,",
         ",",
         ",",
         ",",
         {},
         "730664D5F52D99C191B6F2F27F5A04AB",
         "PL00110DRV"},
        {"Label",
         "Label_P36",
         "TOemLabel_P36",
         nullptr,
         0,
         "",
         2,
         {"P36-E", "P36-EB"},
         2,
         {{"P36-E", "P36"}, {"P36-EB", "P36B"}},
         3,
         ",",
         ",",
         ",",
         ",",
         {},
         "97FFB673CF07DDFDC10C85523B7C4FFE",
         "PL00111PTS"},
        {"Label",
         "Label_Quillon",
         "TOemLabel_Quillon",
         "V1.0.0.0",
         1,
         "Quillon",
         2,
         {"QL-50"},
         2,
         {},
         3,
         ",QL-50,",
         ",",
         ",",
         ",",
         {},
         "4C8AE24802AEF0E14E7EAABF433DE952",
         "PL00112QLN"},
        {"Label",
         "Label_TAGSMITH",
         "TOemLabel_TAGSMITH",
         "V1.0.0.1",
         1,
         "TAGSMITH",
         2,
         {"TS-100"},
         2,
         {{"TS-100", "WQ330"}, {"TS-100B", "WQ330"}},
         3,
         ",TS-100,",
         ",",
         ",",
         ",",
         {"2052", "1033", "1042"},
         "2E931DDD69B7E834DA74ECE796929459",
         "PL00113TGS"},
        {"Label",
         "Label_Channel",
         "TOemLabel_Channel",
         "V2.0.0.24",
         1,
         "",
         2,
         {"CH-80"},
         2,
         {{"CH-80", "WQ330"}, {"CH-80N", "WQ330"}},
         3,
         ",CH-80,CH-80N,",
         ",",
         ",",
         ",",
         {"2052", "1033"},
         "2EB421DCC2890B324985B37485F6AC0E",
         "PL00114CHN"},
        {"Label",
         "Label_Brenwick_Custom",
         "TOemLabel_Brenwick",
         "V1.0.0.0",
         1,
         "Brenwick",
         2,
         {"BW-420"},
         2,
         {{"BW-420", "WQ330"}},
         3,
         ",BW-420,",
         ",",
         ",",
         ",",
         {"2052", "1033"},
         "9577A76F76E58AF4D0C0E93755A76F9F",
         "PL00115BWK"},
    };
    return table;
}

// An edition of the table: its constructor sets the table's values, its
// identity operation the codes and the user-data folder.
class TableEdition : public Edition {
  public:
    explicit TableEdition(const EditionData& d) : d_(d) {}
    const char* className() const override { return d_.className; }

  protected:
    void setValues(const EditionInput&) override {
        tsplMode = escMode = cpclMode = zplMode = d_.listMode;
        tsplList = d_.tspl;
        escList = d_.esc;
        cpclList = d_.cpcl;
        zplList = d_.zpl;
        if (d_.version) {
            versionFlag = 1;
            versionText = d_.version;
        }
        captionMode = d_.captionMode;
        captionText = d_.captionText;
        modelListSource = d_.modelListSource;
        modelList = d_.models;
        nameMapMode = d_.nameMapMode;
        nameMap = d_.nameMap;
        for (const auto& id : d_.languages) {
            if (id == "2052")
                offer2052 = 1;
            if (id == "1033")
                offer1033 = 1;
            if (id == "1042")
                offer1042 = 1;
            if (id == "7")
                offer7 = 1;
            if (id == "1040")
                offer1040 = 1;
            if (id == "1036")
                offer1036 = 1;
        }
        if (!d_.languages.empty())
            showLanguageRow = 1;
    }
    void applyIdentity(const EditionInput& in) override {
        editionCode = d_.editionCode;
        productCode = d_.productCode;
        computeUserDataDir(in);
    }

  private:
    const EditionData& d_;
};

// A fourth model name when the fixed-path developer marker exists.
class TOemMobile_Logistics final : public TableEdition {
  public:
    using TableEdition::TableEdition;

  protected:
    void setValues(const EditionInput& in) override {
        TableEdition::setValues(in);
        if (in.fixedMarker)
            modelList.emplace_back("LG-399T");
    }
};

// Two more model names when started with "-SwitchProgrammer".
class TOemLabel_Nolta_QC510 final : public TableEdition {
  public:
    using TableEdition::TableEdition;

  protected:
    void setValues(const EditionInput& in) override {
        TableEdition::setValues(in);
        if (in.programmer) {
            modelList.emplace_back("QC510-P");
            modelList.emplace_back("QC520-P");
        }
    }
};

// The caption suffix "--" + a numbered text.
class TOemLabel_CrossBorderEBussiness final : public TableEdition {
  public:
    using TableEdition::TableEdition;
    std::string captionSuffixText(const TextLookup& text) const override {
        return "--" + text("Lang_All_00210217_12");
    }
};

}  // namespace

std::unique_ptr<Edition> createEdition(const EditionInput& in) {
    std::unique_ptr<Edition> edition;
    for (const auto& d : editionTable()) {
        if (in.toolType != d.toolType || in.oemCo != d.oemCo)
            continue;
        const std::string oem = d.oemCo;
        if (oem == "Mobile_Logistics")
            edition = std::make_unique<TOemMobile_Logistics>(d);
        else if (oem == "Label_Nolta_QC510")
            edition = std::make_unique<TOemLabel_Nolta_QC510>(d);
        else if (oem == "Label_CrossBorderEBussiness")
            edition = std::make_unique<TOemLabel_CrossBorderEBussiness>(d);
        else
            edition = std::make_unique<TableEdition>(d);
        break;
    }
    if (!edition)
        edition = std::make_unique<Edition>();
    edition->create(in);
    return edition;
}

std::vector<std::pair<std::string, std::string>> knownEditions() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& d : editionTable())
        out.emplace_back(d.toolType, d.oemCo);
    return out;
}

std::string mainWindowVersion(const Edition& edition, const std::string& fileVersion) {
    return edition.versionFlag == 1 ? edition.versionText : fileVersion;
}

std::string mainWindowCaption(const Edition& edition, const std::string& version,
                              const Edition::TextLookup& numberedText,
                              const std::string& formCaption) {
    if (edition.captionMode != 1)
        return formCaption + "  " + version;
    std::string caption;
    if (!edition.captionText.empty())
        caption = edition.captionText + " ";
    caption += numberedText(kCaptionTextKey);
    caption += edition.captionSuffixText(numberedText);
    return caption + "  " + version;
}

}  // namespace vexa::catalogue
