// What the two windows of files stored in the printer share — the pictures
// (file management, TfrmDLFile) and the font libraries (font management,
// TfrmDLF): a file chosen and downloaded into the printer's storage, with a
// progress line and a download button whose caption is the state; the list
// of the stored files with "delete one" and "delete all"; the storage
// selector and the space line. Every device action runs on the device
// worker, one at a time; the download is stopped between two packets by its
// button. The two windows add their own controls, arrange the window and
// say what their download sends.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/context.h"
#include "device/transport.h"
#include "downloads/download_support.h"
#include "downloads/stored_files.h"
#include "downloads/stored_transfer.h"
#include "downloads/transfer.h"
#include "downloads/transport_io.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace vexa::gui {

class DeviceWorker;
class TransferProgressPoller;

// What tells the two windows apart: their object names, the files they store
// and the few rules in which they differ.
struct StoredFilesKind {
    downloads::StoredKind stored;
    const char* window;
    // Object names of the shared controls.
    const char* filePath;    // the chosen file (read-only)
    const char* chooseFile;  // "..."
    const char* download;    // download / stop
    const char* progress;    // the progress bar
    const char* space;       // the space line
    const char* storage;     // the storage selector
    const char* deleteOne;
    const char* deleteAll;
    const char* fileFilter;  // of the file chooser
    QSize listSize;          // the smallest list
    // Stopping a running download hides the progress line.
    bool stopHidesProgress;
    // "Delete one" with no row selected still asks the core (which answers
    // with its reminder) instead of doing nothing.
    bool deleteWithoutSelection;
    // The questions before a delete: one file ({0} its name, {1} the
    // printer), every listed file ({0} how many, {1} the printer).
    const char* askDeleteOne;
    const char* askDeleteAll;
};

class StoredFilesWindow : public QDialog {
    Q_OBJECT
  public:
    ~StoredFilesWindow() override;

    // The download button's caption is the state: the download text when
    // Idle; the stop text while a download is prepared or runs (Running)
    // and, after a failure, until the button is pressed (Halted).
    using DownloadState = downloads::DownloadState;
    DownloadState downloadState() const { return state_; }
    bool downloadCaptionIsCancel() const { return state_ != DownloadState::Idle; }
    // Device work of this window is queued or running.
    bool working() const { return jobs_.pending() > 0; }
    int actionsDone() const { return jobs_.finished(); }
    // None until the printer answered a space query.
    std::optional<long long> remainingCapacity() const { return remaining_; }

    // The chooser's answer: a name that cannot be stored is refused with its
    // message and the previous choice kept.
    void chooseFile(const QString& path);
    // The "..." button: the file chooser.
    void chooseFileClicked();
    // The download button: starts a download, stops the running one, or
    // after a failure only restores its caption.
    void downloadClicked();
    // Lists the stored files again.
    void listStoredFiles();
    // Deletes the selected stored file, or every listed one.
    void deleteSelected();
    void deleteAll();

  signals:
    // A device action of the window ended (its messages are being shown).
    void actionFinished();

  protected:
    StoredFilesWindow(const StoredFilesKind& kind, app::Context& ctx, device::Transport& transport,
                      DeviceWorker& worker, QWidget* parent);

    // The download the button starts, as one job on the worker (the control
    // stops it between two packets); none when the click does nothing (the
    // window has said why, if anything).
    using DownloadJob = std::function<downloads::StoredDownloadResult(downloads::TransportIo&,
                                                                      downloads::TransferControl&)>;
    virtual std::optional<DownloadJob> prepareDownload() = 0;
    // Whether a download that ended so keeps the stop caption until pressed.
    virtual bool haltsOn(downloads::StoredDownloadOutcome outcome) const = 0;
    // Enables the window's own controls (idle: no device work anywhere).
    virtual void enableOwnControls(bool idle) = 0;

    // Runs `job(io)` on the worker on a connection of its own, then
    // `done(result)` while the window exists.
    template <typename Job, typename Done>
    void runOnPrinter(Job job, Done done);

    // The shared texts (the window's own first, then these).
    void loadSharedTexts();
    void showList(const std::vector<downloads::StoredEntry>& entries);
    void showSpace(const downloads::SpaceInfo& space);
    void showNotices(const downloads::Notices& notices);
    // The selected row of the list, or -1.
    int selectedRow() const;
    const std::vector<downloads::StoredEntry>& entries() const { return entries_; }
    void updateEnabled();
    // Closing while a download runs asks whether to stop it first.
    void reject() override;
    // The printer the window works with, as its title and questions name it.
    const std::string& printer() const { return printer_; }

    app::Context& ctx_;
    DeviceWorker& worker_;
    // Texts read when the window is shown.
    QString ramCaption_, flashCaption_;

    QLineEdit* filePath_;
    QPushButton* chooseFileButton_;
    QPushButton* downloadButton_;
    QProgressBar* progressBar_;
    QLabel* progressCaption_;  // lblProgressInfo_F
    QLabel* packetsSent_;      // Label1
    QLabel* packetCount_;      // Label2 ("of {1} KB")
    QLabel* spaceLine_;
    QComboBox* storage_;
    QTreeWidget* storedList_;  // lvFonts
    QPushButton* deleteOneButton_;
    QPushButton* deleteAllButton_;

  private:
    // Asks before a delete; false: nothing is deleted.
    bool confirmDelete(const std::vector<downloads::StoredEntry>& going, bool all);
    void startDownload(DownloadJob job);
    void downloadFinished(const downloads::StoredDownloadResult& result);
    void showProgress(const downloads::TransferProgress& p);
    void setProgressVisible(bool visible);

    const StoredFilesKind& kind_;
    device::Transport& transport_;
    std::shared_ptr<downloads::TransferControl> control_;
    TransferProgressPoller* poller_ = nullptr;
    DownloadState state_ = DownloadState::Idle;
    bool transferring_ = false;
    WindowJobs jobs_;
    std::optional<long long> remaining_;           // from the last space query
    std::vector<downloads::StoredEntry> entries_;  // the rows of the list
    QString downloadText_, stopText_;
    std::string totalTemplate_;
    std::string printer_;
};

template <typename Job, typename Done>
void StoredFilesWindow::runOnPrinter(Job job, Done done) {
    device::Transport* t = &transport_;
    jobs_.run(
        [t, job = std::move(job)] {
            downloads::TransportIo io(*t);
            return job(io);
        },
        std::move(done), ctx_.text("_Busy_Working"));
}

}  // namespace vexa::gui
