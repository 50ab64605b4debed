// applyUiFont: gives a window and all its controls the interface font of the
// current language (font name and size from the language file).
#pragma once

#include <QWidget>

#include "app/context.h"

namespace vexa::gui {

QFont uiFont(const app::Context& ctx, const QFont& base);
void applyUiFont(QWidget* form, const app::Context& ctx);

// The text of a key as the windows read it: readIniValue(languageFileName,
// languageId, key) on the language file.
QString formText(const app::Context& ctx, const std::string& key);
// A text loaded at start (common keys, numbered texts).
QString loadedText(const app::Context& ctx, const std::string& key);
// A loaded text with "{0}" replaced by detail ("Connecting to {0} …").
std::string textWithDetail(const app::Context& ctx, const std::string& key,
                           const std::string& detail);

// The printer a window works with, as its title and questions name it:
// "name (model, port)", the model left out when it is the name. Read while
// the device worker is idle (the selection writes the printer state).
std::string printerLabel(const app::Context& ctx);
// A sub-window's title: its own caption, then the printer it talks to.
QString titleWithPrinter(const QString& caption, const std::string& printer);

// The window icon, icons/icon.ico beside the program (none when missing).
void applyWindowIcon(QWidget* form, const app::Context& ctx);

}  // namespace vexa::gui
