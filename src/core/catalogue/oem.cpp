/*
 * Builds the edition object from a table of editions keyed by tool type and oemCo. createEdition
 * picks the first matching row and wraps it in TableEdition or one of three subclasses that adjust
 * a value. When no row matches it falls back to a base Edition. Edition::create then runs
 * setValues, copies the tool type and oemCo, runs applyIdentity and fills the caption suffix, in
 * that order. TableEdition copies the row's command-language lists, caption, model list, name map
 * and language flags, and its identity step sets the codes and the user-data folder. The free
 * functions at the end read the finished edition to give the main-window version and caption.
 */
#include "catalogue/oem.h"

#include <array>

#include "app/fs_utils.h"
#include "app/text_utils.h"

namespace vexa::catalogue {

// The order matters: setValues fills the values first, and then applyIdentity sets the codes that
// computeUserDataDir reads. editionName and toolType are assigned after setValues, so setValues
// cannot rely on them. The suffix is built with a lookup that returns empty for every key, so a
// suffix built from a numbered text holds only its fixed part here.
void Edition::create(const EditionInput& in) {
    setValues(in);
    toolType = in.toolType;
    editionName = in.oemCo;
    applyIdentity(in);
    captionSuffix = captionSuffixText([](const std::string&) { return std::string(); });
}

// Linear scan in nameMap order, where the first equal entry wins. On a miss the pair is {false,
// name}, so a caller can tell a miss from a mapping to the same name.
std::pair<bool, std::string> Edition::mapName(const std::string& name) const {
    for (const auto& [from, to] : nameMap)
        if (from == name)
            return {true, to};
    return {false, name};
}

std::vector<std::string> Edition::offeredLanguages() const {
    std::vector<std::string> out;
    // This fixed order (2052, 1033, 1042, 7, 1040, 1036) decides the output order, whatever order
    // the table row lists its languages in. Only flags equal to 1 count.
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
    // A blank product or edition code, after trimming, leaves userDataDir empty without marking a
    // failure.
    if (app::trimBlanks(productCode).empty() || app::trimBlanks(editionCode).empty())
        return;
    // The trailing empty component gives the path a trailing separator, so it names the folder
    // <localAppData>/<productCode>/.
    std::filesystem::path dir = in.localAppData / productCode / "";
    // A failure of either makeDirs call sets userDataDirFailed and leaves userDataDir cleared.
    // userDataDir is set only when both folders exist.
    if (!app::makeDirs(dir)) {
        userDataDirFailed = true;
        return;
    }
    // The user-data folder is OcUserData/ inside the product folder, and it is created only after
    // the product folder.
    dir /= "OcUserData/";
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
    // 1 builds the caption from captionText, a numbered text and the suffix; any other value gives
    // the form caption plus the version (see mainWindowCaption).
    int captionMode;
    const char* captionText;
    // 0 offers the company list, 1 this row's models, and 2 both (see fillModelNameList).
    int modelListSource;
    std::vector<std::string> models;
    // 1 uses nameMap only, 2 uses PrinterMap.ini and then nameMap, and any other value uses
    // PrinterMap.ini only (see sdkModelFromCatalogue).
    int nameMapMode;
    std::vector<std::pair<std::string, std::string>> nameMap;
    int listMode;  // the same mode for the four command languages
    // Comma-framed model lists such as ",PV-200,". Rows use either "," or "" when a language has
    // no models.
    const char* tspl;
    const char* esc;
    const char* cpcl;
    const char* zpl;
    std::vector<std::string> languages;  // offered; a non-empty list shows the row
    // Both codes must be non-blank for computeUserDataDir to create a folder.
    const char* editionCode;
    const char* productCode;
};

// Built once on the first call. TableEdition keeps a reference to its row, which relies on this
// static living for the rest of the process. createEdition and knownEditions both walk it in this
// order.
const std::vector<EditionData>& editionTable() {
    static const std::vector<EditionData> table = {
        {.toolType = "Mobile",
         .oemCo = "Mobile_BROCK",
         .className = "TOemMobileBrock",
         .version = nullptr,
         .captionMode = 0,
         .captionText = "",
         .modelListSource = 0,
         .models = {},
         .nameMapMode = 0,
         .nameMap = {},
         .listMode = 2,
         .tspl = ",",
         .esc = ",BK-58,",
         .cpcl = ",BK-80C,",
         .zpl = ",",
         .languages = {},
         .editionCode = "3BD7834CFCF0FA240A84D99F79F69786",
         .productCode = "PM00201BRK"},
        {.toolType = "Mobile",
         .oemCo = "Mobile_Printer",
         .className = "TOemMobile_Printer",
         .version = nullptr,
         .captionMode = 0,
         .captionText = "",
         .modelListSource = 2,
         .models = {"MP-210"},
         .nameMapMode = 2,
         .nameMap = {{"MP-210", "WQ336"}},
         .listMode = 3,
         .tspl = ",",
         .esc = ",",
         .cpcl = ",MP-210,",
         .zpl = ",",
         .languages = {},
         .editionCode = "DAB34FC5EA010BB7A534FA90C5E06E2E",
         .productCode = "PM00202PRN"},
        {.toolType = "Mobile",
         .oemCo = "Mobile_Logistics",
         .className = "TOemMobile_Logistics",
         .version = nullptr,
         .captionMode = 0,
         .captionText = "",
         .modelListSource = 2,
         .models = {"LG-300", "LG-310", "LG-320"},
         .nameMapMode = 2,
         .nameMap = {{"LG-300", "WQ336"}, {"LG-310", "WQ336"}, {"LG-320", "WQ336"}},
         .listMode = 3,
         .tspl = ",",
         .esc = ",",
         .cpcl = ",LG-300,LG-310,LG-320,",
         .zpl = ",",
         .languages = {},
         .editionCode = "CB4F483947D74A764ED07799189233DF",
         .productCode = "PM00203LGS"},
        {.toolType = "Mobile",
         .oemCo = "Mobile_Nolta",
         .className = "TOemMobile_Nolta",
         .version = nullptr,
         .captionMode = 0,
         .captionText = "",
         .modelListSource = 2,
         .models = {},
         .nameMapMode = 2,
         .nameMap = {{"NM-58", "WQ336"}, {"NM-80", "WQ336"}},
         .listMode = 3,
         .tspl = ",",
         .esc = ",",
         .cpcl = ",NM-80,",
         .zpl = ",",
         .languages = {},
         .editionCode = "253429C8E4EA9036FF676511AB073DAA",
         .productCode = "PM00204NLT"},
        {.toolType = "Label",
         .oemCo = "Label_Hexan",
         .className = "TOemLabelHexan",
         .version = "V1.0.0.0",
         .captionMode = 1,
         .captionText = "Hexan",
         .modelListSource = 1,
         .models = {"Hexan HL-40"},
         .nameMapMode = 1,
         .nameMap = {},
         .listMode = 1,
         .tspl = "",
         .esc = "",
         .cpcl = "",
         .zpl = "",
         .languages = {},
         .editionCode = "1AEB8E481F28E547EF772C77839A557D",
         .productCode = "PL00101HXN"},
        {.toolType = "Label",
         .oemCo = "Label_Kirra",
         .className = "TOemLabelKirra",
         .version = "V1.0.0.0",
         .captionMode = 1,
         .captionText = "KIRRA",
         .modelListSource = 1,
         .models = {"Kirra K-42"},
         .nameMapMode = 1,
         .nameMap = {},
         .listMode = 1,
         .tspl = "",
         .esc = "",
         .cpcl = "",
         .zpl = "",
         .languages = {},
         .editionCode = "F209C64145F3DDA01B3F77E6B2FCB09C",
         .productCode = "PL00102KRA"},
        {.toolType = "Label",
         .oemCo = "Label_Lodestar",
         .className = "TOemLabelLodestar",
         .version = "V1.0.0.1",
         .captionMode = 1,
         .captionText = "Lodestar",
         .modelListSource = 1,
         .models = {"LS-40", "LS-42", "LS-60", "LS-80"},
         .nameMapMode = 1,
         .nameMap = {{"LS-40", "WQ330"}, {"LS-42", "WQ330"}, {"LS-60", "MRV7"}},
         .listMode = 2,
         .tspl = ",LS-40,LS-42,LS-60,LS-80,",
         .esc = ",",
         .cpcl = ",",
         .zpl = ",",
         .languages = {},
         .editionCode = "0D479074F59ED7E2B5E0F26E67A9E8EE",
         .productCode = "PL00103LDS"},
        {.toolType = "Label",
         .oemCo = "Label_PV_OfRB",
         .className = "TOemLabel_PV_OfRB",
         .version = "V1.0.0.0",
         .captionMode = 1,
         .captionText = "PV",
         .modelListSource = 1,
         .models = {"PV-200", "PV-210"},
         .nameMapMode = 1,
         .nameMap = {{"PV-200", "WQ330"}},
         .listMode = 2,
         .tspl = ",PV-200,",
         .esc = ",",
         .cpcl = ",",
         .zpl = ",",
         .languages = {},
         .editionCode = "F7ED03AACC3C261DC2033FE472015778",
         .productCode = "PL00104PVR"},
        {.toolType = "Label",
         .oemCo = "Label_Marvane",
         .className = "TOemLabel_Marvane",
         .version = "V1.0.0.0",
         .captionMode = 1,
         .captionText = "Marvane",
         .modelListSource = 1,
         .models = {"Marvane M1"},
         .nameMapMode = 1,
         .nameMap = {},
         .listMode = 2,
         .tspl = ",Marvane M1,",
         .esc = ",",
         .cpcl = ",",
         .zpl = ",",
         .languages = {},
         .editionCode = "48E8901029E8BFC832EEAA6CBE064C7E",
         .productCode = "PL00105MRV"},
        {.toolType = "Label",
         .oemCo = "Label_CrossBorderEBussiness",
         .className = "TOemLabel_CrossBorderEBussiness",
         .version = "V1.0.0.0",
         .captionMode = 1,
         .captionText = "",
         .modelListSource = 1,
         .models = {"CB-100"},
         .nameMapMode = 1,
         .nameMap = {},
         .listMode = 2,
         .tspl = ",CB-100,",
         .esc = ",",
         .cpcl = ",",
         .zpl = ",",
         .languages = {},
         .editionCode = "4B6A3BE0E2A1F4B2C191F8CE216DE981",
         .productCode = "PL00106CBE"},
        {.toolType = "Label",
         .oemCo = "Label_ZELKO_OfRB_OrPV",
         .className = "TOemLabel_ZELKO_OfRB_OrPV",
         .version = "V1.0.0.0",
         .captionMode = 1,
         .captionText = "PV",
         .modelListSource = 1,
         .models = {"ZK-300"},
         .nameMapMode = 1,
         .nameMap = {{"ZK-300", "WQ330"}},
         .listMode = 2,
         .tspl = ",",
         .esc = ",",
         .cpcl = ",",
         .zpl = ",",
         .languages = {},
         .editionCode = "5F5CA3599F2B6CFC3B17DCF64E970EA3",
         .productCode = "PL00107ZLK"},
        {.toolType = "Label",
         .oemCo = "Label_ElectricBusiness",
         .className = "TOemLabel_ElectricBusiness",
         .version = nullptr,
         .captionMode = 0,
         .captionText = "",
         .modelListSource = 2,
         .models = {"EB-60"},
         .nameMapMode = 2,
         .nameMap = {{"EB-60", "WQ330"}},
         .listMode = 3,
         .tspl = ",",
         .esc = ",",
         .cpcl = ",",
         .zpl = ",",
         .languages = {},
         .editionCode = "5F765E46BA039637A5C2F779ECDF7CF2",
         .productCode = "PL00108ELB"},
        {.toolType = "Label",
         .oemCo = "Label_Nolta_QC510",
         .className = "TOemLabel_Nolta_QC510",
         .version = "V1.0.0.5",
         .captionMode = 0,
         .captionText = "",
         .modelListSource = 2,
         .models = {"QC510", "QC510B", "QC510W", "QC520", "QC530", "QC540"},
         .nameMapMode = 2,
         .nameMap = {{"QC510", "WQ330"},
                     {"QC510B", "WQ330"},
                     {"QC510W", "WQ330"},
                     {"QC520", "WQ330"},
                     {"QC530", "MRV7"},
                     {"QC540", "MRV7"},
                     {"QC510-P", "WQ330"}},
         .listMode = 3,
         .tspl = ",QC510,QC520,QC530,",
         .esc = ",",
         .cpcl = ",",
         .zpl = ",",
         .languages = {"2052", "1033", "1042", "7", "1040", "1036"},
         .editionCode = "D5B199B4C344E4D84B2A9B3D03B225F8",
         .productCode = "PL00109NQC"},
        {.toolType = "Label",
         .oemCo = "Label_DORVO",
         .className = "TOemLabel_DORVO",
         .version = nullptr,
         .captionMode = 0,
         .captionText = "",
         .modelListSource = 2,
         .models = {"DV-40"},
         .nameMapMode = 2,
         .nameMap = {{"DV-40", "WQ330"}},
         .listMode = 3,
         .tspl = ",DV-40,",
         .esc = ",",
         .cpcl = ",",
         .zpl = ",",
         .languages = {},
         .editionCode = "730664D5F52D99C191B6F2F27F5A04AB",
         .productCode = "PL00110DRV"},
        {.toolType = "Label",
         .oemCo = "Label_P36",
         .className = "TOemLabel_P36",
         .version = nullptr,
         .captionMode = 0,
         .captionText = "",
         .modelListSource = 2,
         .models = {"P36-E", "P36-EB"},
         .nameMapMode = 2,
         .nameMap = {{"P36-E", "P36"}, {"P36-EB", "P36B"}},
         .listMode = 3,
         .tspl = ",",
         .esc = ",",
         .cpcl = ",",
         .zpl = ",",
         .languages = {},
         .editionCode = "97FFB673CF07DDFDC10C85523B7C4FFE",
         .productCode = "PL00111PTS"},
        {.toolType = "Label",
         .oemCo = "Label_Quillon",
         .className = "TOemLabel_Quillon",
         .version = "V1.0.0.0",
         .captionMode = 1,
         .captionText = "Quillon",
         .modelListSource = 2,
         .models = {"QL-50"},
         .nameMapMode = 2,
         .nameMap = {},
         .listMode = 3,
         .tspl = ",QL-50,",
         .esc = ",",
         .cpcl = ",",
         .zpl = ",",
         .languages = {},
         .editionCode = "4C8AE24802AEF0E14E7EAABF433DE952",
         .productCode = "PL00112QLN"},
        {.toolType = "Label",
         .oemCo = "Label_TAGSMITH",
         .className = "TOemLabel_TAGSMITH",
         .version = "V1.0.0.1",
         .captionMode = 1,
         .captionText = "TAGSMITH",
         .modelListSource = 2,
         .models = {"TS-100"},
         .nameMapMode = 2,
         .nameMap = {{"TS-100", "WQ330"}, {"TS-100B", "WQ330"}},
         .listMode = 3,
         .tspl = ",TS-100,",
         .esc = ",",
         .cpcl = ",",
         .zpl = ",",
         .languages = {"2052", "1033", "1042"},
         .editionCode = "2E931DDD69B7E834DA74ECE796929459",
         .productCode = "PL00113TGS"},
        {.toolType = "Label",
         .oemCo = "Label_Channel",
         .className = "TOemLabel_Channel",
         .version = "V2.0.0.24",
         .captionMode = 1,
         .captionText = "",
         .modelListSource = 2,
         .models = {"CH-80"},
         .nameMapMode = 2,
         .nameMap = {{"CH-80", "WQ330"}, {"CH-80N", "WQ330"}},
         .listMode = 3,
         .tspl = ",CH-80,CH-80N,",
         .esc = ",",
         .cpcl = ",",
         .zpl = ",",
         .languages = {"2052", "1033"},
         .editionCode = "2EB421DCC2890B324985B37485F6AC0E",
         .productCode = "PL00114CHN"},
        {.toolType = "Label",
         .oemCo = "Label_Brenwick_Custom",
         .className = "TOemLabel_Brenwick",
         .version = "V1.0.0.0",
         .captionMode = 1,
         .captionText = "Brenwick",
         .modelListSource = 2,
         .models = {"BW-420"},
         .nameMapMode = 2,
         .nameMap = {{"BW-420", "WQ330"}},
         .listMode = 3,
         .tspl = ",BW-420,",
         .esc = ",",
         .cpcl = ",",
         .zpl = ",",
         .languages = {"2052", "1033"},
         .editionCode = "9577A76F76E58AF4D0C0E93755A76F9F",
         .productCode = "PL00115BWK"}};
    return table;
}

// An edition of the table: its constructor sets the table's values, its
// identity operation the codes and the user-data folder.
class TableEdition : public Edition {
  public:
    // d_ is a reference, not a copy, so every later read of the row goes back to the static table.
    explicit TableEdition(const EditionData& d) : d_(d) {}
    const char* className() const override { return d_.className; }

