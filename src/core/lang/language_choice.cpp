// The choice of the program's language (command line, developer forcing,
// system language, the List check), the catalogue object that keeps its
// words, and the language set-up at start.
#include "lang/language.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <unordered_set>

#include "app/fs_utils.h"
#include "app/profile.h"
#include "app/text_utils.h"
#include "catalogue/catalogue.h"
#include "lang/language_files.h"

namespace vexa::lang {

using namespace detail;

// ---- choice of the language ----

std::string languageOfSwitch(const std::string& arg) {
    // Exact, case-sensitive lookup: "-cn" or "-CN " map to nothing.
    static const std::map<std::string, std::string> switches = {
        {"-CN", "2052"}, {"-EN", "1033"}, {"-TW", "1028"}, {"-JP", "1041"},
        {"-RU", "1049"}, {"-PT", "1046"}, {"-ES", "1034"}};
    const auto it = switches.find(arg);
    return it == switches.end() ? std::string() : it->second;
}

std::string languageOfArguments(const std::vector<std::string>& programArgs) {
    // Only programArgs[1] counts; programArgs[0] is the program path, and a run with no arguments
    // gives an empty id.
    return programArgs.size() > 1 ? languageOfSwitch(programArgs[1]) : std::string();
}

std::string localeToLanguageId(const std::string& locale) {
    // "ll_CC.charset@modifier" -> "ll_CC"
    std::string name = locale.substr(0, locale.find_first_of(".@"));
    // A locale such as ".UTF-8" or "@euro" leaves nothing before the cut, which counts as no
    // language.
    if (name.empty())
        return {};
    // The C and POSIX locales carry no language and read as US English.
    if (name == "C" || name == "POSIX")
        return "1033";
    static const std::map<std::string, int> ids = {
        {"zh_CN", 2052},  {"zh_SG", 4100},  {"zh_TW", 1028},  {"zh_HK", 3076},  {"zh_MO", 5124},
        {"en_US", 1033},  {"en_GB", 2057},  {"en_AU", 3081},  {"en_CA", 4105},  {"en_NZ", 5129},
        {"en_IE", 6153},  {"en_ZA", 7177},  {"en_IN", 16393}, {"es_ES", 3082},  {"es_MX", 2058},
        {"es_GT", 4106},  {"es_CR", 5130},  {"es_PA", 6154},  {"es_DO", 7178},  {"es_VE", 8202},
        {"es_CO", 9226},  {"es_PE", 10250}, {"es_AR", 11274}, {"es_EC", 12298}, {"es_CL", 13322},
        {"es_UY", 14346}, {"es_PY", 15370}, {"es_BO", 16394}, {"es_SV", 17418}, {"es_HN", 18442},
        {"es_NI", 19466}, {"es_PR", 20490}, {"es_US", 21514}, {"pt_PT", 2070},  {"pt_BR", 1046},
        {"de_DE", 1031},  {"de_AT", 3079},  {"de_CH", 2055},  {"de_LU", 4103},  {"ja_JP", 1041},
        {"ru_RU", 1049},  {"ko_KR", 1042},  {"fr_FR", 1036},  {"fr_BE", 2060},  {"fr_CA", 3084},
        {"fr_CH", 4108},  {"it_IT", 1040},  {"it_CH", 2064},  {"nl_NL", 1043},  {"nl_BE", 2067},
        {"pl_PL", 1045},  {"tr_TR", 1055},  {"cs_CZ", 1029},  {"sv_SE", 1053},  {"da_DK", 1030},
        {"fi_FI", 1035},  {"nb_NO", 1044},  {"el_GR", 1032},  {"hu_HU", 1038},  {"uk_UA", 1058},
        {"ar_SA", 1025},  {"he_IL", 1037},  {"th_TH", 1054},  {"vi_VN", 1066},  {"id_ID", 1057},
    };
    // Exact "ll_CC" match first: "zh_CN.UTF-8" is cut to "zh_CN" and gives "2052".
    if (const auto it = ids.find(name); it != ids.end())
        return std::to_string(it->second);
    // A language without (or with an unknown) country: its main country.
    static const std::map<std::string, int> primary = {
        {"zh", 2052}, {"en", 1033}, {"es", 3082}, {"pt", 2070}, {"de", 1031}, {"ja", 1041},
        {"ru", 1049}, {"ko", 1042}, {"fr", 1036}, {"it", 1040}, {"nl", 1043}, {"pl", 1045},
        {"tr", 1055}, {"cs", 1029}, {"sv", 1053}, {"da", 1030}, {"fi", 1035}, {"nb", 1044},
        {"el", 1032}, {"hu", 1038}, {"uk", 1058}, {"ar", 1025}, {"he", 1037}, {"th", 1054},
        {"vi", 1066}, {"id", 1057}};
    // Falls back on the part before '_': "fr_LU" is not listed, so "fr" gives 1036, and a bare
    // "es" gives 3082.
    if (const auto it = primary.find(name.substr(0, name.find('_'))); it != primary.end())
        return std::to_string(it->second);
    // An unlisted language yields empty, which checkLanguageList then replaces with the file's
    // default.
    return {};
}

std::string systemLanguageId() {
    // The first variable that is set and non-empty decides even when it maps to nothing:
    // LC_ALL="xx" returns empty without looking at LANG.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v)
            return localeToLanguageId(v);
    }
    return {};
}

