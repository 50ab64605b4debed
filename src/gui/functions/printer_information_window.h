// The printer-information window: production date, printed length and
// firmware version of the selected printer, read on the device worker each
// time the window is shown. The read can be cancelled (Cancel, Esc, or
// closing the window); its result is then dropped.
#pragma once

#include <QDialog>

#include "app/context.h"
#include "app/device_worker.h"
#include "device/transport.h"
#include "functions/printer_information.h"

class QLabel;
class QPushButton;

namespace vexa::gui {

class WorkStatusLine;

class PrinterInformationWindow final : public QDialog {
    Q_OBJECT
  public:
    PrinterInformationWindow(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                             QWidget* parent = nullptr);
    ~PrinterInformationWindow() override;

    // True while the values are being read.
    bool reading() const { return reading_; }
    // Number of reads that finished (or were cancelled) since the window was created.
    int readsDone() const { return readsDone_; }
    // Abandons the running read (the Cancel button).
    void cancelRead();

    // The window's design size: the smallest it may be.
    static QSize designSize();

  signals:
    void readFinished();

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

  private:
    void loadTexts();
    void startRead();
    void showValues(const functions::PrinterInformation& info, bool cancelled);

    app::Context& ctx_;
    device::Transport& transport_;
    DeviceWorker& worker_;
    bool reading_ = false;
    int readsDone_ = 0;

    QLabel *lblProduceDate, *lblProduceDateV;
    QLabel *lblPrintLength, *lblPrintLengthV;
    QLabel *lblFirmwareVer, *lblFirmwareVerV;
    WorkStatusLine* status_;
    QPushButton* btnClose;
};

}  // namespace vexa::gui
