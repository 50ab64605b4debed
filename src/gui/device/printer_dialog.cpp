/*
 * A modal dialog that adds or modifies one printer record: its model, port type, port settings and
 * notes. showAdd or showModify prepares the controls and then runs exec(). The port type combo
 * decides which of four panels shows, and each panel fills its own port list. OK builds a port
 * string from the controls with device::buildPortString, then appends or replaces the record in
 * the printer list, and it closes only when that succeeds. The connection test and the USB listing
 * run through the DeviceWorker, whose busy state disables the test and refresh buttons; the status
 * line offers Cancel for the test, and done() cancels it on closing.
 */
#include "device/printer_dialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include <memory>

#include "app/device_worker.h"
#include "app/text_utils.h"
#include "app/ui_font.h"
#include "app/window_fit.h"
#include "app/work_status.h"
#include "device/port_enum.h"
#include "device/port_string.h"
#include "device/usb_ident.h"
#include "functions/connection_test.h"
#include "lang/language.h"

namespace vexa::gui {

namespace {

// The combo keeps this order, so index 0, USB, is the type that prepare() and showAdd() select.
// The branches compare the shown text with these exact names.
const char* const kPortTypes[] = {"USB", "COM", "LPT", "NET"};
// cmbPortTypeChange picks the last entry, 115200, for a freshly listed serial port; showModify
// falls back to index 0, 4800, when the stored rate is not among these.
const char* const kBaudRates[] = {"4800", "9600", "19200", "38400", "57600", "115200"};

// The dialog as designed; its controls are laid out in rows and grow with it.
constexpr int kDesignWidth = 490;  // room for a USB port string that names one printer
constexpr int kDesignHeight = 330;
// The minimum height of every combo and line edit in the dialog.
constexpr int kFieldHeight = 24;
// Between a caption and its field, in every row.
constexpr int kCaptionGap = 8;

// The object name lets code and scripts find the control; the parent widget owns the label.
QLabel* label(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    return l;
}

QComboBox* combo(QWidget* parent, const char* name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setMinimumHeight(kFieldHeight);
    return c;
}

// A panel of port settings: a grid of captions and fields.
QGridLayout* panelGrid(QWidget* panel) {
    // Column 0 holds the captions and column 1 the fields, which take all spare width, so captions
    // keep their hint width while fields grow with the dialog.
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 4, 0, 4);
    grid->setHorizontalSpacing(kCaptionGap);
    grid->setColumnStretch(1, 1);
    return grid;
}

}  // namespace

// Serves both as the starting size and as the floor given to fitToContent, so the dialog never
// becomes smaller than 490 by 330.
QSize PrinterDialog::designSize() {
    return {kDesignWidth, kDesignHeight};
}