std::string mapSystemLanguage(const std::string& id) {
    // Every Spanish country id, 3082 from es_ES included, folds into 1034; ids not handled here,
    // such as 4100 for zh_SG, pass through unchanged.
    static const std::set<std::string> spanish = {
        "1034",  "2058",  "3082",  "4106",  "5130",  "6154",  "7178",  "8202",  "9226",  "10250",
        "11274", "12298", "13322", "14346", "15370", "16394", "17418", "18442", "19466", "20490"};
    if (spanish.count(id))
        return "1034";
    // 2070 (pt_PT) folds into 1046, and 3076 / 5124 (zh_HK / zh_MO) into 1028.
    if (id == "2070")
        return "1046";
    if (id == "3076" || id == "5124")
        return "1028";
    return id;
}

std::string checkLanguageList(const std::string& id, const std::string& list,
                              const std::string& defaultId) {
    // An empty identifier (no system language) is not taken as found.
    if (!id.empty() && list.find(id) != std::string::npos)
        return id;
    return defaultId;
}

// ---- LanguageCatalogue ----

const std::vector<std::string>& LanguageCatalogue::wordKeys() {
    // "_MSG_Title_Error" is also among the title keys; reloadWords stores titles first, so kept()
    // returns the title copy, read from the same key.
    static const std::vector<std::string> keys = {"Lang_PwdNeeded",
                                                  "Lang_Word_BreakDown",
                                                  "Lang_Word_Colon",
                                                  "Lang_Word_Exclamation",
                                                  "Lang_Word_Space",
                                                  "_Err_OpenPort",
                                                  "_MSG_Title_Error",
                                                  "Lang_Word_Success",
                                                  "Lang_Word_fail",
                                                  "Lang_Word_Open",
                                                  "Lang_Word_Close",
                                                  "Lang_Word_Set",
                                                  "Lang_Word_Read",
                                                  "Lang_NeededY",
                                                  "Lang_NeededN",
                                                  "Lang_PSelect",
                                                  "Lang_PInput",
                                                  "Lang_Word_InvalidIP",
                                                  "Lang_Word_Pwd",
                                                  "Lang_Word_RestoreFactorySet",
                                                  "Lang_Word_ProtocolType",
                                                  "Lang_Word_ProtocolT_CPCL",
                                                  "Lang_Word_ProtocolT_ESC",
                                                  "Lang_Word_Minutes",
                                                  "Lang_Word_Jtzw",
                                                  "Lang_WifiState",
                                                  "Lang_WifiMode",
                                                  "Lang_WifiName",
                                                  "Lang_WifiDHCP",
                                                  "Lang_Word_AdvancedSettings",
                                                  "Lang_Word_AdvancedS1",
                                                  "Lang_Word_SetBTFunction",
                                                  "Lang_Word_BtState",
                                                  "Lang_Word_BtName",
                                                  "Lang_Word_SimplePairing",
                                                  "Lang_Word_AppletFun",
                                                  "Lang_Word_MacAddr",
                                                  "Lang_BtPwdNums",
                                                  "Lang_ShowPwd",
                                                  "Lang_RestoreFNEsc",
                                                  "FormPrinterManage_ConnectFailed",
                                                  "_PaperType_Receipt",
                                                  "_PaperType_BlackMark",
                                                  "_PaperType_Label",
                                                  "Lang_Word_cannotFindUSBPrinter",
                                                  "Lang_Word_cannotConnectTCPIPPort",
                                                  "Lang_Word_cannotFindLPTPort"};
    return keys;
}

