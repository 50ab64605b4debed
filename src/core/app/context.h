// The process-wide state of one running program, owned by the front end
// (desktop program, command line or a test) and handed to every core call.
// Subsystems keep their own objects; what many of them read lives here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/clock.h"
#include "app/debug_log.h"
#include "app/developer.h"
#include "app/folders.h"
#include "app/ini_value.h"
#include "app/optional_libs.h"
#include "app/options.h"
#include "app/protocol.h"
#include "app/ui.h"

namespace vexa::catalogue {
class Catalogue;
}
namespace vexa::lang {
class LanguageCatalogue;
}

namespace vexa::app {

// The selected printer. Results of port operations are not kept here: each
// operation returns its own.
struct PrinterState {
    std::string currentPrinterName;
    std::string currentModel;
    std::string sdkModelName;
    std::string currentPort = "USB";
    std::string portType;  // "USB", "COM", "LPT", "NET" of the selected row
    Protocol currentSdk = kTspl;
};

struct Roles {
    bool dealer = false;
    bool technical = false;
    bool customerServicePeople = false;
    bool programmer = false;
};

class Context {
  public:
    // The folders of a program in exeDir (decideFolders); filesDir empty:
    // $VEXA_FILES_DIR, else the layout's data folder.
    Context(const std::filesystem::path& exeDir, const std::filesystem::path& filesDir, Ui& ui,
            Clock& clock = systemClock());
    Context(Folders folders, Ui& ui, Clock& clock = systemClock());
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    Ui& ui() const { return *ui_; }
    void setUi(Ui& ui) { ui_ = &ui; }
    Clock& clock() const { return *clock_; }

    // Folders, ending in a separator.
    const Folders& folders() const { return folders_; }
    const std::filesystem::path& exeDir() const { return folders_.exeDir; }
    const std::filesystem::path& filesDir() const { return ini.filesDir(); }
    const std::filesystem::path& iconsDir() const { return folders_.iconsDir; }
    // Work files (created when missing); empty when it cannot be created.
    std::filesystem::path workDir() const;

    // The developer log line; written only in developer mode.
    void writeLog(const std::string& text);
    // Routes the developer log to the developer folders (on) or turns it off.
    void updateLogFolder();

    // Reads Option.ini again (tool type, edition, our settings).
    void readOptions();

    Options options;
    IniValueReader ini;
    DebugLog log;
    DeveloperMode developer;
    bool factoryMode = false;
    std::uint8_t keyBank = 1;
    Roles roles;
    int toolKind = 2;  // 2 label tool, 1 mobile tool

    // Declared in this order so that at exit the language library is
    // uninitialised and unloaded first, then the commands library.
    CommandsLibrary cmds;
    LanguageLibrary lang;

    std::string languageId;
    std::string languageFileName = "UtilityForLabelLanguage.ini";
    std::string modelListFileName = "PrinterTypeList_Label.ini";
    std::string protocolTypeFileName = "ProtocolType.ini";
    std::string companyPrinterListFileName = "CompanyPrinterList_Label.txt";
    std::filesystem::path printerMapPath() const { return filesDir() / "PrinterMap.ini"; }
    std::vector<std::string> modelNames;

    // Interface font of the current language.
    std::string uiFontName, uiFontSize, uiFontCharset;

    // Texts loaded at start and on every language change, by key.
    std::unordered_map<std::string, std::string> texts;
    // The loaded text of a key; a key that was not loaded is asked of
    // textSource when there is one (read on use), else it is empty.
    std::string text(const std::string& key) const;
    std::function<std::string(const std::string& key)> textSource;

    PrinterState printer;

    // Per-model feature values and permission results of the selected printer,
    // by name / ten-digit number; recomputed on every selection
    // (catalogue::recomputeFeatureValues). Missing = 0.
    std::unordered_map<std::string, int> features;
    std::unordered_map<std::string, int> permissions;
    int feature(const std::string& name) const;
    int permission(const std::string& number) const;

    // The model catalogue with the edition (catalogue::setupCatalogue) and the
    // language catalogue object (lang::setupLanguage); null until created.
    std::shared_ptr<catalogue::Catalogue> catalogue;
    std::shared_ptr<lang::LanguageCatalogue> constLang;

    // Every byte written to or read from a printer, as a line of hex text,
    // when set (command line --verbose, developer log).
    std::function<void(const std::string& line)> wireTrace;

  private:
    Folders folders_;
    Ui* ui_;
    Clock* clock_;
};

}  // namespace vexa::app
