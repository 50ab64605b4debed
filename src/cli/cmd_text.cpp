// vexa-cli text KEY: the text of a language key as the windows read it.
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/profile.h"
#include "cli.h"
#include "core_setup.h"
#include "lang/language.h"

namespace vexa::cli {

namespace {

struct TextOptions {
    std::string key;
};

int runText(Cli& cli, const TextOptions& o) {
    app::Context& ctx = startedContext(cli);
    // windowText resolves the key in the chosen language, and an empty result is checked below.
    const std::string text = lang::windowText(ctx, o.key);
    if (text.empty()) {
        // An empty text is an answer only when some language has the key.
        const std::filesystem::path path = ctx.ini.pathOf(ctx.languageFileName);
        bool known = false;
        // Once a section has the key, known stays true, and the || skips the lookups in the
        // remaining sections.
        for (const auto& section : app::iniSections(path))
            known = known || app::iniHasKey(path, section, o.key);
        if (!known) {
            std::cerr << "No language of " << path.string() << " has the key " << o.key
                      << std::endl;
            return kExitFailed;
        }
    }
    if (cli.opts.json) {
        nlohmann::ordered_json j;
        j["key"] = o.key;
        // The id of the chosen language, so a reader knows which language gave the text.
        j["language"] = ctx.languageId;
        j["text"] = text;
        std::cout << j.dump(2) << std::endl;
    } else {
        std::cout << text << std::endl;
    }
    return kExitOk;
}

}  // namespace

VEXA_CLI_COMMAND(21, [](Cli& cli) {
    auto options = std::make_shared<TextOptions>();
    auto* sub = cli.app().add_subcommand(
        "text",
        "The text of a language key in the chosen language (Lang_All_/Lang_Pos_ keys "
        "as numbered texts, every other key from the language file)");
    sub->fallthrough();
    sub->add_option("KEY", options->key, "Language key, e.g. _Err_OpenPort")->required();
    sub->callback(
        [&cli, options] { cli.action = [&cli, options] { return runText(cli, *options); }; });
});

}  // namespace vexa::cli
