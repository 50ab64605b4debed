/*
 * Maps each NoticeKind to a title key and a short name, and tells failures apart from the rest. It
 * shows a list of notices through Ui in list order and joins lists. Warning and Reminder share a
 * title but differ in the flag passed to showWarning.
 */
#include "app/notice.h"

#include "app/ui.h"

namespace vexa::app {

std::string_view noticeTitleKey(NoticeKind kind) {
    switch (kind) {
        case NoticeKind::Error:
            return "_MSG_Title_Error";
        case NoticeKind::Warning:
        case NoticeKind::Reminder:
            return "_MSG_Title_Warn";
        case NoticeKind::Success:
        case NoticeKind::Info:
            return "_MSG_Title_Message";
    }
    // Reached only for a value outside the enumerators, which is then treated as an error.
    return "_MSG_Title_Error";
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
        case NoticeKind::Info:
            return "info";
    }
    return "error";
}

bool isFailure(NoticeKind kind) {
    // Reminder, Success and Info never count as failures.
    return kind == NoticeKind::Error || kind == NoticeKind::Warning;
}

bool hasFailure(const Notices& notices) {
    for (const Notice& n : notices)
        if (isFailure(n.kind))
            return true;
    return false;
}

void showNotices(Ui& ui, const Notices& notices) {
    for (const Notice& n : notices) {
        switch (n.kind) {
            case NoticeKind::Error:
                ui.showError(n.text);
                break;
            case NoticeKind::Warning:
                // The only difference between Warning and Reminder in display is this flag: true
                // for Warning, false for Reminder.
                ui.showWarning(n.text, true);
                break;
            case NoticeKind::Reminder:
                ui.showWarning(n.text, false);
                break;
            case NoticeKind::Success:
            case NoticeKind::Info:
                ui.showInfo(n.text);
                break;
        }
    }
}

void appendNotices(Notices& to, const Notices& more) {
    // The notices in more go after the ones already in to, keeping their order.
    to.insert(to.end(), more.begin(), more.end());
}

}  // namespace vexa::app