  protected:
    void setValues(const EditionInput&) override {
        // One listMode applies to all four command languages, while each language keeps its own
        // list.
        tsplMode = escMode = cpclMode = zplMode = d_.listMode;
        tsplList = d_.tspl;
        escList = d_.esc;
        cpclList = d_.cpcl;
        zplList = d_.zpl;
        // A row with a null version leaves versionFlag and versionText untouched here, so
        // mainWindowVersion then falls back to the file version.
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
        // Each recognised id sets its flag, and unrecognised ids are ignored. Duplicates only set
        // the same flag again.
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
        // Any non-empty languages list shows the language row, even when none of its ids is
        // recognised.
        if (!d_.languages.empty())
            showLanguageRow = 1;
    }
    // Called from Edition::create after setValues, so the codes are assigned before
    // computeUserDataDir reads them.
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
    // The base values are copied first, so the extra name is appended after the table's three
    // models. The name map is left as the table gives it.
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
    // The two names are appended after the six table models. The table's nameMap already holds
    // QC510-P, so that mapping exists with or without this flag.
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
    // Uses the lookup it is given: with the empty lookup from Edition::create the result is just
    // "--", and with the real lookup from mainWindowCaption it carries the numbered text.
    std::string captionSuffixText(const TextLookup& text) const override {
        return "--" + text("Lang_All_00210217_12");
    }
};

}  // namespace

