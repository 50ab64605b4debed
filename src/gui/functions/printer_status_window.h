// The printer-status window: the conditions the printer reports, read on
// the device worker when the window is shown and on every Refresh. A read
// can be cancelled (Cancel, Esc, or closing the window); its result is then
// dropped and the list stays as it was.
#pragma once

#include <QDialog>

#include "app/context.h"
#include "app/device_worker.h"
#include "device/transport.h"
#include "functions/printer_status.h"

class QLabel;
class QPushButton;
class QTextEdit;

namespace vexa::gui {

class WorkStatusLine;

class PrinterStatusWindow final : public QDialog {
    Q_OBJECT
  public:
    PrinterStatusWindow(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                        QWidget* parent = nullptr);
    ~PrinterStatusWindow() override;

    // Reads the status again (the Refresh button); ignored while a read runs.
    void btnRefreshClick();
    bool reading() const { return reading_; }
    // Number of reads that finished (or were cancelled) since the window was created.
    int readsDone() const { return readsDone_; }
    // Abandons the running read (the Cancel button).
    void cancelRead();

    static QSize designSize();

  signals:
    void readFinished();

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

  private:
    void loadTexts();
    void showStatus(const functions::PrinterStatus& status, bool cancelled);

    app::Context& ctx_;
    device::Transport& transport_;
    DeviceWorker& worker_;
    bool reading_ = false;
    int readsDone_ = 0;

    QLabel* lblPrinterStatus;
    QTextEdit* statusText_;
    WorkStatusLine* status_;
    QPushButton* btnRefresh;
    QPushButton* btnClose;
};

}  // namespace vexa::gui
