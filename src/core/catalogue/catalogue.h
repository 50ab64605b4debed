// The model catalogue: capability keys of the model list file (with the
// built-in additions), the built-in feature lists, the command-language lists,
// the printer-name map, the company model list, the label FTN lists, the
// mobile FTN lists (MobileFunctionLists) and the edition (Edition).
//
// One Catalogue per process, created at start-up with setupCatalogue(ctx)
// after the options and the roles are known; it is kept in ctx.catalogue.
// Creating it installs the built-in additions as a readIniValue patch of the
// model list files (section "ParameterSet").
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/context.h"
#include "catalogue/builtin_lists.h"
#include "catalogue/ftn.h"
#include "catalogue/oem.h"

namespace vexa::catalogue {

// Command-language codes.
using app::kCpcl;
using app::kEpl;
using app::kEsc;
using app::kStar;
using app::kTspl;
using app::kZpl;
using app::Protocol;
// "Desc:ESC", "Desc:TSPL", "Desc:STAR", "Desc:CPCL", "Desc:ZPL", "Desc:EPL",
// any other number "Desc:" + number.
std::string descOfProtocol(int protocol);

// The capability keys of section "ParameterSet" that the main window loads at
// text load and keeps; every other key is read fresh on use.
const std::vector<std::string>& loadedCapabilityKeys();
// Every capability key the label tool knows (for listings).
const std::vector<std::string>& knownCapabilityKeys();

// The USB identification of a row name (the device layer sets it): the model
// that replaces the name, or nullopt when the name stays.
using UsbIdentifyHook = std::function<std::optional<std::string>(const std::string& name)>;

// One row of the parameter-window dispatch.
struct ParameterFormChoice {
    int row = 20;                 // 1..20
    std::string matchedList;      // the list text that matched (rows 1-19), "" for row 20
    std::string form;             // the form opened (ordinary form of rows 12, 16, 18)
    std::string altForm;          // the Alto variant of rows 12, 16, 18, else empty
    std::string minimumFirmware;  // "1.0.0" / "1.03.0" for rows 12, 16, 18
    bool firmwareDependent() const { return !altForm.empty(); }
    // Developer-mode box text: Lang_Pos_00010030_11 with "{0}" = the list, or
    // "Other Prt...(...)" for the last row.
    std::string developerText(const std::string& template00010030) const;
};

class Catalogue {
  public:
    explicit Catalogue(app::Context& ctx);
    ~Catalogue();
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    app::Context& context() const { return ctx_; }

    // ---- capability keys ----
    // readIniValue(modelListFileName, "ParameterSet", key), additions included.
    std::string capability(const std::string& key) const;
    // The kept value of a loaded key (read at the last text load); a key that
    // is not kept is read fresh.
    std::string loadedCapability(const std::string& key) const;
    // Reads the loaded keys again (main window text load, language apply).
    void reloadCapabilities();
    // listHasModel(model, capability(key)).
    bool listed(const std::string& capabilityKey, const std::string& model) const;
    // model + "," occurs in the value (the looser test of a few keys).
    bool listedLoose(const std::string& capabilityKey, const std::string& model) const;
    // The capability keys whose value lists the model.
    std::vector<std::string> capabilitiesListing(const std::string& model) const;

    // ---- built-in lists ----
    const BuiltinLists& builtins() const { return *builtins_; }
    bool inBuiltinList(const std::string& listName, const std::string& model) const;
    std::string builtinList(const std::string& listName) const;

    // ---- command language ----
    const std::string& tsplList() const { return tspl_; }
    const std::string& cpclList() const { return cpcl_; }
    const std::string& escList() const { return esc_; }
    const std::string& zplList() const { return zpl_; }
    // Rebuilds the four lists from ProtocolType.ini and the edition.
    void buildProtocolLists();
    // CPCL 3, TSPL 1, ESC 0, ZPL 4, first hit; none 1.
    Protocol protocolFromLists(const std::string& model) const;
    // Listed in HaveTwoProtocol: the language is asked from the printer.
    bool asksProtocol(const std::string& model) const;
    // Listed in GDS: the model speaks the key/value protocol.
    bool speaksGds(const std::string& model) const;

    // ---- names ----
    const Edition& edition() const { return *edition_; }
    // Commands-library name transform, then the USB identification hook.
    // usbIdentify (optional): asks the USB devices present whether they name
    // another model.
    std::string resolvePrinterModel(const std::string& rowName,
                                    const UsbIdentifyHook& usbIdentify = {}) const;
    // Steps 1-3 of the SDK model name: mode choice, PrinterMap.ini, edition
    // map, alias rule. Empty when nothing gives a name (file-only mode).
    std::string sdkModelFromCatalogue(const std::string& model) const;
    // The whole SDK model name: the above, the commands library's map
    // transform, and dflt when the name is still empty.
    std::string resolveSdkModelName(const std::string& model, const std::string& dflt) const;
    // The built-in alias rule: "NQ52" and the other alias names give "U52".
    std::string aliasOf(const std::string& model) const;
    // Value of key model in section "Map" of PrinterMap.ini.
    std::string printerMapValue(const std::string& model) const;

    // ---- model names offered when a printer is added ----
    // Rebuilds modelNames (company list and/or edition list) into the context.
    void fillModelNameList();
    std::vector<std::string> companyModels() const;

    // ---- label FTN lists ----
    // LabelFtnCheck with currentModel.
    bool labelFtnCheck(const std::string& ftnNoName) const;
    bool labelFtnCheck(const std::string& ftnNoName, const std::string& model) const;
    // The list behind an FTN number name; empty for an unknown name.
    std::string labelFtnList(const std::string& ftnNoName) const;
    void reloadLabelFtnLists();
    // Mobile FTN check (MobileFunctionLists) with the model held by the device object.
    const MobileFunctionLists& ftnVar() const { return *ftn_; }

    // ---- per-model values ----
    // "72" ("720" in developer mode), "56", "80", "108", or "48".
    std::string defaultPaperWidth(const std::string& model) const;
    // 2 .. N speed choices: the N of IPS3..IPS10 (model + ","), default 3,
    // forced to 4 for the SpeedMax4 list and "LN-J63S".
    int maxPrintSpeed(const std::string& model) const;
    // Recomputes ctx.features and ctx.permissions for the selected printer
    // (currentModel, currentPrinterName).
    void recomputeFeatureValues() const;

    // ---- main window ----
    // Object names of the function buttons in grid order, as the main window
    // places them (btnAdvancedSettings twice in developer mode).
    std::vector<std::string> functionButtons(const std::string& model) const;
    bool dfu2Visible(const std::string& model) const;
    // The parameter window the dispatch chooses.
    ParameterFormChoice parameterForm(const std::string& model) const;

  private:
    app::Context& ctx_;
    std::shared_ptr<const BuiltinLists> builtins_;
    std::unique_ptr<Edition> edition_;
    std::unique_ptr<MobileFunctionLists> ftn_;
    std::map<std::string, std::string> loaded_;  // lower-case key -> value
    std::map<std::string, std::string> labelFtn_;
    std::string tspl_, cpcl_, esc_, zpl_;
};

// Creates the catalogue of the context (once; later calls return it).
Catalogue& setupCatalogue(app::Context& ctx);
// The catalogue of the context, created on first use.
Catalogue& catalogueOf(app::Context& ctx);

// The main window's grid position of the n-th placed button (from 0).
struct GridCell {
    int left = 0;
    int top = 0;
};
GridCell gridCell(int index, int buttonWidth, int buttonHeight);

}  // namespace vexa::catalogue
