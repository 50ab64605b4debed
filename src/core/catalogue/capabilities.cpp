// The model catalogue: capability keys with their built-in additions, the
// built-in lists, the command-language lists, the label FTN lists and the
// per-model values of the selected printer.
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

// Maps a protocol constant to its description key. The six named protocols get a fixed name; any
// other value still yields a key from its number, e.g. 9 gives "Desc:9".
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

// Lists the capability keys whose lists reloadCapabilities caches in loaded_. The function-local
// static is built on the first call and handed out by reference afterwards, so the order and
// contents stay fixed for the whole run.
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

// Gives the starting key set for capabilitiesListing: the cached keys, then six keys that are
// always read fresh, then the label FTN keys, then five mobile keys. It is built once on the first
// call. Nothing here removes repeated keys; capabilitiesListing drops them through its lowercase
// set.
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

// The steps run in dependency order. The built-in lists must exist before the additions patch and
// the mobile function lists use them. The edition must exist before fillModelNameList and
// buildProtocolLists read it. The four fill calls at the end read through capability(), so the
// patch registered above already applies to what they cache.
Catalogue::Catalogue(app::Context& ctx) : ctx_(ctx) {
    // loadFor looks in the data folder and then in the shipped folder. A load problem is only
    // logged, and the catalogue carries on with whatever lists were read.
    builtins_ = std::make_shared<const BuiltinLists>(
        BuiltinLists::loadFor(ctx.filesDir(), ctx.folders().shippedFilesDir));
    if (!builtins_->error().empty())
        ctx_.writeLog(builtins_->error());

    // The built-in additions of the two model list files.
    std::weak_ptr<const BuiltinLists> weak = builtins_;
    // Registers a read patch that appends the built-in additions to each ParameterSet value read
    // from the label or mobile model list file, so a capability list is the file's list followed
    // by the additions. It captures only a weak pointer, so the patch does not keep the lists
    // alive.
    ctx_.ini.setPatch(kAdditionsPatch, [weak](const app::IniLookup& l, std::string& value) {
        // If the shared lists have been released, the lock fails and the value read from the file
        // is left unchanged.
        const auto b = weak.lock();
        if (!b || !app::equalsNoCase(l.section, kParameterSet))
            return;
        // File names are compared without regard to case. Reads from any other file or section
        // pass through untouched.
        if (app::equalsNoCase(l.fileName, kLabelModelFile))
            value += b->addition(l.key, false);
        else if (app::equalsNoCase(l.fileName, kMobileModelFile))
            value += b->addition(l.key, true);
    });

    // Gathers the tool type, OEM company, programmer role, fixed marker and user data folder for
    // createEdition. The resulting edition later decides the protocol list modes and the source of
    // the model names.
    EditionInput in;
    in.toolType = ctx.options.toolType;
    in.oemCo = ctx.options.oemCo;
    in.programmer = ctx.roles.programmer;
    in.fixedMarker = app::fixedMarkerExists(ctx.developer.systemRoot());
    in.localAppData = ctx.folders().userDataRoot;
    edition_ = createEdition(in);

    // The mobile function lists get capability() as a callback that captures this, so they must
    // not outlive the catalogue. Each mismatch they report is shown to the user once, here at
    // construction.
    ftn_ = std::make_unique<MobileFunctionLists>(
        *builtins_, ctx.options.oemCo, [this](const std::string& key) { return capability(key); });
    for (const auto& message : ftn_->mismatches())
        ctx_.ui().showInfo(message);

    // Fills the model name list, the protocol lists, the label FTN cache and the capability cache
    // from the files as they are at this moment.
    fillModelNameList();
    buildProtocolLists();
    reloadLabelFtnLists();
    reloadCapabilities();
}

Catalogue::~Catalogue() = default;

// ---- capability keys ----

std::string Catalogue::capability(const std::string& key) const {
    // Reads the current model list file on every call, so a change of modelListFileName takes
    // effect without a reload. The returned text already carries the built-in additions from the
    // patch.
    return ctx_.ini.readIniValue(ctx_.modelListFileName, kParameterSet, key);
}

// Looks up the cached copy by lowercase key. A key outside loadedCapabilityKeys falls back to a
// fresh read through capability().
std::string Catalogue::loadedCapability(const std::string& key) const {
    const auto it = loaded_.find(app::toLowerAscii(key));
    return it == loaded_.end() ? capability(key) : it->second;
}

// Rebuilds the cache from the current model list file. Call it again after that file changes;
// otherwise loadedCapability keeps returning the old lists.
void Catalogue::reloadCapabilities() {
    loaded_.clear();
    for (const auto& key : loadedCapabilityKeys())
        loaded_[app::toLowerAscii(key)] = capability(key);
}

// Always reads the list fresh, never from the cache.
bool Catalogue::listed(const std::string& capabilityKey, const std::string& model) const {
    return app::listHasModel(model, capability(capabilityKey));
}

// Uses hasLoose on a fresh read of the list, instead of the exact list test that listed() uses.
bool Catalogue::listedLoose(const std::string& capabilityKey, const std::string& model) const {
    return hasLoose(model, capability(capabilityKey));
}

