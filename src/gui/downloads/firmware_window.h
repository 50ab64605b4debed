// What the two firmware windows share: a file, the download button whose
// caption is the state (start text: idle; stop text: running, and after a
// failure until it is pressed), a progress bar and line, and Close.
//
// One start is one job on the device worker: the file is read whole and
// checked before the port opens (nothing is sent for a file that cannot be
// sent), then transferred; the port is closed when the job ends, whatever
// happened. The GUI thread never reads the file during a start. The stop text stops it between two
// frames. Closing the window (Close, Esc, its title bar) or ending the
// program (Ctrl+C, the main window's close) during a transfer asks first;
// on OK the transfer stops between two frames, the window says that the
// printer stays in its update mode, then closes (or the program ends).
#pragma once

#include <QDialog>

#include <memory>
#include <string>

#include "app/context.h"
#include "device/transport.h"
#include "downloads/firmware_update.h"
#include "downloads/printer_io.h"
#include "downloads/transfer.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace vexa::gui {

class DeviceWorker;
class EndGuard;
class TransferProgressPoller;

class FirmwareWindow : public QDialog {
    Q_OBJECT
  public:
    ~FirmwareWindow() override;

    enum class State { Idle, Running, Halted };
    State state() const { return state_; }
    // The transfer's job has not ended yet (also after a stop, until the
    // frame in flight is answered).
    bool transferring() const { return transferring_; }
    int transfersDone() const { return transfersDone_; }
    const downloads::FirmwareResult& lastResult() const { return last_; }

    // The chooser's answer (the general download window walks the package).
    virtual void chooseFile(const QString& path);
    void Button2Click();
    void btnDownloadClick();
    void btnCloseClick();
    // Close, Esc and the title bar's close: during a transfer, asks first.
    void reject() override;

    // The program is to end: true when no transfer runs; otherwise the user
    // is asked, and on OK the transfer stops and the program ends after it.
    bool mayEndProgram();

  signals:
    void transferFinished();

  protected:
    FirmwareWindow(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                   QWidget* parent, const char* objectName);

    // Sets the captions and the texts below from the language file.
    virtual void loadTexts() = 0;
    // The job of one start, run on the device worker: reads and checks the
    // file at `path` (outcome FileRefused with its message when it cannot be
    // sent), then transfers it.
    using Transfer = std::function<downloads::FirmwareResult(app::Context&, downloads::PrinterIo&,
                                                             downloads::TransferControl&)>;
    virtual Transfer transfer(const std::string& path) = 0;
    virtual QString progressText(const downloads::TransferProgress& p) const = 0;
    virtual void transferStarting() {}

    void showEvent(QShowEvent* event) override;

    app::Context& ctx_;
    device::Transport& transport_;
    DeviceWorker& worker_;
    QString startText_, stopText_;

    QLabel *lblSelectFile, *lblProgressInfo;
    QLineEdit* txtFileName;
    QPushButton *Button2, *btnDownload, *btnClose;
    QProgressBar* proDLFont;

  private:
    void start();
    void finished(const downloads::FirmwareResult& result);
    void showProgress(const downloads::TransferProgress& p);
    bool askToStop();
    void updateEnabled();

    std::shared_ptr<downloads::TransferControl> control_;
    TransferProgressPoller* poller_;
    std::unique_ptr<EndGuard> guard_;
    State state_ = State::Idle;
    bool transferring_ = false;
    bool closeAfterStop_ = false;
    bool endAfterStop_ = false;
    int transfersDone_ = 0;
    downloads::FirmwareResult last_;
};

}  // namespace vexa::gui
