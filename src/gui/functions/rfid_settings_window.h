// The RFID settings window TfrmRfidSet: read and write the tag of an RFID
// label (with a read-back when asked), read and set the encoder's transmit
// power and RSSI threshold (and the version where the model can set it),
// and calibrate. Each operation is one job on the device worker; the status
// line says what it waits for ("Writing the tag … 3 s"), the window can be
// closed meanwhile (the job ends at its next pause and closes the port),
// and its messages are shown once the port is closed.
#pragma once

#include <QDialog>

#include <functional>

#include "app/context.h"
#include "app/device_worker.h"
#include "device/transport.h"
#include "tools/rfid.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace vexa::gui {

class WorkStatusLine;

class RfidSettingsWindow final : public QDialog {
    Q_OBJECT
  public:
    RfidSettingsWindow(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                       QWidget* parent = nullptr);
    ~RfidSettingsWindow() override;

    void btnRfidRClick();
    void btnRfidWClick();
    void btnReadParaClick();
    void btnWTranPowerClick();
    void btnWRssiStrengthClick();
    void btnWRfidVersionClick();
    void btnRfidLearnClick();
    bool working() const { return job_ != 0; }
    int jobsDone() const { return jobsDone_; }
    const tools::RfidLog& log() const { return log_; }

    static QSize designSize();

  signals:
    void jobFinished();

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void loadTexts();
    void updateHint();
    // Runs an RFID job; `shown` takes its result once the port is closed.
    void runJob(std::function<tools::RfidResult(device::JobWaits&)> job,
                std::function<void(const tools::RfidResult&)> shown);
    void setBusy(bool busy);
    void addLog(const std::string& text);
    void writeSetting(tools::RfidSetting setting, QLineEdit* box);

    app::Context& ctx_;
    device::Transport& transport_;
    DeviceWorker& worker_;
    tools::RfidModel model_;
    tools::RfidLog log_;
    DeviceWorker::JobId job_ = 0;
    int jobsDone_ = 0;

    QLabel* lblRfidW;
    QLineEdit* edtRfidW;
    QLabel* lblRfidIpnutLen;
    QCheckBox* chkWR;
    QPushButton* btnRfidW;
    QLabel* lblRfidRLen;
    QLineEdit* edtRfidRLen;
    QLabel* lblRfidR;
    QLineEdit* edtRfidR;
    QPushButton* btnRfidR;
    QLabel *lblTranPower, *Label1;
    QLineEdit* edtTranPower;
    QPushButton* btnWTranPower;
    QLabel *lblRssiStrength, *Label2;
    QLineEdit* edtRssiStrength;
    QPushButton* btnWRssiStrength;
    QLabel* lblRfidVersion;
    QLineEdit* edtRfidVersion;
    QPushButton* btnWRfidVersion;
    QPushButton *btnReadPara, *btnRfidLearn, *btnClose;
    QWidget* pnlC;
    QPlainTextEdit* mmoInfo;
    QWidget* pnlSide;
    QLabel* txtSupport_RfidVersion;
    WorkStatusLine* status_;
};

}  // namespace vexa::gui
