// The test print of a stored font: a few lines of the printer's own command
// language (each ending with CR LF) that print a text in the font.
//
//   ZPL, models in KD200_PrintFontText:  ^XA / ^CI28 / ^FO50,50 /
//       ^A@N,40,40,E:<name> / ^FD<text>^FS / ^XZ
//   TSPL:  SIZE <w> mm,<h> mm / CLS / TEXT 10,10,"<name>",0,48,48,"<text>" / PRINT 1,1
//   ZPL:   ^XA / ^A@N,50,50,<prefixed name> / ^FO100,100 / ^FD<text>^FS / ^XZ
//
// A name or text that would end its field early and start a command of its
// own is refused: a line break anywhere, a double quote in TSPL, a caret or
// tilde in ZPL.
#pragma once

#include <string>
#include <string_view>

namespace vexa::commands {

enum class FontTestVariant { Kd200, Tspl, Zpl };

struct FontTestPrint {
    bool ok = false;
    std::string text;   // the command lines (UTF-8; converted at the last moment)
    std::string error;  // why it was refused
};

FontTestPrint buildFontTestPrint(FontTestVariant variant, std::string_view name,
                                 std::string_view prefixedName, std::string_view text, int widthMm,
                                 int heightMm);

}  // namespace vexa::commands
