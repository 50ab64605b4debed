/*
 * Builds the test-print command text for a stored font in one of three dialects, after refusing a
 * test text or font name that holds a character able to close its field.
 */
#include "commands/font_test_print.h"

namespace vexa::commands {

namespace {

bool carries(std::string_view part, std::string_view characters) {
    return part.find_first_of(characters) != std::string_view::npos;
}

}  // namespace

FontTestPrint buildFontTestPrint(FontTestVariant variant, std::string_view name,
                                 std::string_view prefixedName, std::string_view text, int widthMm,
                                 int heightMm) {
    FontTestPrint p;
    // TSPL fields are double-quoted, so a quote would end them; in ZPL a caret or tilde would
    // start a new command.
    const std::string_view forbidden = variant == FontTestVariant::Tspl ? "\r\n\"" : "\r\n^~";
    const char* shown = variant == FontTestVariant::Tspl ? "a line break or a double quote"
                                                         : "a line break, '^' or '~'";
    if (carries(text, forbidden)) {
        p.error = std::string("refused: the test text must not contain ") + shown;
        return p;
    }
    // Both names are checked whatever the variant, though each variant puts only one of them into
    // its text.
    if (carries(name, forbidden) || carries(prefixedName, forbidden)) {
        p.error = std::string("refused: the font name must not contain ") + shown;
        return p;
    }
    // Width and height are written as given, unchecked, and only TSPL uses them: 60 and 40 give
    // "SIZE 60 mm,40 mm".
    const std::string n(name), pn(prefixedName), t(text);
    switch (variant) {
        case FontTestVariant::Kd200:
            p.text =
                "^XA\r\n^CI28\r\n^FO50,50\r\n^A@N,40,40,E:" + n + "\r\n^FD" + t + "^FS\r\n^XZ\r\n";
            break;
        case FontTestVariant::Tspl:
            p.text = "SIZE " + std::to_string(widthMm) + " mm," + std::to_string(heightMm) +
                     " mm\r\nCLS\r\nTEXT 10,10,\"" + n + "\",0,48,48,\"" + t +
                     "\"\r\nPRINT 1,1\r\n";
            break;
        case FontTestVariant::Zpl:
            p.text = "^XA\r\n^A@N,50,50," + pn + "\r\n^FO100,100\r\n^FD" + t + "^FS\r\n^XZ\r\n";
            break;
    }
    p.ok = true;
    return p;
}

}  // namespace vexa::commands
