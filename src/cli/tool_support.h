// What the diagnostic commands (print-text, scan-test, send, rfid) share:
// the values they correct as the windows do, said and listed, with --strict
// to refuse a correction; one JSON document also when a command ends
// without a result; Ctrl+C as a stop at the job's next pause; the waits
// of a long job on standard error when it is a terminal.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

#include "cli.h"
#include "device/job_waits.h"
#include "device/transport.h"

namespace vexa::cli {

// A value a command corrected as its window would.
struct Adjustment {
    std::string name;  // the option or argument ("--width")
    std::string from;
    std::string to;
    std::string why;
};

class Adjustments {
  public:
    void add(std::string name, std::string from, std::string to, std::string why);
    bool empty() const { return items_.empty(); }
    // "NAME: old → new (why)" on standard error, one line each.
    void report() const;
    // With --strict: the corrections refused (each said), before anything
    // is sent. True when the command must end (exit 2).
    bool refuse(bool strict) const;
    // [{"name", "from", "to", "why"}].
    nlohmann::ordered_json json() const;

  private:
    std::vector<Adjustment> items_;
};

// The end of a command without a result: the message on standard error and,
// with --json, {"ok": false, "error": {"code": EXIT, "message": …}} on
// standard output. Returns the exit code.
int endWithoutResult(const Cli& cli, int exitCode, const std::string& message);

// While it lives, the first Ctrl+C asks the transport to stop (the job ends
// at its next pause and closes its port); a second one ends the program.
class StopOnInterrupt {
  public:
    explicit StopOnInterrupt(device::Transport& t);
    ~StopOnInterrupt();
    StopOnInterrupt(const StopOnInterrupt&) = delete;
    StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;
};

// What a job waits for, as a line on standard error when it is a terminal.
device::JobWaits::Report waitReporter();

// Whether bytes can be shown as they are: printable UTF-8 text (line
// breaks and tabs allowed).
bool printableText(const std::string& bytes);

}  // namespace vexa::cli
