// The command-test window T_frmCommandTest: five pages of commands, typed
// or loaded from a file as text or hexadecimal bytes, sent once or
// repeatedly through the ESC library, with the printer's answers shown as
// hexadecimal bytes. The port a send opens stays open for the next send and
// for "read now"; it is closed before any box is shown, when repeated
// sending stops and when the window closes. Every send and read runs on the
// device worker.
#pragma once

#include <QDialog>

#include <memory>

#include "app/context.h"
#include "app/device_worker.h"
#include "app/notice.h"
#include "device/transport.h"
#include "functions/command_test.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;

namespace vexa::gui {

class WorkStatusLine;

class CommandTestWindow final : public QDialog {
    Q_OBJECT
  public:
    CommandTestWindow(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                      QWidget* parent = nullptr);
    ~CommandTestWindow() override;

    void btnSendClick();
    void btnReadDataClick();
    void btnLoadFileClick();
    // Loads a command file into the active page (the file dialog's choice).
    void loadFile(const QString& path);
    // A job runs, or the printer object of the test is still being made.
    bool working() const { return job_ != 0 || !session_; }
    bool repeating() const { return repeating_; }
    int sendCount() const { return sendCount_; }
    int jobsDone() const { return jobsDone_; }
    // The port is held open between sends.
    bool portHeld() const { return portHeld_; }

  signals:
    void jobFinished();
    void sent(int count);

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void loadTexts();
    QPlainTextEdit* activePage() const;
    bool hexMode() const;
    void switchDataType();
    // Shows notices once no port is open (a held port is closed first).
    void showSafely(const app::Notices& notices);
    void appendReceived(const Bytes& bytes);
    void showCount();
    void endJob();
    void startRepeating(const Bytes& bytes);

    app::Context& ctx_;
    device::Transport& transport_;
    DeviceWorker& worker_;
    // The test's printer object and the port it holds; used on the worker only.
    std::shared_ptr<functions::CommandTestSession> session_;
    DeviceWorker::JobId job_ = 0;
    bool repeating_ = false;
    bool portHeld_ = false;
    bool hexShown_ = true;  // the mode the pages are written in
    int sendCount_ = 0;
    int jobsDone_ = 0;
    QString sendText_, stopText_;

    QLineEdit* txtLoadFileName;
    QPushButton* btnLoadFile;
    QTabWidget* tabCommandPages;
    QPlainTextEdit* pages_[5];
    QMenu* PopMenu;
    QGroupBox* gpbDataType;
    QRadioButton *rdoChar, *rdoHex;
    QCheckBox* chkRecycle;
    QLabel *lblRecycleTimes, *lblRecycleTerTime, *Label4;
    QLineEdit* txtSleepTime;
    QCheckBox* chkSendAndRead;
    QLabel* lblReadDataLen;
    QLineEdit* txtReadLen;
    QPushButton* btnSend;
    QLabel* lblSendTip;
    QTimer* timHintTip;
    QLabel* lblReadData;
    QPlainTextEdit* txtReadData;
    QPushButton *btnReadData, *btnClearCurTab, *btnClearAllTab, *btnClose;
    WorkStatusLine* status_;
};

}  // namespace vexa::gui
