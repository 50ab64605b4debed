/*
 * Builds the printer model catalogue from the built-in lists, the model list ini files and an
 * edition, and answers per-model questions from them. The constructor loads the built-in lists and
 * registers a read patch that appends their additions to model list reads. It then creates the
 * edition and fills the model names, protocol lists, label FTN cache and capability cache, in that
 * order. Queries use either the cache (loadedCapability) or a fresh read (capability), so the
 * caches must be reloaded after the model list file changes. recomputeFeatureValues,
 * functionButtons and parameterForm turn the same lists into context flags, button names and a
 * parameter form choice.
 */
#include "catalogue/catalogue.h"

#include <algorithm>
#include <set>

#include "app/fs_utils.h"
#include "app/profile.h"
#include "app/text_utils.h"
#include "catalogue/roles.h"

namespace vexa::catalogue {

namespace {

// The ini section that holds the capability lists in both model list files.
constexpr const char* kParameterSet = "ParameterSet";
constexpr const char* kLabelModelFile = "PrinterTypeList_Label.ini";
constexpr const char* kMobileModelFile = "PrinterTypeList_Mobile.ini";
// Name under which the additions read patch is registered with the ini reader.
constexpr const char* kAdditionsPatch = "catalogue.additions";

// Looks for the model followed by a comma anywhere in the list, without checking the character
// before it. So "52" is found in ",U52,", and an empty model matches any list that contains a
// comma.
bool hasLoose(const std::string& model, const std::string& list) {
    return list.find(model + ",") != std::string::npos;
}

}  // namespace

// Maps a protocol constant to its description key. Unnamed values fall back to their number, e.g.
// 9 gives "Desc:9".
std::string descOfProtocol(int protocol) {
    switch (protocol) {
        case kEsc:
            return "Desc:ESC";
        case kTspl:
            return "Desc:TSPL";
        case kStar:
            return "Desc:STAR";
        case kCpcl:
            return "Desc:CPCL";
        case kZpl:
            return "Desc:ZPL";
        case kEpl:
            return "Desc:EPL";
        default:
            return "Desc:" + std::to_string(protocol);
    }
}

// The keys whose lists are cached in loaded_. The vector is built once on the first call and
// shared by reference afterwards.
const std::vector<std::string>& loadedCapabilityKeys() {
    static const std::vector<std::string> keys = {"NIsbtnPrinterInformation",
                                                  "NIsbtnStartLearn",
                                                  "IsbtnFrontLearn",
                                                  "IsbtnDLF",
                                                  "IsbtnDLFont",
                                                  "x1",
                                                  "IsbtnModel",
                                                  "FTN_AdvancedSettings_0",
                                                  "FTN_RfidSet_0",
                                                  "MRW_ParameterSetting",
                                                  "MRW219_ParameterSetting",
                                                  "WJ_ParameterSetting",
                                                  "KT_ParameterSetting",
                                                  "KD_ParameterSetting",
                                                  "DQM207B_ParameterSetting",
                                                  "DQM207B_NoNetParameterSetting",
                                                  "U52_ParameterSetting",
                                                  "U52P_ParameterSetting",
                                                  "MRV7_ParameterSetting",
                                                  "J63S_ParameterSetting",
                                                  "P47_ParameterSetting",
                                                  "P36_ParameterSetting",
                                                  "T48_ParameterSetting",
                                                  "XBZ_ParameterSetting",
                                                  "F27_ParameterSetting",
                                                  "S9_ParameterSetting",
                                                  "T25_ParameterSetting_WithBT",
                                                  "T25_ParameterSetting_WithProtocol",
                                                  "P47WithBT",
                                                  "P36_WithBT",
                                                  "NotHaveBT",
                                                  "ProtocolDisable",
                                                  "IsTealOff90",
                                                  "ReprintDisenable",
                                                  "KTParaSetProList",
                                                  "HaveEPL",
                                                  "OnlyChinese",
                                                  "IPS3",
                                                  "IPS4",
                                                  "IPS5",
                                                  "IPS6",
                                                  "IPS7",
                                                  "IPS8",
                                                  "IPS9",
                                                  "IPS10",
                                                  "PaperWidth56",
                                                  "PaperWidth80",
                                                  "PaperWidth108",
                                                  "HaveTwoProtocol",
                                                  "GDS",
                                                  "GetProduceDateByGDS",
                                                  "VersionLength4",
                                                  "JourneyMM",
                                                  "P36_Mileage",
                                                  "KT550_PrintText",
                                                  "V400PRO_PrintText",
                                                  "Send1B53First",
                                                  "UseVectorFont",
                                                  "P36_PrintTextLanguageDisable",
                                                  "ModelPrintOtherCMD",
                                                  "DLFile_KT",
                                                  "P36_AutoLearn",
                                                  "P36_FactorySetting",
                                                  "P36_PrintSelf",
                                                  "IsbtnGDL",
                                                  "DFUWithoutCMD",
                                                  "U52P_DFU",
                                                  "P36_DfuMode",
                                                  "UpdateRestart",
                                                  "PackageSize4096",
                                                  "KD200_PrintFontText"};
    return keys;
}

// Extends the cached keys with the fresh-read keys, the label FTN keys and the mobile keys. It is
// built once, and repeated keys are left in place.
const std::vector<std::string>& knownCapabilityKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k = loadedCapabilityKeys();
        for (const char* fresh :
             {"IsbtnCommandTest", "IsbtnPrinterStatus", "HaveScanTest", "F58_ParameterSetting",
              "J63D_ParameterSetting", "T25_ParameterSetting"})
            k.emplace_back(fresh);
        for (const auto& f : labelFtnKeys())
            k.push_back(f);
        for (const char* mobile : {"NIsbtnPrintText", "IsbtnSetArabic", "IsbtnDownloadImages",
                                   "G400_ParameterSetting", "G500_ParameterSetting"})
            k.emplace_back(mobile);
        return k;
    }();
    return keys;
}

