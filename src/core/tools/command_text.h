// The command test's two ways of writing a command page — text, or
// hexadecimal bytes — and the conversions between them, the bytes a page
// sends, the checks of its number fields and the command files it loads.
// Pure functions except loadCommandFile.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/context.h"
#include "app/notice.h"
#include "app/text_utils.h"

namespace vexa::tools {

// The largest command file the window loads (and `vexa-cli send --file` sends).
inline constexpr std::size_t kCommandFileLimit = 1024 * 1024;

// Bytes as the command test writes them: two upper-case hexadecimal digits
// and a space per byte ("41 42 43 ").
std::string commandHexText(const Bytes& bytes);

// A page's bytes, or why it has none.
struct PageBytes {
    bool ok = true;
    Bytes bytes;
    app::Notice refusal;  // when not ok
};
// Text mode: the page text in the printer code page, each line break as
// CR LF. A character the code page cannot hold is refused ("_Err_CodePageChar").
PageBytes textPageBytes(const app::Context& ctx, std::string_view text);
// Hexadecimal mode: "0x" removed, CR LF and "," read as blanks, one byte per
// item; an item that is no byte is refused ("Command Error!" + index + "|" + item).
PageBytes hexPageBytes(const app::Context& ctx, std::string_view hexText);

// A page converted to the other mode, or why it stays as it is.
struct PageText {
    bool ok = true;
    std::string text;
    app::Notice refusal;
};
// To hexadecimal: every byte of the text (printer code page) as "XX ".
PageText textPageToHex(const app::Context& ctx, std::string_view text);
// To text: the items as bytes, read in the printer code page (a byte above
// 126 and the next one make one double-byte character); CR LF becomes a
// line break. Bytes that are no text in that code page are refused.
PageText hexPageToText(const app::Context& ctx, std::string_view hexText);

// A number field after its check on leaving the box.
struct CheckedField {
    int value = 0;
    std::string text;
    bool adjusted = false;
    std::string why;  // in words, for the command line
};
inline constexpr int kMinSendIntervalMs = 100;
inline constexpr int kMaxReadLength = 256;
// The repeat interval: an empty box is 0, and below 100 ms it becomes 100.
CheckedField checkSendInterval(std::string_view text);
// The read length: an empty box is 0; above 256 it becomes 256, 0 or less 1.
CheckedField checkReadLength(std::string_view text);

// A command file: a regular file of at most kCommandFileLimit bytes.
struct CommandFile {
    bool ok = false;
    Bytes bytes;
    std::string error;  // names the file and the cause
};
CommandFile loadCommandFile(const app::Context& ctx, const std::string& path);
// The page a loaded file fills: its bytes as hexadecimal text, or (text
// mode) its lines read as UTF-8, else in the printer code page.
std::string commandFilePage(const app::Context& ctx, const Bytes& bytes, bool hexMode);

}  // namespace vexa::tools
