/*
 * Implements the helpers the diagnostic commands share: a list of corrected values that can be
 * reported, refused under --strict or turned into JSON; one common way to end without a result; a
 * SIGINT handler tied to one transport; a wait reporter; and a check for printable text.
 * StopOnInterrupt and stopJob share one atomic transport pointer. The constructor stores the
 * pointer and installs the handler, the handler reads it, and the destructor restores the default
 * action and then clears it.
 */
#include "tool_support.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <nlohmann/json.hpp>

#include "app/codepage.h"

namespace vexa::cli {

namespace {

// The transport a Ctrl+C stops (set and read lock-free; the handler only
// stores into its atomic flag).
std::atomic<device::Transport*> interruptible{nullptr};

// Runs as a signal handler. It loads the pointer once, so a transport that the destructor has
// already cleared is simply skipped.
extern "C" void stopJob(int) {
    if (device::Transport* t = interruptible.load())
        t->setStopRequested(true);
    ::signal(SIGINT, SIG_DFL);  // a second Ctrl+C ends the program
}

}  // namespace

void Adjustments::add(std::string name, std::string from, std::string to, std::string why) {
    items_.push_back({std::move(name), std::move(from), std::move(to), std::move(why)});
}

void Adjustments::report() const {
    for (const Adjustment& a : items_)
        std::cerr << a.name << ": " << a.from << " \u2192 " << a.to << " (" << a.why << ")"
                  << std::endl;
}

bool Adjustments::refuse(bool strict) const {
    // Without --strict, or with nothing corrected, the command goes on: nothing is printed and
    // false is returned.
    if (!strict || items_.empty())
        return false;
    for (const Adjustment& a : items_)
        std::cerr << a.name << ": " << a.from << " is refused (" << a.why
                  << "); --strict sends nothing the window would correct" << std::endl;
    return true;
}

nlohmann::ordered_json Adjustments::json() const {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Adjustment& a : items_)
        list.push_back({{"name", a.name}, {"from", a.from}, {"to", a.to}, {"why", a.why}});
    return list;
}

int endWithoutResult(const Cli& cli, int exitCode, const std::string& message) {
    if (!message.empty())
        std::cerr << message << std::endl;
    if (cli.opts.json) {
        nlohmann::ordered_json j;
        j["ok"] = false;
        j["error"] = {{"code", exitCode}, {"message", message}};
        std::cout << j.dump() << std::endl;
    }
    return exitCode;
}

StopOnInterrupt::StopOnInterrupt(device::Transport& t) {
    interruptible.store(&t);
    // Zero-initialised, so sa_flags is 0 and SA_RESTART is not set; a blocking call cut short by
    // the signal may therefore return EINTR.
    struct sigaction sa {};
    sa.sa_handler = stopJob;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
}

// The default action is restored before the pointer is cleared, so the handler cannot run against
// a transport that is going away.
StopOnInterrupt::~StopOnInterrupt() {
    ::signal(SIGINT, SIG_DFL);
    interruptible.store(nullptr);
}

device::JobWaits::Report waitReporter() {
    // When standard error is not a terminal, an empty Report is returned and the job's waits are
    // not shown.
    if (::isatty(STDERR_FILENO) == 0)
        return {};
    return [](const std::string& text) { std::cerr << text << std::endl; };
}

bool printableText(const std::string& bytes) {
    if (!app::isValidUtf8(bytes))
        return false;
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // Rejects C0 control bytes other than CR, LF and tab, and rejects DEL. C1 controls pass,
        // because in valid UTF-8 their bytes are all 0x80 or above.
        if ((u < 0x20 && c != '\r' && c != '\n' && c != '\t') || u == 0x7F)
            return false;
    }
    return true;
}

}  // namespace vexa::cli
