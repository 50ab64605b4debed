#include <QApplication>

#include <cstdlib>

#include "app/vexa_app.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Vexa Label Utility");
    QApplication::setQuitOnLastWindowClosed(true);
    std::vector<std::string> args(argv, argv + argc);
    // VEXA_FILES_DIR names another data folder (the demo uses one of its own).
    const char* files = std::getenv("VEXA_FILES_DIR");
    vexa::gui::VexaApp app(std::move(args), {}, files ? files : "");
    return app.exec();
}
