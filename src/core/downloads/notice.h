// A message a download action has for the user: which box, the language key
// and the finished text. The actions return their notices; the window shows
// them as boxes, the command line prints them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexa::app {
class Context;
class Ui;
}  // namespace vexa::app

namespace vexa::downloads {

enum class NoticeKind {
    Error,     // error box, title "_MSG_Title_Error"
    Warning,   // error box, title "_MSG_Title_Warn"
    Reminder,  // information icon, title "_MSG_Title_Warn"
    Success,   // information box, title "_MSG_Title_Message"
};

struct Notice {
    NoticeKind kind = NoticeKind::Error;
    std::string key;  // language key; empty for a refusal of ours
    std::string text;
};

using Notices = std::vector<Notice>;

// The text of a key in the current language: a loaded text, else the
// window text of the language file ("FormGDL_ErrIO", "mNoSP" are no
// common keys).
std::string downloadText(const app::Context& ctx, const std::string& key);

// The text of `key`, followed by `suffix` as it is (":-4").
Notice makeNotice(const app::Context& ctx, NoticeKind kind, const std::string& key,
                  std::string_view suffix = {});

// The language texts written for a format call with one whole number: the
// first "%d" becomes the number ("... shorter than %d characters").
std::string formatWithNumber(std::string_view text, long long number);

// The box title key of a kind of notice.
std::string_view noticeTitleKey(NoticeKind kind);

// Shows each notice in its box, in order.
void showNotices(app::Ui& ui, const Notices& notices);
// "error", "warning", "reminder", "success".
std::string_view noticeKindName(NoticeKind kind);

}  // namespace vexa::downloads
