// What the download commands (font-download, pictures, fonts) share: the
// printer check the main window's download buttons make before their windows
// open, the progress bar, Ctrl+C as a stop between two packets, and the
// messages as text or JSON.
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

#include "cli.h"
#include "device_session.h"
#include "downloads/notice.h"
#include "downloads/stored_files.h"
#include "downloads/stored_transfer.h"
#include "downloads/transfer.h"
#include "functions/device_actions.h"
#include "notice_output.h"

namespace vexa::cli {

// Checks the printer as the window's button does before the window opens
// (selection, port, command language; the port is closed again). False when
// that fails; its message is on standard error.
bool checkPrinterForWindow(DeviceSession& s, functions::DeviceAction action);
// The device session with that check made; null when either fails.
std::unique_ptr<DeviceSession> openDownloadSession(Cli& cli, functions::DeviceAction action);

// Shows a transfer's progress as a bar on standard error while it runs, when
// standard error is a terminal (nothing otherwise), and makes the first
// Ctrl+C a stop between two packets (a second one ends the program).
class TransferWatch {
  public:
    explicit TransferWatch(downloads::TransferControl& control);
    ~TransferWatch();
    TransferWatch(const TransferWatch&) = delete;
    TransferWatch& operator=(const TransferWatch&) = delete;

  private:
    void draw(const downloads::TransferProgress& p);
    downloads::TransferControl& control_;
    bool terminal_ = false;
    int lastWidth_ = -1;
};

// The messages of a download for its JSON answer (printed with NoticeOutput).
nlohmann::ordered_json noticesJson(const downloads::Notices& notices);

// Reports a stored download (a picture or a font library) as the command
// `command` and returns its exit status; `listKey` names the printer's list
// in the JSON answer ("pictures", "fonts").
int reportStoredDownload(Cli& cli, DeviceSession& s, const downloads::StoredDownloadResult& r,
                         const std::string& command, const std::string& listKey);

// "ram" / "flash".
std::string storageName(downloads::Storage storage);
nlohmann::ordered_json entriesJson(const std::vector<downloads::StoredEntry>& entries);
// One line per entry: "flash logo.GRF".
void printEntries(const std::vector<downloads::StoredEntry>& entries);

// Validator and transform for --storage (ram, flash; any case).
CLI::Validator storageValidator();

}  // namespace vexa::cli