const std::vector<std::string>& LanguageCatalogue::titleKeys() {
    static const std::vector<std::string> keys = {"_MSG_Title_Message",
                                                  "_MSG_Title_Error",
                                                  "_MSG_Title_Warn",
                                                  "_Err_ReadData",
                                                  "_OK",
                                                  "_Cancel",
                                                  "_Enable",
                                                  "_Disable"};
    return keys;
}

LanguageCatalogue::LanguageCatalogue(const app::Context& ctx,
                                     const std::vector<std::string>& programArgs,
                                     const std::string& systemId, const std::string& chosenId)
    : exeDir(ctx.exeDir()), filesDir(ctx.filesDir()) {
    // The done-flags are set as each step completes; commandLineRead and systemLanguageRead stay
    // false only when the constructor does not reach those steps.
    pathsComputed = true;
    // The language file by tool type ("Label" or, when empty, the tool kind).
    std::string toolType = ctx.options.toolTypeRaw;
    // An empty tool type falls back on the tool kind: 1 means Mobile, anything else Label.
    if (toolType.empty())
        toolType = ctx.toolKind == 1 ? "Mobile" : "Label";
    // Only the exact text "Label" selects the label file; "Mobile" or any other value selects the
    // mobile file.
    languageFileName = toolType == "Label" ? kLabelLanguageFile : kMobileLanguageFile;
    fileChosen = true;

    languageId = languageOfArguments(programArgs);
    commandLineRead = true;
    // A chosen id skips the system language and the List check, so it stands even if the file does
    // not list it.
    if (!chosenId.empty()) {
        languageId = chosenId;
        reloadWords();
        return;
    }
    // The system language is consulted only when no switch argument matched; systemId "" means
    // read the environment.
    if (languageId.empty()) {
        languageId = mapSystemLanguage(systemId.empty() ? systemLanguageId() : systemId);
        systemLanguageRead = true;
    }
    const std::filesystem::path path = filesDir / languageFileName;
    // Plain reads of the file without the patches: an id missing from List, or empty, becomes
    // DefaultLanguageID.
    languageId = checkLanguageList(languageId, app::iniRead(path, "LanguageCollect", "List"),
                                   app::iniRead(path, "LanguageCollect", "DefaultLanguageID"));
    reloadWords();
}

std::string LanguageCatalogue::plainRead(const std::string& key) const {
    // With no language there is no section to read, so the file is not opened.
    if (languageId.empty())
        return {};
    std::string v = app::iniRead(filesDir / languageFileName, languageId, key);
    // The blank of "Lang_Word_Space" is written between two "1" characters.
    if (key == "Lang_Word_Space")
        v.erase(std::remove(v.begin(), v.end(), '1'), v.end());
    return v;
}

std::string LanguageCatalogue::word(const std::string& key) const {
    return plainRead(key);
}

// Linear search in load order; a key not among the title or word keys reads empty.
std::string LanguageCatalogue::kept(const std::string& key) const {
    for (const auto& [k, v] : words_)
        if (k == key)
            return v;
    return {};
}

void LanguageCatalogue::reloadWords() {
    // Cleared first so a reload after setLanguageId keeps one pair per key, titles then words,
    // each read from the file once.
    words_.clear();
    for (const auto& k : titleKeys())
        words_.emplace_back(k, plainRead(k));
    for (const auto& k : wordKeys())
        words_.emplace_back(k, plainRead(k));
}

void LanguageCatalogue::setLanguageId(const std::string& id) {
    languageId = id;
    reloadWords();
}

// ---- start-up ----

LanguageCatalogue& constLangOf(app::Context& ctx) {
    // Created lazily without program arguments, so its language comes from the system language and
    // the List check.
    if (!ctx.constLang)
        ctx.constLang = std::make_shared<LanguageCatalogue>(ctx, std::vector<std::string>{});
    return *ctx.constLang;
}