// Row 20, the fallback of parameterForm, always gives a fixed text. Otherwise only the first "{0}"
// in the template is replaced by the matched list; later ones stay, and a template without it
// comes back unchanged.
std::string ParameterFormChoice::developerText(const std::string& template00010030) const {
    if (row == 20)
        return "Other Prt...(...)";
    std::string text = template00010030;
    const auto at = text.find("{0}");
    if (at != std::string::npos)
        text.replace(at, 3, matchedList);
    return text;
}

// Lays buttons out in two columns. Even indices sit at left 33; odd ones at 66 plus the button
// width. Rows are the button height plus 19 apart, starting at 25. For example, index 3 with
// 100x40 buttons is in row 1, so top = 1*(40+19)+25 = 84 and left = 33*2+100 = 166.
GridCell gridCell(int index, int buttonWidth, int buttonHeight) {
    GridCell c;
    c.top = (index / 2) * (buttonHeight + 19) + 25;
    c.left = index % 2 == 0 ? 33 : 33 * 2 + buttonWidth;
    return c;
}

// The steps run in dependency order. The built-in lists come before the additions patch and the
// mobile lists that use them. The edition comes before fillModelNameList and buildProtocolLists,
// which read its modes. The caches at the end are filled through the patch registered here.
Catalogue::Catalogue(app::Context& ctx) : ctx_(ctx) {
    // The built-in lists are looked for in the data folder first, then in the executable's folder.
    // A load problem is only written to the log.
    builtins_ =
        std::make_shared<const BuiltinLists>(BuiltinLists::loadFor(ctx.filesDir(), ctx.exeDir()));
    if (!builtins_->error().empty())
        ctx_.writeLog(builtins_->error());

    // The built-in additions of the two model list files.
    std::weak_ptr<const BuiltinLists> weak = builtins_;
    // Appends the built-in additions to each ParameterSet read of the label or mobile model list
    // file. It captures a weak pointer, so once the lists are released the read passes through
    // unchanged.
    ctx_.ini.setPatch(kAdditionsPatch, [weak](const app::IniLookup& l, std::string& value) {
        const auto b = weak.lock();
        if (!b || !app::equalsNoCase(l.section, kParameterSet))
            return;
        if (app::equalsNoCase(l.fileName, kLabelModelFile))
            value += b->addition(l.key, false);
        else if (app::equalsNoCase(l.fileName, kMobileModelFile))
            value += b->addition(l.key, true);
    });

    // The edition is built from the options, the programmer role, the fixed marker under the
    // system root and the local application data folder.
    EditionInput in;
    in.toolType = ctx.options.toolType;
    in.oemCo = ctx.options.oemCo;
    in.programmer = ctx.roles.programmer;
    in.fixedMarker = app::fixedMarkerExists(ctx.developer.systemRoot());
    in.localAppData = app::localAppDataDir();
    edition_ = createEdition(in);

    // The callback captures this, so the mobile lists must not outlive the catalogue. Their
    // mismatch messages are shown once, here.
    ftn_ = std::make_unique<MobileFunctionLists>(
        *builtins_, ctx.options.oemCo, [this](const std::string& key) { return capability(key); });
    for (const auto& message : ftn_->mismatches())
        ctx_.ui().showInfo(message);

    fillModelNameList();
    buildProtocolLists();
    reloadLabelFtnLists();
    reloadCapabilities();
}

