#include "commands/detect_protocol.h"

#include "catalogue/catalogue.h"
#include "commands/command_table.h"
#include "commands/key_value.h"
#include "commands/kv_frames.h"

namespace vexa::commands {

app::Protocol detectProtocol(device::Transport& t, bool* answered) {
    auto& s = t.state();
    if (answered)
        *answered = true;
    const auto& cat = catalogue::catalogueOf(t.ctx());
    if (!cat.asksProtocol(s.currentModel))
        return cat.protocolFromLists(s.currentModel);
    if (cat.speaksGds(s.currentModel)) {
        const std::string reply = app::toUpperAscii(kvGetVal(t, kvName("ppl")));
        if (answered)
            *answered = !reply.empty();
        if (reply == "TSC")
            return app::kTspl;
        if (reply == "ZPL")
            return app::kZpl;
        if (reply == "EPL")
            return app::kEpl;
        return app::kZpl;
    }
    s.lastReadCount = 0;
    s.lastLibResult = t.tsplWrite(cmd::kLanguageQuery);
    t.ctx().clock().sleepMs(100);
    std::uint8_t b = 0;
    s.lastLibResult = t.tsplRead(&b, 1, s.lastReadCount);
    if (s.lastLibResult != device::kOk || s.lastReadCount < 1) {
        if (answered)
            *answered = false;
        return app::kEsc;
    }
    return app::protocolOfNumber(b);
}

}  // namespace vexa::commands
