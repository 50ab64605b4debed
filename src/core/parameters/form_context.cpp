// The parameter windows' view of the application state.
#include "catalogue/catalogue.h"
#include "lang/language.h"
#include "parameters/form_engine.h"

namespace vexa::parameters {

// The model, printer name, developer flag and top speed are copied now, but the lookups capture
// ctx and its catalogue by reference and call them on each use, so the result is usable only while
// ctx lives.
FormContext formContextOf(app::Context& ctx) {
    catalogue::Catalogue& cat = catalogue::catalogueOf(ctx);
    FormContext f;
    f.model = ctx.printer.currentModel;
    f.printerName = ctx.printer.currentPrinterName;
    f.developerMode = ctx.developer.on();
    f.maxPrintSpeed = cat.maxPrintSpeed(f.model);
    f.capability = [&cat](const std::string& key) { return cat.loadedCapability(key); };
    f.feature = [&ctx](const std::string& name) { return ctx.feature(name); };
    f.permission = [&ctx](const std::string& number) { return ctx.permission(number); };
    f.text = [&ctx](const std::string& key) { return lang::windowText(ctx, key); };
    f.itemText = [&ctx](const std::string& key) { return lang::dataText(ctx, key); };
    return f;
}

}  // namespace vexa::parameters
