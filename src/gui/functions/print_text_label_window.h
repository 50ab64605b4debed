// The test-text windows of label printers: T_frmPrintTextLabel (TSPL) and
// its twin T_frmPrintTextLabelCpclP36bt. The user types lines, a label size
// (checked on leaving each box) and optionally a code page; Print sends the
// program on the device worker.
#pragma once

#include <QDialog>

#include "app/context.h"
#include "app/device_worker.h"
#include "device/transport.h"
#include "functions/test_text.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vexa::gui {

class WorkStatusLine;

class PrintTextLabelWindow final : public QDialog {
    Q_OBJECT
  public:
    PrintTextLabelWindow(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                         functions::TestTextWindow kind, QWidget* parent = nullptr);
    ~PrintTextLabelWindow() override;

    // The Print button.
    void btnPrintClick();
    bool printing() const { return printing_; }
    int printsDone() const { return printsDone_; }
    // What the last print did.
    const functions::TestTextResult& lastResult() const { return last_; }

  signals:
    void printFinished();

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

  private:
    void loadTexts();
    void applyModel();
    void checkWidth();
    void checkHeight();
    functions::TestTextChoices choices() const;

    app::Context& ctx_;
    device::Transport& transport_;
    DeviceWorker& worker_;
    functions::TestTextWindow kind_;
    functions::TestTextFacts facts_;
    std::vector<functions::LanguageItem> languages_;
    bool printing_ = false;
    int printsDone_ = 0;
    DeviceWorker::JobId job_ = 0;
    functions::TestTextResult last_;

    QLabel* lblContent;
    QPlainTextEdit* txtPrintText;
    QLabel *lblPrintableWidth, *lblPrintableHeight, *lblMultiple1, *Label2;
    QLineEdit *txtPrintableWidth, *txtPrintableHeigh;
    QGroupBox* gpbLanguage;
    QCheckBox* cbxLanguage;
    QLabel* lblLanguage;
    QComboBox* cmbInternationalCharacter;
    WorkStatusLine* status_;
    QPushButton *btnPrint, *btnClose;
};

}  // namespace vexa::gui
