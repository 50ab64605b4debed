#include "device/printer_dialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <memory>

#include "app/device_worker.h"
#include "app/text_utils.h"
#include "app/ui_font.h"
#include "device/port_enum.h"
#include "device/port_string.h"
#include "device/usb_ident.h"
#include "functions/connection_test.h"
#include "lang/language.h"

namespace vexa::gui {

namespace {

const char* const kPortTypes[] = {"USB", "COM", "LPT", "NET"};
// The dialog is wide enough for a USB port string that names one printer.
constexpr int kDialogWidth = 490;
// The right edge of the controls inside a port panel.
constexpr int kPanelRight = kDialogWidth - 20 - 12 - 6;

const char* const kBaudRates[] = {"4800", "9600", "19200", "38400", "57600", "115200"};

QLabel* label(QWidget* parent, const char* name, int x, int y) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->move(x, y);
    return l;
}

QComboBox* combo(QWidget* parent, const char* name, int x, int y, int w) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setGeometry(x, y, w, 24);
    return c;
}

}  // namespace

PrinterDialog::PrinterDialog(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                             QWidget* parent)
    : QDialog(parent), ctx_(ctx), transport_(transport), worker_(worker) {
    setObjectName("T_frmPrinterManage_Label");
    setModal(true);
    setFixedSize(kDialogWidth, 324);

    lblPrinterName = label(this, "lblPrinterName", 14, 18);
    cmbPrinterName = combo(this, "cmbPrinterName", 120, 14, kDialogWidth - 134);

    gpbPortInformation = new QGroupBox(this);
    gpbPortInformation->setObjectName("gpbPortInformation");
    gpbPortInformation->setGeometry(10, 48, kDialogWidth - 20, 174);
    lblPortType = label(gpbPortInformation, "lblPortType", 12, 30);
    cmbPortType = combo(gpbPortInformation, "cmbPortType", 130, 26, 140);
    for (const char* t : kPortTypes)
        cmbPortType->addItem(t);

    auto panel = [&](const char* name) {
        auto* p = new QWidget(gpbPortInformation);
        p->setObjectName(name);
        p->setGeometry(6, 60, kPanelRight + 6, 108);
        p->hide();
        return p;
    };
    pnlUSB = panel("pnlUSB");
    // The USB printers seen (model, serial number, socket) and the port
    // string of the one chosen; the note below.
    lblUSBPrinter = label(pnlUSB, "lblUSBPrinter", 6, 8);
    cmbUSBPrinter = combo(pnlUSB, "cmbUSBPrinter", 124, 4, 190);
    btnUSBRefresh = new QPushButton(pnlUSB);
    btnUSBRefresh->setObjectName("btnUSBRefresh");
    btnUSBRefresh->setGeometry(318, 3, 74, 26);
    txtUSBPort = new QLineEdit(pnlUSB);
    txtUSBPort->setObjectName("txtUSBPort");
    txtUSBPort->setGeometry(124, 36, kPanelRight - 124, 24);
    txtUSBPort->setReadOnly(true);
    lblUSB = label(pnlUSB, "lblUSB", 6, 66);
    lblUSB->setWordWrap(true);
    lblUSB->resize(kPanelRight - 6, 40);
    lblUSB->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pnlSerial = panel("pnlSerial");
    lblSerial = label(pnlSerial, "lblSerial", 6, 8);
    cmbSerialList = combo(pnlSerial, "cmbSerialList", 124, 4, 260);
    lblBaudrate = label(pnlSerial, "lblBaudrate", 6, 42);
    cmbBaudrate = combo(pnlSerial, "cmbBaudrate", 124, 38, 140);
    for (const char* b : kBaudRates)
        cmbBaudrate->addItem(b);
    pnlParallel = panel("pnlParallel");
    lblParallelList = label(pnlParallel, "lblParallelList", 6, 8);
    cmbParallel = combo(pnlParallel, "cmbParallel", 124, 4, 260);
    pnlTCPIP = panel("pnlTCPIP");
    lblIPAddress = label(pnlTCPIP, "lblIPAddress", 6, 8);
    txtIPAddress = new QLineEdit(pnlTCPIP);
    txtIPAddress->setObjectName("txtIPAddress");
    txtIPAddress->setGeometry(124, 4, 260, 24);

    lblNotes = label(this, "lblNotes", 14, 238);
    edtNotes = new QLineEdit(this);
    edtNotes->setObjectName("edtNotes");
    edtNotes->setGeometry(120, 234, kDialogWidth - 134, 24);
    edtNotes->setMaxLength(static_cast<int>(app::kMaxNotesLength));

    auto button = [&](const char* name, int x) {
        auto* b = new QPushButton(this);
        b->setObjectName(name);
        b->setGeometry(x, 278, 140, 30);
        return b;
    };
    btnConnectTest = button("btnConnectTest", 14);
    btnOK = button("btnOK", (kDialogWidth - 140) / 2);
    btnClose = button("btnClose", kDialogWidth - 14 - 140);
    connect(cmbPortType, &QComboBox::currentIndexChanged, this, [this] { cmbPortTypeChange(); });
    connect(btnOK, &QPushButton::clicked, this, &PrinterDialog::btnOKClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnConnectTest, &QPushButton::clicked, this, &PrinterDialog::btnConnectTestClick);
    connect(btnUSBRefresh, &QPushButton::clicked, this, &PrinterDialog::btnUSBRefreshClick);
    connect(cmbUSBPrinter, &QComboBox::currentIndexChanged, this,
            [this] { txtUSBPort->setText(cmbUSBPrinter->currentData().toString()); });
    connect(&worker_, &DeviceWorker::busyChanged, this, [this](bool busy) {
        btnConnectTest->setEnabled(!busy);
        btnUSBRefresh->setEnabled(!busy);
    });
    usbLister_ = [] {
        std::vector<device::UsbDeviceInfo> devices;
        std::string error;
        device::makeLibusbBackend()->devices(devices, error);  // none when USB is out of reach
        return devices;
    };
}

