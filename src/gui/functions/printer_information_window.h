// The printer-information window: production date, printed length and
// firmware version of the selected printer, read on the device worker each
// time the window is shown. The read can be cancelled (Cancel, Esc, or
// closing the window); its result is then dropped.
#pragma once

#include "functions/printer_information.h"
#include "functions/printer_read_window.h"

class QLabel;
class QPushButton;

namespace vexa::gui {

class PrinterInformationWindow final : public PrinterReadWindow {
    Q_OBJECT
  public:
    PrinterInformationWindow(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                             QWidget* parent = nullptr);

    // The window's design size: the smallest it may be.
    static QSize designSize();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void loadTexts();
    void showValues(const functions::PrinterInformation& info, bool cancelled);

    QLabel *lblProduceDate, *lblProduceDateV;
    QLabel *lblPrintLength, *lblPrintLengthV;
    QLabel *lblFirmwareVer, *lblFirmwareVerV;
    QPushButton* btnClose;
};

}  // namespace vexa::gui
