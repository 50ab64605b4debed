#include "downloads/notice.h"

#include "app/context.h"
#include "app/ui.h"
#include "lang/language.h"

namespace vexa::downloads {

std::string downloadText(const app::Context& ctx, const std::string& key) {
    std::string text = ctx.text(key);
    if (text.empty() && !key.empty())
        text = lang::formText(ctx, key);
    return text;
}

Notice makeNotice(const app::Context& ctx, NoticeKind kind, const std::string& key,
                  std::string_view suffix) {
    return {kind, key, downloadText(ctx, key) + std::string(suffix)};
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

void showNotices(app::Ui& ui, const Notices& notices) {
    for (const Notice& n : notices) {
        switch (n.kind) {
            case NoticeKind::Error:
                ui.showError(n.text);
                break;
            case NoticeKind::Warning:
                ui.showWarning(n.text, true);
                break;
            case NoticeKind::Reminder:
                ui.showWarning(n.text, false);
                break;
            case NoticeKind::Success:
                ui.showInfo(n.text);
                break;
        }
    }
}

std::string_view noticeKindName(NoticeKind kind) {
    switch (kind) {
        case NoticeKind::Error:
            return "error";
        case NoticeKind::Warning:
            return "warning";
        case NoticeKind::Reminder:
            return "reminder";
        case NoticeKind::Success:
            return "success";
    }
    return "error";
}

}  // namespace vexa::downloads
