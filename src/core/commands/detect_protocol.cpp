#include "commands/detect_protocol.h"

#include "catalogue/catalogue.h"
#include "commands/command_table.h"
#include "commands/key_value.h"
#include "commands/kv_frames.h"

namespace vexa::commands {

int DetectProtocol(device::Transport& t, bool* answered) {
    auto& s = t.state();
    if (answered)
        *answered = true;
    const auto& cat = catalogue::catalogueOf(t.ctx());
    if (!cat.asksProtocol(s.CurrentModel))
        return cat.protocolFromLists(s.CurrentModel);
    if (cat.speaksGds(s.CurrentModel)) {
        const std::string reply = app::toUpperAscii(KvGetVal(t, kvName("ppl")));
        if (answered)
            *answered = !reply.empty();
        if (reply == "TSC")
            return 1;
        if (reply == "ZPL")
            return 4;
        if (reply == "EPL")
            return 5;
        return 4;
    }
    s.LastReadCount = 0;
    s.LastLibResult = t.TsplWrite(cmd::kLanguageQuery);
    t.ctx().clock().sleepMs(100);
    std::uint8_t b = 0;
    s.LastLibResult = t.TsplRead(&b, 1, s.LastReadCount);
    if (s.LastLibResult != device::kOk || s.LastReadCount < 1) {
        if (answered)
            *answered = false;
        return 0;
    }
    return b;
}

}  // namespace vexa::commands
