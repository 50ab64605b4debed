#include <QApplication>

#include "app/vexa_app.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Vexa Label Utility");
    QApplication::setQuitOnLastWindowClosed(true);
    std::vector<std::string> args(argv, argv + argc);
    vexa::gui::VexaApp app(std::move(args));
    return app.exec();
}
