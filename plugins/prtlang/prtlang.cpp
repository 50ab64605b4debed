// Our language library. It serves the texts of its own languages from its
// data file PrtLangTexts.ini beside it (one section per language
// identifier); a section it does not have is read from the language file
// the program named with LangSetLanguageFN_FullName, so every language
// keeps its texts while the library is loaded.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <string>

#include "app/fs_utils.h"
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

using vexa::plugin::text;

// One section of the program's language file, parsed on its own: the library
// serves the language in use, and a whole language file with every language
// would only take memory twice (the program has it parsed already).
struct SectionCache {
    std::string path, section;
    struct stat st {};
    std::unique_ptr<vexa::app::IniDocument> doc;
};

// The library looks at its files at most once a second: the program asks for
// hundreds of texts in a row when it loads them, and a text edited meanwhile
// is still read within a second.
constexpr auto kRecheck = std::chrono::seconds(1);

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

std::string sectionValue(const std::string& path, const std::string& section,
                         const std::string& key) {
    static SectionCache cache;
    static std::chrono::steady_clock::time_point checked;
    const auto now = std::chrono::steady_clock::now();
    if (cache.doc && cache.path == path && vexa::app::equalsNoCase(cache.section, section) &&
        now - checked < kRecheck)
        return cache.doc->value(section, key);
    checked = now;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    if (!cache.doc || cache.path != path || !vexa::app::equalsNoCase(cache.section, section) ||
        !sameFile(cache.st, st)) {
        std::string raw;
        vexa::app::readWholeFile(path, raw);
        vexa::app::TextEncoding encoding;
        const std::string text = vexa::app::decodeText(raw, encoding);
        // The first section of the name, up to the next section header.
        std::string chunk;
        bool inside = false, found = false;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = vexa::app::trimBlanks(text.substr(start, end - start));
            if (!line.empty() && line[0] == '[') {
                if (inside)
                    break;
                const auto close = line.find(']');
                const std::string name = vexa::app::trimBlanks(
                    line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
                inside = !found && vexa::app::equalsNoCase(name, section);
                found = found || inside;
            }
            if (inside)
                chunk.append(text, start, end - start).push_back('\n');
            start = end + 1;
        }
        cache.path = path;
        cache.section = section;
        cache.st = st;
        cache.doc = std::make_unique<vexa::app::IniDocument>(std::move(chunk));
    }
    return cache.doc->value(section, key);
}

// Our own data file, parsed; looked at again at most once a second.
std::shared_ptr<const vexa::app::IniDocument> ownTexts(const std::string& path) {
    static std::shared_ptr<const vexa::app::IniDocument> doc;
    static std::string docPath;
    static std::chrono::steady_clock::time_point checked;
    const auto now = std::chrono::steady_clock::now();
    if (docPath != path || now - checked >= kRecheck) {
        doc = vexa::app::loadProfile(path);
        docPath = path;
        checked = now;
    }
    return doc;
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
    const auto own = ownTexts(dataFile());
    if (own && own->hasSection(sec))
        value = own->value(sec, k);
    else if (!state().languageFile.empty())
        value = sectionValue(state().languageFile, sec, k);
    const std::u16string w = vexa::utf8ToUtf16(value);
    const std::size_t n = std::min<std::size_t>(w.size(), static_cast<std::size_t>(size - 1));
    std::copy_n(w.begin(), n, out);
    out[n] = 0;
}
