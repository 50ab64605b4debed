// What an operation has to tell the user: which box, the language key and
// its arguments, and the finished text in the current language. Core
// operations return their notices (they never show a box while a port is
// open); the window shows them as boxes once the operation is over, the
// command line prints them, tests compare them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexa::app {

class Ui;

enum class NoticeKind {
    Error,     // error box, title "_MSG_Title_Error"
    Warning,   // error icon, title "_MSG_Title_Warn"
    Reminder,  // information icon, title "_MSG_Title_Warn"
    Success,   // information box, title "_MSG_Title_Message": the work was done
    Info,      // information box, title "_MSG_Title_Message": anything else
};

struct Notice {
    Notice() = default;
    Notice(NoticeKind kind, std::string key, std::string text, std::vector<std::string> args = {})
        : kind(kind), key(std::move(key)), text(std::move(text)), args(std::move(args)) {}

    NoticeKind kind = NoticeKind::Error;
    std::string key;                // language key; empty for a text of ours
    std::string text;               // as shown
    std::vector<std::string> args;  // what was filled into the key's text (codes, names)
};

using Notices = std::vector<Notice>;

inline Notice errorNotice(std::string key, std::string text, std::vector<std::string> args = {}) {
    return {NoticeKind::Error, std::move(key), std::move(text), std::move(args)};
}
inline Notice infoNotice(std::string key, std::string text) {
    return {NoticeKind::Info, std::move(key), std::move(text), {}};
}
inline Notice successNotice(std::string key, std::string text) {
    return {NoticeKind::Success, std::move(key), std::move(text), {}};
}

// The box title key of a kind of notice.
std::string_view noticeTitleKey(NoticeKind kind);
// "error", "warning", "reminder", "success", "info".
std::string_view noticeKindName(NoticeKind kind);
bool isFailure(NoticeKind kind);
// Whether any notice is an error or a warning.
bool hasFailure(const Notices& notices);

// Shows each notice in its box, in order.
void showNotices(Ui& ui, const Notices& notices);

// Appends `more` to `to`.
void appendNotices(Notices& to, const Notices& more);

}  // namespace vexa::app
