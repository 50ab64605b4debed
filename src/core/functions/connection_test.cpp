#include "functions/connection_test.h"

#include "app/text_utils.h"
#include "device/composite.h"
#include "device/result_codes.h"

namespace vexa::functions {

int MainConnectionTest(device::Transport& t) {
    app::Context& ctx = t.ctx();
    auto& s = t.state();
    s.LastIoResult = t.TsplOpenPort(s.CurrentPort);
    if (s.LastIoResult != device::kOk)
        ctx.ui().showError(ctx.text("_Err_OpenPort") + ":" + std::to_string(s.LastIoResult));
    else
        ctx.ui().showInfo(ctx.text("_ConnectOK"));
    t.TsplClosePort();
    return s.LastIoResult;
}

int DialogConnectionTest(device::Transport& t, const std::string& model,
                         const std::string& portString) {
    app::Context& ctx = t.ctx();
    auto& s = t.state();
    std::string name = app::trimBlanks(model);
    if (const auto transformed = ctx.cmds.transformPrtName(name))
        name = *transformed;
    const std::string sdk = device::ResolveSdkModelName(ctx, name, "WQ330");
    const int created = t.TsplCreatePrinter(sdk);
    if (created != device::kOk) {
        ctx.ui().showError(ctx.text("_Err_CreatePrinter") + ":" + std::to_string(created));
        return created;
    }
    s.LastIoResult = t.TsplOpenPort(portString);
    // Here even "already open" counts as a failure: the test must open the port itself.
    if (s.LastIoResult != device::kOk)
        ctx.ui().showError(ctx.text("_Err_OpenPort") + ":" + std::to_string(s.LastIoResult));
    else
        ctx.ui().showInfo(ctx.text("_ConnectOK"));
    t.TsplClosePortOf(portString);
    return s.LastIoResult;
}

bool StartupLibraryCheck(device::Transport& t) {
    std::string failure;
    if (device::ProbeTsplLibrary(t, failure))
        return true;
    if (!failure.empty())
        t.ctx().ui().showInfo(failure + "(ERRNO:20200628_101601)");
    return false;
}

}  // namespace vexa::functions