// Builds every control once and leaves all texts to loadTexts, so a changed language needs only
// loadTexts again. Child widgets are owned by their Qt parents.
PrinterDialog::PrinterDialog(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                             QWidget* parent)
    : QDialog(parent), ctx_(ctx), transport_(transport), worker_(worker) {
    setObjectName("T_frmPrinterManage_Label");
    setModal(true);

    lblPrinterName = label(this, "lblPrinterName");
    cmbPrinterName = combo(this, "cmbPrinterName");

    gpbPortInformation = new QGroupBox(this);
    gpbPortInformation->setObjectName("gpbPortInformation");
    lblPortType = label(gpbPortInformation, "lblPortType");
    cmbPortType = combo(gpbPortInformation, "cmbPortType");
    for (const char* t : kPortTypes)
        cmbPortType->addItem(t);
    cmbPortType->setMinimumWidth(140);

    // Panels start hidden; showPanel shows exactly one of them.
    auto panel = [&](const char* name) {
        auto* p = new QWidget(gpbPortInformation);
        p->setObjectName(name);
        p->hide();
        return p;
    };
    pnlUSB = panel("pnlUSB");
    // The USB printers seen (model, serial number, socket) and the port
    // string of the one chosen; the note below.
    lblUSBPrinter = label(pnlUSB, "lblUSBPrinter");
    cmbUSBPrinter = combo(pnlUSB, "cmbUSBPrinter");
    btnUSBRefresh = new QPushButton(pnlUSB);
    btnUSBRefresh->setObjectName("btnUSBRefresh");
    // Read-only, it only shows the chosen USB entry's port string; OK and the test read the
    // combo's item data, not this field.
    txtUSBPort = new QLineEdit(pnlUSB);
    txtUSBPort->setObjectName("txtUSBPort");
    txtUSBPort->setMinimumHeight(kFieldHeight);
    txtUSBPort->setReadOnly(true);
    lblUSB = label(pnlUSB, "lblUSB");
    // The note may be long, and wrapping it keeps it from widening the panel.
    lblUSB->setWordWrap(true);
    lblUSB->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    {
        QGridLayout* grid = panelGrid(pnlUSB);
        grid->addWidget(lblUSBPrinter, 0, 0);
        // The printer combo spans both field columns; the port string and the refresh button share
        // the row below it, and the note spans all three columns.
        grid->addWidget(cmbUSBPrinter, 0, 1, 1, 2);
        grid->addWidget(txtUSBPort, 1, 1);
        grid->addWidget(btnUSBRefresh, 1, 2);
        grid->addWidget(lblUSB, 2, 0, 1, 3);
    }
    pnlSerial = panel("pnlSerial");
    lblSerial = label(pnlSerial, "lblSerial");
    cmbSerialList = combo(pnlSerial, "cmbSerialList");
    lblBaudrate = label(pnlSerial, "lblBaudrate");
    cmbBaudrate = combo(pnlSerial, "cmbBaudrate");
    for (const char* b : kBaudRates)
        cmbBaudrate->addItem(b);
    {
        QGridLayout* grid = panelGrid(pnlSerial);
        grid->addWidget(lblSerial, 0, 0);
        grid->addWidget(cmbSerialList, 0, 1);
        grid->addWidget(lblBaudrate, 1, 0);
        grid->addWidget(cmbBaudrate, 1, 1);
    }
    pnlParallel = panel("pnlParallel");
    lblParallelList = label(pnlParallel, "lblParallelList");
    cmbParallel = combo(pnlParallel, "cmbParallel");
    {
        QGridLayout* grid = panelGrid(pnlParallel);
        grid->addWidget(lblParallelList, 0, 0);
        grid->addWidget(cmbParallel, 0, 1);
        // The stretching empty row keeps the single field row at the top when the port box is
        // taller than this panel needs.
        grid->setRowStretch(1, 1);
    }
    pnlTCPIP = panel("pnlTCPIP");
    lblIPAddress = label(pnlTCPIP, "lblIPAddress");
    txtIPAddress = new QLineEdit(pnlTCPIP);
    txtIPAddress->setObjectName("txtIPAddress");
    txtIPAddress->setMinimumHeight(kFieldHeight);
    {
        QGridLayout* grid = panelGrid(pnlTCPIP);
        grid->addWidget(lblIPAddress, 0, 0);
        grid->addWidget(txtIPAddress, 0, 1);
        grid->setRowStretch(1, 1);
    }
    {
        // Only one panel is visible at a time, all in the same place.
        auto* grid = new QGridLayout(gpbPortInformation);
        grid->setContentsMargins(12, 12, 12, 8);
        grid->setHorizontalSpacing(kCaptionGap);
        grid->addWidget(lblPortType, 0, 0);
        grid->addWidget(cmbPortType, 0, 1);
        grid->setColumnStretch(2, 1);
        // All four panels share one cell, and hidden widgets take no room in a layout, so
        // switching the type does not move the other rows.
        for (QWidget* p : {pnlUSB, pnlSerial, pnlParallel, pnlTCPIP})
            grid->addWidget(p, 1, 0, 1, 3);
        grid->setRowStretch(1, 1);
        // The panel row keeps at least 70 pixels whichever panel shows.
        grid->setRowMinimumHeight(1, 70);
    }

    lblNotes = label(this, "lblNotes");
    edtNotes = new QLineEdit(this);
    edtNotes->setObjectName("edtNotes");
    edtNotes->setMinimumHeight(kFieldHeight);
    // Typing stops at app::kMaxNotesLength characters.
    edtNotes->setMaxLength(static_cast<int>(app::kMaxNotesLength));

    auto button = [&](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(name);
        b->setMinimumSize(126, 30);
        return b;
    };
    btnConnectTest = button("btnConnectTest");
    btnOK = button("btnOK");
    btnClose = button("btnClose");
    // Shows the worker's task and offers Cancel for the connection test; with this dialog as its
    // parent, it also catches Esc for the whole dialog.
    status_ = new WorkStatusLine(ctx_, worker_, this);

    // The model and the notes: caption, then the field right after it.
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(kCaptionGap);
    fields->addWidget(lblPrinterName, 0, 0);
    fields->addWidget(cmbPrinterName, 0, 1);
    fields->setColumnStretch(1, 1);
    auto* notes = new QGridLayout;
    notes->setHorizontalSpacing(kCaptionGap);
    notes->addWidget(lblNotes, 0, 0);
    notes->addWidget(edtNotes, 0, 1);
    notes->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnConnectTest);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnClose);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 8);
    page->setSpacing(10);
    page->addLayout(fields);
    page->addWidget(gpbPortInformation, 1);
    page->addLayout(notes);
    page->addLayout(buttons);
    page->addWidget(status_);
    // Only the starting size; fitToContent raises it later when texts need more room.
    resize(designSize());

    // Each change of type refills the shown panel; prepare and showModify block this signal while
    // they set the type themselves.
    connect(cmbPortType, &QComboBox::currentIndexChanged, this, [this] { cmbPortTypeChange(); });
    connect(btnOK, &QPushButton::clicked, this, &PrinterDialog::btnOKClick);
    // Close rejects, but done() still runs, so a running test is cancelled.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnConnectTest, &QPushButton::clicked, this, &PrinterDialog::btnConnectTestClick);
    connect(btnUSBRefresh, &QPushButton::clicked, this, &PrinterDialog::btnUSBRefreshClick);
    // The read-only field follows the chosen USB entry; fillUsbPrinters blocks this signal and
    // sets the field itself.
    connect(cmbUSBPrinter, &QComboBox::currentIndexChanged, this,
            [this] { txtUSBPort->setText(cmbUSBPrinter->currentData().toString()); });
    connect(&worker_, &DeviceWorker::busyChanged, this, &PrinterDialog::setBusy);
    // A test dropped before it ran never reaches its done part, so testEnded is called from here
    // instead.
    connect(status_, &WorkStatusLine::jobDropped, this, &PrinterDialog::testEnded);
    // Handed to the worker by listUsbPrinters. It builds a new libusb backend on each call and
    // does not use its error text, so an unreachable USB simply yields an empty list.
    usbLister_ = [] {
        std::vector<device::UsbDeviceInfo> devices;
        std::string error;
        device::makeLibusbBackend()->devices(devices, error);  // none when USB is out of reach
        return devices;
    };
    // Takes the worker's current state, since a job may already be running when the dialog is
    // built.
    setBusy(worker_.busy());
}

