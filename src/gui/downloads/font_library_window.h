// The font-library window (font management): lists the font files stored in
// the printer, downloads a ".ttf" or ".prtf" file into its storage, deletes
// one or all of them, shows the storage space (the stored-files window) and
// prints a test text in a stored font.
#pragma once

#include "downloads/stored_files_window.h"

class QCheckBox;
class QGroupBox;
class QPlainTextEdit;

namespace vexa::gui {

class FontLibraryWindow final : public StoredFilesWindow {
    Q_OBJECT
  public:
    FontLibraryWindow(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                      QWidget* parent = nullptr);

    // Prints the test text in the selected font (nothing without one).
    void printTestText();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::optional<DownloadJob> prepareDownload() override;
    bool haltsOn(downloads::StoredDownloadOutcome outcome) const override;
    void enableOwnControls(bool idle) override;

  private:
    void loadTexts();
    // What the printer's command language offers: the size fields (TSPL)
    // and the test print (TSPL, ZPL).
    void adaptToCommandLanguage();
    // Leaving a size field clamps it to its range.
    void clampSizeField(QLineEdit* field);
    void fontChosenInList();
    void encodingTicked();

    bool testOffered_ = false;
    int maxWidth_ = 10;

    QLabel *lblFontID, *lblSelectFont;
    QComboBox* cmbInternationalCharacter;
    QLineEdit *txtPrintableWidth, *txtPrintableHeigh;
    QPushButton* btnTestFont;
    QLabel *lblTestTextF, *lblPrintableWidth, *lblMultiple1, *lblPrintableHeight;
    QLabel* heightRange_;  // Label3
    QLabel* lblInternationalCharacter;
    QPlainTextEdit* rtTestText;
    QGroupBox* gpbLanguage;
    QCheckBox* cbxLanguage;
};

}  // namespace vexa::gui
