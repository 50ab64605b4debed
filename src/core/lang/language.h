// The language catalogue: choice of the language, the lookups of the
// language file (with the edition and library patches), the text sets
// loaded at start, LanguageCatalogue and the interface-language list.
//
// Start-up (desktop program and command line), after the context exists:
//
//   catalogue::runDeveloperStartup(ctx, programArgs);   // prompts, roles
//   lang::setupLanguage(ctx, programArgs);               // everything below
//
// setupLanguage loads the optional libraries when they are not loaded yet
// (LangInit, CmdsInit), creates the catalogue (catalogue::setupCatalogue),
// installs the language patches of readIniValue, creates LanguageCatalogue, settles
// languageId (command line, developer forcing, system language, the List
// check), tells the language library the language and the file, loads every
// text into ctx.texts (numbered texts, common keys, the main window's keys)
// and applies the saved interface language. After it, ctx.text("_Err_OpenPort")
// and the other common keys are available, and formText(ctx, key) reads any
// form key in the current language.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/context.h"

namespace vexa::lang {

// ---- lookups ----

// readIniValue(languageFileName, languageId, key): form keys, common keys and
// the short numbered texts, read from the file on every call.
std::string formText(const app::Context& ctx, const std::string& key);
// The loaded text of a key when it was loaded, else formText (the texts
// of a window that are read when it needs them).
std::string loadedOrFormText(const app::Context& ctx, const std::string& key);
// Numbered texts: the language library's answer when it offers LangReadIni
// (used even when empty), otherwise formText.
std::string readLangText(app::Context& ctx, const std::string& key);
// True for "Lang_All_…" and "Lang_Pos_…" keys.
bool isNumberedKey(const std::string& key);
// The text a window would show for a key: numbered keys through readLangText,
// the words of LanguageCatalogue ("Lang_Word_Space" …) through that object, every
// other key through formText.
std::string windowText(app::Context& ctx, const std::string& key);
// The text of a key that names or stands for data: a condition of the printer
// status, the caption of a printer-information value, the header of a column
// of values, an item of a list of values. As windowText, but where the
// current language has no text for the key the English one stands in, so
// that no data is hidden behind an empty text. Every other lookup keeps the
// rule that a missing key reads as empty.
std::string dataText(app::Context& ctx, const std::string& key);

// The four language patches of readIniValue (named, so installing twice
// replaces them). Needs the catalogue (edition) of the context.
void installLanguagePatches(app::Context& ctx);

// The prefix of the edition "Label_TAGSMITH" for a section, empty for others.
std::string tagsmithPrefix(const std::string& section);
// The four languages the language library serves.
bool isLibraryLanguage(const std::string& id);

// ---- choice of the language ----

// "-CN" 2052, "-EN" 1033, "-TW" 1028, "-JP" 1041, "-RU" 1049, "-PT" 1046,
// "-ES" 1034; empty for anything else (exact comparison).
std::string languageOfSwitch(const std::string& arg);
// The first argument after the program path, as above.
std::string languageOfArguments(const std::vector<std::string>& programArgs);
// "zh_CN.UTF-8" -> "2052" …; empty for an unknown or empty locale.
std::string localeToLanguageId(const std::string& locale);
// The system default language identifier from LC_ALL, LC_MESSAGES, LANG
// (the first one set); empty when none maps.
std::string systemLanguageId();
// Spanish sub-languages -> 1034, 2070 -> 1046, 3076 / 5124 -> 1028.
std::string mapSystemLanguage(const std::string& id);
// The List check: id when it occurs as a substring of list, else defaultId.
std::string checkLanguageList(const std::string& id, const std::string& list,
                              const std::string& defaultId);

// ---- LanguageCatalogue ----

class LanguageCatalogue {
  public:
    // Settles its own language: the first argument, then the system language
    // (systemId; empty = systemLanguageId()), then the List check — plain
    // reads of the file, without the patches. A given chosenId is taken as it is.
    LanguageCatalogue(const app::Context& ctx, const std::vector<std::string>& programArgs,
                      const std::string& systemId = {}, const std::string& chosenId = {});