void PrinterDialog::setBusy(bool busy) {
    // While the printer works, nothing here starts more device work, and the
    // busy cursor says so; the fields stay editable.
    btnConnectTest->setEnabled(!busy);
    btnUSBRefresh->setEnabled(!busy);
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

// Runs from prepare and again on each show. Besides the texts, it sets the icon and font, then
// measures the captions again, because their widths depend on both.
void PrinterDialog::loadTexts() {
    // Adding and modifying have their own titles; a modified printer is named.
    if (mode_ == "Modify")
        setWindowTitle(titleWithPrinter(formText(ctx_, "FormPrinterManage_CaptionModify"),
                                        record_.model + " (" + record_.port + ")"));
    else
        setWindowTitle(formText(ctx_, "FormPrinterManage_CaptionAdd"));
    lblPrinterName->setText(formText(ctx_, "FormPrinterManage_lblPrinterName"));
    gpbPortInformation->setTitle(formText(ctx_, "FormPrinterManage_gpbPortInformation"));
    lblPortType->setText(formText(ctx_, "FormPrinterManage_lblPortType"));
    lblUSB->setText(formText(ctx_, "FormPrinterManage_lblUSB"));
    lblUSBPrinter->setText(formText(ctx_, "FormPrinterManage_lblUSBPrinter"));
    btnUSBRefresh->setText(formText(ctx_, "FormPrinterManage_btnUSBRefresh"));
    // Only entry 0 has a translated text; the printer entries are built from device data.
    if (cmbUSBPrinter->count() > 0)
        cmbUSBPrinter->setItemText(0, formText(ctx_, "FormPrinterManage_cmbUSBPrinter_First"));
    lblSerial->setText(formText(ctx_, "FormPrinterManage_lblSerial"));
    lblBaudrate->setText(formText(ctx_, "FormPrinterManage_lblBaudrate"));
    lblParallelList->setText(formText(ctx_, "FormPrinterManage_lblParallelList"));
    lblIPAddress->setText(formText(ctx_, "FormPrinterManage_lblIPAddress"));
    // The notes caption is made of two loaded texts joined together.
    lblNotes->setText(loadedText(ctx_, "Lang_All_00210250_11") +
                      loadedText(ctx_, "Lang_All_00010002_11"));
    btnConnectTest->setText(formText(ctx_, "FormPrinterManage_btnConnectTest"));
    btnOK->setText(formText(ctx_, "FormPrinterManage_btnOK"));
    btnClose->setText(loadedText(ctx_, "_Close"));
    status_->loadTexts();
    applyWindowIcon(this, ctx_);
    applyUiFont(this, ctx_);
    // Every field starts right after the widest caption, inside the port
    // box and outside it alike.
    int captions = 0;
    // The widest caption of all eight becomes the minimum width of the six inside the box. The two
    // outside get that width plus the box inset in alignFields; for example, a widest caption of
    // 96 and an inset of 14 give them 110.
    for (QLabel* l : {lblPrinterName, lblNotes, lblPortType, lblUSBPrinter, lblSerial, lblBaudrate,
                      lblParallelList, lblIPAddress})
        captions = std::max(captions, l->sizeHint().width());
    for (QLabel* l :
         {lblPortType, lblUSBPrinter, lblSerial, lblBaudrate, lblParallelList, lblIPAddress})
        l->setMinimumWidth(captions);
    // Kept for alignFields, which showEvent calls again once positions can be measured.
    captionWidth_ = captions;
    alignFields();
}

void PrinterDialog::alignFields() {
    // The captions in the port box start further right by the box's frame
    // and margin: the captions outside it are as much wider.
    int inset = gpbPortInformation->contentsRect().left() +
                gpbPortInformation->layout()->contentsMargins().left();
    // Before the first show the geometry is not final, so the inset is estimated from the box
    // frame and its margin. Once visible, both layouts are activated and the real offset is
    // measured; for example, lblPortType at x 26 and lblPrinterName at x 12 give 14.
    if (isVisible()) {
        layout()->activate();
        gpbPortInformation->layout()->activate();
        inset = lblPortType->mapTo(this, QPoint(0, 0)).x() - lblPrinterName->x();
    }
    // A negative measured inset counts as zero.
    for (QLabel* l : {lblPrinterName, lblNotes})
        l->setMinimumWidth(captionWidth_ + std::max(0, inset));
    // Comes last, because the caption minimums just changed what the layout needs.
    fitToContent(this, designSize());
}

// Texts load before the base show, so the first layout uses them. Alignment follows it, when real
// positions exist.
void PrinterDialog::showEvent(QShowEvent* e) {
    loadTexts();
    QDialog::showEvent(e);
    alignFields();
}

// The shared start of both modes. It clears saved_, loads the texts and fills the sorted model
// list with the type signal blocked, so setting index 0 refills no panel; each caller then sets up
// its panel itself.
void PrinterDialog::prepare() {
    saved_ = false;
    loadTexts();
    QSignalBlocker block(cmbPortType);
    cmbPrinterName->clear();
    // The models in alphabetical order, found by their first letters.
    std::vector<std::string> models = ctx_.modelNames;
    // The sort ignores case, so "alpha", "Beta" and "gamma" keep that order instead of putting
    // capitals first.
    std::sort(models.begin(), models.end(), [](const std::string& a, const std::string& b) {
        return QString::compare(QString::fromStdString(a), QString::fromStdString(b),
                                Qt::CaseInsensitive) < 0;
    });
    for (const std::string& name : models)
        cmbPrinterName->addItem(QString::fromStdString(name));
    // The first model of ctx_.modelNames is preselected, not the first one alphabetically.
    selectFirstListedModel();
    cmbPortType->setCurrentIndex(0);
}

void PrinterDialog::selectFirstListedModel() {
    // A new printer starts with the first model of the model list.
    const int first = ctx_.modelNames.empty() ? 0
                                              : cmbPrinterName->findText(
                                                    QString::fromStdString(ctx_.modelNames.front()),
                                                    Qt::MatchExactly | Qt::MatchCaseSensitive);
    // findText gives -1 for a name that is not listed; that and an empty model list both end at
    // index 0.
    cmbPrinterName->setCurrentIndex(std::max(first, 0));
}

// prepare already chose the model and index 0 with signals blocked. Calling cmbPortTypeChange here
// is what shows the USB panel and starts the USB listing, and exec() blocks until the dialog
// closes.
void PrinterDialog::showAdd() {
    mode_ = "Add";
    prepare();
    selectFirstListedModel();
    cmbPortType->setCurrentIndex(0);
    cmbPortTypeChange();
    edtNotes->clear();
    exec();
}

// row is the record's index in the printer list, which OK replaces.
void PrinterDialog::showModify(int row, const app::PrinterRecord& record) {
    mode_ = "Modify";
    row_ = row;
    record_ = record;
    prepare();
    // Signals stay blocked so that choosing the stored type does not fill its panel with defaults;
    // the branches below fill it from the record.
    QSignalBlocker block(cmbPortType);
    const int model = cmbPrinterName->findText(QString::fromStdString(record.model),
                                               Qt::MatchExactly | Qt::MatchCaseSensitive);
    cmbPrinterName->setCurrentIndex(model >= 0 ? model : 0);
    // The type is matched without case, so "com" selects COM. An unknown type selects index 0,
    // USB, while portType_ keeps the stored text.
    const int type = cmbPortType->findText(QString::fromStdString(record.portType),
                                           Qt::MatchFixedString);  // no case
    cmbPortType->setCurrentIndex(type >= 0 ? type : 0);
    portType_ = record.portType;
    // The stored port string read by the transport's own rule (so "COM3"
    // from an older list selects /dev/ttyS2 among the ports listed here).
    const auto target = device::parsePortString(record.port);
    if (record.portType == "COM") {
        showPanel(pnlSerial);
        fillPorts(cmbSerialList, true);
        if (target && target->kind == device::PortKind::Serial) {
            // A stored port that is not listed leaves the selection unchanged. A stored baud rate
            // that is not offered falls back to index 0.
            selectNoCase(cmbSerialList, QString::fromStdString(target->device));
            const int b = cmbBaudrate->findText(QString::number(target->baud), Qt::MatchExactly);
            cmbBaudrate->setCurrentIndex(b >= 0 ? b : 0);
        }
    } else if (record.portType == "LPT") {
        showPanel(pnlParallel);
        fillPorts(cmbParallel, false);
        // Without a parsed port, the raw stored string is tried as the port name.
        selectNoCase(cmbParallel, QString::fromStdString(target ? target->device : record.port));
    } else if (record.portType == "NET") {
        showPanel(pnlTCPIP);
        // A "NET," prefix is stored with some addresses and removed for the field, so "NET,host"
        // shows as host.
        std::string address = record.port;
        if (address.rfind("NET,", 0) == 0)
            address = address.substr(4);
        txtIPAddress->setText(QString::fromStdString(address));
    } else {
        showPanel(pnlUSB);
        // The stored port string goes along so that its printer is selected, or listed as absent
        // when not seen.
        listUsbPrinters(record.port);
    }
    edtNotes->setText(QString::fromStdString(record.notes));
    exec();
}

// For example, the text "COM3" matches an item "com3:" or "COM3". When nothing matches, the
// current selection stays.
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
    // The panels share one place in the layout; only the chosen one shows.
    for (QWidget* p : {pnlUSB, pnlSerial, pnlParallel, pnlTCPIP})
        p->setVisible(p == panel);
    // Raising keeps the shown panel on top of the others in the shared cell.
    panel->raise();
    // Only while visible; before the first show, showEvent fits the window.
    if (isVisible())
        fitToContent(this, designSize());
}

