/*
 * Opens optional shared libraries with dlopen and reaches their functions through pointers looked
 * up by name. SharedLibrary owns one handle, and CommandsLibrary and LanguageLibrary each hold
 * one. Each of the two binds its entry points after loading, calls through a pointer only when it
 * is set, and on unload calls the library's uninit entry before clearing the pointers and closing
 * the handle. Text crosses as UTF-16: zero-filled buffers of VEXA_PRTDLL_TEXT_MAX + 1 units for
 * values the library reads or fills in, plain UTF-16 strings elsewhere.
 */
#include "app/optional_libs.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>

#include "app/fs_utils.h"
#include "app/text_utils.h"

namespace vexa::app {

bool SharedLibrary::load(const std::filesystem::path& path) {
    // Loading again first closes any handle already held, so one object never keeps two libraries
    // open.
    unload();
    error_.clear();
    if (!fileExists(path)) {
        error_ = "not present: " + path.string();
        return false;
    }
    // RTLD_NOW resolves every reference while loading, so a library with unresolved dependencies
    // fails here rather than at a later call; RTLD_LOCAL keeps its symbols from resolving
    // libraries loaded later.
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        // dlerror can return null; a message naming the path is used then.
        const char* e = ::dlerror();
        error_ = e ? e : "cannot load " + path.string();
        return false;
    }
    return true;
}

void SharedLibrary::unload() {
    if (handle_)
        ::dlclose(handle_);
    handle_ = nullptr;
}

void* SharedLibrary::symbol(const char* name) const {
    return handle_ ? ::dlsym(handle_, name) : nullptr;
}

namespace {

template <typename Fn>
void bind(const SharedLibrary& lib, Fn& fn, const char* name) {
    // The pointer is assigned even when the symbol is absent, so a reload replaces every pointer
    // from an earlier load with the new one or null.
    fn = reinterpret_cast<Fn>(lib.symbol(name));
}

using Buffer = std::array<char16_t, VEXA_PRTDLL_TEXT_MAX + 1>;

std::string fromBuffer(const Buffer& b) {
    // Reads up to the first NUL; a buffer with none is read whole.
    const auto end = std::find(b.begin(), b.end(), u'\0');
    return utf16ToUtf8(std::u16string_view(b.data(), static_cast<std::size_t>(end - b.begin())));
}

// A text copied into a buffer of 255 characters, as the library expects.
Buffer toBuffer(const std::string& text) {
    Buffer b{};
    const std::u16string w = utf8ToUtf16(text);
    // At most VEXA_PRTDLL_TEXT_MAX units go into the zero-filled buffer, so its last unit stays
    // NUL and a longer text is cut.
    std::copy_n(w.begin(), std::min<std::size_t>(w.size(), VEXA_PRTDLL_TEXT_MAX), b.begin());
    return b;
}

void callText(PFN_Cmds_SetText fn, const std::string& text) {
    if (!fn)
        return;
    const std::u16string w = utf8ToUtf16(text);
    // The UTF-16 copy lives until the call returns.
    fn(w.c_str());
}

}  // namespace

bool CommandsLibrary::load(const std::filesystem::path& libraryDir) {
    // True once the file opens, whatever entry points it lacks; each missing one stays null and
    // its wrapper does nothing.
    if (!lib_.load(libraryDir / kCommandsLibraryFile))
        return false;
    bind(lib_, init_, "CmdsInit");
    bind(lib_, uninit_, "CmdsUnInit");
    bind(lib_, setDefName_, "Cmds_SetPrinterDefName");
    bind(lib_, setBasName_, "Cmds_SetPrinterBasName");
    bind(lib_, setToolType_, "Cmds_SetToolType");
    bind(lib_, setOemCo_, "Cmds_SetOemCo");
    bind(lib_, setIsDebug_, "Cmds_SetIsDebug");
    bind(lib_, setBaseDbgPath_, "Cmds_SetBaseDbgPath");
    bind(lib_, setLogFile_, "Cmds_SetLogFile");
    bind(lib_, tryReady_, "Cmds_TrySetAppToReady");
    bind(lib_, getReady_, "Cmds_GetAppIsReady");
    bind(lib_, transformName_, "Cmds_TransformPrtName");
    bind(lib_, transformMap_, "Cmds_TransformPrtMapModel");
    bind(lib_, permission_, "Cmds_GetPermissionByNo");
    bind(lib_, showForm_, "Cmds_ShowForm");
    return true;
}

void CommandsLibrary::unload() {
    if (!lib_.loaded())
        return;
    if (uninit_)
        uninit_();
    // Uninit runs while the library is still open; the pointers are then cleared so later calls
    // are skipped instead of reaching the closed library.
    forget();
    lib_.unload();
}

