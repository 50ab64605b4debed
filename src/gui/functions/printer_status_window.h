// The printer-status window: the conditions the printer reports, read on
// the device worker when the window is shown and on every Refresh.
#pragma once

#include <QDialog>

#include "app/context.h"
#include "device/transport.h"
#include "functions/printer_status.h"

class QLabel;
class QPushButton;
class QTextEdit;

namespace vexa::gui {

class DeviceWorker;

class PrinterStatusWindow final : public QDialog {
    Q_OBJECT
  public:
    PrinterStatusWindow(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                        QWidget* parent = nullptr);

    // Reads the status again (the Refresh button); ignored while a read runs.
    void btnRefreshClick();
    bool reading() const { return reading_; }
    int readsDone() const { return readsDone_; }

  signals:
    void readFinished();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void loadTexts();
    void showStatus(const functions::PrinterStatus& status);

    app::Context& ctx_;
    device::Transport& transport_;
    DeviceWorker& worker_;
    bool reading_ = false;
    int readsDone_ = 0;

    QLabel* lblPrinterStatus;
    QTextEdit* statusText_;
    QPushButton* btnRefresh;
    QPushButton* btnClose;
};

}  // namespace vexa::gui