void PrinterDialog::fillPorts(QComboBox* combo, bool serial) {
    // Cleared first, so after an error or with no ports the combo stays empty and the user gets a
    // notice instead.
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

// Each type resets its panel to defaults: the first serial port at the highest baud rate, the
// first parallel port, the configured default network address, or the USB list for the plain port
// string "USB".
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
    // Ignored while busy. Otherwise the chosen entry's port string is passed on, so the same
    // printer stays chosen once the new list arrives.
    if (worker_.busy())
        return;
    listUsbPrinters(cmbUSBPrinter->currentData().toString().toStdString());
}

void PrinterDialog::listUsbPrinters(const std::string& portString) {
    // At once the first-printer entry and the stored printer; the printers
    // seen come from the worker (libusb may take a moment per device).
    fillUsbPrinters({}, portString);
    // Without a lister, only the entries added at once remain.
    if (!usbLister_)
        return;
    worker_.run(
        this, [lister = usbLister_] { return lister(); },
        [this, portString](const std::vector<device::UsbDeviceInfo>& devices) {
            // The done part fills the combo again with the same portString, now together with the
            // devices found.
            fillUsbPrinters(devices, portString);
        });
}

void PrinterDialog::fillUsbPrinters(const std::vector<device::UsbDeviceInfo>& devices,
                                    const std::string& portString) {
    const QSignalBlocker block(cmbUSBPrinter);
    cmbUSBPrinter->clear();
    // Entry 0, whose data is "USB", always comes first; one entry per printer seen follows, with
    // that printer's port string as data.
    cmbUSBPrinter->addItem(formText(ctx_, "FormPrinterManage_cmbUSBPrinter_First"), "USB");
    const auto wanted = device::parsePortString(portString);
    int chosen = 0;
    for (const device::UsbPrinterEntry& p : device::usbPrinters(devices)) {
        const device::UsbDeviceInfo& d = p.device;
        // The name falls back from the entry's models to the product name, and then to the id pair
        // from device::usbIdPair. The detail adds the serial number, when there is one, to the
        // port path.
        std::string name = p.models;
        if (name.empty())
            name = !d.product.empty() ? d.product : device::usbIdPair(d.vendorId, d.productId);
        const std::string detail =
            d.serial.empty() ? d.portPath : "SN " + d.serial + ", " + d.portPath;
        // The stored string keeps its own form when it names this printer.
        std::string port = p.portString;
        // A stored string that names one specific device selects the first printer it matches and
        // keeps its own stored form as the data; the chosen == 0 test leaves later matches alone.
        if (wanted && wanted->kind == device::PortKind::Usb && !wanted->usb.any() &&
            device::usbDeviceMatches(d, wanted->usb) && chosen == 0) {
            port = device::usbPortString(wanted->usb);
            chosen = cmbUSBPrinter->count();
        }
        cmbUSBPrinter->addItem(QString::fromStdString(name + "  (" + detail + ")"),
                               QString::fromStdString(port));
    }
    // When no printer seen matches, the stored port still gets its own entry marked absent.
    // Modifying the record then keeps that port when saved.
    if (wanted && wanted->kind == device::PortKind::Usb && !wanted->usb.any() && chosen == 0) {
        const std::string port = device::usbPortString(wanted->usb);
        cmbUSBPrinter->addItem(QString::fromStdString(port + "  (") +
                                   formText(ctx_, "FormPrinterManage_cmbUSBPrinter_Absent") + ")",
                               QString::fromStdString(port));
        chosen = cmbUSBPrinter->count() - 1;
    }
    // chosen stays 0, the first entry, when no stored device was named.
    cmbUSBPrinter->setCurrentIndex(chosen);
    txtUSBPort->setText(cmbUSBPrinter->currentData().toString());
    // The open list shows every entry whole, however narrow the box.
    int widest = cmbUSBPrinter->width();
    // Each entry's text width plus 32 pixels, and at least the combo's own width, sets the width
    // of the open list.
    for (int i = 0; i < cmbUSBPrinter->count(); ++i)
        widest = std::max(
            widest,
            cmbUSBPrinter->fontMetrics().horizontalAdvance(cmbUSBPrinter->itemText(i)) + 32);
    cmbUSBPrinter->view()->setMinimumWidth(widest);
}

