#include "functions/connection_test.h"

#include "app/text_utils.h"
#include "catalogue/catalogue.h"
#include "device/composite.h"
#include "device/open_error.h"
#include "device/port_session.h"
#include "device/result_codes.h"

namespace vexa::functions {

namespace {

// The box of a connection test: "_ConnectOK", or the open error with its
// cause. A test the user cancelled shows nothing.
void showTestResult(device::Transport& t, int result) {
    app::Context& ctx = t.ctx();
    if (result == device::kCancelled)
        return;
    if (result != device::kOk)
        ctx.ui().showError(device::openErrorText(t, result));
    else
        ctx.ui().showInfo(ctx.text("_ConnectOK"));
}

}  // namespace

int testConnection(device::Transport& t) {
    auto& s = t.state();
    device::TsplPortSession port(t);
    s.lastIoResult = port.result();
    showTestResult(t, s.lastIoResult);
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
    showTestResult(t, s.lastIoResult);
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
