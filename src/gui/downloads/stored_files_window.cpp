/*
 * Implements the part the stored-files windows share: it builds the common controls, runs every
 * device action (list, delete one, delete all, download) as a job through runOnPrinter, and
 * applies each result back on the window. A download is prepared by the subclass in
 * prepareDownload and started with a reset TransferControl that the job shares. A poller feeds
 * showProgress while it runs, and downloadFinished settles the state through haltsOn. state_
 * (Idle, Running, Halted) and transferring_ together decide the download button's caption and, in
 * updateEnabled, whether it can be pressed. Deletes ask their question before any job is queued.
 */
#include "downloads/stored_files_window.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

#include "app/device_worker.h"
#include "app/text_utils.h"
#include "app/ui_font.h"
#include "downloads/shared_steps.h"

namespace vexa::gui {

namespace {

// Creates a child of parent carrying the given object name; most names come from the kind.
template <typename W>
W* make(QWidget* parent, const char* name) {
    auto* w = new W(parent);
    w->setObjectName(name);
    return w;
}

}  // namespace

StoredFilesWindow::StoredFilesWindow(const StoredFilesKind& kind, app::Context& ctx,
                                     device::Transport& transport, DeviceWorker& worker,
                                     QWidget* parent)
    : QDialog(parent),
      ctx_(ctx),
      worker_(worker),
      kind_(kind),
      transport_(transport),
      control_(std::make_shared<downloads::TransferControl>()),
      jobs_(
          this, worker, [this] { updateEnabled(); }, [this] { emit actionFinished(); }) {
    // The kind's window name is set first; a subclass may set another object name afterwards.
    setObjectName(kind.window);
    // Opened while the worker is idle: the selection's printer stands.
    printer_ = printerLabel(ctx);
    // Made in the order of the windows' tab chain.
    storage_ = make<QComboBox>(this, kind.storage);
    // Disabled here, so the user does not choose the storage in this window; code sets its index
    // instead, as the pictures window does when shown.
    storage_->setEnabled(false);
    filePath_ = make<QLineEdit>(this, kind.filePath);
    filePath_->setReadOnly(true);
    filePath_->setMinimumWidth(300);
    chooseFileButton_ = make<QPushButton>(this, kind.chooseFile);
    chooseFileButton_->setText("...");
    chooseFileButton_->setFixedWidth(36);
    downloadButton_ = make<QPushButton>(this, kind.download);
    progressBar_ = make<QProgressBar>(this, kind.progress);
    progressBar_->setTextVisible(false);
    progressCaption_ = make<QLabel>(this, "lblProgressInfo_F");
    packetsSent_ = make<QLabel>(this, "Label1");
    packetCount_ = make<QLabel>(this, "Label2");
    spaceLine_ = make<QLabel>(this, kind.space);
    spaceLine_->hide();
    storedList_ = make<QTreeWidget>(this, "lvFonts");
    storedList_->setColumnCount(2);
    storedList_->setRootIsDecorated(false);
    storedList_->setSelectionMode(QAbstractItemView::SingleSelection);
    storedList_->setMinimumSize(kind.listSize);
    deleteOneButton_ = make<QPushButton>(this, kind.deleteOne);
    deleteAllButton_ = make<QPushButton>(this, kind.deleteAll);
    // The progress line starts hidden; showProgress reveals it at the first reading of a running
    // download.
    setProgressVisible(false);

    // The poller reads progress from the shared control and passes each reading to showProgress;
    // startDownload starts it and downloadFinished stops it.
    poller_ = new TransferProgressPoller(
        control_, [this](const downloads::TransferProgress& p) { showProgress(p); }, this);
    connect(chooseFileButton_, &QPushButton::clicked, this, &StoredFilesWindow::chooseFileClicked);
    connect(downloadButton_, &QPushButton::clicked, this, &StoredFilesWindow::downloadClicked);
    connect(deleteOneButton_, &QPushButton::clicked, this, &StoredFilesWindow::deleteSelected);
    connect(deleteAllButton_, &QPushButton::clicked, this, &StoredFilesWindow::deleteAll);
    // Any busy change of the worker, from this window or elsewhere, re-evaluates which buttons can
    // be pressed.
    connect(&worker_, &DeviceWorker::busyChanged, this, &StoredFilesWindow::updateEnabled);
}

StoredFilesWindow::~StoredFilesWindow() {
    // A transfer still running ends at the next packet and closes its port.
    control_->requestCancel();
}

void StoredFilesWindow::loadSharedTexts() {
    auto t = [this](const char* key) { return formText(ctx_, key); };
    ramCaption_ = t("FormDLFile_cmbLakeBoart1");
    flashCaption_ = t("FormDLFile_cmbLakeBoart2");
    // The items are refilled in RAM-then-flash order; subclasses cast this index to
    // downloads::Storage, so the order must match.
    storage_->clear();
    storage_->addItems({ramCaption_, flashCaption_});
    progressCaption_->setText(t("FormDLF_ProgressInfo"));
    downloadText_ = t("msgDL");
    stopText_ = t("msgCC");
    totalTemplate_ = t("FormDLF_DLI2").toStdString();
    // Texts can be reloaded during a download, so the caption follows the current state instead of
    // always going back to the download text.
    downloadButton_->setText(state_ == DownloadState::Idle ? downloadText_ : stopText_);
}

void StoredFilesWindow::showNotices(const downloads::Notices& notices) {
    downloads::showNotices(ctx_.ui(), notices);
}

void StoredFilesWindow::chooseFileClicked() {
    const QString path = chooseOpenFile(this, kind_.fileFilter);
    // An empty path means the chooser was dismissed, and the previous choice stays.
    if (!path.isEmpty())
        chooseFile(path);
}

void StoredFilesWindow::chooseFile(const QString& path) {
    const std::string name = downloads::fileNameOf(path.toStdString());
    const downloads::NameCheck check = downloads::checkStoredName(name);
    // A name that fails the stored-name check is refused before the field changes, so filePath_
    // keeps the last accepted file.
    if (check != downloads::NameCheck::Ok) {
        showNotices({downloads::nameCheckNotice(ctx_, check, name)});
        return;
    }
    filePath_->setText(path);
}

void StoredFilesWindow::downloadClicked() {
    if (state_ != DownloadState::Idle) {
        // Stop: the transfer ends before its next packet; after a failure
        // the press only restores the caption.
        control_->requestCancel();
        state_ = DownloadState::Idle;
        downloadButton_->setText(downloadText_);
        // This only happens while a transfer really runs and the kind asks for it; a press after a
        // failure (Halted) leaves the progress line as it was.
        if (transferring_ && kind_.stopHidesProgress)
            setProgressVisible(false);
        updateEnabled();
        return;
    }
    // Another device action of this window is queued or running, so the click is ignored.
    if (jobs_.pending() > 0)
        return;
    if (std::optional<DownloadJob> job = prepareDownload())
        startDownload(std::move(*job));
}

void StoredFilesWindow::startDownload(DownloadJob job) {
    // The same control serves every download, so it is reset before the job that shares it starts.
    control_->reset();
    state_ = DownloadState::Running;
    transferring_ = true;
    downloadButton_->setText(stopText_);
    progressBar_->setValue(0);
    poller_->start();
    // The job keeps the control: the window may go before the transfer ends.
    auto control = control_;
    runOnPrinter(
        [job = std::move(job), control](downloads::TransportIo& io) { return job(io, *control); },
        [this](downloads::StoredDownloadResult result) { downloadFinished(result); });
}

void StoredFilesWindow::downloadFinished(const downloads::StoredDownloadResult& result) {
    poller_->stop();
    transferring_ = false;
    // Example: a failed pictures download halts, so Running becomes Halted and the stop caption
    // stays until the next press. If stop was already pressed, state_ is Idle and stays Idle.
    if (haltsOn(result.outcome)) {
        // The caption stays on stop until it is pressed (unless it was).
        if (state_ == DownloadState::Running)
            state_ = DownloadState::Halted;
    } else {
        state_ = DownloadState::Idle;
        downloadButton_->setText(downloadText_);
    }
    // A download result may carry a fresh list and a space reading; each is shown only when
    // present.
    if (result.entries)
        showList(*result.entries);
    if (result.space)
        showSpace(*result.space);
    showNotices(result.notices);
}

void StoredFilesWindow::showProgress(const downloads::TransferProgress& p) {
    // Without a packet count there is nothing to scale the bar by, so the reading is dropped.
    if (p.packetCount <= 0)
        return;
    // The line and its total are set once per download, at the first reading while Running; after
    // a stop has hidden it, later readings do not bring it back.
    if (progressBar_->isHidden() && state_ == DownloadState::Running) {
        setProgressVisible(true);
        packetCount_->setText(QString::fromStdString(
            downloads::fillPlaceholder(totalTemplate_, "{1}", std::to_string(p.packetCount))));
    }
    progressBar_->setMaximum(static_cast<int>(p.packetCount));
    // The sent count is capped at the total so the bar never passes its maximum. Example: 130 sent
    // of 120 shows a full bar while the label still reads 130.
    progressBar_->setValue(static_cast<int>(std::min(p.packetsSent, p.packetCount)));
    packetsSent_->setText(QString::number(p.packetsSent));
}

void StoredFilesWindow::setProgressVisible(bool visible) {
    for (QWidget* w : std::initializer_list<QWidget*>{progressBar_, progressCaption_, packetsSent_,
                                                      packetCount_})
        w->setVisible(visible);
}

void StoredFilesWindow::showList(const std::vector<downloads::StoredEntry>& entries) {
    entries_ = entries;
    // entries_ is kept in the list's row order, so selectedRow and the delete use one index for
    // both.
    fillStoredList(storedList_, entries_, ramCaption_, flashCaption_);
    updateEnabled();
}

void StoredFilesWindow::showSpace(const downloads::SpaceInfo& space) {
    if (!space.ok) {
        remaining_.reset();  // a download asks again rather than trust an old figure
        return;
    }
    remaining_ = space.remaining;
    spaceLine_->setText(QString::fromStdString(space.line));
    spaceLine_->show();
}

int StoredFilesWindow::selectedRow() const {
    QTreeWidgetItem* item = storedList_->currentItem();
    // A current item that is not selected counts as no selection, which is the state a delete
    // leaves behind.
    if (!item || !item->isSelected())
        return -1;
    const int row = storedList_->indexOfTopLevelItem(item);
    // A row beyond entries_ (the list and the entries out of step) is treated as no selection.
    return row >= 0 && row < static_cast<int>(entries_.size()) ? row : -1;
}

void StoredFilesWindow::listStoredFiles() {
    if (jobs_.pending() > 0)
        return;
    // The job captures the context by pointer and copies of the values, never this; only the
    // result handler touches the window.
    app::Context* ctx = &ctx_;
    const downloads::StoredKind kind = kind_.stored;
    runOnPrinter(
        [ctx, kind](downloads::TransportIo& io) { return downloads::listStored(*ctx, io, kind); },
        [this](downloads::StoredListResult r) {
            if (r.entries)
                showList(*r.entries);
            showNotices(r.notices);
        });
}

bool StoredFilesWindow::confirmDelete(const std::vector<downloads::StoredEntry>& going, bool all) {
    // Asked before the job starts: no port is open while the box is shown.
    std::string question =
        downloads::downloadText(ctx_, all ? kind_.askDeleteAll : kind_.askDeleteOne);
    if (all) {
        // Example: deleting 15 files fills {0} with 15 and {1} with the printer, lists the first
        // 12 names, then adds an ellipsis line.
        question = app::fillPlaceholders(question, {std::to_string(going.size()), printer_});
        // What goes, by name (a long list is cut short).
        constexpr std::size_t kNamesShown = 12;
        question += "\n";
        for (std::size_t i = 0; i < going.size() && i < kNamesShown; ++i)
            question += "\n" + going[i].name;
        if (going.size() > kNamesShown)
            question += "\n\u2026";
    } else {
        // Here going holds exactly one entry, since deleteSelected passes only the chosen one;
        // front() relies on that.
        question = app::fillPlaceholders(question, {going.front().name, printer_});
    }
    return ctx_.ui().askOkCancel(question);
}

void StoredFilesWindow::deleteSelected() {
    if (jobs_.pending() > 0)
        return;
    const int row = selectedRow();
    // With deleteWithoutSelection set, a row of -1 goes on without a question and with no entry,
    // and a null entry reaches deleteStored.
    if (row < 0 && !kind_.deleteWithoutSelection)
        return;  // nothing selected: nothing happens
    const std::optional<downloads::StoredEntry> entry =
        row >= 0 ? std::optional(entries_[static_cast<std::size_t>(row)]) : std::nullopt;
    if (entry && !confirmDelete({*entry}, false))
        return;
    app::Context* ctx = &ctx_;
    const downloads::StoredKind kind = kind_.stored;
    // The separator is read once here and copied into the job.
    const char separator = localeThousandsSeparator();
    runOnPrinter(
        [ctx, kind, entry, separator](downloads::TransportIo& io) {
            return downloads::deleteStored(*ctx, io, kind, entry ? &*entry : nullptr, separator);
        },
        [this, row](downloads::DeleteResult r) {
            // The row leaves the list only when the core reports a delete as sent and the row is
            // still within entries_.
            if (r.sent > 0 && row < static_cast<int>(entries_.size())) {
                entries_.erase(entries_.begin() + row);
                delete storedList_->takeTopLevelItem(row);
                // Nothing is selected after a delete: the next row is not
                // the one the user chose.
                storedList_->setCurrentItem(nullptr);
                storedList_->clearSelection();
                updateEnabled();
            }
            if (r.space)
                showSpace(*r.space);
            showNotices(r.notices);
        });
}

void StoredFilesWindow::deleteAll() {
    if (jobs_.pending() > 0)
        return;
    app::Context* ctx = &ctx_;
    const downloads::StoredKind kind = kind_.stored;
    // The job gets a copy, so it works on the list as confirmed even if entries_ changes
    // meanwhile.
    const std::vector<downloads::StoredEntry> entries = entries_;
    // An empty list skips the question but still asks the core.
    if (!entries.empty() && !confirmDelete(entries, true))
        return;
    const char separator = localeThousandsSeparator();
    runOnPrinter(
        [ctx, kind, entries, separator](downloads::TransportIo& io) {
            return downloads::deleteAllStored(*ctx, io, kind, entries, separator);
        },
        [this](downloads::DeleteResult r) {
            // Once the port has opened, the list is cleared, whatever else the result reports.
            if (r.opened)
                showList({});
            if (r.space)
                showSpace(*r.space);
            showNotices(r.notices);
        });
}

void StoredFilesWindow::updateEnabled() {
    // One device action at a time: while the worker is busy only the
    // download button (as the stop of this window's download) stays usable.
    const bool idle = !worker_.busy() && jobs_.pending() == 0;
    deleteOneButton_->setEnabled(idle);
    deleteAllButton_->setEnabled(idle);
    enableOwnControls(idle);
    // stopping means stop was pressed but the job has not returned yet; the button stays disabled
    // until downloadFinished clears transferring_.
    const bool stopping = transferring_ && state_ == DownloadState::Idle;
    downloadButton_->setEnabled(state_ != DownloadState::Idle || (idle && !stopping));
}

void StoredFilesWindow::reject() {
    if (transferring_ && state_ == DownloadState::Running) {
        // The download goes on while the user decides.
        const downloads::TransferProgress p = control_->progress();
        const std::string file = downloads::fileNameOf(filePath_->text().toStdString());
        const std::string question = app::fillPlaceholders(
            downloads::downloadText(ctx_, "_Ask_StopDownload"),
            {file, printer_, std::to_string(p.packetsSent), std::to_string(p.packetCount), "\n"});
        // transferring_ is checked again after the question. If the download ended while the box
        // was open, the window closes whatever the answer.
        if (transferring_ && !ctx_.ui().askOkCancel(question))
            return;
    }
    // Cancel is requested on every close, whether or not a transfer is running.
    control_->requestCancel();
    QDialog::reject();
}

}  // namespace vexa::gui
