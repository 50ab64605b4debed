// Model and SDK model names: the commands library's transform, the USB
// identification, the printer-name map, the edition's map and the alias rule;
// the model names offered when a printer is added.
#include "catalogue/catalogue.h"

#include <algorithm>
#include <set>

#include "app/fs_utils.h"
#include "app/profile.h"
#include "app/text_utils.h"
#include "catalogue/catalogue_files.h"
#include "catalogue/roles.h"

namespace vexa::catalogue {

using namespace detail;

// ---- names ----

std::string Catalogue::resolvePrinterModel(const std::string& rowName,
                                           const UsbIdentifyHook& usbIdentify) const {
    // The commands library's transform runs first, and the USB hook sees its result. Either step
    // returning nullopt leaves the name as it was, and an empty hook is skipped.
    std::string name = rowName;
    if (auto t = ctx_.cmds.transformPrtName(name))
        name = *t;
    if (usbIdentify) {
        if (auto m = usbIdentify(name))
            name = *m;
    }
    return name;
}

std::string Catalogue::printerMapValue(const std::string& model) const {
    // An empty model returns empty without reading PrinterMap.ini, so an empty key is never looked
    // up in section "Map".
    if (model.empty())
        return {};
    return ctx_.ini.readIniValue("PrinterMap.ini", "Map", model);
}

std::string Catalogue::aliasOf(const std::string& model) const {
    // NQ52 and every name in the built-in AliasU52 list become U52; any other name comes back
    // unchanged.
    if (model == "NQ52" || builtins_->has(lists::AliasU52, model))
        return "U52";
    return model;
}

std::string Catalogue::sdkModelFromCatalogue(const std::string& model) const {
    // nameMapMode picks the sources. Mode 1 skips PrinterMap.ini and uses the edition map. Mode 2
    // tries the file, then the edition map. Any other mode uses only the file and gives empty when
    // it has no entry. Example: mode 2, no file entry and a model absent from nameMap gives
    // aliasOf(model).
    const int mode = edition_->nameMapMode;
    if (mode != 1) {
        const std::string fromFile = printerMapValue(model);
        if (!fromFile.empty())
            return fromFile;
        if (mode != 2)
            return {};
    }
    const auto [found, mapped] = edition_->mapName(model);
    return found ? mapped : aliasOf(model);
}

std::string Catalogue::resolveSdkModelName(const std::string& model,
                                           const std::string& dflt) const {
    // The library transform also sees an empty catalogue name. dflt fills an empty result only for
    // the Mobile and Label tool types, so other tool types can return empty.
    std::string name = sdkModelFromCatalogue(model);
    if (auto t = ctx_.cmds.transformPrtMapModel(name))
        name = *t;
    const std::string& tool = ctx_.options.toolType;
    if ((tool == "Mobile" || tool == "Label") && name.empty())
        name = dflt;
    return name;
}

// ---- model names offered ----

std::vector<std::string> Catalogue::companyModels() const {
    return app::readNonBlankLines(ctx_.ini.pathOf(ctx_.companyPrinterListFileName));
}

void Catalogue::fillModelNameList() {
    auto& list = ctx_.modelNames;
    list.clear();
    // Source 0 gives the company list, 1 the edition list, and 2 both, with company names first.
    // Any other value leaves modelNames empty.
    const int source = edition_->modelListSource;
    if (source == 0 || source == 2)
        for (auto& m : companyModels())
            list.push_back(std::move(m));
    if (source == 1 || source == 2)
        for (const auto& m : edition_->modelList)
            list.push_back(m);
    // Developer mode shows the resulting names joined with commas, with no leading comma.
    if (ctx_.developer.on()) {
        std::string joined;
        for (const auto& m : list)
            joined += (joined.empty() ? "" : ",") + m;
        ctx_.ui().showInfo("Test_PrtList____x:" + joined);
    }
}

}  // namespace vexa::catalogue
