// Editions: Edition and one subclass per edition. An edition only sets
// values (codes, captions, model lists, name maps, command-language lists,
// offered languages); it never changes behaviour otherwise.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vexa::catalogue {

// What an edition is created from.
struct EditionInput {
    std::string toolType;                // "Label" / "Mobile"
    std::string oemCo;                   // edition name; empty = base edition
    bool programmer = false;             // started with "-SwitchProgrammer"
    bool fixedMarker = false;            // the fixed-path developer marker exists
    std::filesystem::path localAppData;  // folder standing for LOCALAPPDATA
};

class Edition {
  public:
    Edition() = default;
    virtual ~Edition() = default;
    Edition(const Edition&) = delete;
    Edition& operator=(const Edition&) = delete;

    // Runs the creation steps: stores tool type and edition name, runs the
    // constructor values, virtual operation 0 (identity, user-data folder)
    // and fixes the caption suffix (virtual operation 1).
    void create(const EditionInput& in);

    // Name-map lookup: the value of the first entry whose name equals name
    // exactly; not found gives {false, name}.
    std::pair<bool, std::string> mapName(const std::string& name) const;

    // Fields, in the order of the classic record.
    std::string toolType;
    std::string editionName;
    int tsplMode = 1;
    std::string tsplList;
    int escMode = 1;
    std::string escList;
    int cpclMode = 1;
    std::string cpclList;
    int zplMode = 1;
    std::string zplList;
    int versionFlag = 0;
    std::string versionText;
    int captionMode = 0;
    std::string captionText;
    std::string captionSuffix;
    int modelListSource = 0;  // 0 company file, 1 edition list, 2 both (file first)
    std::vector<std::string> modelList;
    int nameMapMode = 0;  // 1 edition map, 2 PrinterMap.ini then edition map, other file only
    std::vector<std::pair<std::string, std::string>> nameMap;
    std::string pathSeparator = "/";
    std::string editionCode;
    std::string productCode;
    std::filesystem::path userDataDir;  // ending in a separator, or empty
    int showLanguageRow = 0;
    int offer2052 = 0, offer1033 = 0, offer1042 = 0, offer7 = 0, offer1040 = 0, offer1036 = 0;
    int showIdentifierRow = 1;

    // The class name of the edition ("Edition", "TOemLabel_TAGSMITH" …).
    virtual const char* className() const { return "TOemClass"; }

    // The languages this edition offers, in list order ("2052", "1033", "1042",
    // "7", "1040", "1036").
    std::vector<std::string> offeredLanguages() const;

    // Whether the user-data folder could be created (false leaves userDataDir empty).
    bool userDataDirFailed = false;

  protected:
    // Constructor values of the edition (the classic constructor body).
    virtual void setValues(const EditionInput&) {}
    // Virtual operation 0: sets editionCode and productCode and computes the
    // user-data folder. The base does nothing.
    virtual void applyIdentity(const EditionInput&) {}

  public:
    using TextLookup = std::function<std::string(const std::string& key)>;
    // Virtual operation 1: the caption suffix, with the numbered texts of the
    // current language. The base returns empty.
    virtual std::string captionSuffixText(const TextLookup&) const { return {}; }

  protected:
    // LOCALAPPDATA + productCode + "/OcUserData/", both folders created,
    // when both codes are non-empty after trimming.
    void computeUserDataDir(const EditionInput& in);
};

// Creates the edition of the pair (ToolType, OemCo); any other pair gives the
// base Edition. The created object has run create().
std::unique_ptr<Edition> createEdition(const EditionInput& in);

// The edition names of the table (for listings and tests).
std::vector<std::pair<std::string, std::string>> knownEditions();  // {toolType, oemCo}

// Numbered text that the caption of caption mode 1 carries after the caption text.
inline constexpr const char* kCaptionTextKey = "Lang_All_00210171_11";

// The version text of the main window: the edition's when its flag is 1,
// otherwise the language file's "_Version" (given).
std::string mainWindowVersion(const Edition& edition, const std::string& fileVersion);

// The main window caption. numberedText gives the loaded numbered texts;
// formCaption is the text of "FormMain_Label_Caption".
std::string mainWindowCaption(const Edition& edition, const std::string& version,
                              const Edition::TextLookup& numberedText,
                              const std::string& formCaption);

}  // namespace vexa::catalogue
