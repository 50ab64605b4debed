// Work that must not be cut off — a firmware transfer — holds an EndGuard
// while it runs. The end of the program (a signal such as Ctrl+C, the main
// window's close) asks it first: the guard asks the user and, when the work
// is to stop, stops it cleanly and ends the program once it has stopped.
#pragma once

#include <functional>

namespace vexa::gui {

class EndGuard {
  public:
    // `ask` answers whether the program may end now (GUI thread).
    explicit EndGuard(std::function<bool()> ask);
    ~EndGuard();
    EndGuard(const EndGuard&) = delete;
    EndGuard& operator=(const EndGuard&) = delete;

    // No guard, or the guard lets the program end now (GUI thread).
    static bool mayEnd();
    // Closes every window and ends the event loop, as an end signal does.
    static void endProgram();

  private:
    std::function<bool()> ask_;
    EndGuard* previous_;
};

}  // namespace vexa::gui
