// vexa-cli font-download FILE [--encoding gbk|big5|jis|euc|ascii]: the font
// download window's transfer.
#include <iostream>

#include "core_setup.h"
#include "download_support.h"
#include "downloads/font_download.h"
#include "downloads/transport_io.h"

namespace vexa::cli {

namespace {

// The encoding defaults to gbk. The option's check allows only the five listed names.
struct FontDownloadOptions {
    std::string file;
    std::string encoding = "gbk";
};

// The chosen file is checked before any session opens. A download session for FontDownload then
// carries the transfer.
int runFontDownload(Cli& cli, const FontDownloadOptions& o) {
    app::Context& ctx = startedContext(cli);
    // The encoding is dereferenced below; its name comes through the option's check.
    const auto encoding = downloads::fontEncodingFromName(o.encoding);
    // The window's file chooser takes files up to its limit; nothing is sent
    // for a file it would not take.
    if (const auto notice = downloads::checkChosenFontFile(ctx, o.file)) {
        NoticeOutput(cli.ui(), cli.opts.json).print({*notice});
        return kExitFailed;
    }
    auto s = openDownloadSession(cli, functions::DeviceAction::FontDownload);
    if (!s)
        return kExitFailed;
    downloads::TransportIo io(s->t());
    downloads::TransferControl control;
    downloads::FontDownloadResult r;
    {
        // The watch lives in an inner block, so it ends before any output below.
        const TransferWatch watch(control);
        r = downloads::downloadFont(ctx, io, o.file, *encoding, control);
    }
    if (r.outcome == downloads::FontDownloadOutcome::NotStarted)
        printLibraryDetail(s->t().tsplLibrary());
    NoticeOutput(cli.ui(), cli.opts.json).print(r.notices);
    if (cli.opts.json) {
        nlohmann::ordered_json j;
        j["command"] = "font-download";
        j["result"] = std::string(downloads::outcomeName(r.outcome));
        j["encoding"] = downloads::fontEncodingArgument(*encoding);
        j["packets_sent"] = r.packetsSent;
        if (r.fault != downloads::TransferFault::None)
            j["fault"] = std::string(downloads::faultName(r.fault));
        j["messages"] = noticesJson(r.notices);
        std::cout << j.dump() << std::endl;
    } else if (r.outcome == downloads::FontDownloadOutcome::Cancelled) {
        std::cerr << "stopped after " << r.packetsSent << " packets" << std::endl;
    }
    // Only Done exits with kExitOk.
    return r.outcome == downloads::FontDownloadOutcome::Done ? kExitOk : kExitFailed;
}

}  // namespace

VEXA_CLI_COMMAND(70, [](Cli& cli) {
    // The shared_ptr keeps the options alive in the deferred action, which runs after parsing.
    auto o = std::make_shared<FontDownloadOptions>();
    auto* cmd = cli.app().add_subcommand(
        "font-download",
        "Send a font file for one character encoding, as the font download "
        "window does (files up to 3,133,440 bytes)");
    cmd->fallthrough();
    cmd->add_option("FILE", o->file, "The font file")->required();
    cmd->add_option("--encoding", o->encoding, "gbk (default), big5, jis, euc or ascii")
        ->check(CLI::IsMember({"gbk", "big5", "jis", "euc", "ascii"}, CLI::ignore_case));
    cmd->callback([&cli, o] { cli.action = [&cli, o] { return runFontDownload(cli, *o); }; });
});

}  // namespace vexa::cli
