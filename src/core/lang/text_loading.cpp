// Text lookups, the language patches of the data files and the text sets loaded
// at start and on every language change.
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

namespace {

// Name under which the language patch callback is registered with the context's ini reader.
constexpr const char* kLanguagePatches = "lang.patches";
// The section whose texts stand in for the data texts a language lacks.
constexpr const char* kEnglishId = "1033";

}  // namespace

// ---- lookups ----

std::string formText(const app::Context& ctx, const std::string& key) {
    // Reads the key from the section named by the current language id in the current language
    // file, so the result follows any change of either context field.
    return ctx.ini.readIniValue(ctx.languageFileName, ctx.languageId, key);
}

// A loaded text wins even when it is empty; the language file is read only for keys that no text
// set stored.
std::string loadedOrFormText(const app::Context& ctx, const std::string& key) {
    if (ctx.texts.contains(key))
        return ctx.text(key);
    return formText(ctx, key);
}

// When the language library offers ini reading, it answers alone: a key it lacks gives an empty
// string, with no fall back to the language file.
std::string readLangText(app::Context& ctx, const std::string& key) {
    if (ctx.lang.offersReadIni())
        return ctx.lang.readIni(ctx.languageFileName, ctx.languageId, key).value_or(std::string());
    return formText(ctx, key);
}

// Prefix test by rfind at position 0, so only keys that start with a prefix match: "Lang_All_12"
// does, "X_Lang_All_12" does not.
bool isNumberedKey(const std::string& key) {
    return key.rfind("Lang_All_", 0) == 0 || key.rfind("Lang_Pos_", 0) == 0;
}

// Routes a key to its source: numbered keys to the library or file, catalogue words to the
// catalogue object, and every other key to the language file.
std::string windowText(app::Context& ctx, const std::string& key) {
    if (isNumberedKey(key))
        return readLangText(ctx, key);
    // The words of the catalogue object ("Lang_Word_…", "Lang_Wifi…" …) are
    // read by the windows through that object.
    const auto& words = LanguageCatalogue::wordKeys();
    // The "Lang_" test runs first, so the linear search through the word list happens only for
    // keys that could be in it.
    if (key.rfind("Lang_", 0) == 0 && std::find(words.begin(), words.end(), key) != words.end())
        return constLangOf(ctx).word(key);
    return formText(ctx, key);
}

// Same as windowText, but an empty answer is read again from the English section of the same file;
// a key empty in both stays empty.
std::string dataText(app::Context& ctx, const std::string& key) {
    std::string text = windowText(ctx, key);
    if (text.empty())
        text = ctx.ini.readIniValue(ctx.languageFileName, kEnglishId, key);
    return text;
}

// The table is built once on the first call; a section with no entry gives an empty prefix, which
// the patch treats as having no prefix.
std::string tagsmithPrefix(const std::string& section) {
    static const std::map<std::string, std::string> prefixes = {
        {"2052", "(简体中文)____________(未知)________________{LWR999} - "},
        {"1033", "(英语)________________(未知)________________{LWR999} - "},
        {"1028", "(繁体中文)____________(未知)________________{LWR999} - "},
        {"1041", "(日语)________________(未知)________________{LWR999} - "},
        {"1049", "(俄语)________________(未知)________________{LWR999} - "},
        {"1034", "(西班牙语)____________(未知)________________{LWR999} - "},
    };
    const auto it = prefixes.find(section);
    return it == prefixes.end() ? std::string() : it->second;
}

// Sections answered by the language library; the ids are compared as exact strings.
bool isLibraryLanguage(const std::string& id) {
    return id == "1042" || id == "7" || id == "1040" || id == "1036";
}

