/*
 * Builds the notices the download actions report, each a kind, a text key and a looked-up text,
 * with special cases for an unusable or empty file and a helper that puts a number into a "%d"
 * text.
 */
#include "downloads/notice.h"

#include "app/context.h"
#include "app/file_messages.h"
#include "app/text_utils.h"
#include "app/ui.h"
#include "lang/language.h"

namespace vexa::downloads {

std::string downloadText(const app::Context& ctx, const std::string& key) {
    std::string text = ctx.text(key);
    // Falls back to the form text tables when the context has no text for the key; an empty key
    // stays empty.
    if (text.empty() && !key.empty())
        text = lang::formText(ctx, key);
    return text;
}

Notice makeNotice(const app::Context& ctx, NoticeKind kind, const std::string& key,
                  std::string_view suffix) {
    // The suffix is appended as given, e.g. ":3" after the create-printer text.
    return {kind, key, downloadText(ctx, key) + std::string(suffix)};
}

Notice unusableFileNotice(const app::Context& ctx, const std::string& path) {
    // An empty file box: nothing was chosen, which no file check can say.
    if (path.empty())
        return makeNotice(ctx, NoticeKind::Error, "_Err_NoFileChosen");
    const app::PathKind kind = app::pathKindOf(path);
    // A file, a missing path or one of unknown kind gets the plain not-exist message; folders,
    // devices and the like get a message naming what the path is.
    if (kind == app::PathKind::File || kind == app::PathKind::Missing ||
        kind == app::PathKind::Unknown)
        return makeNotice(ctx, NoticeKind::Error, "_Err_FileNotExist");
    return {NoticeKind::Error, app::notAFileKey(kind), app::notAFileText(ctx, path, kind), {path}};
}

Notice emptyFileNotice(const app::Context& ctx, const std::string& path) {
    const std::string text = ctx.text("_Err_FileEmpty");
    // Without a translated text an English fallback names the path; otherwise the path fills the
    // text's placeholder.
    return {NoticeKind::Error,
            "_Err_FileEmpty",
            text.empty() ? path + " is empty: there is nothing to send."
                         : app::fillPlaceholders(text, {path}),
            {path}};
}

std::string formatWithNumber(std::string_view text, long long number) {
    std::string out(text);
    // Only the first "%d" is replaced: "%d of %d" with 7 gives "7 of %d"; a text without one is
    // returned unchanged.
    const auto at = out.find("%d");
    if (at != std::string::npos)
        out.replace(at, 2, std::to_string(number));
    return out;
}

}  // namespace vexa::downloads
