// The printer-status window: the conditions the printer reports, read on
// the device worker when the window is shown and on every Refresh. A read
// can be cancelled (Cancel, Esc, or closing the window); its result is then
// dropped and the list stays as it was.
#pragma once

#include "functions/printer_read_window.h"
#include "functions/printer_status.h"

class QLabel;
class QPushButton;
class QTextEdit;

namespace vexa::gui {

class PrinterStatusWindow final : public PrinterReadWindow {
    Q_OBJECT
  public:
    PrinterStatusWindow(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                        QWidget* parent = nullptr);

    // Reads the status again (the Refresh button); ignored while a read runs.
    void btnRefreshClick();

    static QSize designSize();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void loadTexts();
    void showStatus(const functions::PrinterStatus& status, bool cancelled);

    QLabel* lblPrinterStatus;
    QTextEdit* statusText_;
    QPushButton* btnRefresh;
    QPushButton* btnClose;
};

}  // namespace vexa::gui
