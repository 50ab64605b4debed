// The font-library window (font management): lists the font files stored in
// the printer, downloads a ".ttf" or ".prtf" file into its storage, deletes
// one or all of them, shows the storage space and prints a test text in a
// stored font. Device work runs on the device worker; the download shows its
// progress and is cancelled between two packets by its button.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "app/context.h"
#include "device/transport.h"
#include "downloads/download_support.h"
#include "downloads/stored_files.h"
#include "downloads/stored_transfer.h"
#include "downloads/transfer.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace vexa::gui {

class DeviceWorker;
class TransferProgressPoller;

class FontLibraryWindow final : public QDialog {
    Q_OBJECT
  public:
    FontLibraryWindow(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                      QWidget* parent = nullptr);
    ~FontLibraryWindow() override;

    // The caption of btnDLFont is the state: "msgDL" idle, "msgCC" while a
    // download is prepared or runs, and after a failure until pressed.
    bool downloadCaptionIsCancel() const;
    bool working() const { return jobs_.pending() > 0; }
    int actionsDone() const { return jobs_.finished(); }
    long long remainingCapacity() const { return remaining_; }

    void chooseFile(const QString& path);
    void Button2Click();
    void btnDLFontClick();
    // Delete the selected font (btnDeleteCurFont) or all (btnDeleteAllFont).
    void btnDeleteCurFontClick(QPushButton* button);
    void btnTestFontClick();
    // Lists the fonts again (after the window's first listing).
    void GetAllFonts();

  signals:
    void actionFinished();

  protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void loadTexts();
    // Shows the controls the printer's command language offers.
    void adaptToCommandLanguage();
    void post(std::function<void()> job, std::function<void()> done);
    void downloadFinished(const downloads::StoredDownloadResult& result);
    void showProgress(const downloads::TransferProgress& p);
    void setProgressVisible(bool visible);
    void showList(const std::vector<downloads::StoredEntry>& entries);
    void showSpace(const downloads::SpaceInfo& space);
    void CheckValue(QLineEdit* field);
    void lvFontsClick();
    void cbxLanguageClick();
    void updateEnabled();
    int selectedRow() const;

    app::Context& ctx_;
    device::Transport& transport_;
    DeviceWorker& worker_;
    std::shared_ptr<downloads::TransferControl> control_;
    TransferProgressPoller* poller_ = nullptr;
    downloads::DownloadState state_ = downloads::DownloadState::Idle;  // btnDLFont's caption
    bool transferring_ = false;
    WindowJobs jobs_;
    long long remaining_ = 0;
    std::vector<downloads::StoredEntry> entries_;
    // Read when the window is shown.
    QString msgDL_, msgCC_, ramCaption_, flashCaption_;
    std::string totalTemplate_;
    bool testOffered_ = false;
    int maxWidth_ = 10;

    QLabel *lblFontID, *lblSelectFont, *lblProgressInfo_F, *Label1, *Label2, *lblSpace_Font;
    QComboBox *cmbFontID, *cmbInternationalCharacter;
    QLineEdit *txtFilePath_F, *txtPrintableWidth, *txtPrintableHeigh;
    QPushButton *Button2, *btnDLFont, *btnDeleteCurFont, *btnDeleteAllFont, *btnTestFont;
    QProgressBar* proDLFont;
    QTreeWidget* lvFonts;
    QLabel *lblTestTextF, *lblPrintableWidth, *lblMultiple1, *lblPrintableHeight, *Label3;
    QLabel* lblInternationalCharacter;
    QPlainTextEdit* rtTestText;
    QGroupBox* gpbLanguage;
    QCheckBox* cbxLanguage;
};

}  // namespace vexa::gui