// Gathers every field whatever the type is, and buildPortString decides which ones count; errors
// come back in BuiltPort::error. The port name stays empty for USB and NET, and only USB takes a
// device from the combo data.
device::BuiltPort PrinterDialog::portFromControls() const {
    const std::string type = cmbPortType->currentText().toStdString();
    device::PortChoice choice;
    choice.portType = type;
    choice.portName = type == "COM"   ? cmbSerialList->currentText().toStdString()
                      : type == "LPT" ? cmbParallel->currentText().toStdString()
                                      : std::string();
    choice.baudRate = cmbBaudrate->currentText().toStdString();
    choice.address = txtIPAddress->text().toStdString();
    if (type == "USB")
        choice.usbDevice =
            device::portChoiceOf(type, cmbUSBPrinter->currentData().toString().toStdString())
                .usbDevice;
    return device::buildPortString(choice);
}

void PrinterDialog::btnOKClick() {
    const device::BuiltPort port = portFromControls();
    if (port.error != device::PortChoiceError::None) {
        // Nothing is written; the dialog stays open with what was typed.
        ctx_.ui().showError(lang::formText(ctx_, device::messageKeyOf(port.error)));
        return;
    }
    // The record's fields, in order: the model, the port type as shown, the built port string and
    // the notes.
    app::PrinterRecord record{cmbPrinterName->currentText().toStdString(),
                              cmbPortType->currentText().toStdString(), port.portString,
                              edtNotes->text().toStdString()};
    // The list is opened anew on each OK with the files folder and the printer code page from the
    // options.
    app::PrinterList list(ctx_.filesDir(), ctx_.options.printerCodePage);
    const app::PrinterListError error =
        mode_ == "Add" ? list.append(record) : list.replace(static_cast<std::size_t>(row_), record);
    if (error != app::PrinterListError::None) {
        // Nothing was written; the dialog stays open with what was typed.
        const std::string& detail = list.detail();
        ctx_.ui().showError(lang::formText(ctx_, app::messageKeyOf(error)) +
                            (detail.empty() ? "" : "\n" + detail));
        return;
    }
    // saved_ records the success before accept closes the dialog.
    saved_ = true;
    accept();
}

