// The font-download window: a font file for one character encoding goes to
// the selected printer in download packets. The transfer runs on the device
// worker; the window shows its progress and stays responsive, and the
// download button (its caption is the state) stops it between two packets.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

#include "app/context.h"
#include "device/transport.h"
#include "downloads/font_download.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace vexa::gui {

class DeviceWorker;
class TransferProgressPoller;

class FontDownloadWindow final : public QDialog {
    Q_OBJECT
  public:
    FontDownloadWindow(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                       QWidget* parent = nullptr);
    ~FontDownloadWindow() override;

    // Idle: start text; Running: stop text, packets go out; Halted: a packet
    // failed, the stop text stays until the button is pressed.
    downloads::DownloadState state() const { return state_; }
    // A transfer's device work has not ended yet (also after a stop, until
    // the packet in flight is answered).
    bool transferring() const { return transferring_; }
    int transfersDone() const { return transfersDone_; }

    // The chooser's answer: takes the path when the file is at most
    // 3,133,440 bytes, else shows "_Err_FileToBig".
    void chooseFile(const QString& path);
    // The "..." button: the file chooser.
    void chooseFileClicked();
    void btnDownloadClick();
    void btnCloseClick();

  signals:
    void transferFinished();

  protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

  private:
    void loadTexts();
    void startDownload();
    void finishDownload(const downloads::FontDownloadResult& result);
    void showProgress(const downloads::TransferProgress& p);
    void setIdle();

    app::Context& ctx_;
    device::Transport& transport_;
    DeviceWorker& worker_;
    std::shared_ptr<downloads::TransferControl> control_;
    TransferProgressPoller* poller_;
    downloads::DownloadState state_ = downloads::DownloadState::Idle;
    bool transferring_ = false;
    int transfersDone_ = 0;
    // Texts read when the window is shown (the worker may run later).
    QString startText_, stopText_;
    std::string progressTemplate_;

    QLabel *lblFontID, *lblSelectFile, *lblProgressInfo;
    QComboBox* cmbFontID;
    QLineEdit* txtFileName;
    QPushButton *chooseFileButton_, *btnDownload, *btnClose;
    QProgressBar* proDLFont;
};

}  // namespace vexa::gui