void CommandsLibrary::forget() {
    init_ = nullptr;
    uninit_ = nullptr;
    setDefName_ = setBasName_ = setToolType_ = setOemCo_ = setBaseDbgPath_ = setLogFile_ = nullptr;
    setIsDebug_ = nullptr;
    tryReady_ = nullptr;
    getReady_ = nullptr;
    transformName_ = transformMap_ = nullptr;
    permission_ = nullptr;
    showForm_ = nullptr;
}

void CommandsLibrary::init() {
    if (init_)
        init_();
}
void CommandsLibrary::setPrinterDefName(const std::string& name) {
    callText(setDefName_, name);
}
void CommandsLibrary::setPrinterBasName(const std::string& model) {
    callText(setBasName_, model);
}
void CommandsLibrary::setToolType(const std::string& text) {
    callText(setToolType_, text);
}
void CommandsLibrary::setOemCo(const std::string& text) {
    callText(setOemCo_, text);
}
void CommandsLibrary::setBaseDbgPath(const std::filesystem::path& path) {
    callText(setBaseDbgPath_, path.string());
}
void CommandsLibrary::setLogFile(const std::filesystem::path& path) {
    callText(setLogFile_, path.string());
}
void CommandsLibrary::setIsDebug(bool flag) {
    if (setIsDebug_)
        setIsDebug_(flag ? 1 : 0);
}
void CommandsLibrary::trySetAppToReady() {
    if (tryReady_)
        tryReady_();
}
std::optional<std::uint8_t> CommandsLibrary::getAppIsReady() {
    if (!getReady_)
        return std::nullopt;
    return getReady_();
}

std::optional<std::string> CommandsLibrary::transformPrtName(const std::string& name) {
    if (!transformName_)
        return std::nullopt;
    const Buffer in = toBuffer(name);
    Buffer out{};
    // A false answer from the library gives nullopt; otherwise the text up to the first NUL of out
    // is returned.
    if (!transformName_(in.data(), out.data()))
        return std::nullopt;
    return fromBuffer(out);
}

std::optional<std::string> CommandsLibrary::transformPrtMapModel(const std::string& model) {
    if (!transformMap_)
        return std::nullopt;
    const Buffer in = toBuffer(model);
    Buffer out{};
    if (!transformMap_(in.data(), out.data()))
        return std::nullopt;
    return fromBuffer(out);
}

int CommandsLibrary::getPermissionByNo(const std::string& number) {
    if (!permission_)
        return 0;
    const Buffer in = toBuffer(number);
    std::uint8_t flag = 0;
    Buffer out{};
    // The library also writes through the flag and the last buffer; only its return value is
    // passed on.
    return permission_(in.data(), &flag, out.data());
}

std::optional<std::uint8_t> CommandsLibrary::showForm(const std::string& formName) {
    if (!showForm_)
        return std::nullopt;
    const std::u16string w = utf8ToUtf16(formName);
    // Unlike the transforms, the form name goes as a plain UTF-16 string and is not cut to the
    // buffer size.
    return showForm_(w.c_str());
}

bool LanguageLibrary::load(const std::filesystem::path& libraryDir) {
    if (!lib_.load(libraryDir / kLanguageLibraryFile))
        return false;
    bind(lib_, init_, "LangInit");
    bind(lib_, uninit_, "LangUnInit");
    bind(lib_, setId_, "LangSetLanguageID");
    bind(lib_, setFile_, "LangSetLanguageFN_FullName");
    bind(lib_, readIni_, "LangReadIni");
    bind(lib_, get_, "LangGet");  // looked up, never called
    return true;
}

void LanguageLibrary::unload() {
    if (!lib_.loaded())
        return;
    if (uninit_)
        uninit_();
    forget();
    lib_.unload();
}

void LanguageLibrary::forget() {
    init_ = nullptr;
    uninit_ = nullptr;
    setId_ = setFile_ = nullptr;
    readIni_ = nullptr;
    get_ = nullptr;
}

void LanguageLibrary::init() {
    if (init_)
        init_();
}
void LanguageLibrary::setLanguageId(const std::string& id) {
    callText(setId_, id);
}
void LanguageLibrary::setLanguageFileFullName(const std::filesystem::path& path) {
    callText(setFile_, path.string());
}

std::optional<std::string> LanguageLibrary::readIni(const std::string& fileName,
                                                    const std::string& section,
                                                    const std::string& key) {
    if (!readIni_)
        return std::nullopt;
    const std::u16string f = utf8ToUtf16(fileName);
    const std::u16string s = utf8ToUtf16(section);
    const Buffer k = toBuffer(key);
    Buffer out{};
    // File name and section go whole, while the key is cut at VEXA_PRTDLL_TEXT_MAX units; the size
    // passed leaves the last unit free, and the call's own result is not looked at.
    readIni_(f.c_str(), s.c_str(), k.data(), out.data(), VEXA_PRTDLL_TEXT_MAX);
    // Forces a terminator even if the library filled every unit.
    out.back() = u'\0';
    return fromBuffer(out);
}

}  // namespace vexa::app
