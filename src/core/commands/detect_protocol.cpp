/*
 * Chooses the command language of the port's current model in one of three ways: the catalogue's
 * lists when the model is not asked, a getval of "ppl" for models that speak GDS, or a one-byte
 * reply to the language query.
 */
#include "commands/detect_protocol.h"

#include "catalogue/catalogue.h"
#include "commands/command_table.h"
#include "commands/key_value.h"
#include "commands/kv_frames.h"

namespace vexa::commands {

app::Protocol detectProtocol(device::PortSession& port, bool* answered) {
    const auto& s = port.transport().state();
    // Starts true, so the list-only path reports an answer although nothing was sent.
    if (answered)
        *answered = true;
    const auto& cat = catalogue::catalogueOf(port.ctx());
    if (!cat.asksProtocol(s.currentModel))
        return cat.protocolFromLists(s.currentModel);
    if (cat.speaksGds(s.currentModel)) {
        const std::string reply = app::toUpperAscii(kvGetVal(port, kvName("ppl")));
        if (answered)
            *answered = !reply.empty();
        if (reply == "TSC")
            return app::kTspl;
        if (reply == "ZPL")
            return app::kZpl;
        if (reply == "EPL")
            return app::kEpl;
        // An empty or unknown reply also falls back to ZPL.
        return app::kZpl;
    }
    port.write(cmd::kLanguageQuery);
    port.ctx().clock().sleepMs(100);
    std::uint8_t b = 0;
    int count = 0;
    if (port.read(&b, 1, count) != device::kOk || count < 1) {
        if (answered)
            *answered = false;
        return app::kEsc;
    }
    return app::protocolOfNumber(b);
}

}  // namespace vexa::commands
