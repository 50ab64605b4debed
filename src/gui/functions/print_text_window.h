// The general test-text window T_frmPrintText, for CPCL, ZPL, EPL, ESC/POS
// and plain-text printers: lines, a code page, and for some models the
// printable height and row height of the CPCL program. Print sends the
// program on the device worker; the paper-mode query of CPCL printers
// decides which program it is.
#pragma once

#include <QDialog>

#include "app/context.h"
#include "app/device_worker.h"
#include "device/transport.h"
#include "functions/test_text.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vexa::gui {

class WorkStatusLine;

class PrintTextWindow final : public QDialog {
    Q_OBJECT
  public:
    PrintTextWindow(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                    QWidget* parent = nullptr);
    ~PrintTextWindow() override;

    void btnPrintClick();
    bool printing() const { return printing_; }
    int printsDone() const { return printsDone_; }
    const functions::TestTextResult& lastResult() const { return last_; }

  signals:
    void printFinished();

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

  private:
    void loadTexts();
    void applyModel();

    app::Context& ctx_;
    device::Transport& transport_;
    DeviceWorker& worker_;
    functions::TestTextFacts facts_;
    std::vector<functions::LanguageItem> languages_;
    bool printing_ = false;
    int printsDone_ = 0;
    DeviceWorker::JobId job_ = 0;
    functions::TestTextResult last_;

    QLabel* lblContent;
    QPlainTextEdit* txtPrintText;
    QCheckBox* CheckBox1;
    QLabel* lblLanguage;
    QComboBox* cmbInternationalCharacter;
    QLabel* lblPrintableHeight;
    QComboBox* cmbPrintableHeight;
    QLabel* lblRowHeight;
    QComboBox* cmbRowHeight;
    WorkStatusLine* status_;
    QPushButton *btnPrint, *btnClose;
};

}  // namespace vexa::gui
