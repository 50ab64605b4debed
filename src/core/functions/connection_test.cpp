/*
 * Tests whether a printer's port can be opened and turns the open's result into a notice, either
 * for the selected printer or for a model and port given by a dialog; it also reports the TSPL
 * library probe made at startup.
 */
#include "functions/connection_test.h"

#include "app/text_utils.h"
#include "catalogue/catalogue.h"
#include "device/composite.h"
#include "device/port_session.h"
#include "device/result_codes.h"

namespace vexa::functions {

namespace {

// The result of a connection test's open. A test the user cancelled says nothing.
ConnectionTest resultOf(const device::PortSession& port) {
    ConnectionTest r;
    r.code = port.result();
    if (r.code == device::kCancelled)
        return r;
    // Every result other than kOk or a cancel gets the port's open error notice; kOk gets the
    // _ConnectOK success notice.
    if (r.code != device::kOk)
        r.notices.push_back(port.openErrorNotice());
    else
        r.notices.push_back(app::successNotice("_ConnectOK", port.ctx().text("_ConnectOK")));
    return r;
}

}  // namespace

ConnectionTest testConnection(device::Transport& t) {
    // The result is that of the open done in constructing port, which is released when it leaves
    // scope at the return.
    const device::PortSession port(t);
    return resultOf(port);
}

ConnectionTest testDialogConnection(device::Transport& t, const std::string& model,
                                    const std::string& portString) {
    app::Context& ctx = t.ctx();
    // The model name is trimmed, replaced by transformPrtName's result when there is one, and
    // resolved to the SDK model name with "WQ330" as the second argument.
    std::string name = app::trimBlanks(model);
    if (const auto transformed = ctx.cmds.transformPrtName(name))
        name = *transformed;
    const std::string sdk = catalogue::catalogueOf(ctx).resolveSdkModelName(name, "WQ330");
    const int created = t.createPrinter(device::LibraryKind::Tspl, sdk);
    if (created != device::kOk) {
        ConnectionTest r;
        r.code = created;
        r.notices.push_back(app::errorNotice(
            "_Err_CreatePrinter", ctx.text("_Err_CreatePrinter") + ":" + std::to_string(created),
            {std::to_string(created)}));
        return r;
    }
    // Here even "already open" counts as a failure: the test must open the port itself.
    const device::PortSession port(t, device::LibraryKind::Tspl, portString);
    return resultOf(port);
}

StartupLibraryCheck checkStartupLibrary(device::Transport& t) {
    device::LibraryProbe probe = device::probeTsplLibrary(t);
    StartupLibraryCheck r{probe.ok, std::move(probe.notices)};
    // The failure text is added as an info notice only when the probe failed and has text to show.
    if (!probe.ok && !probe.failureText.empty())
        r.notices.push_back(app::infoNotice({}, probe.failureText + "(ERRNO:20200628_101601)"));
    return r;
}

}  // namespace vexa::functions
