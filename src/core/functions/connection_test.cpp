#include "functions/connection_test.h"

#include "app/text_utils.h"
#include "catalogue/catalogue.h"
#include "device/composite.h"
#include "device/port_session.h"
#include "device/result_codes.h"

namespace vexa::functions {

int testConnection(device::Transport& t) {
    app::Context& ctx = t.ctx();
    auto& s = t.state();
    device::TsplPortSession port(t);
    s.lastIoResult = port.result();
    if (s.lastIoResult != device::kOk)
        ctx.ui().showError(ctx.text("_Err_OpenPort") + ":" + std::to_string(s.lastIoResult));
    else
        ctx.ui().showInfo(ctx.text("_ConnectOK"));
    return s.lastIoResult;
}

int testDialogConnection(device::Transport& t, const std::string& model,
                         const std::string& portString) {
    app::Context& ctx = t.ctx();
    auto& s = t.state();
    std::string name = app::trimBlanks(model);
    if (const auto transformed = ctx.cmds.transformPrtName(name))
        name = *transformed;
    const std::string sdk = catalogue::catalogueOf(ctx).resolveSdkModelName(name, "WQ330");
    const int created = t.tsplCreatePrinter(sdk);
    if (created != device::kOk) {
        ctx.ui().showError(ctx.text("_Err_CreatePrinter") + ":" + std::to_string(created));
        return created;
    }
    device::TsplPortSession port(t, portString);
    s.lastIoResult = port.result();
    // Here even "already open" counts as a failure: the test must open the port itself.
    if (s.lastIoResult != device::kOk)
        ctx.ui().showError(ctx.text("_Err_OpenPort") + ":" + std::to_string(s.lastIoResult));
    else
        ctx.ui().showInfo(ctx.text("_ConnectOK"));
    return s.lastIoResult;
}

bool checkStartupLibrary(device::Transport& t) {
    std::string failure;
    if (device::probeTsplLibrary(t, failure))
        return true;
    if (!failure.empty())
        t.ctx().ui().showInfo(failure + "(ERRNO:20200628_101601)");
    return false;
}

}  // namespace vexa::functions