Catalogue::~Catalogue() = default;

// ---- capability keys ----

std::string Catalogue::capability(const std::string& key) const {
    // Every call reads the current model list file, with the built-in additions already appended
    // by the patch.
    return ctx_.ini.readIniValue(ctx_.modelListFileName, kParameterSet, key);
}

std::string Catalogue::loadedCapability(const std::string& key) const {
    // Looks up the cache by lowercase key. Keys that are not cached fall back to a fresh read.
    const auto it = loaded_.find(app::toLowerAscii(key));
    return it == loaded_.end() ? capability(key) : it->second;
}

void Catalogue::reloadCapabilities() {
    // Must run again after the model list file changes, or loadedCapability keeps serving the old
    // lists.
    loaded_.clear();
    for (const auto& key : loadedCapabilityKeys())
        loaded_[app::toLowerAscii(key)] = capability(key);
}

bool Catalogue::listed(const std::string& capabilityKey, const std::string& model) const {
    return app::listHasModel(model, capability(capabilityKey));
}

bool Catalogue::listedLoose(const std::string& capabilityKey, const std::string& model) const {
    return hasLoose(model, capability(capabilityKey));
}

// Gathers the known keys, the keys present in the file's section and the keys that only have
// additions, with the lowercase seen set preventing repeats. It then keeps the keys whose fresh
// list holds the model.
std::vector<std::string> Catalogue::capabilitiesListing(const std::string& model) const {
    std::vector<std::string> keys = knownCapabilityKeys();
    std::set<std::string> seen;
    for (const auto& k : keys)
        seen.insert(app::toLowerAscii(k));
    for (const auto& k : app::iniKeys(ctx_.ini.pathOf(ctx_.modelListFileName), kParameterSet))
        if (seen.insert(app::toLowerAscii(k)).second)
            keys.push_back(k);
    for (const auto& [lowerKey, list] : builtins_->additions(false))
        if (seen.insert(lowerKey).second)
            keys.push_back(lowerKey);
    std::vector<std::string> out;
    for (const auto& k : keys)
        if (listed(k, model))
            out.push_back(k);
    return out;
}

// ---- built-in lists ----

bool Catalogue::inBuiltinList(const std::string& listName, const std::string& model) const {
    return builtins_->has(listName, model);
}

std::string Catalogue::builtinList(const std::string& listName) const {
    return builtins_->list(listName);
}

// ---- command language ----

