/*
 * Finds the folder of the loaded module that holds this code, and turns null-terminated UTF-16
 * text into UTF-8.
 */
#include "plugin_dir.h"

#include "app/text_utils.h"

#include <dlfcn.h>

namespace vexa::plugin {

std::string ownFolder() {
    Dl_info info{};
    // Looking up this function's own address names the module file; a failed lookup gives an empty
    // string.
    if (::dladdr(reinterpret_cast<void*>(&ownFolder), &info) == 0 || !info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    // A name without a slash gives "./"; otherwise the folder keeps its trailing slash.
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string text(const char16_t* p) {
    if (!p)
        return {};
    std::u16string w;
    for (; *p; ++p)
        w.push_back(*p);
    return vexa::utf16ToUtf8(w);
}

}  // namespace vexa::plugin