void PrinterDialog::btnConnectTestClick() {
    // The test uses portType_, the type last chosen or stored, not the combo's text.
    std::string type = portType_;
    const device::BuiltPort built = portFromControls();
    std::string port =
        built.error == device::PortChoiceError::UnknownType ? "Invalid" : built.portString;
    // An unknown type still runs a test against the port "Invalid" after an info notice. A known
    // type with a bad choice shows the error and runs nothing.
    if (type != "USB" && type != "COM" && type != "LPT" && type != "NET") {
        port = "Invalid";
        ctx_.ui().showInfo("(ERRNO:20201225_130501)");
    } else if (built.error != device::PortChoiceError::None) {
        ctx_.ui().showError(lang::formText(ctx_, device::messageKeyOf(built.error)));
        return;
    }
    // The busy check comes after the messages, so they appear even while the worker runs.
    if (worker_.busy())
        return;
    // The model name is trimmed of blanks before the test.
    const std::string model = app::trimBlanks(cmbPrinterName->currentText().toStdString());
    // The transport is captured by pointer for the worker's job. testJob_ keeps the job id so that
    // Cancel, Esc and closing can abandon the test.
    testJob_ = worker_.run(
        this,
        [t = &transport_, model, port] { return functions::testDialogConnection(*t, model, port); },
        [this](const functions::ConnectionTest& result, bool cancelled) {
            // A test the user abandoned (Cancel, Esc, the dialog closed) shows nothing.
            if (!cancelled)
                app::showNotices(ctx_.ui(), result.notices);
            testEnded();
        },
        textWithDetail(ctx_, "_Busy_Connecting", port));
    // The status line now offers Cancel for this test until testEnded withdraws it.
    status_->offerCancel(testJob_);
}

// Does nothing unless a test is running or waiting.
void PrinterDialog::cancelTest() {
    if (testJob_ != 0)
        status_->cancelOffered();
}

// Reached from the test's done part or from jobDropped. It clears the job, hides Cancel and then
// emits testFinished.
void PrinterDialog::testEnded() {
    testJob_ = 0;
    status_->offerCancel(0);
    emit testFinished();
}

void PrinterDialog::done(int result) {
    // Closed while its test runs: the printer is let go; what the test
    // found is not shown.
    if (testJob_ != 0)
        status_->cancelOffered();
    // The base class closes the dialog and ends exec() with result.
    QDialog::done(result);
}

}  // namespace vexa::gui
