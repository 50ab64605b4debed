// The scan test window T_frmScanTest: the label size, and a button that
// makes the printer scan; the scanned text is printed back on a label and
// shown in the window. The attempts run as one job on the device worker;
// its status line says which attempt it waits for, and closing the window
// ends the scan at its next pause.
#pragma once

#include <QDialog>

#include "app/context.h"
#include "app/device_worker.h"
#include "device/transport.h"
#include "functions/scan_test.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vexa::gui {

class WorkStatusLine;

class ScanTestWindow final : public QDialog {
    Q_OBJECT
  public:
    ScanTestWindow(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                   QWidget* parent = nullptr);
    ~ScanTestWindow() override;

    // The scan-test button.
    void btnScanTestClick();
    bool scanning() const { return scanning_; }
    int scansDone() const { return scansDone_; }
    const functions::ScanResult& lastResult() const { return last_; }

  signals:
    void scanFinished();

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

  private:
    void loadTexts();
    void finish(const functions::ScanResult& r, bool cancelled);

    app::Context& ctx_;
    device::Transport& transport_;
    DeviceWorker& worker_;
    bool scanning_ = false;
    int scansDone_ = 0;
    DeviceWorker::JobId job_ = 0;
    functions::ScanResult last_;

    QGroupBox* grpTestParam;
    QLabel *lblPrintWidth, *lblPrintWidthUnit, *lblPrintHeight, *lblPrintHeightUnit;
    QLineEdit *edtPrintWidth, *edtPrintHeight;
    QLabel* lblScanResult;
    WorkStatusLine* status_;
    QPushButton* btnScanTest;
};

}  // namespace vexa::gui
