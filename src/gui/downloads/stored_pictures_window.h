// The stored-pictures window (file management): converts a picture to a
// printer bitmap and downloads it into the printer's storage, lists the
// stored pictures, prints and deletes them, and shows the storage space.
// Every device action runs on the device worker; the download shows its
// progress and is stopped between two packets by its button, whose caption
// is the state. The template panes are there but disabled: the printer's
// templates are not managed here.
#pragma once

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

#include "app/context.h"
#include "device/transport.h"
#include "downloads/download_support.h"
#include "downloads/stored_files.h"
#include "downloads/stored_transfer.h"
#include "downloads/transfer.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace vexa::gui {

class DeviceWorker;
class TransferProgressPoller;

class StoredPicturesWindow : public QDialog {
    Q_OBJECT
  public:
    // The window of the models outside the DLFile_KT list (TfrmDLFile).
    StoredPicturesWindow(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                         QWidget* parent = nullptr);
    ~StoredPicturesWindow() override;

    using DownloadState = downloads::DownloadState;
    DownloadState downloadState() const { return state_; }
    // Device work of this window is queued or running.
    bool working() const { return jobs_.pending() > 0; }
    int actionsDone() const { return jobs_.finished(); }
    long long remainingCapacity() const { return remaining_; }

    // The chooser's answer: a name that cannot be stored is refused with its
    // message and the previous choice kept.
    void chooseFile(const QString& path);
    void Button7Click();
    void btnDLFileClick();
    // The four picture buttons (list, print, delete one, delete all).
    void DoActive_Bitmap(QPushButton* button);
    // The space query of the selected storage.
    void GetSpace();

  signals:
    // A device action of the window ended (its messages are being shown).
    void actionFinished();

  protected:
    StoredPicturesWindow(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                         QWidget* parent, const char* objectName);
    void showEvent(QShowEvent* event) override;
    void reject() override;
    // The print position of the window for the DLFile_KT models; none here.
    virtual std::optional<std::string> printPosition() const { return std::nullopt; }
    // Puts a caption and a field in the row below the picture buttons.
    void addPictureRow(QWidget* caption, QWidget* field);
    virtual void loadTexts();
    app::Context& ctx() const { return ctx_; }

  private:
    void build();
    // Runs a job on the worker and `done` afterwards, if the window is still there.
    void post(std::function<void()> job, std::function<void()> done);
    void startDownload();
    void downloadFinished(const downloads::StoredDownloadResult& result);
    void showProgress(const downloads::TransferProgress& p);
    void setProgressVisible(bool visible);
    void showList(const std::vector<downloads::StoredEntry>& entries);
    void showSpace(const downloads::SpaceInfo& space);
    void updateEnabled();
    int selectedRow() const;

    app::Context& ctx_;
    device::Transport& transport_;
    DeviceWorker& worker_;
    std::shared_ptr<downloads::TransferControl> control_;
    TransferProgressPoller* poller_ = nullptr;
    DownloadState state_ = DownloadState::Idle;
    bool transferring_ = false;
    WindowJobs jobs_;
    long long remaining_ = 0;                      // from the last space query
    std::vector<downloads::StoredEntry> entries_;  // the rows of lvFonts
    // Texts read when the window is shown.
    QString msgDL_, msgCC_, ramCaption_, flashCaption_;
    std::string totalTemplate_;

    QComboBox *cmbFileType, *cmbPPL, *cmbImageTimes, *cmbMonoMode, *ComboBox1;
    QLabel *lblFT_File, *lblPPL_File, *lblImageTimes, *lblFN_File, *lblMonoMode, *Label3;
    QLabel *lblProgressInfo_F, *Label1, *Label2, *lblSpace_File;
    QLabel *lblImage_File, *lblTemplate_File, *lblAutoTmp_File;
    QLineEdit* txtFilePath;
    QPushButton *Button7, *btnDLFile;
    QProgressBar* ProgressBar2;
    QTreeWidget *lvFonts, *ListView1;
    QListWidget* lsbAutoTmp;
    QPushButton *btnGetAllImage, *btnPrintImage, *btnDelCurImage, *btnDelAllImage;
    std::vector<QPushButton*> templateButtons_;
    QGridLayout* pictureRows_ = nullptr;
    QWidget* gpbDLFiles = nullptr;
};

}  // namespace vexa::gui
