#include "device_session.h"

#include <iostream>

#include "app/codepage.h"
#include "core_setup.h"
#include "device/selection.h"

namespace vexa::cli {

std::unique_ptr<DeviceSession> startDeviceSession(Cli& cli) {
    const auto row = chosenPrinterRow(cli);
    if (!row)
        return nullptr;
    app::Context& ctx = cli.context();
    auto session = std::make_unique<DeviceSession>();
    session->ctx = &ctx;
    session->transport = std::make_unique<device::Transport>(ctx);
    device::selectPrinter(*session->transport, *row);
    return session;
}

void printLibraryDetail(const device::PrinterLibrary& library) {
    const std::string detail = library.lastError();
    if (!detail.empty())
        std::cerr << "(" << detail << ")" << std::endl;
}

std::string printerTextToUtf8(const app::Context& ctx, const std::string& bytes) {
    if (app::isValidUtf8(bytes))
        return bytes;
    const app::Converted c = app::codePageToUtf8(bytes, ctx.options.printerCodePage);
    return c.ok ? c.text : bytes;
}

bool parseNumber(const std::string& text, long long min, long long max, long long& out) {
    const std::string t = app::trimBlanks(text);
    if (t.size() > 2 && (t.rfind("0x", 0) == 0 || t.rfind("0X", 0) == 0)) {
        long long v = 0;
        for (char c : t.substr(2)) {
            int d = -1;
            if (c >= '0' && c <= '9')
                d = c - '0';
            if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            if (d < 0 || v > (1LL << 40))
                return false;
            v = v * 16 + d;
        }
        out = v;
    } else if (!app::parseInt(t, out)) {
        return false;
    }
    return out >= min && out <= max;
}

}  // namespace vexa::cli
