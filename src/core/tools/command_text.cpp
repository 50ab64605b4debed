/*
 * Converts command-test pages between their text and hexadecimal forms and into the bytes they
 * send, checks the interval and read-length boxes, and loads command files. Text becomes bytes
 * through the printer code page, with line breaks turned into CR LF. Hexadecimal text goes through
 * the command table's parser. textPageToHex and hexPageToText first run the matching byte step and
 * pass on its refusal unchanged. Refusals are returned as Notices that carry a language key, the
 * filled text and its arguments.
 */
#include "tools/command_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/codepage.h"
#include "commands/command_table.h"
#include "lang/language.h"

namespace vexa::tools {

namespace {

// Names the offending character when the converter gives its offset, and otherwise uses the
// converter's own error. It fills {0} with that and {1} with the code page, and keeps both as the
// notice's arguments.
app::Notice codePageRefusal(const app::Context& ctx, std::string_view text, const app::Converted& c,
                            int codePage) {
    std::string what =
        c.badOffset != std::string::npos ? app::describeCharacterAt(text, c.badOffset) : c.error;
    std::string message =
        app::fillPlaceholder(lang::loadedOrFormText(ctx, "_Err_CodePageChar"), "{0}", what);
    message = app::fillPlaceholder(message, "{1}", std::to_string(codePage));
    return app::errorNotice("_Err_CodePageChar", message, {what, std::to_string(codePage)});
}

// Inserts a CR before each LF that has none, so "a\nb\r\nc" becomes "a\r\nb\r\nc" and an existing
// CR LF is not doubled. A lone CR is left as it is.
std::string withCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out.push_back('\r');
        out.push_back(text[i]);
    }
    return out;
}

// Drops a CR only when an LF follows it, so "a\r\nb\rc" becomes "a\nb\rc". For text without a lone
// CR, this undoes withCrLf.
std::string withoutCr(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out.push_back(text[i]);
    return out;
}

// The value is narrowed to int. boxNumber's range and the fixed limits keep it within int.
// adjusted is true exactly when a reason is given.
CheckedField field(long long value, std::string why = {}) {
    CheckedField f;
    f.value = static_cast<int>(value);
    f.text = std::to_string(value);
    f.adjusted = !why.empty();
    f.why = std::move(why);
    return f;
}

// The box's number: digits only (the box takes nothing else); empty is 0.
bool boxNumber(std::string_view text, long long& n) {
    const std::string t = app::trimBlanks(text);
    if (t.empty()) {
        n = 0;
        return true;
    }
    return app::parseInt(t, n) && n > -1000000000LL && n < 1000000000LL;
}

}  // namespace

std::string commandHexText(const Bytes& bytes) {
    return app::bytesToHex(bytes);
}

PageBytes textPageBytes(const app::Context& ctx, std::string_view text) {
    PageBytes out;
    const std::string crlf = withCrLf(text);
    const int codePage = ctx.options.printerCodePage;
    const app::Converted c = app::utf8ToCodePage(crlf, codePage);
    if (!c.ok) {
        out.ok = false;
        out.refusal = codePageRefusal(ctx, crlf, c, codePage);
        return out;
    }
    out.bytes = toBytes(c.text);
    return out;
}

// The refusal has no language key. Its arguments are the index and text of the bad item the parser
// reports.
PageBytes hexPageBytes(const app::Context& ctx, std::string_view hexText) {
    (void)ctx;  // the refusal is the window's own text, in no language
    PageBytes out;
    commands::SendBytes sb = commands::parseCommandTestBytes(hexText);
    if (!sb.ok) {
        out.ok = false;
        out.refusal =
            app::errorNotice({}, sb.errorText(), {std::to_string(sb.badIndex), sb.badItem});
        return out;
    }
    out.bytes = std::move(sb.bytes);
    return out;
}

PageText textPageToHex(const app::Context& ctx, std::string_view text) {
    PageText out;
    const PageBytes b = textPageBytes(ctx, text);
    if (!b.ok) {
        out.ok = false;
        out.refusal = b.refusal;
        return out;
    }
    out.text = commandHexText(b.bytes);
    return out;
}