// Call before the language texts are read, since only lookups made after registration pass through
// the patch.
void installLanguagePatches(app::Context& ctx) {
    app::Context* c = &ctx;  // the reader is a member of the context: same lifetime
    // The callback gets the lookup and the value found so far and edits it in place; the steps run
    // in order, so a later one overrides an earlier, and step 4 appends ",1042" to the edition's
    // LanguageCollect List on every read, whatever the file already holds.
    ctx.ini.setPatch(kLanguagePatches, [c](const app::IniLookup& l, std::string& value) {
        // Lookups in any other file pass through unchanged.
        if (!isLanguageFile(l.fileName))
            return;
        // 1. Edition key prefix: a prefixed key of the section wins, even when empty.
        if (isTagsmith(*c)) {
            // The prefixed key is looked up in the same section and read straight from l.path with
            // app::iniRead; only its presence is tested, so an empty prefixed value still replaces
            // the file value.
            const std::string prefix = tagsmithPrefix(l.section);
            if (!prefix.empty() && app::iniHasKey(l.path, l.section, prefix + l.key))
                value = app::iniRead(l.path, l.section, prefix + l.key);
        }
        // Runs after step 1, so for these sections a library answer replaces even a prefixed
        // value; for _FontCharset, section "1042" always gets "1", and the other library sections
        // keep their own value, getting "1" only when it is empty.
        if (isLibraryLanguage(l.section)) {
            // 2. The library languages are answered by the language library.
            if (!app::equalsNoCase(l.key, "_FontCharset")) {
                // Without library reading the value from the file or from step 1 stays; with it, a
                // key the library lacks becomes empty.
                if (c->lang.offersReadIni())
                    value = c->lang.readIni(l.fileName, l.section, l.key).value_or(std::string());
            } else if (l.section == "1042" || value.empty()) {
                // 3. Their character set.
                value.assign(1, '1');  // (assign: GCC 12 warns wrongly on = "1" here)
            }
        }
        // 4. The language list of the edition.
        if (isTagsmith(*c) && app::equalsNoCase(l.section, "LanguageCollect") &&
            app::equalsNoCase(l.key, "List"))
            value += ",1042";
    });
}

// ---- text sets ----

std::vector<std::string> numberedKeys(const app::Context& ctx) {
    // Collects the distinct Lang_All_ and Lang_Pos_ keys of every section in first-seen order; a
    // file that cannot be loaded gives an empty list, not an error.
    std::vector<std::string> keys;
    const auto doc = app::loadProfile(ctx.ini.pathOf(ctx.languageFileName));
    if (!doc)
        return keys;
    // The views stay valid only while doc lives, which is why each key is copied into a
    // std::string when kept.
    std::unordered_set<std::string_view> seen;  // views into the kept document
    for (const auto& section : doc->sectionNames()) {
        // The language list and global sections are skipped, even if they hold keys with these
        // prefixes.
        if (app::equalsNoCase(section, "LanguageCollect") || app::equalsNoCase(section, "Global"))
            continue;
        doc->forEachKey(section, [&](std::string_view key) {
            // The same prefix test as isNumberedKey; insert().second is false for a key already
            // found in an earlier section, so each key is kept once.
            if ((key.rfind("Lang_All_", 0) == 0 || key.rfind("Lang_Pos_", 0) == 0) &&
                seen.insert(key).second)
                keys.emplace_back(key);
        });
    }
    return keys;
}

