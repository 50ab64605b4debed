// The notices of the download actions (app/notice.h) and the texts they use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/notice.h"

namespace vexa::app {
class Context;
class Ui;
}  // namespace vexa::app

namespace vexa::downloads {

using app::Notice;
using app::NoticeKind;
using app::noticeKindName;
using app::Notices;
using app::noticeTitleKey;
using app::showNotices;

// The text of a key in the current language: a loaded text, else the
// window text of the language file ("FormGDL_ErrIO", "mNoSP" are no
// common keys).
std::string downloadText(const app::Context& ctx, const std::string& key);

// The text of `key`, followed by `suffix` as it is (":-4").
Notice makeNotice(const app::Context& ctx, NoticeKind kind, const std::string& key,
                  std::string_view suffix = {});

// The notice for a chosen file that cannot be sent: what the path is when
// it names a folder, a device, a pipe or a socket ("/dev/zero is a device,
// not a file."), "_Err_NoFileChosen" for an empty path, else
// "_Err_FileNotExist".
Notice unusableFileNotice(const app::Context& ctx, const std::string& path);
// A chosen file of 0 bytes: there is nothing to send ("_Err_FileEmpty").
Notice emptyFileNotice(const app::Context& ctx, const std::string& path);

// The language texts written for a format call with one whole number: the
// first "%d" becomes the number ("... shorter than %d characters").
std::string formatWithNumber(std::string_view text, long long number);

}  // namespace vexa::downloads