// Collects candidate keys in three layers: the known keys, the keys present in the file's
// ParameterSet section, and the keys that only have built-in additions. The seen set holds
// lowercase text, so a file key that differs only in case from a known key is added once. The
// method then returns the keys whose fresh list names the model.
std::vector<std::string> Catalogue::capabilitiesListing(const std::string& model) const {
    std::vector<std::string> keys = knownCapabilityKeys();
    std::set<std::string> seen;
    for (const auto& k : keys)
        seen.insert(app::toLowerAscii(k));
    for (const auto& k : app::iniKeys(ctx_.ini.pathOf(ctx_.modelListFileName), kParameterSet))
        if (seen.insert(app::toLowerAscii(k)).second)
            keys.push_back(k);
    // Addition keys go into seen as they are stored, without toLowerAscii. They are pushed in that
    // stored form.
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
    // Combines the protocol file's list with the edition's own list. Mode 2 uses the edition's
    // list alone. Mode 3 puts the file list first, joined by a comma, e.g. ",A," and ",B," give
    // ",A,,,B,". Any other mode keeps the file's list.
    auto combine = [this](const char* key, int mode, const std::string& own) {
        const std::string file = ctx_.ini.readIniValue(ctx_.protocolTypeFileName, "Protocol", key);
        if (mode == 2)
            return own;
        if (mode == 3)
            return file + "," + own;
        return file;
    };
    // Requires the edition created in the constructor. The four lists stay as built here until
    // this method runs again.
    const Edition& e = *edition_;
    tspl_ = combine("TSPL", e.tsplMode, e.tsplList);
    cpcl_ = combine("CPCL", e.cpclMode, e.cpclList);
    esc_ = combine("ESC", e.escMode, e.escList);
    zpl_ = combine("ZPL", e.zplMode, e.zplList);
}

// Tests the lists in the order CPCL, TSPL, ESC, ZPL, so a model found in several lists gets the
// first match. A model found in none is treated as TSPL.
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

// ---- label FTN lists ----

void Catalogue::reloadLabelFtnLists() {
    // Caches each label FTN key's list. The reads go through capability(), so the built-in
    // additions are included.
    labelFtn_.clear();
    for (const auto& key : labelFtnKeys())
        labelFtn_[key] = capability(key);
}

// Maps an FTN number name to its capability key. An unknown name, or a key missing from the cache,
// gives an empty list.
std::string Catalogue::labelFtnList(const std::string& ftnNoName) const {
    const std::string key = labelFtnKeyOf(ftnNoName);
    if (key.empty())
        return {};
    const auto it = labelFtn_.find(key);
    return it == labelFtn_.end() ? std::string() : it->second;
}

bool Catalogue::labelFtnCheck(const std::string& ftnNoName, const std::string& model) const {
    // An unknown FTN name answers false without looking at any list.
    if (labelFtnKeyOf(ftnNoName).empty())
        return false;
    return app::listHasModel(model, labelFtnList(ftnNoName));
}

bool Catalogue::labelFtnCheck(const std::string& ftnNoName) const {
    // Checks the model of the printer currently selected in the context.
    return labelFtnCheck(ftnNoName, ctx_.printer.currentModel);
}

// ---- per-model values ----

std::string Catalogue::defaultPaperWidth(const std::string& model) const {
    // Tests in a fixed order and the first hit wins: the FTN paper width list, then 56, 80 and
    // 108. A model in none of them gets "48". The FTN case gives "720" instead of "72" when
    // developer mode is on.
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
    // Starts at 3 and takes the lowest IPS list that contains the model, e.g. a model listed under
    // IPS6 and IPS8 gets 6. Afterwards, the SpeedMax4 list or the exact name "LN-J63S" sets the
    // value to 4, even when an IPS list gave more.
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
    // Only these five lists are matched against the printer name. Every other built-in list uses
    // the current model.
    return list == lists::Level255 || list == lists::P47Bluetooth || list == lists::KtDpl ||
           list == lists::PrintTextException || list == lists::PrintTextCpclLineException;
}

}  // namespace

// Rebuilds ctx features and permissions from scratch for the selected printer. The method is const
// but writes into the context, so it must run again whenever the current model or printer name
// changes. Each built-in list gets a 0 or 1 flag under its own name.
void Catalogue::recomputeFeatureValues() const {
    const std::string& model = ctx_.printer.currentModel;
    const std::string& name = ctx_.printer.currentPrinterName;
    auto& f = ctx_.features;
    f.clear();
    for (const auto& [list, value] : builtins_->lists())
        f[list] = app::listHasModel(testedWithPrinterName(list) ? name : model, value) ? 1 : 0;
    // The test-text values derived from several lists.
    auto has = [&](const char* list) { return builtins_->has(list, model); };
    // PtQueryAllowed needs the model in both lists. PtModeMapping takes the first of the three
    // lists that holds the model, e.g. a model in lists 2 and 3 gives 2.
    f["PtQueryAllowed"] = has(lists::PtQueryAllowedA) && has(lists::PtQueryAllowedB) ? 1 : 0;
    f["PtQueryEnabled"] = has(lists::PtQueryEnabled) ? 1 : 0;
    f["PtModeMapping"] = has(lists::PtModeMapping1)   ? 1
                         : has(lists::PtModeMapping2) ? 2
                         : has(lists::PtModeMapping3) ? 3
                                                      : 0;
    f["PtFeedCount"] = has(lists::PtFeed) ? 3 : 0;

    auto& p = ctx_.permissions;
    p.clear();
    // A permission is forced to 1 when it has a forced list that contains the model. Otherwise the
    // value comes from getPermissionByNo.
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

// Creates the catalogue on the first call for a context and returns the same instance on every
// later call. catalogueOf simply forwards here.
Catalogue& setupCatalogue(app::Context& ctx) {
    if (!ctx.catalogue)
        ctx.catalogue = std::make_shared<Catalogue>(ctx);
    return *ctx.catalogue;
}

Catalogue& catalogueOf(app::Context& ctx) {
    return setupCatalogue(ctx);
}

}  // namespace vexa::catalogue
