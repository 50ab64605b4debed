#include "downloads/notice.h"

#include "app/context.h"

namespace vexa::downloads {

Notice makeNotice(const app::Context& ctx, NoticeKind kind, const std::string& key,
                  std::string_view suffix) {
    return {kind, key, ctx.text(key) + std::string(suffix)};
}

std::string formatWithNumber(std::string_view text, long long number) {
    std::string out(text);
    const auto at = out.find("%d");
    if (at != std::string::npos)
        out.replace(at, 2, std::to_string(number));
    return out;
}

std::string_view noticeTitleKey(NoticeKind kind) {
    switch (kind) {
        case NoticeKind::Error:
            return "_MSG_Title_Error";
        case NoticeKind::Warning:
        case NoticeKind::Reminder:
            return "_MSG_Title_Warn";
        case NoticeKind::Success:
            return "_MSG_Title_Message";
    }
    return "_MSG_Title_Error";
}

}  // namespace vexa::downloads
