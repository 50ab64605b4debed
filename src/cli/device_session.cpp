#include "device_session.h"

#include <iostream>

#include "app/codepage.h"
#include "core_setup.h"
#include "device/open_error.h"
#include "device/selection.h"
#include "offered_commands.h"

namespace vexa::cli {

std::unique_ptr<DeviceSession> startDeviceSession(Cli& cli) {
    const auto row = chosenPrinterRow(cli);
    if (!row)
        return nullptr;
    app::Context& ctx = cli.context();
    auto session = std::make_unique<DeviceSession>();
    session->ctx = &ctx;
    session->transport = std::make_unique<device::Transport>(ctx);
    session->row = *row;
    // A printer object that could not be made is said; the commands go on
    // and meet the open's failure.
    app::showNotices(ctx.ui(), device::selectPrinter(*session->transport, *row).notices);
    device::Transport& t = *session->transport;
    t.portLocks().setProgram("vexa-cli");
    t.portLocks().setWaitNotice([&ctx](const device::PortHolder& holder, int waitMs) {
        std::cerr << device::portWaitText(ctx, holder, waitMs) << std::endl;
    });
    session->lock.emplace(t);
    if (!session->lock->held()) {
        const device::PortFailure& why = session->lock->failure();
        std::cerr << (why.cause == device::FailureCause::None
                          ? device::describeResult(session->lock->resultCode())
                          : device::causeText(ctx, why))
                  << std::endl;
        return nullptr;
    }
    if (!cli.functionButton.empty()) {
        noteIfNotOffered(ctx, cli.functionButton);
        cli.functionButton.clear();  // said once per run
    }
    return session;
}

void printLibraryDetail(const device::PrinterLibrary& library) {
    // A failed open's message has said its cause in words already
    // ("Connection refused by 127.0.0.1:9100."): the cause is said once.
    if (library.lastOpenFailure().cause != device::FailureCause::None)
        return;
    const std::string detail = library.lastError();
    if (!detail.empty())
        std::cerr << "(" << detail << ")" << std::endl;
}

}  // namespace vexa::cli