void setupLanguage(app::Context& ctx, const std::vector<std::string>& programArgs,
                   const LanguageSetupOptions& chosenOptions) {
    // Patches are installed before the first readIniValue below so the List checks and later text
    // loads see them.
    installLanguagePatches(ctx);
    ctx.languageFileName = ctx.toolKind == 1 ? kMobileLanguageFile : kLabelLanguageFile;
    // A chosen language passes the List check too: one the file does not
    // offer becomes its default language (when the file names none, the
    // choice stands and every text reads empty).
    LanguageSetupOptions options = chosenOptions;
    // offered is empty only when the choice is not in List and the file names no default; the
    // original choice is then kept.
    if (!options.language.empty()) {
        const std::string offered = checkLanguageList(
            options.language, ctx.ini.readIniValue(ctx.languageFileName, "LanguageCollect", "List"),
            ctx.ini.readIniValue(ctx.languageFileName, "LanguageCollect", "DefaultLanguageID"));
        if (!offered.empty())
            options.language = offered;
    }
    // The lambda stored in ctx.textSource reaches the context through this pointer.
    app::Context* c = &ctx;
    if (options.loadTextsOnUse) {
        // Dropped so that the first text request builds the catalogue object with the chosen
        // options.
        ctx.constLang.reset();
        ctx.textSource = [c, programArgs, options, loaded = false](const std::string& key) mutable {
            // The first request builds the catalogue object and loads every text set, then answers
            // from ctx.texts; later requests and keys not loaded read numbered keys on demand and
            // give empty for the rest.
            if (!loaded) {
                loaded = true;
                c->constLang = std::make_shared<LanguageCatalogue>(
                    *c, programArgs, options.systemLanguage, options.language);
                loadTexts(*c);
                const auto it = c->texts.find(key);
                if (it != c->texts.end())
                    return it->second;
            }
            return isNumberedKey(key) ? readLangText(*c, key) : std::string();
        };
    } else {
        ctx.constLang = std::make_shared<LanguageCatalogue>(
            ctx, programArgs, options.systemLanguage, options.language);
        // Without preloading, this source reads numbered keys when asked and gives empty for every
        // other key.
        if (!options.preloadNumberedTexts) {
            ctx.textSource = [c](const std::string& key) {
                return isNumberedKey(key) ? readLangText(*c, key) : std::string();
            };
        }
    }

    // The language of the program: the caller's choice, or the command line,
    // developer forcing, system language, then the List check (with the
    // edition's patch).
    std::string id = options.language;
    if (id.empty()) {
        id = languageOfArguments(programArgs);
        // Developer mode overrides a switch argument with 1028, so the system language is never
        // consulted then.
        if (ctx.developer.on())
            id = "1028";
        if (id.empty())
            id = mapSystemLanguage(options.systemLanguage.empty() ? systemLanguageId()
                                                                  : options.systemLanguage);
        // Unlike the catalogue object's plain reads, these go through ctx.ini and so through the
        // installed patches.
        id = checkLanguageList(
            id, ctx.ini.readIniValue(ctx.languageFileName, "LanguageCollect", "List"),
            ctx.ini.readIniValue(ctx.languageFileName, "LanguageCollect", "DefaultLanguageID"));
    }
    ctx.languageId = id;
    ctx.lang.setLanguageId(id);
    const std::filesystem::path path = ctx.ini.pathOf(ctx.languageFileName);
    // The library is given the file's full path only when it exists; the language id is set either
    // way.
    if (app::fileExists(path))
        ctx.lang.setLanguageFileFullName(path);

    if (options.loadTextsOnUse) {
        // The texts follow once a text is asked for; a chosen language is
        // final, and only the desktop program applies a saved one.
        if (!options.language.empty())
            return;
    } else {
        // Texts load in the settled language before any saved language replaces them, so a saved
        // language means a second full load.
        loadTexts(ctx);
        // A chosen language is final: the saved interface language is neither read nor created.
        if (!options.language.empty())
            return;
    }

    // The saved interface language, when the list offers it (an empty one
    // names no language).
    const std::string saved = readSavedInterfaceLanguage(ctx, options.createSettingsFile);
    // An empty saved value names no language and leaves the settled one.
    if (saved.empty())
        return;
    // A saved id the list does not offer is ignored; otherwise it is applied by its display name,
    // as the main window applies it.
    if (const auto name = InterfaceLanguageList::build(ctx).nameOf(saved))
        applyLanguage(ctx, *name);
}

}  // namespace vexa::lang
