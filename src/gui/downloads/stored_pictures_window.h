// The stored-pictures window (file management): converts a picture to a
// printer bitmap and downloads it into the printer's storage, lists the
// stored pictures, prints and deletes them, and shows the storage space
// (the stored-files window, with the picture options and the print). The
// template panes are there but disabled: the printer's templates are not
// managed here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "downloads/stored_files_window.h"

class QGridLayout;
class QListWidget;

namespace vexa::gui {

class StoredPicturesWindow : public StoredFilesWindow {
    Q_OBJECT
  public:
    // The window of the models outside the DLFile_KT list (TfrmDLFile).
    StoredPicturesWindow(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                         QWidget* parent = nullptr);

    // Prints the selected stored picture (without one: the reminder).
    void printSelected();
    // The space query of the selected storage.
    void querySpace();

  protected:
    StoredPicturesWindow(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                         QWidget* parent, const char* objectName);
    void showEvent(QShowEvent* event) override;
    // The print position of the window for the DLFile_KT models; none here.
    virtual std::optional<std::string> printPosition() const { return std::nullopt; }
    // Puts a caption and a field in the row below the picture buttons.
    void addPictureRow(QWidget* caption, QWidget* field);
    virtual void loadTexts();
    app::Context& ctx() const { return ctx_; }

    std::optional<DownloadJob> prepareDownload() override;
    bool haltsOn(downloads::StoredDownloadOutcome outcome) const override;
    void enableOwnControls(bool idle) override;

  private:
    void build();

    QComboBox *cmbFileType, *cmbPPL, *cmbImageTimes, *cmbMonoMode;
    QLabel *lblFT_File, *lblPPL_File, *lblImageTimes, *lblFN_File, *lblMonoMode;
    QLabel* storageCaption_;  // Label3
    QLabel *lblImage_File, *lblTemplate_File, *lblAutoTmp_File;
    QTreeWidget* templateList_;  // ListView1
    QListWidget* lsbAutoTmp;
    QPushButton *btnGetAllImage, *btnPrintImage;
    std::vector<QPushButton*> templateButtons_;
    QGridLayout* pictureRows_ = nullptr;
};

}  // namespace vexa::gui