void Catalogue::buildProtocolLists() {
    // Mode 2 takes the edition's list alone, mode 3 puts the file's list before it joined by a
    // comma, and any other mode keeps the file's list alone.
    auto combine = [this](const char* key, int mode, const std::string& own) {
        const std::string file = ctx_.ini.readIniValue(ctx_.protocolTypeFileName, "Protocol", key);
        if (mode == 2)
            return own;
        if (mode == 3)
            return file + "," + own;
        return file;
    };
    const Edition& e = *edition_;
    tspl_ = combine("TSPL", e.tsplMode, e.tsplList);
    cpcl_ = combine("CPCL", e.cpclMode, e.cpclList);
    esc_ = combine("ESC", e.escMode, e.escList);
    zpl_ = combine("ZPL", e.zplMode, e.zplList);
}

// The first match in the order CPCL, TSPL, ESC, ZPL wins. A model in no list is treated as TSPL.
Protocol Catalogue::protocolFromLists(const std::string& model) const {
    if (app::listHasModel(model, cpcl_))
        return kCpcl;
    if (app::listHasModel(model, tspl_))
        return kTspl;
    if (app::listHasModel(model, esc_))
        return kEsc;
    if (app::listHasModel(model, zpl_))
        return kZpl;
    return kTspl;
}

bool Catalogue::asksProtocol(const std::string& model) const {
    return listed("HaveTwoProtocol", model);
}

bool Catalogue::speaksGds(const std::string& model) const {
    return listed("GDS", model);
}

// ---- names ----

std::string Catalogue::resolvePrinterModel(const std::string& rowName,
                                           const UsbIdentifyHook& usbIdentify) const {
    // The row name first passes through transformPrtName, then through the optional USB hook. Each
    // step keeps the previous name when it returns nothing, so with neither changing it the row
    // name comes back as given.
    std::string name = rowName;
    if (auto t = ctx_.cmds.transformPrtName(name))
        name = *t;
    if (usbIdentify) {
        if (auto m = usbIdentify(name))
            name = *m;
    }
    return name;
}

std::string Catalogue::printerMapValue(const std::string& model) const {
    // An empty model returns empty without reading PrinterMap.ini.
    if (model.empty())
        return {};
    return ctx_.ini.readIniValue("PrinterMap.ini", "Map", model);
}

std::string Catalogue::aliasOf(const std::string& model) const {
    // The exact name "NQ52" and every name in the AliasU52 list become "U52". Any other name is
    // returned as given.
    if (model == "NQ52" || builtins_->has(lists::AliasU52, model))
        return "U52";
    return model;
}

std::string Catalogue::sdkModelFromCatalogue(const std::string& model) const {
    // The edition's nameMapMode picks the source. Mode 1 uses only the edition's map. Mode 2 tries
    // PrinterMap.ini first and then the edition's map. Any other mode uses PrinterMap.ini alone
    // and gives empty on a miss. When the edition's map misses, aliasOf supplies the name.
    const int mode = edition_->nameMapMode;
    if (mode != 1) {
        const std::string fromFile = printerMapValue(model);
        if (!fromFile.empty())
            return fromFile;
        if (mode != 2)
            return {};
    }
    const auto [found, mapped] = edition_->mapName(model);
    return found ? mapped : aliasOf(model);
}

std::string Catalogue::resolveSdkModelName(const std::string& model,
                                           const std::string& dflt) const {
    std::string name = sdkModelFromCatalogue(model);
    // transformPrtMapModel may replace the catalogue's answer. After that, only the Mobile and
    // Label tool types turn an empty name into dflt; other tool types can return empty.
    if (auto t = ctx_.cmds.transformPrtMapModel(name))
        name = *t;
    const std::string& tool = ctx_.options.toolType;
    if ((tool == "Mobile" || tool == "Label") && name.empty())
        name = dflt;
    return name;
}

// ---- model names offered ----

std::vector<std::string> Catalogue::companyModels() const {
    // Each non-blank line of the company printer list file is one model name.
    return app::readNonBlankLines(ctx_.ini.pathOf(ctx_.companyPrinterListFileName));
}