// When the code page is 65001 (UTF-8) and the bytes are valid UTF-8, they are taken as they are.
// Otherwise they are converted from the code page, and undecodable bytes refuse the page. CR LF
// then becomes LF, as in the page's text form.
PageText hexPageToText(const app::Context& ctx, std::string_view hexText) {
    PageText out;
    const PageBytes b = hexPageBytes(ctx, hexText);
    if (!b.ok) {
        out.ok = false;
        out.refusal = b.refusal;
        return out;
    }
    const int codePage = ctx.options.printerCodePage;
    const std::string raw = toString(b.bytes);
    const app::Converted c = app::isValidUtf8(raw) && codePage == 65001
                                 ? app::Converted{true, raw, {}}
                                 : app::codePageToUtf8(raw, codePage);
    if (!c.ok) {
        out.ok = false;
        out.refusal =
            app::errorNotice("_Err_CodePageBytes",
                             app::fillPlaceholder(lang::loadedOrFormText(ctx, "_Err_CodePageBytes"),
                                                  "{0}", std::to_string(codePage)),
                             {std::to_string(codePage)});
        return out;
    }
    out.text = withoutCr(c.text);
    return out;
}

// An empty box reads as 0. Any value that is not a number, out of range or below 100 becomes 100
// with a reason: "50" gives 100, adjusted, and "250" stays 250.
CheckedField checkSendInterval(std::string_view text) {
    long long n = 0;
    if (!boxNumber(text, n) || n < kMinSendIntervalMs)
        return field(kMinSendIntervalMs, "below " + std::to_string(kMinSendIntervalMs) + " ms");
    return field(n);
}

// An empty or non-numeric box gives 1 with the reason "0 or less", and "300" gives 256. A value
// from 1 to 256 is kept unadjusted.
CheckedField checkReadLength(std::string_view text) {
    long long n = 0;
    if (!boxNumber(text, n) || n <= 0)
        return field(1, "0 or less");
    if (n > kMaxReadLength)
        return field(kMaxReadLength, "above " + std::to_string(kMaxReadLength) + " bytes");
    return field(n);
}

// Only a regular file is read. The descriptor is closed on every path after a successful open, and
// on any error bytes is left empty with error naming the file.
CommandFile loadCommandFile(const app::Context& ctx, const std::string& path) {
    CommandFile f;
    // Without O_NONBLOCK, opening a pipe would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        f.error = path + ": " + std::strerror(errno);
        return f;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        f.error = path + ": " + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        f.error = path + ": not a regular file; a command file is a file of bytes or text";
    } else if (static_cast<std::size_t>(st.st_size) > kCommandFileLimit) {
        f.error = path + ": " + lang::loadedOrFormText(ctx, "_Err_FileToBig") + " (" +
                  std::to_string(st.st_size) + " > " + std::to_string(kCommandFileLimit) +
                  " bytes)";
    } else {
        // Reading up to one byte past the limit catches a file that grew after fstat: reading
        // limit+1 bytes turns into the too-big error.
        Bytes data(kCommandFileLimit + 1);
        std::size_t used = 0;
        while (used < data.size()) {
            const ssize_t n = ::read(fd, data.data() + used, data.size() - used);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                f.error = path + ": " + std::strerror(errno);
                break;
            }
            if (n == 0)
                break;
            used += static_cast<std::size_t>(n);
        }
        if (f.error.empty() && used > kCommandFileLimit)
            f.error = path + ": " + lang::loadedOrFormText(ctx, "_Err_FileToBig") + " (more than " +
                      std::to_string(kCommandFileLimit) + " bytes)";
        data.resize(used);
        f.bytes = std::move(data);
    }
    ::close(fd);
    f.ok = f.error.empty();
    if (!f.ok)
        f.bytes.clear();
    return f;
}

// In text mode, the bytes are read as printer text and CR LF becomes LF, matching hexPageToText.
std::string commandFilePage(const app::Context& ctx, const Bytes& bytes, bool hexMode) {
    if (hexMode)
        return commandHexText(bytes);
    return withoutCr(app::printerTextToUtf8(toString(bytes), ctx.options.printerCodePage));
}

}  // namespace vexa::tools
