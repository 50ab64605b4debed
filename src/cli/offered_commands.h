// Which commands stand for which function button of the main window, so that
// `model` can list what a model offers and a device command can say when the
// model's catalogue entry does not show its button.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexa::app {
class Context;
}

namespace vexa::cli {

struct ButtonCommand {
    const char* button;      // object name of the main window's button
    const char* command;     // the command line that does its work
    const char* words;       // what the button does, in words ("font download")
    const char* captionKey;  // the language key of the button's caption
};

// Every button that a command stands for, in the main window's order.
const std::vector<ButtonCommand>& buttonCommands();
// The button of a top-level command ("pictures" -> "Button2"), or of
// "action NAME" given as the whole path; empty when none.
std::string buttonOfCommand(std::string_view command);
// The row of a button; null when no command stands for it.
const ButtonCommand* buttonCommand(std::string_view button);

// A one-line note on standard error when the selected model's catalogue entry
// does not show `button` ("the catalogue offers no font download for WQ336;
// sending anyway"). The command then goes on: the catalogue may not know the
// model yet.
void noteIfNotOffered(app::Context& ctx, std::string_view button);

}  // namespace vexa::cli
