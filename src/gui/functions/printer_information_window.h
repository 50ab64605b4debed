// The printer-information window: production date, printed length and
// firmware version of the selected printer, read on the device worker each
// time the window is shown.
#pragma once

#include <QDialog>

#include "app/context.h"
#include "device/transport.h"
#include "functions/printer_information.h"

class QLabel;
class QPushButton;

namespace vexa::gui {

class DeviceWorker;

class PrinterInformationWindow final : public QDialog {
    Q_OBJECT
  public:
    PrinterInformationWindow(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                             QWidget* parent = nullptr);

    // True while the values are being read.
    bool reading() const { return reading_; }
    // Number of reads that finished since the window was created.
    int readsDone() const { return readsDone_; }

  signals:
    void readFinished();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void loadTexts();
    void startRead();
    void showValues(const functions::PrinterInformation& info);

    app::Context& ctx_;
    device::Transport& transport_;
    DeviceWorker& worker_;
    bool reading_ = false;
    int readsDone_ = 0;

    QLabel *lblProduceDate, *lblProduceDateV;
    QLabel *lblPrintLength, *lblPrintLengthV;
    QLabel *lblFirmwareVer, *lblFirmwareVerV;
    QPushButton* btnClose;
};

}  // namespace vexa::gui
