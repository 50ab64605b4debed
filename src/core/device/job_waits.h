// The pauses of a long device job (a scan, repeated sending, an RFID job):
// each pause is cut into short slices, so that a job the user abandons ends
// at its next pause (the transport's stop flag), and a wait of a second or
// more tells its front end what it waits for, with the seconds left.
#pragma once

#include <functional>
#include <string>

#include "device/transport.h"

namespace vexa::device {

class JobWaits {
  public:
    // What the job is doing or waiting for, as the window's status line
    // shows it; called on the job's thread.
    using Report = std::function<void(const std::string& text)>;

    explicit JobWaits(Transport& t, Report report = {});

    // Waits `ms`. A text with "{0}" is reported with the whole seconds left
    // (rounded up) at the start and at every second; a text without it once.
    // False when the job was asked to stop, before or during the wait.
    bool pause(int ms, const std::string& text = {});
    // Reports a text without waiting (a text just reported is not repeated).
    void say(const std::string& text);
    // The job was asked to stop.
    bool stopped() const { return t_.stopRequested(); }
    Transport& transport() const { return t_; }

  private:
    Transport& t_;
    Report report_;
    std::string said_;
};

}  // namespace vexa::device