    // The word of a key: plain read of the file, section = its identifier.
    std::string word(const std::string& key) const;
    // The kept words (titles, words, titles and buttons), reloaded by reloadWords.
    std::string kept(const std::string& key) const;
    void reloadWords();
    void setLanguageId(const std::string& id);

    // Done-flags.
    bool commandLineRead = false, fileChosen = false, pathsComputed = false,
         systemLanguageRead = false;
    std::filesystem::path exeDir, filesDir;
    std::string languageId;
    std::string languageFileName;
    static constexpr const char* kSettingsSection = "SysPm";
    static constexpr const char* kSettingsKey = "ToolLang";

    // The keys of the words, in order.
    static const std::vector<std::string>& wordKeys();
    static const std::vector<std::string>& titleKeys();

  private:
    std::string plainRead(const std::string& key) const;
    std::vector<std::pair<std::string, std::string>> words_;
};

// ---- text sets ----

// The numbered keys of the language file (every "Lang_All_"/"Lang_Pos_" key
// of any language section), in file order.
std::vector<std::string> numberedKeys(const app::Context& ctx);
// The common keys loaded into the context.
const std::vector<std::string>& commonKeys();
// Loads the numbered texts (readLangText), the common keys, the main
// window's keys, the font triple and the short numbered texts into
// ctx.texts; reloads the catalogue's capability values.
void loadTexts(app::Context& ctx);

// ---- interface-language list ----

struct InterfaceLanguage {
    std::string id;
    std::string name;
};

class InterfaceLanguageList {
  public:
    // The empty entry, then each language the edition offers in the order
    // 2052, 1033, 1042, 7, 1040, 1036 with its display name.
    static InterfaceLanguageList build(app::Context& ctx);

    const std::vector<InterfaceLanguage>& entries() const { return entries_; }
    // First exact match; nullopt when none.
    std::optional<std::string> nameOf(const std::string& id) const;
    std::optional<std::string> idOf(const std::string& name) const;

  private:
    std::vector<InterfaceLanguage> entries_;
};

// The display-name key of an interface language, empty for others.
std::string displayNameKey(const std::string& id);

// Apply with a display name: its identifier (empty: nothing happens, false);
// languageId, LangSetLanguageID, the numbered texts, LanguageCatalogue's words, the
// main window's texts and capability values, the common keys.
bool applyLanguage(app::Context& ctx, const std::string& displayName);
// The same for an identifier (looked up in the list first; false when the
// list does not offer it).
bool applyLanguageId(app::Context& ctx, const std::string& id);
// Sets languageId and reloads everything as an apply does, without asking the
// list (the command line's --lang).
void forceLanguage(app::Context& ctx, const std::string& id);

// ---- saved interface language ----

// userDataDir + "PrtConfig_SysPm.ini"; without a user folder, in the
// program's settings folder (installed) or the bare name (build tree).
std::filesystem::path sysPmFile(const app::Context& ctx);
// Creates the file / the key when missing (create) and reads "ToolLang".
std::string readSavedInterfaceLanguage(const app::Context& ctx, bool create);
bool saveInterfaceLanguage(const app::Context& ctx, const std::string& id);

// ---- start-up ----

struct LanguageSetupOptions {
    // The desktop program creates the settings file when missing; the command
    // line only reads it.
    bool createSettingsFile = true;
    // The system language identifier; empty = from the environment.
    std::string systemLanguage;
    // Load every numbered text at start (the desktop program). The command
    // line reads the few it shows when it shows them, which keeps its
    // start-up short.
    bool preloadNumberedTexts = true;
    // Load the text sets (and the catalogue object's words) when the first
    // text is asked for, not at start: a command line run that shows no
    // message never reads the language file. Implies reading numbered texts
    // on use.
    bool loadTextsOnUse = false;
    // A language the caller has chosen (the command line's --lang): taken as
    // it is, as forceLanguage takes it, instead of the usual choice and the
    // saved interface language; the texts are then loaded once, in it.
    std::string language;
};

// The catalogue (with its edition) must exist: the edition decides the
// language list and the settings folder.
void setupLanguage(app::Context& ctx, const std::vector<std::string>& programArgs,
                   const LanguageSetupOptions& options = {});

// The LanguageCatalogue of the context (created by setupLanguage).
LanguageCatalogue& constLangOf(app::Context& ctx);

}  // namespace vexa::lang