void Catalogue::fillModelNameList() {
    auto& list = ctx_.modelNames;
    list.clear();
    // Source 0 takes the company file, 1 the edition's list, and 2 both with the company names
    // first. Any other value leaves the list empty.
    const int source = edition_->modelListSource;
    if (source == 0 || source == 2)
        for (auto& m : companyModels())
            list.push_back(std::move(m));
    if (source == 1 || source == 2)
        for (const auto& m : edition_->modelList)
            list.push_back(m);
    if (ctx_.developer.on()) {
        std::string joined;
        // Joins the names with single commas and no leading comma, for the developer message only.
        for (const auto& m : list)
            joined += (joined.empty() ? "" : ",") + m;
        ctx_.ui().showInfo("Test_PrtList____x:" + joined);
    }
}

// ---- label FTN lists ----

void Catalogue::reloadLabelFtnLists() {
    labelFtn_.clear();
    for (const auto& key : labelFtnKeys())
        labelFtn_[key] = capability(key);
}

std::string Catalogue::labelFtnList(const std::string& ftnNoName) const {
    const std::string key = labelFtnKeyOf(ftnNoName);
    if (key.empty())
        return {};
    const auto it = labelFtn_.find(key);
    return it == labelFtn_.end() ? std::string() : it->second;
}

bool Catalogue::labelFtnCheck(const std::string& ftnNoName, const std::string& model) const {
    if (labelFtnKeyOf(ftnNoName).empty())
        return false;
    return app::listHasModel(model, labelFtnList(ftnNoName));
}

bool Catalogue::labelFtnCheck(const std::string& ftnNoName) const {
    return labelFtnCheck(ftnNoName, ctx_.printer.currentModel);
}

// ---- per-model values ----

std::string Catalogue::defaultPaperWidth(const std::string& model) const {
    if (hasLoose(model, labelFtnList("FTNNo_PaperWidth_1")))
        return ctx_.developer.on() ? "720" : "72";
    if (hasLoose(model, loadedCapability("PaperWidth56")))
        return "56";
    if (hasLoose(model, loadedCapability("PaperWidth80")))
        return "80";
    if (hasLoose(model, loadedCapability("PaperWidth108")))
        return "108";
    return "48";
}

int Catalogue::maxPrintSpeed(const std::string& model) const {
    int n = 3;
    for (int ips = 3; ips <= 10; ++ips) {
        if (hasLoose(model, loadedCapability("IPS" + std::to_string(ips)))) {
            n = ips;
            break;
        }
    }
    if (builtins_->has(lists::SpeedMax4, model) || model == "LN-J63S")
        n = 4;
    return n;
}

namespace {

// Feature lists tested with the selected printer's row name rather than
// with its model.
bool testedWithPrinterName(const std::string& list) {
    return list == lists::Level255 || list == lists::P47Bluetooth || list == lists::KtDpl ||
           list == lists::PrintTextException || list == lists::PrintTextCpclLineException;
}

}  // namespace

void Catalogue::recomputeFeatureValues() const {
    const std::string& model = ctx_.printer.currentModel;
    const std::string& name = ctx_.printer.currentPrinterName;
    auto& f = ctx_.features;
    f.clear();
    for (const auto& [list, value] : builtins_->lists())
        f[list] = app::listHasModel(testedWithPrinterName(list) ? name : model, value) ? 1 : 0;
    // The test-text values derived from several lists.
    auto has = [&](const char* list) { return builtins_->has(list, model); };
    f["PtQueryAllowed"] = has(lists::PtQueryAllowedA) && has(lists::PtQueryAllowedB) ? 1 : 0;
    f["PtQueryEnabled"] = has(lists::PtQueryEnabled) ? 1 : 0;
    f["PtModeMapping"] = has(lists::PtModeMapping1)   ? 1
                         : has(lists::PtModeMapping2) ? 2
                         : has(lists::PtModeMapping3) ? 3
                                                      : 0;
    f["PtFeedCount"] = has(lists::PtFeed) ? 3 : 0;

    auto& p = ctx_.permissions;
    p.clear();
    for (const auto& number : permissionNumbers()) {
        const std::string forced = permissionForcedList(number);
        if (!forced.empty() && builtins_->has(forced, model))
            p[number] = 1;
        else
            p[number] = ctx_.cmds.getPermissionByNo(number);
    }

    // The largest level of the level list of the mobile-series and
    // dual-protocol windows: 255 for the printer names of Level255 or with
    // permission 0135000052, else 127.
    f["LevelListMax"] = f[lists::Level255] == 1 || p["0135000052"] == 1 ? 255 : 127;
}