void PrinterDialog::loadTexts() {
    setWindowTitle(formText(ctx_, "FormPrinterManage_Caption"));
    lblPrinterName->setText(formText(ctx_, "FormPrinterManage_lblPrinterName"));
    gpbPortInformation->setTitle(formText(ctx_, "FormPrinterManage_gpbPortInformation"));
    lblPortType->setText(formText(ctx_, "FormPrinterManage_lblPortType"));
    lblUSB->setText(formText(ctx_, "FormPrinterManage_lblUSB"));
    lblUSBPrinter->setText(formText(ctx_, "FormPrinterManage_lblUSBPrinter"));
    btnUSBRefresh->setText(formText(ctx_, "FormPrinterManage_btnUSBRefresh"));
    if (cmbUSBPrinter->count() > 0)
        cmbUSBPrinter->setItemText(0, formText(ctx_, "FormPrinterManage_cmbUSBPrinter_First"));
    lblSerial->setText(formText(ctx_, "FormPrinterManage_lblSerial"));
    lblBaudrate->setText(formText(ctx_, "FormPrinterManage_lblBaudrate"));
    lblParallelList->setText(formText(ctx_, "FormPrinterManage_lblParallelList"));
    lblIPAddress->setText(formText(ctx_, "FormPrinterManage_lblIPAddress"));
    lblNotes->setText(loadedText(ctx_, "Lang_All_00210250_11") +
                      loadedText(ctx_, "Lang_All_00010002_11"));
    btnConnectTest->setText(formText(ctx_, "FormPrinterManage_btnConnectTest"));
    btnOK->setText(formText(ctx_, "FormPrinterManage_btnOK"));
    btnClose->setText(loadedText(ctx_, "_Close"));
    applyWindowIcon(this, ctx_);
    applyUiFont(this, ctx_);
    layoutUsbPanel();
    // The model combo starts right after its label.
    cmbPrinterName->move(lblPrinterName->x() + lblPrinterName->width() + 8, cmbPrinterName->y());
    cmbPrinterName->resize(width() - cmbPrinterName->x() - 14, cmbPrinterName->height());
}

