/*
 * Guards form a stack through one file-level pointer: each new guard becomes current, and a guard
 * destroyed while current hands the place back to the one it displaced.
 */
#include "app/end_guard.h"

#include <QApplication>

namespace vexa::gui {

namespace {
EndGuard* current = nullptr;  // GUI thread only
}  // namespace

EndGuard::EndGuard(std::function<bool()> ask) : ask_(std::move(ask)), previous_(current) {
    current = this;
}

EndGuard::~EndGuard() {
    if (current == this)
        current = previous_;
}

bool EndGuard::mayEnd() {
    return !current || current->ask_();
}

void EndGuard::endProgram() {
    QApplication::closeAllWindows();
    QApplication::quit();
}

}  // namespace vexa::gui
