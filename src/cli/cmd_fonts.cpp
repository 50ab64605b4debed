// vexa-cli fonts list|space|download|delete|delete-all|test-print: the font
// library window's actions.
#include <iostream>

#include "app/numbers.h"
#include "core_setup.h"
#include "download_support.h"
#include "downloads/font_library.h"
#include "downloads/transport_io.h"
#include "stored_commands.h"

namespace vexa::cli {

namespace {

// Bundles the stored kind, the device action and the word "fonts". The shared runners
// (runStoredList, runStoredSpace, runStoredDelete, runStoredDeleteAll) take it whole, and
// runDownload and runTestPrint open their session with its window member.
const StoredKindCommands kFonts{downloads::StoredKind::Fonts,
                                functions::DeviceAction::FontManagement, "fonts"};

// One instance is shared by every fonts subcommand, and each subcommand fills only the fields its
// own options name. A field whose option was not given keeps its default: storage "flash", size
// "30x30", utf8 off.
struct FontOptions {
    std::string file, name, text;
    std::string storage = "flash";
    std::string size = "30x30";
    bool utf8 = false;
};

// A storage name that storageFromName does not recognise becomes Flash rather than an error.
downloads::Storage storageOf(const FontOptions& o) {
    return downloads::storageFromName(o.storage).value_or(downloads::Storage::Flash);
}

// "WIDTHxHEIGHT" in millimetres.
bool parseSize(const std::string& text, int& width, int& height) {
    // The text is split at the first 'x' or 'X', and each side must be a number from 1 to 10000.
    // For example, "40x30" gives width 40 and height 30, while "40" (no separator) and "0x30" (the
    // left side "0" is below 1) both return false.
    const auto x = text.find_first_of("xX");
    long long w = 0, h = 0;
    if (x == std::string::npos || !app::parseNumber(text.substr(0, x), 1, 10000, w) ||
        !app::parseNumber(text.substr(x + 1), 1, 10000, h))
        return false;
    // The outputs are written only after both sides parse, so they are untouched on failure; the
    // range check makes the int casts fit.
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// Follows the window's order: the file choice is checked, then a session opens, then the font list
// and free space are read, and only then is the file sent.
int runDownload(Cli& cli, const FontOptions& o) {
    app::Context& ctx = startedContext(cli);
    // A notice here means the file is refused; it is printed and the command fails before any
    // session or port opens.
    if (const auto notice = downloads::checkStoredFileChoice(ctx, o.file)) {
        NoticeOutput(cli.ui(), cli.opts.json).print({*notice});
        return kExitFailed;
    }
    auto s = openDownloadSession(cli, kFonts.window);
    if (!s)
        return kExitFailed;
    downloads::TransportIo io(s->t());
    // What the window asks when it opens (the list and the space), then its
    // download with the remaining capacity.
    const downloads::FontManagerView view = downloads::loadFontManager(ctx, io);
    NoticeOutput(cli.ui(), cli.opts.json).print(view.notices);
    // When the font manager does not open, nothing is downloaded, and the transport library's
    // detail is printed for the cause.
    if (!view.opened) {
        printLibraryDetail(s->t().tsplLibrary());
        return kExitFailed;
    }
    downloads::FontLibraryRequest request;
    request.path = o.file;
    // Always Flash: the download subcommand offers no --storage option, so o.storage is not
    // consulted here.
    request.storage = downloads::Storage::Flash;
    // When the space read failed, remainingCapacity keeps the request's default instead of a
    // number that was never read.
    if (view.space.ok)
        request.remainingCapacity = view.space.remaining;
    downloads::TransferControl control;
    downloads::StoredDownloadResult r;
    {
        const TransferWatch watch(control);
        r = downloads::downloadFontLibrary(ctx, io, request, control);
    }
    return reportStoredDownload(cli, *s, r, "fonts download", "fonts", view.space.ok);
}

// --size is parsed before any session opens, so a malformed size ends with the usage exit without
// contacting the printer.
int runTestPrint(Cli& cli, const FontOptions& o) {
    downloads::FontTestRequest request;
    request.text = o.text;
    request.utf8 = o.utf8;
    if (!parseSize(o.size, request.widthMm, request.heightMm)) {
        std::cerr << "--size: expected WIDTHxHEIGHT in millimetres, e.g. 40x30" << std::endl;
        return kExitUsage;
    }
    auto s = openDownloadSession(cli, kFonts.window);
    if (!s)
        return kExitFailed;
    app::Context& ctx = *s->ctx;
    // The window offers the test print to TSPL and ZPL printers only.
    if (!downloads::fontTestVariant(ctx)) {
        std::cerr << "The test print is made for TSPL and ZPL printers; this one speaks "
                     "protocol "
                  << ctx.printer.currentSdk << "." << std::endl;
        return kExitFailed;
    }
    // The font is addressed by the storage from --storage (default flash) and the name exactly as
    // given.
    const downloads::StoredEntry font{storageOf(o), o.name};
    downloads::TransportIo io(s->t());
    const downloads::FontTestResult r = downloads::printFontTest(ctx, io, &font, request);
    NoticeOutput(cli.ui(), cli.opts.json).print(r.notices);
    // The library detail is printed only when the port opened but the data did not go out; an open
    // failure is reported through the notices.
    if (r.opened && !r.sent)
        printLibraryDetail(s->t().tsplLibrary());
    if (cli.opts.json) {
        nlohmann::ordered_json j;
        j["command"] = "fonts test-print";
        j["font"] = o.name;
        j["sent"] = r.sent;
        j["bytes"] = r.bytes.size();
        j["messages"] = noticesJson(r.notices);
        std::cout << j.dump() << std::endl;
    }
    // With --json the exit status still reflects r.sent, so scripts can rely on either.
    return r.sent ? kExitOk : kExitFailed;
}

}  // namespace

// Registers the fonts command. Each subcommand's callback only stores cli.action; the work runs
// after the whole command line is parsed. The FontOptions object is captured by shared_ptr so it
// outlives this lambda.
VEXA_CLI_COMMAND(72, [](Cli& cli) {
    auto o = std::make_shared<FontOptions>();
    auto* group = cli.app().add_subcommand(
        "fonts", "Font libraries stored in the printer, as the font management window keeps them");
    // Exactly one of list, space, download, delete, delete-all or test-print must follow "fonts".
    group->fallthrough();
    group->require_subcommand(1);

    auto* list = group->add_subcommand("list", "The stored fonts: storage and name");
    list->callback([&cli] { cli.action = [&cli] { return runStoredList(cli, kFonts); }; });

    auto* space = group->add_subcommand("space", "Used and free bytes of a storage");
    space->add_option("--storage", o->storage, "ram or flash (default)")
        ->transform(storageValidator());
    space->callback([&cli, o] {
        cli.action = [&cli, o] { return runStoredSpace(cli, kFonts, storageOf(*o)); };
    });

    auto* download = group->add_subcommand(
        "download", "Store a font file (.ttf, .prtf) in the printer under its own name");
    download->add_option("FILE", o->file, "The font file")->required();
    download->callback([&cli, o] { cli.action = [&cli, o] { return runDownload(cli, *o); }; });

    auto* del = group->add_subcommand("delete", "Delete a stored font");
    del->add_option("NAME", o->name, "The name as listed (without storage)")->required();
    del->add_option("--storage", o->storage, "ram or flash (default)")
        ->transform(storageValidator());
    del->callback([&cli, o] {
        cli.action = [&cli, o] { return runStoredDelete(cli, kFonts, o->name, storageOf(*o)); };
    });

    auto* delAll = group->add_subcommand("delete-all", "Delete every stored font");
    delAll->callback([&cli] { cli.action = [&cli] { return runStoredDeleteAll(cli, kFonts); }; });

    auto* test = group->add_subcommand("test-print", "Print a text in a stored font");
    test->add_option("NAME", o->name, "The font's name as listed (without storage)")->required();
    test->add_option("TEXT", o->text, "The text (at most 255 characters)")->required();
    test->add_option("--size", o->size,
                     "Label size WIDTHxHEIGHT in mm for TSPL printers (default 30x30; "
                     "10 to the paper width, 10 to 210)");
    test->add_option("--storage", o->storage, "ram or flash (default)")
        ->transform(storageValidator());
    test->add_flag("--utf8", o->utf8, "Send the text as UTF-8 instead of the printer code page");
    test->callback([&cli, o] { cli.action = [&cli, o] { return runTestPrint(cli, *o); }; });
});

}  // namespace vexa::cli