// Built once on first use and returned by reference; loadCommonKeys reads each of these keys into
// ctx.texts.
const std::vector<std::string>& commonKeys() {
    static const std::vector<std::string> keys = {"_MSG_Title_Message",
                                                  "_MSG_Title_Error",
                                                  "_MSG_Title_Warn",
                                                  "_Read",
                                                  "_Set",
                                                  "_Print",
                                                  "_Close",
                                                  "_ConnectOK",
                                                  "_Busy_Selecting",
                                                  "_Busy_Connecting",
                                                  "_Busy_Working",
                                                  "_Busy_Information",
                                                  "_Busy_Status",
                                                  "_Busy_Language",
                                                  "_Busy_ReadParams",
                                                  "_Busy_WriteParams",
                                                  "_Busy_PrintText",
                                                  "_Busy_Sending",
                                                  "_Wait_RfidRead",
                                                  "_Wait_RfidWrite",
                                                  "_Wait_RfidReply",
                                                  "_Err_CodePageChar",
                                                  "_Err_CodePageBytes",
                                                  "_Err_RfidVersionFixed",
                                                  "_Err_Cause_Refused",
                                                  "_Err_Cause_NoHost",
                                                  "_Err_Cause_NameLookup",
                                                  "_Err_Cause_Unreachable",
                                                  "_Err_Cause_Timeout",
                                                  "_Err_Cause_NoUsbPrinter",
                                                  "_Err_Cause_Permission",
                                                  "_Err_Cause_Busy",
                                                  "_Err_Cause_NoDevice",
                                                  "_Err_Cause_NotAPort",
                                                  "_Err_Cause_BadPort",
                                                  "_Err_Cause_Other",
                                                  "_Err_Cause_InUse",
                                                  "_Busy_PrinterInUse",
                                                  "_Err_NotAFile_Folder",
                                                  "_Err_NotAFile_Device",
                                                  "_Err_NotAFile_Fifo",
                                                  "_Err_NotAFile_Socket",
                                                  "_Err_NotAFile_Other",
                                                  "_Err_FileWrite",
                                                  "_Err_FileEmpty",
                                                  "_Err_Cause_NoAnswer",
                                                  "_Err_ListNoAnswer",
                                                  "_Err_SpaceNoAnswer",
                                                  "_Msg_NoPicturesStored",
                                                  "_Msg_NoFontsStored",
                                                  "_Err_NameCharacter",
                                                  "_Err_PictureTooLarge",
                                                  "_Err_PictureDamaged",
                                                  "_AlignLeft",
                                                  "_Center",
                                                  "_AlignRight",
                                                  "_DownloadSuccess",
                                                  "_ParaSet",
                                                  "_ParaSet_OK",
                                                  "_ParaSet_Fail",
                                                  "_Support",
                                                  "_UnSupport",
                                                  "_Enable",
                                                  "_Disable",
                                                  "_On",
                                                  "_Off",
                                                  "_PaperType_Auto",
                                                  "_PaperType_Receipt",
                                                  "_PaperType_Label",
                                                  "_PaperType_BlackMark",
                                                  "_PaperType_BlackMark_B",
                                                  "_PaperType_BlackMark_F",
                                                  "_PaperType_BlackMark_LB",
                                                  "_PaperType_BlackMark_LF",
                                                  "_PaperType_BlackMark_RB",
                                                  "_PaperType_BlackMark_RF",
                                                  "_PaperType_BlackMark_Mid",
                                                  "_PrintType1",
                                                  "_PrintType2",
                                                  "_Density1",
                                                  "_Density2",
                                                  "_Density3",
                                                  "_Density4",
                                                  "_DensityA",
                                                  "_DensityB",
                                                  "_DensityC",
                                                  "_DensityD",
                                                  "_BTSet",
                                                  "_BTName",
                                                  "_BTPWD",
                                                  "_Other",
                                                  "_LanguageSet",
                                                  "SendOkTip",
                                                  "_Err_CreatePrinter",
                                                  "_Err_OpenPort",
                                                  "_Err_WriteData",
                                                  "_Err_ReadData",
                                                  "_Err_FileNotExist",
                                                  "_Err_Receive",
                                                  "_Err_ImageToBitmap",
                                                  "_Err_ImportNull",
                                                  "_Err_CheckSum",
                                                  "_Err_ParaSet",
                                                  "_Err_ProtocolFunction",
                                                  "_Err_FileToBig",
                                                  "_Err_BTPWD_Len",
                                                  "_E_IC",
                                                  "_E_ITW",
                                                  "_OK",
                                                  "_Cancel",
                                                  "_FontName",
                                                  "_FontSize",
                                                  "_FontCharset",
                                                  "_Err_FileNameLength"};
    return keys;
}