void PrinterDialog::layoutUsbPanel() {
    // The list of printers as wide as the panel allows; below it the port
    // string and, at the right, the refresh button as wide as its text.
    const int x = std::max(124, lblUSBPrinter->x() + lblUSBPrinter->sizeHint().width() + 8);
    cmbUSBPrinter->setGeometry(x, 4, kPanelRight - x, 24);
    const int w = std::max(74, btnUSBRefresh->sizeHint().width());
    btnUSBRefresh->setGeometry(kPanelRight - w, 35, w, 26);
    txtUSBPort->setGeometry(x, 36, btnUSBRefresh->x() - 6 - x, 24);
    lblUSB->setGeometry(6, 66, kPanelRight - 6, 40);
}

void PrinterDialog::showEvent(QShowEvent* e) {
    loadTexts();
    QDialog::showEvent(e);
}

void PrinterDialog::prepare() {
    saved_ = false;
    loadTexts();
    QSignalBlocker block(cmbPortType);
    cmbPrinterName->clear();
    for (const std::string& name : ctx_.modelNames)
        cmbPrinterName->addItem(QString::fromStdString(name));
    cmbPrinterName->setCurrentIndex(0);
    cmbPortType->setCurrentIndex(0);
}

void PrinterDialog::showAdd() {
    mode_ = "Add";
    prepare();
    cmbPrinterName->setCurrentIndex(0);
    cmbPortType->setCurrentIndex(0);
    cmbPortTypeChange();
    edtNotes->clear();
    exec();
}

void PrinterDialog::showModify(int row, const app::PrinterRecord& record) {
    mode_ = "Modify";
    row_ = row;
    record_ = record;
    prepare();
    QSignalBlocker block(cmbPortType);
    const int model = cmbPrinterName->findText(QString::fromStdString(record.model),
                                               Qt::MatchExactly | Qt::MatchCaseSensitive);
    cmbPrinterName->setCurrentIndex(model >= 0 ? model : 0);
    const int type = cmbPortType->findText(QString::fromStdString(record.portType),
                                           Qt::MatchFixedString);  // no case
    cmbPortType->setCurrentIndex(type >= 0 ? type : 0);
    portType_ = record.portType;
    // The stored port string read by the transport's own rule (so "COM3"
    // from an older list selects /dev/ttyS2 among the ports listed here).
    const auto spec = device::parsePortString(record.port);
    if (record.portType == "COM") {
        showPanel(pnlSerial);
        fillPorts(cmbSerialList, true);
        if (spec && spec->kind == device::PortKind::Serial) {
            selectNoCase(cmbSerialList, QString::fromStdString(spec->device));
            const int b = cmbBaudrate->findText(QString::number(spec->baud), Qt::MatchExactly);
            cmbBaudrate->setCurrentIndex(b >= 0 ? b : 0);
        }
    } else if (record.portType == "LPT") {
        showPanel(pnlParallel);
        fillPorts(cmbParallel, false);
        selectNoCase(cmbParallel, QString::fromStdString(spec ? spec->device : record.port));
    } else if (record.portType == "NET") {
        showPanel(pnlTCPIP);
        std::string address = record.port;
        if (address.rfind("NET,", 0) == 0)
            address = address.substr(4);
        txtIPAddress->setText(QString::fromStdString(address));
    } else {
        showPanel(pnlUSB);
        listUsbPrinters(record.port);
    }
    edtNotes->setText(QString::fromStdString(record.notes));
    exec();
}

