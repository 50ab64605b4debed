// Font libraries stored in the printer (".ttf" and ".prtf" files, sent as
// they are): showing the list and space, the download, and the test print.
// Listing and deleting are the shared actions of stored_files.h with
// StoredKind::Fonts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/context.h"
#include "commands/font_test_print.h"
#include "downloads/printer_io.h"
#include "downloads/stored_files.h"
#include "downloads/stored_transfer.h"
#include "downloads/transfer.h"

namespace vexa::downloads {

// What the window shows when it opens: the stored fonts and the space, asked
// in one connection. A port that does not open ends it ("_Err_OpenPort" with
// the code).
struct FontManagerView {
    bool opened = false;
    std::optional<std::vector<StoredEntry>> entries;  // none when not read (a notice says so)
    SpaceInfo space;
    Notices notices;
};
FontManagerView loadFontManager(app::Context& ctx, PrinterIo& io, char separator = ',');

struct FontLibraryRequest {
    std::filesystem::path path;
    Storage storage = Storage::Flash;
    // From the last space query; none when it was not answered (the
    // download then asks again before it sends anything).
    std::optional<long long> remainingCapacity;
    char thousandsSeparator = ',';
};

// The whole download: the name (stored under the file's own name and
// extension), the connection, the capacity, the request
// "download" "fonts" "<prefix><name>", "OK", the packets (filler 00, 200 ms
// per packet, acknowledgement 5 x 300 ms), then the new list and space.
// The connection is closed when it returns.
StoredDownloadResult downloadFontLibrary(app::Context& ctx, PrinterIo& io,
                                         const FontLibraryRequest& request,
                                         TransferControl& control);

// ---- the test print ----

inline constexpr int kTestTextMax = 255;  // characters
inline constexpr int kMinPrintableMm = 10;
inline constexpr int kMaxPrintableHeightMm = 210;

// The test print is offered to TSPL and ZPL printers; the size fields are
// shown for TSPL printers only.
bool offersFontTest(const app::Context& ctx);
bool showsPrintableSize(const app::Context& ctx);
// Which commands the test print sends: models in KD200_PrintFontText their
// own ZPL lines, else by protocol (TSPL, ZPL); none for other printers,
// and none unless the printer speaks TSPL or ZPL (offersFontTest).
std::optional<commands::FontTestVariant> fontTestVariant(app::Context& ctx);

// The widest printable width in millimetres (the model's paper width).
int maxPrintableWidth(app::Context& ctx);
// What the size fields take as typed: digits, backspace, Enter and Delete.
bool sizeFieldAccepts(char c);
// A size field's value when it is left: clamped to min .. max (a field that
// holds no number counts as min).
int clampSizeField(std::string_view text, int min, int max);

struct FontTestRequest {
    std::string text;
    int widthMm = 30;
    int heightMm = 30;
    bool utf8 = false;  // the encoding choice is ticked: UTF-8 instead of the printer code page
};

struct FontTestResult {
    bool opened = false;
    bool sent = false;
    Bytes bytes;  // what was (or would have been) written
    Notices notices;
};
// Prints the text in the selected font. Nothing happens without a font or
// when the connection does not open; a write failure shows "_Err_WriteData".
// The sizes are clamped as the fields clamp them.
FontTestResult printFontTest(app::Context& ctx, PrinterIo& io, const StoredEntry* font,
                             const FontTestRequest& request);

}  // namespace vexa::downloads
