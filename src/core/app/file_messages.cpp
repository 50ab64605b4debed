/*
 * Turns path problems and failed writes into user texts. Each case has a language key. The text
 * comes from ctx.text, and its placeholders are filled with the path and, for a failed write, the
 * reason. When the language file has no text, English built from the path kind or the write's own
 * text is used instead.
 */
#include "app/file_messages.h"

#include "app/context.h"
#include "app/text_utils.h"

namespace vexa::app {

const char* notAFileKey(PathKind kind) {
    switch (kind) {
        case PathKind::Folder:
            return "_Err_NotAFile_Folder";
        case PathKind::Device:
            return "_Err_NotAFile_Device";
        case PathKind::Fifo:
            return "_Err_NotAFile_Fifo";
        case PathKind::Socket:
            return "_Err_NotAFile_Socket";
        default:
            return "_Err_NotAFile_Other";
    }
}

std::string notAFileText(const Context& ctx, const std::string& path, PathKind kind) {
    const std::string text = ctx.text(notAFileKey(kind));
    // An empty text means the key is neither loaded nor supplied by textSource.
    if (text.empty())
        return path + " is " + pathKindWords(kind) + ", not a file.";
    return fillPlaceholders(text, {path});
}

std::optional<std::string> notAFileProblem(const Context& ctx, const std::string& path) {
    const PathKind kind = pathKindOf(path);
    // A missing path or one that cannot be examined is left for the later open or write to report.
    if (kind == PathKind::File || kind == PathKind::Missing || kind == PathKind::Unknown)
        return std::nullopt;
    return notAFileText(ctx, path, kind);
}

const char* fileWriteKey(const FileWrite& write) {
    switch (write.status) {
        case FileWrite::Written:
            // A successful write has no key, so callers get an empty string.
            return "";
        case FileWrite::NotAFile:
            return notAFileKey(write.kind);
        case FileWrite::Failed:
            break;
    }
    // Failed, and any status value not named above, falls through to the generic write-failure
    // key.
    return "_Err_FileWrite";
}

std::string fileWriteText(const Context& ctx, const FileWrite& write) {
    switch (write.status) {
        case FileWrite::Written:
            return {};
        case FileWrite::NotAFile:
            return notAFileText(ctx, write.path, write.kind);
        case FileWrite::Failed:
            break;
    }
    const std::string text = ctx.text("_Err_FileWrite");
    if (text.empty())
        return write.text();
    // The first placeholder gets the path and the second gets the reason.
    return fillPlaceholders(text, {write.path, write.reason()});
}

}  // namespace vexa::app