namespace {

// The main window's own keys read with readIniValue (captions and messages).
const std::vector<std::string>& mainWindowKeys() {
    // Built once by an immediately invoked lambda: the named keys first, then 25 generated ones.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k = {"FormMain_Label_Caption",
                                      "FormMain_Label_lblPrinterList",
                                      "FormMain_Label_btnAddPrinter",
                                      "FormMain_Label_btnModifyPrinter",
                                      "FormMain_Label_btnDeletePrinter",
                                      "FormMain_Label_btnConnectTest",
                                      "FormMain_Label_btnPrinterInformation",
                                      "FormMain_Label_btnPrintText",
                                      "FormMain_Label_btnModelTest",
                                      "FormMain_Label_btnParameterSetting",
                                      "FormMain_Label_btnFactorySetting",
                                      "FormMain_Label_btnDLF",
                                      "FormMain_Label_btnDLFile",
                                      "FormMain_Label_btnDLUF",
                                      "FormMain_Label_btnPrinterStatus",
                                      "FormMain_Label_btnLabelSensorPrintImage",
                                      "FormMain_Label_btnCommandTest",
                                      "FormMain_Label_btnDFU",
                                      "FormMain_Label_btnQuit",
                                      "FormMain_Label_gpbFunction",
                                      "FormMain_Label_MSGDeletePrinter",
                                      "FormMain_Label_MSGRestore"};
        for (int i = 1; i <= 25; ++i) {
            char buf[16];
            // Example: i = 1 gives 10001 padded to eight digits, "Lang00010001", and i = 25 gives
            // "Lang00010025"; the twelve characters and terminator fit the 16-byte buffer.
            std::snprintf(buf, sizeof buf, "Lang%08d", 10000 + i);
            k.emplace_back(buf);
        }
        return k;
    }();
    return keys;
}

// Every common key is stored even when its text is empty, overwriting any text stored under that
// key earlier in loadTexts.
void loadCommonKeys(app::Context& ctx) {
    for (const auto& key : commonKeys())
        ctx.texts[key] = formText(ctx, key);
    // Must follow the loop, since ctx.text reads the values the loop has just stored.
    ctx.uiFontName = ctx.text("_FontName");
    ctx.uiFontSize = ctx.text("_FontSize");
    ctx.uiFontCharset = ctx.text("_FontCharset");
}

}  // namespace

// Rebuilds ctx.texts from the current language file and id, so call it after either changes; the
// sets are stored in order, and a later set overwrites an earlier one on a shared key.
void loadTexts(app::Context& ctx) {
    // Clearing first drops the previous language's texts whose keys the new file no longer has.
    ctx.texts.clear();
    // The catalogue object's words, where no other text set has the key.
    if (ctx.constLang) {
        // Title and word keys alike take the catalogue object's kept text.
        for (const auto& key : LanguageCatalogue::titleKeys())
            ctx.texts[key] = ctx.constLang->kept(key);
        for (const auto& key : LanguageCatalogue::wordKeys())
            ctx.texts[key] = ctx.constLang->kept(key);
    }
    // Numbered texts: all of them now, unless the context reads them on use.
    if (!ctx.textSource) {
        // Each numbered text goes through readLangText, so with library reading a key the library
        // lacks is stored as empty.
        for (const auto& key : numberedKeys(ctx))
            ctx.texts[key] = readLangText(ctx, key);
    }
    loadCommonKeys(ctx);
    // _Version is read from the fixed Global section, which numberedKeys skips, not from the
    // section of the language id.
    ctx.texts["_Version"] = ctx.ini.readIniValue(ctx.languageFileName, "Global", "_Version");
    for (const auto& key : mainWindowKeys())
        ctx.texts[key] = formText(ctx, key);
    // Runs after every text set is stored, so anything it reads from ctx.texts already belongs to
    // the new language.
    if (ctx.catalogue)
        ctx.catalogue->reloadCapabilities();
}

}  // namespace vexa::lang