// ---- main window ----

std::vector<std::string> Catalogue::functionButtons(const std::string& model) const {
    // Builds button names in display order. Keys starting with "N" hide their button for listed
    // models, while the other keys show theirs. Button1 to Button4 stand for specific keys as
    // written here.
    auto loaded = [&](const char* key) { return app::listHasModel(model, loadedCapability(key)); };
    std::vector<std::string> b;
    if (!loaded("NIsbtnPrinterInformation"))
        b.emplace_back("btnPrinterInformation");
    if (!builtins_->has(lists::PrintTextExclusion, model))
        b.emplace_back("btnPrintText");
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
    // These three keys are not cached, so they are read fresh. btnCommandTest also shows for
    // models in the built-in CommandTest list.
    if (listed("IsbtnCommandTest", model) || builtins_->has(lists::CommandTest, model))
        b.emplace_back("btnCommandTest");
    if (listed("IsbtnPrinterStatus", model))
        b.emplace_back("Button4");
    if (listed("HaveScanTest", model))
        b.emplace_back("btnScanTest");
    if (loaded("FTN_AdvancedSettings_0"))
        b.emplace_back("btnAdvancedSettings");
    // In developer mode btnAdvancedSettings is added whatever the FTN list says.
    if (ctx_.developer.on())
        b.emplace_back("btnAdvancedSettings");
    if (loaded("FTN_RfidSet_0"))
        b.emplace_back("btnRfidSet");
    return b;
}

bool Catalogue::dfu2Visible(const std::string& model) const {
    // Shows the second firmware update button only for models in the DfuBin visibility FTN list.
    return labelFtnCheck("FTNNo_DfuBin_Visible", model);
}

// Each row pairs a capability key with its form. fresh means the list is read with capability()
// instead of the cache. alt and minimum give an alternative form and the firmware version tied to
// it, left empty for rows without one.
ParameterFormChoice Catalogue::parameterForm(const std::string& model) const {
    struct Row {
        const char* key;
        bool fresh;
        const char* form;
        const char* alt;
        const char* minimum;
    };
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
    // Rows are tried in table order and the first list holding the model wins, so a model in
    // several lists gets the earlier form. row is the table index plus one, e.g. a P36 hit gives
    // row 3.
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        std::string list;
        bool hit = false;
        if (!r.key) {
            // The key-less row matches a model in either the MRW or the WJ list.
            const std::string mrw = loadedCapability("MRW_ParameterSetting");
            const std::string wj = loadedCapability("WJ_ParameterSetting");
            hit = app::listHasModel(model, mrw) || app::listHasModel(model, wj);
            // The matched text joins both lists with "   ," so developerText shows them together.
            list = mrw + "   ," + wj;
        } else {
            list = r.fresh ? capability(r.key) : loadedCapability(r.key);
            hit = app::listHasModel(model, list);
        }
        if (!hit)
            continue;
        c.row = static_cast<int>(i) + 1;
        c.matchedList = list;
        c.form = r.form;
        c.altForm = r.alt;
        c.minimumFirmware = r.minimum;
        return c;
    }
    // When no row matches, the result is row 20 with the MRW form and empty list, alternative form
    // and firmware.
    c.row = 20;
    c.form = "T_frmParaSet_MRW";
    return c;
}

Catalogue& setupCatalogue(app::Context& ctx) {
    // One catalogue per context, created on first use. catalogueOf returns the same instance.
    if (!ctx.catalogue)
        ctx.catalogue = std::make_shared<Catalogue>(ctx);
    return *ctx.catalogue;
}

Catalogue& catalogueOf(app::Context& ctx) {
    return setupCatalogue(ctx);
}

}  // namespace vexa::catalogue
