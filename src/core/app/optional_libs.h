// Loader of the optional in-house libraries (commands and language). A
// missing file is not an error; a call through a missing entry point is
// skipped and answers "nothing" (nullopt / 0 / empty).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "vexa_prtdll.h"

namespace vexa::app {

inline constexpr const char* kCommandsLibraryFile = "PrtDll/libPrtCommands.so";
inline constexpr const char* kLanguageLibraryFile = "PrtDll/libPrtLang.so";

class SharedLibrary {
  public:
    SharedLibrary() = default;
    ~SharedLibrary() { unload(); }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // False when the file is missing or cannot be loaded (error() says why).
    bool load(const std::filesystem::path& path);
    void unload();
    bool loaded() const { return handle_ != nullptr; }
    void* symbol(const char* name) const;
    const std::string& error() const { return error_; }

  private:
    void* handle_ = nullptr;
    std::string error_;
};

class CommandsLibrary {
  public:
    CommandsLibrary() = default;
    ~CommandsLibrary() { unload(); }
    CommandsLibrary(const CommandsLibrary&) = delete;
    CommandsLibrary& operator=(const CommandsLibrary&) = delete;
    // libraryDir: the folder that holds PrtDll/.
    bool load(const std::filesystem::path& libraryDir);
    void unload();  // CmdsUnInit, then the library is closed
    bool loaded() const { return lib_.loaded(); }

    void init();
    void setPrinterDefName(const std::string& name);
    void setPrinterBasName(const std::string& model);
    void setToolType(const std::string& text);
    void setOemCo(const std::string& text);
    void setIsDebug(bool flag);
    void setBaseDbgPath(const std::filesystem::path& path);
    void setLogFile(const std::filesystem::path& path);
    void trySetAppToReady();
    std::optional<std::uint8_t> getAppIsReady();
    // The transformed name when the library is there and reports success.
    std::optional<std::string> transformPrtName(const std::string& name);
    std::optional<std::string> transformPrtMapModel(const std::string& model);
    // 0 without the library.
    int getPermissionByNo(const std::string& number);
    std::optional<std::uint8_t> showForm(const std::string& formName);

  private:
    void forget();
    SharedLibrary lib_;
    PFN_CmdsInit init_ = nullptr;
    PFN_CmdsUnInit uninit_ = nullptr;
    PFN_Cmds_SetText setDefName_ = nullptr, setBasName_ = nullptr, setToolType_ = nullptr,
                     setOemCo_ = nullptr, setBaseDbgPath_ = nullptr, setLogFile_ = nullptr;
    PFN_Cmds_SetIsDebug setIsDebug_ = nullptr;
    PFN_Cmds_TrySetAppToReady tryReady_ = nullptr;
    PFN_Cmds_GetAppIsReady getReady_ = nullptr;
    PFN_Cmds_Transform transformName_ = nullptr, transformMap_ = nullptr;
    PFN_Cmds_GetPermissionByNo permission_ = nullptr;
    PFN_Cmds_ShowForm showForm_ = nullptr;
};

class LanguageLibrary {
  public:
    LanguageLibrary() = default;
    ~LanguageLibrary() { unload(); }
    LanguageLibrary(const LanguageLibrary&) = delete;
    LanguageLibrary& operator=(const LanguageLibrary&) = delete;
    // libraryDir: the folder that holds PrtDll/.
    bool load(const std::filesystem::path& libraryDir);
    void unload();  // LangUnInit, then the library is closed
    bool loaded() const { return lib_.loaded(); }

    void init();
    void setLanguageId(const std::string& id);
    void setLanguageFileFullName(const std::filesystem::path& path);
    bool offersReadIni() const { return readIni_ != nullptr; }
    // The library's text (also when empty) or nullopt without LangReadIni.
    std::optional<std::string> readIni(const std::string& fileName, const std::string& section,
                                       const std::string& key);

  private:
    void forget();
    SharedLibrary lib_;
    PFN_LangInit init_ = nullptr;
    PFN_LangUnInit uninit_ = nullptr;
    PFN_LangSetText setId_ = nullptr, setFile_ = nullptr;
    PFN_LangReadIni readIni_ = nullptr;
    PFN_LangGet get_ = nullptr;
};

}  // namespace vexa::app