// The first row matching both tool type and oemCo wins, and its oemCo picks the subclass. The loop
// stops at that row.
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
    // No matching row gives a base Edition that has no table row behind it.
    if (!edition)
        edition = std::make_unique<Edition>();
    // create runs on either path, so every returned edition has gone through setValues and
    // applyIdentity.
    edition->create(in);
    return edition;
}

// One (toolType, oemCo) pair per table row, in table order.
std::vector<std::pair<std::string, std::string>> knownEditions() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& d : editionTable())
        out.emplace_back(d.toolType, d.oemCo);
    return out;
}

std::string mainWindowVersion(const Edition& edition, const std::string& fileVersion) {
    // versionFlag 1, which TableEdition sets for a row with its own version, gives that text;
    // otherwise the file version is used.
    return edition.versionFlag == 1 ? edition.versionText : fileVersion;
}

std::string mainWindowCaption(const Edition& edition, const std::string& version,
                              const Edition::TextLookup& numberedText,
                              const std::string& formCaption) {
    // A captionMode other than 1 ignores captionText and the suffix, giving the form caption, two
    // spaces and the version.
    if (edition.captionMode != 1)
        return formCaption + "  " + version;
    std::string caption;
    if (!edition.captionText.empty())
        caption = edition.captionText + " ";
    caption += numberedText(kCaptionTextKey);
    // Here the suffix gets the caller's real lookup, unlike the copy stored by Edition::create.
    caption += edition.captionSuffixText(numberedText);
    return caption + "  " + version;
}

}  // namespace vexa::catalogue
