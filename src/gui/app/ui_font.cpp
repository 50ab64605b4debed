/*
 * Turns the context's language settings and printer selection into what windows show: the
 * interface font, texts from the language file or from the loaded texts, a printer's label and a
 * title that carries it, and the window icon. Each function reads the context and either returns a
 * value or changes the window it is given. Only the icon keeps state between calls.
 */
#include "app/ui_font.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>

#include "app/text_utils.h"

namespace vexa::gui {

QFont uiFont(const app::Context& ctx, const QFont& base) {
    QFont font = base;
    if (!ctx.uiFontName.empty())
        font.setFamily(QString::fromStdString(ctx.uiFontName));
    long long size = 0;
    // The size counts only when it parses and lies between 1 and 71; otherwise the base font's
    // size stays. For example, "12" gives 12 points, while "0" or "abc" keeps the base size.
    if (app::parseInt(ctx.uiFontSize, size) && size > 0 && size < 72)
        font.setPointSize(static_cast<int>(size));
    return font;
}

void applyUiFont(QWidget* form, const app::Context& ctx) {
    const QFont font = uiFont(ctx, form->font());
    // Every control of the window takes the window's font (a control that set
    // a font of its own would keep it; none of ours does).
    if (form->font() != font)
        form->setFont(font);
    // Labels size themselves to their text in that font.
    for (QLabel* label : form->findChildren<QLabel*>())
        if (!label->wordWrap())
            label->adjustSize();
}

QString formText(const app::Context& ctx, const std::string& key) {
    // Read from the language file on every call, unlike loadedText, which takes the texts the
    // context already holds.
    return QString::fromStdString(ctx.ini.readIniValue(ctx.languageFileName, ctx.languageId, key));
}

QString loadedText(const app::Context& ctx, const std::string& key) {
    return QString::fromStdString(ctx.text(key));
}

std::string textWithDetail(const app::Context& ctx, const std::string& key,
                           const std::string& detail) {
    return app::fillPlaceholder(ctx.text(key), "{0}", detail);
}

std::string printerLabel(const app::Context& ctx) {
    const auto& p = ctx.printer;
    // Example: name Office, model X1 and port USB1 give "Office (X1, USB1)". With no name, the
    // model becomes the label and is not repeated, giving "X1 (USB1)".
    std::string label = p.currentPrinterName.empty() ? p.currentModel : p.currentPrinterName;
    std::string detail;
    if (!p.currentModel.empty() && p.currentModel != label)
        detail = p.currentModel;
    if (!p.currentPort.empty())
        detail += (detail.empty() ? "" : ", ") + p.currentPort;
    return detail.empty() ? label : label + " (" + detail + ")";
}

QString titleWithPrinter(const QString& caption, const std::string& printer) {
    if (printer.empty())
        return caption;
    const QString who = QString::fromStdString(printer);
    // With an empty caption only the printer shows; otherwise an em dash joins the two.
    return caption.isEmpty() ? who : caption + QStringLiteral(" \u2014 ") + who;
}

void applyWindowIcon(QWidget* form, const app::Context& ctx) {
    const QString path = QString::fromStdString((ctx.iconsDir() / "icon.ico").string());
    // Cached by path across calls and windows, so the file is checked and loaded once per path. A
    // missing file leaves each window with the icon it had.
    static QIcon cached;
    static QString cachedPath;
    if (cachedPath != path) {
        cached = QFile::exists(path) ? QIcon(path) : QIcon();
        cachedPath = path;
    }
    if (!cached.isNull())
        form->setWindowIcon(cached);
}

}  // namespace vexa::gui