void PrinterDialog::selectNoCase(QComboBox* combo, const QString& text) {
    // Port names may be listed with a trailing colon (COM3:) or without.
    for (int i = 0; i < combo->count(); ++i) {
        const QString item = combo->itemText(i);
        if (item.compare(text + ":", Qt::CaseInsensitive) == 0 ||
            item.compare(text, Qt::CaseInsensitive) == 0) {
            combo->setCurrentIndex(i);
            return;
        }
    }
}

void PrinterDialog::showPanel(QWidget* panel) {
    for (QWidget* p : {pnlUSB, pnlSerial, pnlParallel, pnlTCPIP})
        p->setVisible(p == panel);
    panel->move(pnlUSB->pos());
    panel->raise();
}

void PrinterDialog::fillPorts(QComboBox* combo, bool serial) {
    combo->clear();
    const device::PortList ports =
        serial ? device::enumerateSerialPorts() : device::enumerateParallelPorts();
    if (!ports.error.empty()) {
        ctx_.ui().showInfo(ports.error);
        return;
    }
    if (ports.names.empty()) {
        ctx_.ui().showInfo("no ports present !");
        return;
    }
    for (const auto& n : ports.names)
        combo->addItem(QString::fromStdString(n));
}

void PrinterDialog::cmbPortTypeChange() {
    portType_ = cmbPortType->currentText().toStdString();
    if (portType_ == "COM") {
        showPanel(pnlSerial);
        fillPorts(cmbSerialList, true);
        if (cmbSerialList->count() > 0) {
            cmbSerialList->setCurrentIndex(0);
            cmbBaudrate->setCurrentIndex(cmbBaudrate->count() - 1);
        }
    } else if (portType_ == "LPT") {
        showPanel(pnlParallel);
        fillPorts(cmbParallel, false);
        if (cmbParallel->count() > 0)
            cmbParallel->setCurrentIndex(0);
    } else if (portType_ == "NET") {
        showPanel(pnlTCPIP);
        txtIPAddress->setText(QString::fromStdString(ctx_.options.defaultNetAddress));
    } else {
        showPanel(pnlUSB);
        listUsbPrinters("USB");
    }
}

void PrinterDialog::btnUSBRefreshClick() {
    if (worker_.busy())
        return;
    listUsbPrinters(cmbUSBPrinter->currentData().toString().toStdString());
}

void PrinterDialog::listUsbPrinters(const std::string& portString) {
    // At once the first-printer entry and the stored printer; the printers
    // seen come from the worker (libusb may take a moment per device).
    fillUsbPrinters({}, portString);
    if (!usbLister_)
        return;
    auto devices = std::make_shared<std::vector<device::UsbDeviceInfo>>();
    const UsbDeviceLister lister = usbLister_;
    QPointer<PrinterDialog> self(this);
    worker_.post([devices, lister] { *devices = lister(); },
                 [self, devices, portString] {
                     if (self)
                         self->fillUsbPrinters(*devices, portString);
                 });
}

