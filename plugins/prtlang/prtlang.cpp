// Our language library. It serves the texts of its own languages from its
// data file PrtLangTexts.ini beside it (one section per language
// identifier); a section it does not have is read from the language file
// the program named with LangSetLanguageFN_FullName, so every language
// keeps its texts while the library is loaded.
#include <algorithm>
#include <string>

#include "app/profile.h"
#include "app/text_utils.h"
#include "plugin_dir.h"
#include "vexa_prtdll.h"

#define VEXA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct State {
    std::string dataFile;
    std::string languageId;
    std::string languageFile;  // full path given by the program
};

State& state() {
    static State s;
    return s;
}

std::string text(const vexa_char16* p) {
    if (!p)
        return {};
    std::u16string w;
    for (; *p; ++p)
        w.push_back(*p);
    return vexa::utf16ToUtf8(w);
}

const std::string& dataFile() {
    State& s = state();
    if (s.dataFile.empty())
        s.dataFile = vexa::plugin::ownFolder() + "PrtLangTexts.ini";
    return s.dataFile;
}

}  // namespace

VEXA_EXPORT void LangInit(void) {
    dataFile();
}
VEXA_EXPORT void LangUnInit(void) {
    state() = State{};
}
VEXA_EXPORT void LangSetLanguageID(const vexa_char16* id) {
    state().languageId = text(id);
}
VEXA_EXPORT void LangSetLanguageFN_FullName(const vexa_char16* path) {
    state().languageFile = text(path);
}
VEXA_EXPORT void LangGet(void) {}

VEXA_EXPORT void LangReadIni(const vexa_char16* fileName, const vexa_char16* section,
                             const vexa_char16* key, vexa_char16* out, int32_t size) {
    (void)fileName;
    if (!out || size <= 0)
        return;
    const std::string sec = text(section);
    const std::string k = text(key);
    std::string value;
    const auto own = vexa::app::iniSections(dataFile());
    if (std::ranges::any_of(own,
                            [&](const std::string& s) { return vexa::app::equalsNoCase(s, sec); }))
        value = vexa::app::iniRead(dataFile(), sec, k);
    else if (!state().languageFile.empty())
        value = vexa::app::iniRead(state().languageFile, sec, k);
    const std::u16string w = vexa::utf8ToUtf16(value);
    const std::size_t n = std::min<std::size_t>(w.size(), static_cast<std::size_t>(size - 1));
    std::copy_n(w.begin(), n, out);
    out[n] = 0;
}
