// The add/modify printer dialog: model, port type and port settings, notes,
// and a connection test. Created once by the main window and reused.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "app/context.h"
#include "app/device_worker.h"
#include "app/printer_list.h"
#include "device/port_string.h"
#include "device/ports/usb.h"
#include "device/transport.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace vexa::gui {

class WorkStatusLine;

class PrinterDialog final : public QDialog {
    Q_OBJECT
  public:
    PrinterDialog(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                  QWidget* parent = nullptr);

    // Shows the dialog modally; saved() tells whether OK wrote the list.
    void showAdd();
    void showModify(int row, const app::PrinterRecord& record);
    bool saved() const { return saved_; }
    const std::string& mode() const { return mode_; }

    void loadTexts();
    // The port string the controls give, built by the printer list's rule.
    device::BuiltPort portFromControls() const;
    // Handlers, public so that tests drive them as the buttons do.
    void cmbPortTypeChange();
    void btnOKClick();
    void btnConnectTestClick();
    // True while the dialog's connection test runs.
    bool testing() const { return testJob_ != 0; }
    // Abandons the running connection test (the Cancel button, Esc).
    void cancelTest();

    static QSize designSize();
    // Lists the USB printers again (on the device worker) and keeps the
    // chosen one selected.
    void btnUSBRefreshClick();

    // The USB devices present; the default asks libusb. Tests give their own.
    using UsbDeviceLister = std::function<std::vector<device::UsbDeviceInfo>()>;
    void setUsbLister(UsbDeviceLister lister) { usbLister_ = std::move(lister); }

  signals:
    // The dialog's connection test is over (also when cancelled).
    void testFinished();

  protected:
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

  private:
    void setBusy(bool busy);
    void testEnded();
    void alignFields();
    void prepare();
    void selectFirstListedModel();
    void showPanel(QWidget* panel);
    void fillPorts(QComboBox* combo, bool serial);
    void selectNoCase(QComboBox* combo, const QString& text);
    // Lists the USB printers on the worker, then selects the entry of
    // portString (added as "not connected" when no printer shows it).
    void listUsbPrinters(const std::string& portString);
    void fillUsbPrinters(const std::vector<device::UsbDeviceInfo>& devices,
                         const std::string& portString);

    app::Context& ctx_;
    device::Transport& transport_;
    DeviceWorker& worker_;
    std::string mode_ = "Add";
    std::string portType_ = "USB";
    app::PrinterRecord record_;
    int row_ = 0;
    bool saved_ = false;
    DeviceWorker::JobId testJob_ = 0;
    int captionWidth_ = 0;  // the widest caption of a field
    UsbDeviceLister usbLister_;

    QLabel* lblPrinterName;
    QComboBox* cmbPrinterName;
    QGroupBox* gpbPortInformation;
    QLabel* lblPortType;
    QComboBox* cmbPortType;
    QWidget *pnlUSB, *pnlSerial, *pnlParallel, *pnlTCPIP;
    QLabel* lblUSBPrinter;
    QComboBox* cmbUSBPrinter;
    QPushButton* btnUSBRefresh;
    QLineEdit* txtUSBPort;
    QLabel *lblUSB, *lblSerial, *lblBaudrate, *lblParallelList, *lblIPAddress, *lblNotes;
    QComboBox *cmbSerialList, *cmbBaudrate, *cmbParallel;
    QLineEdit* txtIPAddress;
    QLineEdit* edtNotes;
    QPushButton *btnConnectTest, *btnOK, *btnClose;
    WorkStatusLine* status_;
};

}  // namespace vexa::gui