void PrinterDialog::fillUsbPrinters(const std::vector<device::UsbDeviceInfo>& devices,
                                    const std::string& portString) {
    const QSignalBlocker block(cmbUSBPrinter);
    cmbUSBPrinter->clear();
    cmbUSBPrinter->addItem(formText(ctx_, "FormPrinterManage_cmbUSBPrinter_First"), "USB");
    const auto wanted = device::parsePortString(portString);
    int chosen = 0;
    for (const device::UsbPrinterEntry& p : device::usbPrinters(devices)) {
        const device::UsbDeviceInfo& d = p.device;
        std::string name = p.models;
        if (name.empty())
            name = !d.product.empty() ? d.product : device::usbIdPair(d.vendorId, d.productId);
        const std::string detail =
            d.serial.empty() ? d.portPath : "SN " + d.serial + ", " + d.portPath;
        // The stored string keeps its own form when it names this printer.
        std::string port = p.portString;
        if (wanted && wanted->kind == device::PortKind::Usb && !wanted->usb.any() &&
            device::usbDeviceMatches(d, wanted->usb) && chosen == 0) {
            port = device::usbPortString(wanted->usb);
            chosen = cmbUSBPrinter->count();
        }
        cmbUSBPrinter->addItem(QString::fromStdString(name + "  (" + detail + ")"),
                               QString::fromStdString(port));
    }
    if (wanted && wanted->kind == device::PortKind::Usb && !wanted->usb.any() && chosen == 0) {
        const std::string port = device::usbPortString(wanted->usb);
        cmbUSBPrinter->addItem(QString::fromStdString(port + "  (") +
                                   formText(ctx_, "FormPrinterManage_cmbUSBPrinter_Absent") + ")",
                               QString::fromStdString(port));
        chosen = cmbUSBPrinter->count() - 1;
    }
    cmbUSBPrinter->setCurrentIndex(chosen);
    txtUSBPort->setText(cmbUSBPrinter->currentData().toString());
    // The open list shows every entry whole, however narrow the box.
    int widest = cmbUSBPrinter->width();
    for (int i = 0; i < cmbUSBPrinter->count(); ++i)
        widest = std::max(
            widest,
            cmbUSBPrinter->fontMetrics().horizontalAdvance(cmbUSBPrinter->itemText(i)) + 32);
    cmbUSBPrinter->view()->setMinimumWidth(widest);
}

device::BuiltPort PrinterDialog::portFromControls() const {
    const std::string type = cmbPortType->currentText().toStdString();
    device::PortChoice choice;
    choice.portType = type;
    choice.portName = type == "COM"   ? cmbSerialList->currentText().toStdString()
                      : type == "LPT" ? cmbParallel->currentText().toStdString()
                                      : std::string();
    choice.baudRate = cmbBaudrate->currentText().toStdString();
    choice.address = txtIPAddress->text().toStdString();
    if (type == "USB") {
        const std::string port = cmbUSBPrinter->currentData().toString().toStdString();
        choice.usbDevice = port.rfind("USB,", 0) == 0 ? port.substr(4) : std::string();
    }
    return device::buildPortString(choice);
}

std::string PrinterDialog::portStringFromControls() const {
    const device::BuiltPort port = portFromControls();
    return port.error == device::PortChoiceError::UnknownType ? "Invalid" : port.portString;
}

void PrinterDialog::btnOKClick() {
    const device::BuiltPort port = portFromControls();
    if (port.error != device::PortChoiceError::None) {
        // Nothing is written; the dialog stays open with what was typed.
        ctx_.ui().showError(lang::formText(ctx_, device::messageKeyOf(port.error)));
        return;
    }
    app::PrinterRecord record{cmbPrinterName->currentText().toStdString(),
                              cmbPortType->currentText().toStdString(), port.portString,
                              edtNotes->text().toStdString()};
    app::PrinterList list(ctx_.filesDir(), ctx_.options.printerCodePage);
    const app::PrinterListError error =
        mode_ == "Add" ? list.append(record) : list.replace(static_cast<std::size_t>(row_), record);
    if (error != app::PrinterListError::None) {
        // Nothing was written; the dialog stays open with what was typed.
        ctx_.ui().showError(lang::formText(ctx_, app::messageKeyOf(error)));
        return;
    }
    saved_ = true;
    accept();
}

void PrinterDialog::btnConnectTestClick() {
    std::string type = portType_;
    std::string port = portStringFromControls();
    if (type != "USB" && type != "COM" && type != "LPT" && type != "NET") {
        port = "Invalid";
        ctx_.ui().showInfo("(ERRNO:20201225_130501)");
    } else if (const device::BuiltPort built = portFromControls();
               built.error != device::PortChoiceError::None) {
        ctx_.ui().showError(lang::formText(ctx_, device::messageKeyOf(built.error)));
        return;
    }
    if (worker_.busy())
        return;
    const std::string model = app::trimBlanks(cmbPrinterName->currentText().toStdString());
    device::Transport* t = &transport_;
    worker_.post([t, model, port] { functions::testDialogConnection(*t, model, port); });
}

}  // namespace vexa::gui
