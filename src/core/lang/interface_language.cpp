// The interface-language list of the main window and the saved interface
// language.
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

// ---- interface-language list ----

std::string displayNameKey(const std::string& id) {
    // An identifier outside these six gets an empty key, so the list entry built for it carries
    // whatever ctx.text gives for that key.
    static const std::map<std::string, std::string> keys = {
        {"2052", "Lang_All_00210181_12"}, {"1033", "Lang_All_00210181_11"},
        {"1042", "Lang_All_00210181_19"}, {"7", "Lang_All_00210329_11"},
        {"1040", "Lang_All_00210330_11"}, {"1036", "Lang_All_00210181_15"}};
    const auto it = keys.find(id);
    return it == keys.end() ? std::string() : it->second;
}

// The list is rebuilt on every call, so its names are in the language the texts are loaded in at
// that moment, and the entries follow the order offeredLanguages() returns.
InterfaceLanguageList InterfaceLanguageList::build(app::Context& ctx) {
    InterfaceLanguageList l;
    // The first entry has an empty id and name: nameOf("") finds it, and idOf("") hands back an
    // empty id, which applyLanguage turns down.
    l.entries_.push_back({});
    for (const auto& id : catalogue::catalogueOf(ctx).edition().offeredLanguages())
        l.entries_.push_back({id, ctx.text(displayNameKey(id))});
    return l;
}

// Linear scan that keeps the first hit; a later entry with the same id is never returned.
std::optional<std::string> InterfaceLanguageList::nameOf(const std::string& id) const {
    for (const auto& e : entries_)
        if (e.id == id)
            return e.name;
    return std::nullopt;
}

// When two languages share a display name, for example both without a key text, the earlier one is
// returned for either.
std::optional<std::string> InterfaceLanguageList::idOf(const std::string& name) const {
    for (const auto& e : entries_)
        if (e.name == name)
            return e.id;
    return std::nullopt;
}

// languageId is set on the context, the language library and the catalogue object before loadTexts
// runs, so every reloaded text is read in the new language.
void forceLanguage(app::Context& ctx, const std::string& id) {
    ctx.languageId = id;
    ctx.lang.setLanguageId(id);
    // Skipped while no catalogue object exists, as after setupLanguage with loadTextsOnUse before
    // the first text is asked for.
    if (ctx.constLang)
        ctx.constLang->setLanguageId(id);
    loadTexts(ctx);
}

bool applyLanguage(app::Context& ctx, const std::string& displayName) {
    const auto id = InterfaceLanguageList::build(ctx).idOf(displayName);
    // Both an unknown name and the empty first entry end here, and nothing in the context changes.
    if (!id || id->empty())
        return false;
    forceLanguage(ctx, *id);
    return true;
}

// Goes id, then name, then id again, so with duplicate display names the id applied is the first
// one that carries that name.
bool applyLanguageId(app::Context& ctx, const std::string& id) {
    const auto name = InterfaceLanguageList::build(ctx).nameOf(id);
    if (!name)
        return false;
    return applyLanguage(ctx, *name);
}

// ---- saved interface language ----

std::filesystem::path sysPmFile(const app::Context& ctx) {
    // The edition's per-user folder; without one, the program's settings
    // folder (the working folder when running from the build tree).
    std::filesystem::path dir =
        ctx.catalogue ? ctx.catalogue->edition().userDataDir : std::filesystem::path();
    // An edition without a per-user folder, or a context without a catalogue, falls back to the
    // settings folder.
    if (dir.empty())
        dir = ctx.folders().settingsDir;
    return dir / kSysPmFileName;
}

std::string readSavedInterfaceLanguage(const app::Context& ctx, bool create) {
    const std::filesystem::path path = sysPmFile(ctx);
    // With create, the folder and file are made and the key is written empty when it is missing,
    // so the file always holds the key afterwards.
    if (create) {
        if (!ctx.folders().settingsDir.empty())
            app::makeDirs(ctx.folders().settingsDir);
        app::touchFile(path);
        if (!app::iniHasKey(path, LanguageCatalogue::kSettingsSection,
                            LanguageCatalogue::kSettingsKey))
            app::iniWrite(path, LanguageCatalogue::kSettingsSection,
                          LanguageCatalogue::kSettingsKey, "");
    }
    return app::iniRead(path, LanguageCatalogue::kSettingsSection, LanguageCatalogue::kSettingsKey);
}

// The folder is made first so that iniWrite has a place for the file; the result is iniWrite's.
bool saveInterfaceLanguage(const app::Context& ctx, const std::string& id) {
    if (!ctx.folders().settingsDir.empty())
        app::makeDirs(ctx.folders().settingsDir);
    return app::iniWrite(sysPmFile(ctx), LanguageCatalogue::kSettingsSection,
                         LanguageCatalogue::kSettingsKey, id);
}

}  // namespace vexa::lang
