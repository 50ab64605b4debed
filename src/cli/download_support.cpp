/*
 * Shared support for the download commands: opening a device session after the window's printer
 * check, a progress bar and Ctrl+C stop around a transfer, and turning a stored download's result
 * into notices, an optional JSON answer and an exit status. TransferWatch installs its progress
 * callback and SIGINT handler in its constructor and removes both in its destructor, so it must
 * live exactly as long as the transfer it watches. The signal handler reaches that transfer only
 * through the file-scope atomic pointer, which the watch sets and clears.
 */
#include "download_support.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <iostream>

#include "app/text_utils.h"

namespace vexa::cli {

namespace {

// The transfer a Ctrl+C stops (a lock-free atomic: set from the handler).
std::atomic<downloads::TransferControl*> stoppable{nullptr};

// With no watched transfer (null pointer) the first Ctrl+C only restores the default action.
extern "C" void stopTransfer(int) {
    if (downloads::TransferControl* c = stoppable.load())
        c->requestCancel();
    ::signal(SIGINT, SIG_DFL);  // a second Ctrl+C ends the program
}

}  // namespace

// Only an OpenFailed outcome prints anything here; any other outcome that is not OpenWindow
// returns false without a message.
bool checkPrinterForWindow(DeviceSession& s, functions::DeviceAction action) {
    const functions::ActionResult r = functions::runDeviceAction(s.t(), s.row, action);
    if (r.outcome == functions::ActionOutcome::OpenFailed) {
        app::showNotices(s.ctx->ui(), r.notices);
        printLibraryDetail(s.t().tsplLibrary());
    }
    return r.outcome == functions::ActionOutcome::OpenWindow;
}

// When the check fails the session, with its lock, is destroyed before null is returned.
std::unique_ptr<DeviceSession> openDownloadSession(Cli& cli, functions::DeviceAction action) {
    auto s = startDeviceSession(cli);
    if (!s || !checkPrinterForWindow(*s, action))
        return nullptr;
    return s;
}

TransferWatch::TransferWatch(downloads::TransferControl& control) : control_(control) {
    // The bar redraws with a carriage return, which only makes sense on a terminal; the Ctrl+C
    // stop is installed either way.
    terminal_ = ::isatty(STDERR_FILENO) != 0;
    if (terminal_)
        control_.onProgress = [this](const downloads::TransferProgress& p) { draw(p); };
    // The pointer is published before the handler is installed, so a signal arriving right after
    // finds the control.
    stoppable.store(&control_);
    struct sigaction sa {};
    sa.sa_handler = stopTransfer;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
}

TransferWatch::~TransferWatch() {
    ::signal(SIGINT, SIG_DFL);
    stoppable.store(nullptr);
    // The callback captures this, so it must not outlive the watch.
    control_.onProgress = nullptr;
    // A closing newline only when a bar was drawn, so the next output starts on its own line.
    if (terminal_ && lastWidth_ >= 0)
        std::cerr << std::endl;
}

void TransferWatch::draw(const downloads::TransferProgress& p) {
    constexpr int kBar = 30;
    // Clamping to 1 avoids division by zero when packetCount is 0. Example: 45 of 120 packets
    // gives 45 * 30 / 120 = 11 filled cells.
    const long long total = std::max<long long>(p.packetCount, 1);
    const int filled = static_cast<int>(std::min<long long>(kBar, p.packetsSent * kBar / total));
    // An unchanged width is skipped, except on the last packet and every 16th, so the count still
    // moves.
    if (filled == lastWidth_ && p.packetsSent != p.packetCount && p.packetsSent % 16 != 0)
        return;
    lastWidth_ = filled;
    std::cerr << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
              << std::string(static_cast<std::size_t>(kBar - filled), ' ') << "] " << p.packetsSent
              << "/" << p.packetCount << " packets" << std::flush;
}

nlohmann::ordered_json noticesJson(const downloads::Notices& notices) {
    auto list = nlohmann::ordered_json::array();
    for (const downloads::Notice& n : notices) {
        nlohmann::ordered_json j;
        j["kind"] = std::string(downloads::noticeKindName(n.kind));
        j["key"] = n.key;
        j["text"] = n.text;
        list.push_back(std::move(j));
    }
    return list;
}

std::string storageName(downloads::Storage storage) {
    // Any storage other than Ram is named flash.
    return storage == downloads::Storage::Ram ? "ram" : "flash";
}

nlohmann::ordered_json entriesJson(const std::vector<downloads::StoredEntry>& entries) {
    auto list = nlohmann::ordered_json::array();
    for (const downloads::StoredEntry& e : entries) {
        nlohmann::ordered_json j;
        j["storage"] = storageName(e.storage);
        j["name"] = e.name;
        list.push_back(std::move(j));
    }
    return list;
}

int reportStoredDownload(Cli& cli, DeviceSession& s, const downloads::StoredDownloadResult& in,
                         const std::string& command, const std::string& listKey,
                         bool freeSpaceReported) {
    downloads::StoredDownloadResult r = in;
    // The core says when the space query went unanswered; a reply without
    // figures is said here.
    const bool noFigures =
        !freeSpaceReported && r.outcome == downloads::StoredDownloadOutcome::NoSpace;
    const bool spaceUnknown =
        noFigures || r.outcome == downloads::StoredDownloadOutcome::NoSpaceAnswer;
    if (noFigures) {
        for (downloads::Notice& n : r.notices)
            if (n.key == "mNoSP")
                n.text = command +
                         ": the printer did not report its free space, so nothing was "
                         "sent (see what 'vexa-cli " +
                         listKey + " space' answers, or check the connection)";
    }
    if (r.outcome == downloads::StoredDownloadOutcome::OpenFailed)
        printLibraryDetail(s.t().tsplLibrary());
    NoticeOutput(cli.ui(), cli.opts.json).print(r.notices);
    if (cli.opts.json) {
        nlohmann::ordered_json j;
        j["command"] = command;
        j["result"] = std::string(downloads::outcomeName(r.outcome));
        j["stored_name"] = r.storedName;
        // The name as the list shows it and print and delete take it.
        j["name"] = r.storedName.size() > 2 && r.storedName[1] == '_' ? r.storedName.substr(2)
                                                                      : r.storedName;
        j["bytes"] = r.dataSize;
        j["packets"] = r.packetCount;
        j["packets_sent"] = r.packetsSent;
        if (r.fault != downloads::TransferFault::None)
            j["fault"] = std::string(downloads::faultName(r.fault));
        if (r.entries)
            j[listKey] = entriesJson(*r.entries);
        // The key appears only when the space is unknown; it is omitted otherwise.
        if (spaceUnknown)
            j["free_space_reported"] = false;
        if (r.space) {
            j["remaining"] = r.space->remaining;
            j["used"] = r.space->used;
        }
        j["messages"] = noticesJson(r.notices);
        std::cout << j.dump() << std::endl;
    }
    // Every outcome other than Done gives kExitFailed.
    return r.outcome == downloads::StoredDownloadOutcome::Done ? kExitOk : kExitFailed;
}

void printEntries(const std::vector<downloads::StoredEntry>& entries) {
    for (const downloads::StoredEntry& e : entries)
        std::cout << storageName(e.storage) << " " << e.name << "\n";
    std::cout << std::flush;
}

CLI::Validator storageValidator() {
    return CLI::Validator(
        [](std::string& value) {
            // An empty returned string accepts the value; the value is then lowercased, so "RAM"
            // becomes "ram".
            if (!downloads::storageFromName(value))
                return std::string("expected ram or flash");
            value = app::toLowerAscii(value);
            return std::string();
        },
        "ram|flash");
}

}  // namespace vexa::cli
