// vexa-cli pictures list|space|download|print|delete|delete-all|convert: the
// stored-pictures window's actions, and the picture conversion on its own.
#include <algorithm>
#include <iostream>

#include "app/file_messages.h"
#include "core_setup.h"
#include "download_support.h"
#include "downloads/picture_download.h"
#include "downloads/transport_io.h"
#include "imaging/picture_reader.h"
#include "stored_commands.h"

namespace vexa::cli {

namespace {

// Passed whole to the shared list, space, delete and delete-all runners; its window also picks the
// session for download and the printer check for print.
const StoredKindCommands kPictures{downloads::StoredKind::Pictures,
                                   functions::DeviceAction::FileManagement, "pictures"};

// One instance backs every pictures subcommand, and exactly one subcommand runs per call, so each
// run function reads only fields its own options filled. magnify and storage hold text and are
// parsed where they are used.
struct PictureOptions {
    std::string file, out, name;
    std::string magnify = "1.0";
    std::string storage = "flash";
    bool dither = false;
    bool plain = false;
    // Left empty unless --dpi is given; runConvert sets a width limit only then.
    std::optional<int> dpi;
    // Empty when --position is not given; runPrint then sends 0 on models that take a position.
    std::optional<long long> position;
};

// Dither is tested before plain, and with neither set the mid-grey threshold is used. --plain
// excludes --dither on the command line, so at most one of them is set here.
downloads::MonoMode monoMode(const PictureOptions& o) {
    if (o.dither)
        return downloads::MonoMode::Dither;
    if (o.plain)
        return downloads::MonoMode::Plain;
    return downloads::MonoMode::Threshold;
}

// A name storageFromName does not know falls back to flash, the same default as the --storage
// options.
downloads::Storage storageOf(const PictureOptions& o) {
    return downloads::storageFromName(o.storage).value_or(downloads::Storage::Flash);
}

// The file choice is checked without a session. Then a session opens for the pictures window and
// the space of the chosen storage is asked. Only after that is the picture sent.
int runDownload(Cli& cli, const PictureOptions& o) {
    app::Context& ctx = startedContext(cli);
    // The name and the file are checked before anything is sent.
    if (const auto notice = downloads::checkStoredFileChoice(ctx, o.file)) {
        // The notice is printed as a list of one; nothing is open yet, so there is no library
        // detail to add.
        NoticeOutput(cli.ui(), cli.opts.json).print({*notice});
        return kExitFailed;
    }
    // An empty session ends the command with a failure and no further output here.
    auto s = openDownloadSession(cli, kPictures.window);
    if (!s)
        return kExitFailed;
    downloads::TransportIo io(s->t());
    const downloads::Storage storage = storageOf(o);
    // The window's space query, then its download with the remaining capacity.
    const downloads::SpaceResult space = downloads::showSpace(ctx, io, storage);
    NoticeOutput(cli.ui(), cli.opts.json).print(space.notices);
    // A space query that could not open the port stops the download, and the library's own detail
    // is printed after the notices.
    if (!space.opened) {
        printLibraryDetail(s->t().tsplLibrary());
        return kExitFailed;
    }
    downloads::PictureDownloadRequest request;
    request.path = o.file;
    // The text already passed the --magnify validator, so the default-constructed value is only a
    // fallback.
    request.magnification =
        downloads::magnificationFromText(o.magnify).value_or(downloads::Magnification{});
    request.storage = storage;
    request.mode = monoMode(o);
    // A capacity goes with the request only when the space answer was read; otherwise
    // remainingCapacity stays unset.
    if (space.space.ok)
        request.remainingCapacity = space.space.remaining;
    imaging::QtPictureReader reader;
    downloads::TransferControl control;
    downloads::StoredDownloadResult r;
    {
        // The watch is scoped to the transfer alone, so it is destroyed before the result is
        // reported.
        const TransferWatch watch(control);
        r = downloads::downloadPicture(ctx, io, reader, request, control);
    }
    // space.ok tells the report whether the remaining capacity was known.
    return reportStoredDownload(cli, *s, r, "pictures download", "pictures", space.space.ok);
}

// The checks run in this order: the name, then the session, the model's position rule and the
// window's printer check, then the stored list. Only after all of them is the print sent.
int runPrint(Cli& cli, const PictureOptions& o) {
    // A name refuseUnsendableName rejects ends here with its own exit code, before any session
    // starts.
    if (const int refused = refuseUnsendableName(cli, o.name); refused != kExitOk)
        return refused;
    auto s = startDeviceSession(cli);
    if (!s)
        return kExitFailed;
    app::Context& ctx = *s->ctx;
    // The print position belongs to the window of the DLFile_KT models.
    const bool positioned = downloads::usesPrintPosition(ctx);
    // A position given for a model without one is a usage error; it is not quietly dropped.
    if (o.position && !positioned) {
        std::cerr << "--position: model " << ctx.printer.currentModel
                  << " prints stored pictures without a position (it is not in DLFile_KT)"
                  << std::endl;
        return kExitUsage;
    }
    if (!checkPrinterForWindow(*s, kPictures.window))
        return kExitFailed;
    // That window's position field starts at "0".
    std::optional<std::string> position;
    // On positioned models the field is always filled, with 0 when --position is absent; on other
    // models it stays empty.
    if (positioned)
        position = std::to_string(o.position.value_or(0));
    downloads::TransportIo io(s->t());
    // The window prints from its list: the list is read first, and a name it
    // does not hold is not sent. A list that cannot be read leaves the
    // question open: the print is sent, and said to be sent, not printed.
    const downloads::StoredListResult listed =
        downloads::listStored(ctx, io, downloads::StoredKind::Pictures);
    // The list counts as read only when the port opened and entries came back. A list that was
    // read but is empty refuses every name.
    const bool listRead = listed.opened && listed.entries.has_value();
    if (listRead) {
        const auto& entries = *listed.entries;
        // Exact string comparison with each listed name; the storage is not part of the name.
        const bool stored = std::any_of(entries.begin(), entries.end(),
                                        [&](const auto& e) { return e.name == o.name; });
        if (!stored) {
            std::string names;
            // Each entry becomes NAME (storage), joined by a comma and space. An empty list leaves
            // names empty, and the message then says the printer holds none.
            for (const auto& e : entries)
                names += (names.empty() ? "" : ", ") + e.name + " (" + storageName(e.storage) + ")";
            std::cerr << "pictures print: the printer holds no picture named '" << o.name << "'; "
                      << (names.empty() ? std::string("it holds none") : "it holds " + names)
                      << " (see 'vexa-cli pictures list')" << std::endl;
            // The error code sets this refusal apart from the other failures of the command.
            cli.errorCode = "not-stored";
            return kExitFailed;
        }
    }
    const downloads::PrintResult r = downloads::printStoredPicture(ctx, io, o.name, position);
    NoticeOutput(cli.ui(), cli.opts.json).print(r.notices);
    // Only a print that could not open the port adds the library detail to the notices already
    // printed.
    if (!r.opened)
        printLibraryDetail(s->t().tsplLibrary());
    // A sent print is qualified only when the list was not read, because a read list has already
    // shown that the name is stored.
    if (r.sent && !listRead)
        std::cerr << "pictures print: the print of '" << o.name
                  << "' was sent; the stored pictures could not be listed, so whether the "
                     "printer holds it is not known"
                  << std::endl;
    if (cli.opts.json) {
        nlohmann::ordered_json j;
        j["command"] = "pictures print";
        j["name"] = o.name;
        j["sent"] = r.sent;
        // listed tells JSON readers whether the name was checked against the printer's list.
        j["listed"] = listRead;
        if (position)
            j["position"] = *position;
        j["messages"] = noticesJson(r.notices);
        std::cout << j.dump() << std::endl;
    }
    // The exit code follows whether the print was sent.
    return r.sent ? kExitOk : kExitFailed;
}

// Needs no printer: it uses only the started context, for its texts, and the picture reader.
int runConvert(Cli& cli, const PictureOptions& o) {
    app::Context& ctx = startedContext(cli);
    downloads::ConversionOptions options;
    options.magnification =
        downloads::magnificationFromText(o.magnify).value_or(downloads::Magnification{});
    options.mode = monoMode(o);
    // Without --dpi, maxWidth keeps the default ConversionOptions gives it, which the --dpi help
    // describes as no width limit.
    if (o.dpi)
        options.maxWidth = downloads::maxPictureWidth(*o.dpi);
    imaging::QtPictureReader reader;
    const downloads::Conversion c = downloads::convertPicture(reader, o.file, options);
    if (c.status != downloads::ConversionStatus::Ok) {
        // A folder, a pipe or a device is said to be one, not to be missing.
        NoticeOutput(cli.ui(), cli.opts.json).print({downloads::conversionNotice(ctx, o.file, c)});
        // A picture that is too wide also gets its width printed against the limit, e.g. (1400
        // dots wide, 1248 at most) for --dpi 300.
        if (c.status == downloads::ConversionStatus::TooWide)
            std::cerr << "(" << c.size.width << " dots wide, " << options.maxWidth << " at most)"
                      << std::endl;
        return kExitFailed;
    }
    std::string png, error;
    // The PNG is encoded in memory first, so a failed encoding leaves OUT untouched.
    if (!imaging::encodeBitmapPng(c.bitmap, png, error)) {
        std::cerr << o.out << ": " << error << std::endl;
        return kExitFailed;
    }
    // Only a file or a new name is written: /dev/null, a pipe or a folder
    // named as OUT stays what it is.
    if (const app::FileWrite written = app::replaceFile(o.out, png); !written) {
        std::cerr << app::fileWriteText(ctx, written) << std::endl;
        return kExitFailed;
    }
    if (cli.opts.json) {
        nlohmann::ordered_json j;
        j["command"] = "pictures convert";
        j["width"] = c.bitmap.width;
        j["height"] = c.bitmap.height;
        // bytes is the size of the bitmap as downloaded, as the text line below says, not the size
        // of the PNG.
        j["bytes"] = c.bitmap.byteCount();
        j["file"] = o.out;
        std::cout << j.dump() << std::endl;
    } else {
        std::cout << o.out << ": " << c.bitmap.width << " x " << c.bitmap.height << " dots, "
                  << c.bitmap.byteCount() << " bytes as downloaded" << std::endl;
    }
    return kExitOk;
}

// An empty string means the value is accepted, which is how CLI11 validators report success. The
// second argument is the description shown in the help.
CLI::Validator magnificationValidator() {
    return CLI::Validator(
        [](std::string& value) {
            return downloads::magnificationFromText(value)
                       ? std::string()
                       : std::string("expected 1.0, 1.5, 2.0, 2.5 or 3.0");
        },
        "1.0|1.5|2.0|2.5|3.0");
}

// Shared by download and convert, so both take the same conversion choices into the same
// PictureOptions fields.
void addConversionOptions(CLI::App* cmd, PictureOptions& o) {
    cmd->add_option("--magnify", o.magnify, "Magnification: 1.0 (default), 1.5, 2.0, 2.5, 3.0")
        ->check(magnificationValidator());
    auto* dither = cmd->add_flag("--dither", o.dither,
                                 "Floyd-Steinberg dithering (photographs) instead of the "
                                 "mid-grey threshold");
    // excludes makes --plain together with --dither a parse error.
    cmd->add_flag("--plain", o.plain, "Only white stays white (the plain two-colour copy)")
        ->excludes(dither);
}

}  // namespace

// The shared_ptr keeps the one PictureOptions alive after setup returns, because the callbacks and
// actions hold copies of it.
VEXA_CLI_COMMAND(71, [](Cli& cli) {
    auto o = std::make_shared<PictureOptions>();
    auto* group = cli.app().add_subcommand(
        "pictures", "Pictures stored in the printer, as the file management window keeps them");
    // fallthrough lets options the subcommand does not know be tried on the parent, so global
    // options may follow the subcommand.
    group->fallthrough();
    // Exactly one of the subcommands below must be given.
    group->require_subcommand(1);

    auto* list = group->add_subcommand("list", "The stored pictures: storage and name");
    // Each callback only chooses cli.action, and the work runs later when that action is called.
    // cli is captured by reference, so it must outlive both.
    list->callback([&cli] { cli.action = [&cli] { return runStoredList(cli, kPictures); }; });

    auto* space = group->add_subcommand("space", "Used and free bytes of a storage");
    // As a transform, the validator's result replaces the typed text in o->storage.
    space->add_option("--storage", o->storage, "ram or flash (default)")
        ->transform(storageValidator());
    space->callback([&cli, o] {
        cli.action = [&cli, o] { return runStoredSpace(cli, kPictures, storageOf(*o)); };
    });

    auto* download = group->add_subcommand(
        "download", "Convert a picture (.bmp .jpg .png .gif) and store it in the printer");
    download->add_option("FILE", o->file, "The picture")->required();
    addConversionOptions(download, *o);
    download->add_option("--storage", o->storage, "ram or flash (default)")
        ->transform(storageValidator());
    download->callback([&cli, o] { cli.action = [&cli, o] { return runDownload(cli, *o); }; });

    auto* print = group->add_subcommand("print", "Print a stored picture");
    // The name alone; runPrint compares it with the names in the stored list.
    print->add_option("NAME", o->name, "The name as listed (without storage)")->required();
    print->add_option("--position", o->position,
                      "Print position (models in DLFile_KT only; default 0 there)");
    print->callback([&cli, o] { cli.action = [&cli, o] { return runPrint(cli, *o); }; });

    auto* del = group->add_subcommand("delete", "Delete a stored picture");
    del->add_option("NAME", o->name, "The name as listed (without storage)")->required();
    del->add_option("--storage", o->storage, "ram or flash (default)")
        ->transform(storageValidator());
    del->callback([&cli, o] {
        cli.action = [&cli, o] { return runStoredDelete(cli, kPictures, o->name, storageOf(*o)); };
    });

    auto* delAll = group->add_subcommand("delete-all", "Delete every stored picture");
    delAll->callback(
        [&cli] { cli.action = [&cli] { return runStoredDeleteAll(cli, kPictures); }; });

    auto* convert = group->add_subcommand(
        "convert", "Write the printer bitmap of a picture as a 1-bit PNG (no printer needed)");
    convert->add_option("FILE", o->file, "The picture")->required();
    convert->add_option("OUT", o->out, "The PNG to write")->required();
    addConversionOptions(convert, *o);
    // Only 203 and 300 are accepted, and maxPictureWidth turns the choice into the width limit.
    convert
        ->add_option("--dpi", o->dpi,
                     "The printer's resolution: 300 allows 1248 dots, "
                     "any other 864 (default: no width limit)")
        ->check(CLI::IsMember({203, 300}));
    convert->callback([&cli, o] { cli.action = [&cli, o] { return runConvert(cli, *o); }; });
});

}  // namespace vexa::cli
