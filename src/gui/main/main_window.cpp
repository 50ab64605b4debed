#include "main/main_window.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>

#include <algorithm>

#include "app/device_worker.h"
#include "app/end_guard.h"
#include "app/text_utils.h"
#include "app/ui_font.h"
#include "app/work_status.h"
#include "catalogue/catalogue.h"
#include "catalogue/oem.h"
#include "device/port_string.h"
#include "device/printer_dialog.h"
#include "device/selection.h"
#include "functions/connection_test.h"
#include "functions/selection_view.h"
#include "parameters/advanced_settings_dialog.h"

namespace vexa::gui {

namespace {

// Whether a list cell of the given width cuts its text (the rows are drawn
// with 2 pixels on either side of the text).
bool cellTextCut(const QFontMetrics& metrics, const QString& text, int width) {
    return metrics.horizontalAdvance(text) + 4 > width;
}

// Window geometry (pixels) as designed; a control whose text needs more room
// in the chosen language gets it, and the window grows with it. The function
// grid follows the placement rule: top = (n div 2) x (height + 19) + 25,
// left = 33 or 2 x 33 + width.
constexpr int kMargin = 12;
constexpr int kListTop = 28;
constexpr int kListHeight = 150;
constexpr int kSideButtonWidth = 110;
constexpr int kButtonHeight = 30;
constexpr int kFunctionWidth = 232;
constexpr int kFunctionHeight = 32;
constexpr int kPageButtonWidth = 150;
constexpr int kBottomButtonWidth = 140;
constexpr int kDeveloperAreaWidth = 300;
constexpr int kEditHeight = 24;
constexpr int kStatusLineHeight = 30;
// The system page's captions and fields.
constexpr int kSysCaptionWidth = 180;
constexpr int kSysFieldWidth = 200;
constexpr int kSysButtonWidth = 150;

// The width a set of buttons needs for their texts, at least `least`.
int widthFor(std::initializer_list<QWidget*> widgets, int least) {
    int w = least;
    for (QWidget* b : widgets)
        w = std::max(w, b->sizeHint().width());
    return w;
}

// The width a label-style edit needs for its text.
int editTextWidth(const QLineEdit* e) {
    const QMargins m = e->textMargins();
    // The edit's own frame and the 2-pixel text margins on either side.
    return e->fontMetrics().horizontalAdvance(e->text()) + m.left() + m.right() + 2 * 2 + 2 * 2;
}

// The function buttons in the order the grid considers them, with the key of
// their caption.
struct FunctionButtonDef {
    const char* name;
    const char* key;
};
constexpr FunctionButtonDef kFunctionButtons[] = {
    {"btnPrinterInformation", "FormMain_Label_btnPrinterInformation"},
    {"btnPrintText", "FormMain_Label_btnPrintText"},
    {"btnPrintConfigInfo", "Lang_All_00210337_11"},
    {"btnStartLearn", "Lang_All_00210338_11"},
    {"btnFrontLearn", "Lang_All_00210339_11"},
    {"btnParameterSetting", "FormMain_Label_btnParameterSetting"},
    {"btnFactorySetting", "FormMain_Label_btnFactorySetting"},
    {"Button2", "FormMain_Label_btnDLFile"},
    {"btnModelTest", "FormMain_Label_btnModelTest"},
    {"Button3", "FormMain_Label_btnDLUF"},
    {"Button1", "FormMain_Label_btnDLF"},
    {"btnCommandTest", "FormMain_Label_btnCommandTest"},
    {"Button4", "FormMain_Label_btnPrinterStatus"},
    {"btnScanTest", "FormMain_Label_btnScanTest"},
    {"btnAdvancedSettings", "Lang_All_00210172_14"},
    {"btnRfidSet", "Lang00010014"},
};

// Draws the printer rows itself: white on navy when selected, black on white
// otherwise, each column's text clipped at the column's left edge.
class PrinterRowDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        p->save();
        p->fillRect(option.rect, selected ? QColor(0, 0, 128) : QColor(Qt::white));
        p->setPen(selected ? QColor(Qt::white) : QColor(Qt::black));
        p->setFont(option.font);
        const QRect r = option.rect.adjusted(2, 0, -2, 0);
        p->setClipRect(option.rect);
        p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
        p->restore();
    }
};

// A widget as a row control of the row manager.
class WidgetControl final : public parameters::LayoutControl {
  public:
    explicit WidgetControl(QWidget* w) : w_(w) {}
    void setVisible(bool visible) override { w_->setVisible(visible); }
    void setTop(int top) override { w_->move(w_->x(), top); }

  private:
    QWidget* w_;
};

QLineEdit* labelStyleEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setFrame(false);
    e->setStyleSheet("QLineEdit { background: transparent; }");
    return e;
}

}  // namespace

MainWindow::MainWindow(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                       QWidget* parent)
    : QMainWindow(parent),
      ctx_(ctx),
      transport_(transport),
      worker_(worker),
      list_(ctx.filesDir(), ctx.options.printerCodePage) {
    setObjectName("T_frmMain_Label");
    buildControls();
    buildSystemPageRows();
    dialog_ = new PrinterDialog(ctx_, transport_, worker_, this);
    developerMode_ = ctx_.developer.on();
    usbLister_ = device::systemUsbTextLister();
    connect(&worker_, &DeviceWorker::busyChanged, this, &MainWindow::setBusy);
    // The window's own functions are there from the start; the rest are
    // enabled as they are built.
    available_["btnAdvancedSettings"] = true;
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls() {
    central_ = new QWidget(this);
    central_->setObjectName("central");
    setCentralWidget(central_);

    lblPrinterList = new QLabel(central_);
    lblPrinterList->setObjectName("lblPrinterList");
    lblPrinterList->move(kMargin, 8);

    lvPrinterList = new QTreeWidget(central_);
    lvPrinterList->setObjectName("lvPrinterList");
    lvPrinterList->setColumnCount(4);
    lvPrinterList->setHeaderHidden(true);
    lvPrinterList->setRootIsDecorated(false);
    lvPrinterList->setSelectionMode(QAbstractItemView::SingleSelection);
    lvPrinterList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvPrinterList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvPrinterList->setItemDelegate(new PrinterRowDelegate(lvPrinterList));
    lvPrinterList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The notes column takes the room the window grows by.
    lvPrinterList->header()->setStretchLastSection(true);
    const int widths[] = {120, 80, 140, 100};
    for (int i = 0; i < 4; ++i)
        lvPrinterList->setColumnWidth(i, widths[i]);
    lvPrinterList->viewport()->installEventFilter(this);
    lvPrinterList->installEventFilter(this);

    auto sideButton = [&](const char* name, int index) {
        auto* b = new QPushButton(central_);
        b->setObjectName(name);
        b->setGeometry(0, kListTop + index * (kButtonHeight + 6), kSideButtonWidth, kButtonHeight);
        return b;
    };
    btnAddPrinter = sideButton("btnAddPrinter", 0);
    btnModifyPrinter = sideButton("btnModifyPrinter", 1);
    btnDeletePrinter = sideButton("btnDeletePrinter", 2);
    btnConnectTest = sideButton("btnConnectTest", 3);
    connect(btnAddPrinter, &QPushButton::clicked, this, &MainWindow::btnAddPrinterClick);
    connect(btnModifyPrinter, &QPushButton::clicked, this, &MainWindow::btnModifyPrinterClick);
    connect(btnDeletePrinter, &QPushButton::clicked, this, &MainWindow::btnDeletePrinterClick);
    connect(btnConnectTest, &QPushButton::clicked, this, &MainWindow::btnConnectTestClick);

    scrollboxA = new QWidget(central_);
    scrollboxA->setObjectName("scrollboxA");
    sbtnFunction = new QToolButton(scrollboxA);
    sbtnFunction->setObjectName("sbtnFunction");
    sbtnSysPara = new QToolButton(scrollboxA);
    sbtnSysPara->setObjectName("sbtnSysPara");
    for (QToolButton* b : {sbtnFunction, sbtnSysPara}) {
        b->setAutoRaise(true);
        b->setCheckable(true);
        b->setAutoExclusive(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    sbtnFunction->setGeometry(0, 0, kPageButtonWidth, 28);
    sbtnSysPara->setGeometry(kPageButtonWidth + 2, 0, kPageButtonWidth, 28);
    sbtnFunction->setChecked(true);

    gpbFunction = new QGroupBox(central_);
    gpbFunction->setObjectName("gpbFunction");
    for (const auto& def : kFunctionButtons) {
        auto* b = new QPushButton(gpbFunction);
        b->setObjectName(def.name);
        b->resize(kFunctionWidth, kFunctionHeight);
        b->hide();
        functionButtons_.push_back(b);
    }
    connect(functionButton("btnAdvancedSettings"), &QPushButton::clicked, this,
            &MainWindow::btnAdvancedSettingsClick);

    sboxSysPara = new QScrollArea(central_);
    sboxSysPara->setObjectName("sboxSysPara");
    sboxSysPara->setWidgetResizable(false);
    sysPage_ = new QWidget;
    sysPage_->setObjectName("sysPage");
    sboxSysPara->setWidget(sysPage_);
    sboxSysPara->hide();
    connect(sbtnFunction, &QToolButton::clicked, this, [this] {
        gpbFunction->show();
        gpbFunction->raise();
        sboxSysPara->hide();
    });
    connect(sbtnSysPara, &QToolButton::clicked, this, [this] {
        sboxSysPara->show();
        sboxSysPara->raise();
        gpbFunction->hide();
    });

    btnDFU = new QPushButton(central_);
    btnDFU->setObjectName("btnDFU");
    btnDFU2 = new QPushButton(central_);
    btnDFU2->setObjectName("btnDFU2");
    btnLabelSensorPrintImage = new QPushButton(central_);
    btnLabelSensorPrintImage->setObjectName("btnLabelSensorPrintImage");
    btnLabelSensorPrintImage->hide();
    btnQuit = new QPushButton(central_);
    btnQuit->setObjectName("btnQuit");
    btnMore = new QPushButton("+", central_);
    btnMore->setObjectName("btnMore");
    for (QPushButton* b : {btnDFU, btnDFU2, btnLabelSensorPrintImage, btnQuit})
        b->resize(kBottomButtonWidth, kButtonHeight);
    btnMore->resize(kButtonHeight, kButtonHeight);
    statusLine_ = new WorkStatusLine(ctx_, worker_, central_);
    connect(statusLine_, &WorkStatusLine::jobDropped, this, [this] { testJob_ = 0; });
    connect(btnQuit, &QPushButton::clicked, this, &MainWindow::btnQuitClick);
    connect(btnMore, &QPushButton::clicked, this, &MainWindow::btnMoreClick);

    // The developer menu and the wide developer area are made when developer
    // mode needs them (ensureDeveloperControls).
    moreMenu_ = nullptr;
    developerTabs_ = nullptr;

    // The firmware buttons and the functions of later work are placed but
    // not enabled until they are built.
    for (QPushButton* b : {btnDFU, btnDFU2})
        b->setEnabled(false);
}

void MainWindow::buildSystemPageRows() {
    const int pageWidth = 33 * 3 + 2 * kFunctionWidth;
    mmoInfo = new QPlainTextEdit(sysPage_);
    mmoInfo->setObjectName("mmoInfo");
    mmoInfo->setReadOnly(true);
    mmoInfo->setGeometry(6, 6, pageWidth - 12, 60);
    edtInfo_PrtName = new QLineEdit(sysPage_);
    edtInfo_PrtName->setObjectName("edtInfo_PrtName");
    edtInfo_PrtName->setReadOnly(true);
    edtInfo_PrtName->setGeometry(6, 0, pageWidth - 12, kEditHeight);
    edtInfo_PrtVpid = new QLineEdit(sysPage_);
    edtInfo_PrtVpid->setObjectName("edtInfo_PrtVpid");
    edtInfo_PrtVpid->setReadOnly(true);
    edtInfo_PrtVpid->setGeometry(6, 0, pageWidth - 12, kEditHeight);
    txtlbl_ToolLang = labelStyleEdit(sysPage_, "txtlbl_ToolLang");
    txtlbl_ToolLang->setGeometry(6, 0, 180, kEditHeight);
    cmbToolLang = new QComboBox(sysPage_);
    cmbToolLang->setObjectName("cmbToolLang");
    cmbToolLang->setGeometry(190, 0, 200, kEditHeight);
    txtlbl_LangID = labelStyleEdit(sysPage_, "txtlbl_LangID");
    txtlbl_LangID->setGeometry(6, 0, 180, kEditHeight);
    txtLangID = new QLineEdit(sysPage_);
    txtLangID->setObjectName("txtLangID");
    txtLangID->setReadOnly(true);
    txtLangID->setGeometry(190, 0, 200, kEditHeight);
    pnlSetOrOther = new QWidget(sysPage_);
    pnlSetOrOther->setObjectName("pnlSetOrOther");
    pnlSetOrOther->setGeometry(190, 0, 310, kButtonHeight);
    btnSetToolLangOrOther = new QPushButton(pnlSetOrOther);
    btnSetToolLangOrOther->setObjectName("btnSetToolLangOrOther");
    btnSetToolLangOrOther->setGeometry(0, 0, 150, kButtonHeight);
    btnGetToolLangOrOther = new QPushButton(pnlSetOrOther);
    btnGetToolLangOrOther->setObjectName("btnGetToolLangOrOther");
    btnGetToolLangOrOther->setGeometry(156, 0, 150, kButtonHeight);
    connect(btnSetToolLangOrOther, &QPushButton::clicked, this,
            &MainWindow::btnSetToolLangOrOtherClick);
    connect(btnGetToolLangOrOther, &QPushButton::clicked, this,
            &MainWindow::btnGetToolLangOrOtherClick);

    const auto& edition = catalogue::catalogueOf(ctx_).edition();
    struct RowDef {
        std::vector<QWidget*> controls;
        bool visible;
        const char* name;
        int height;
    };
    const RowDef rows[] = {
        {{mmoInfo}, false, "mmoInfo", mmoInfo->height()},
        {{edtInfo_PrtName}, true, "edtInfo_PrtName", kEditHeight},
        {{edtInfo_PrtVpid}, true, "edtInfo_PrtVpid", kEditHeight},
        {{txtlbl_ToolLang, cmbToolLang}, edition.showLanguageRow == 1, "ToolLang", kEditHeight},
        {{txtlbl_LangID, txtLangID}, edition.showIdentifierRow == 1, "LangID", kEditHeight},
        {{pnlSetOrOther}, true, "pnlSetOrOther", kButtonHeight},
    };
    for (const auto& def : rows) {
        auto& row = rowManager_.addRow();
        for (QWidget* w : def.controls) {
            rowControls_.push_back(std::make_unique<WidgetControl>(w));
            row.addControl(rowControls_.back().get());
        }
        row.visible = def.visible;
        row.name = def.name;
        row.height = def.height;
    }
}

QPushButton* MainWindow::functionButton(const std::string& name) const {
    for (QPushButton* b : functionButtons_)
        if (b->objectName().toStdString() == name)
            return b;
    for (QPushButton* b : {btnDFU, btnDFU2})
        if (b->objectName().toStdString() == name)
            return b;
    return nullptr;
}

void MainWindow::setFunctionAvailable(const std::string& name, bool available) {
    available_[name] = available;
    if (QPushButton* b = functionButton(name)) {
        b->setEnabled(available);
        b->setToolTip(available ? QString() : loadedText(ctx_, "_NotAvailableYet"));
    }
}

void MainWindow::ensureDeveloperControls() {
    if (moreMenu_)
        return;
    moreMenu_ = new QMenu(this);
    moreMenu_->setObjectName("PMenuMore");
    QMenu* test = moreMenu_->addMenu("Test");
    test->menuAction()->setObjectName("mitemTest");
    QAction* basName = test->addAction("GetPrtBasName");
    basName->setObjectName("mitemGetPrtBasName");
    connect(basName, &QAction::triggered, this, &MainWindow::mitemGetPrtBasNameClick);

    developerTabs_ = new QTabWidget(central_);
    developerTabs_->setObjectName("PagecA");
    auto* tabsA = new QWidget;
    tabsA->setObjectName("tabsA");
    developerTabs_->addTab(tabsA, "A");
    developerTabs_->hide();
}

void MainWindow::loadTexts() {
    auto text = [&](const std::string& key) {
        return lang::isNumberedKey(key) ? loadedText(ctx_, key) : formText(ctx_, key);
    };
    auto& cat = catalogue::catalogueOf(ctx_);
    const auto& edition = cat.edition();
    const std::string version = catalogue::mainWindowVersion(
        edition, ctx_.ini.readIniValue(ctx_.languageFileName, "Global", "_Version"));
    const std::string caption = catalogue::mainWindowCaption(
        edition, version, [&](const std::string& k) { return ctx_.text(k); },
        lang::formText(ctx_, "FormMain_Label_Caption"));
    setWindowTitle(QString::fromStdString(caption));

    lblPrinterList->setText(text("FormMain_Label_lblPrinterList"));
    lblPrinterList->adjustSize();
    btnAddPrinter->setText(text("FormMain_Label_btnAddPrinter"));
    btnModifyPrinter->setText(text("FormMain_Label_btnModifyPrinter"));
    btnDeletePrinter->setText(text("FormMain_Label_btnDeletePrinter"));
    btnConnectTest->setText(text("FormMain_Label_btnConnectTest"));
    gpbFunction->setTitle(QString());
    for (const auto& def : kFunctionButtons)
        functionButton(def.name)->setText(text(def.key));
    btnLabelSensorPrintImage->setText(text("FormMain_Label_btnLabelSensorPrintImage"));
    btnDFU->setText(text("FormMain_Label_btnDFU"));
    btnQuit->setText(text("FormMain_Label_btnQuit"));
    btnDFU2->setText(text("Lang00010024"));
    sbtnFunction->setText(text("FormMain_Label_gpbFunction"));
    sbtnSysPara->setText(text("Lang_All_00210073_11"));
    txtlbl_ToolLang->setText(text("Lang_All_00210180_12"));
    txtlbl_LangID->setText(text("Lang_All_00210336_11"));
    btnSetToolLangOrOther->setText(text("Lang_All_00210102_16"));
    btnGetToolLangOrOther->setText(text("Lang_All_00210102_11"));
    msgDeletePrinter_ = lang::formText(ctx_, "FormMain_Label_MSGDeletePrinter");
    msgRestore_ = lang::formText(ctx_, "FormMain_Label_MSGRestore");
    txtLangID->setText(QString::fromStdString(lang::systemLanguageId()));

    const QString notYet = loadedText(ctx_, "_NotAvailableYet");
    for (QPushButton* b : functionButtons_) {
        const bool available = available_[b->objectName().toStdString()];
        b->setToolTip(available ? QString() : notYet);
    }
    for (QPushButton* b : {btnDFU, btnDFU2})
        b->setToolTip(available_[b->objectName().toStdString()] ? QString() : notYet);
    statusLine_->loadTexts();
    fillLanguageCombo();
    applyUiFont(this, ctx_);
    applyWindowIcon(this, ctx_);
    updateEnabled();
    // Texts of another length: the controls, the grid and the window are
    // sized again.
    rebuildFunctionGrid();
}

void MainWindow::fillLanguageCombo() {
    const QString previous = cmbToolLang->currentText();
    languages_ = lang::InterfaceLanguageList::build(ctx_);
    cmbToolLang->clear();
    for (const auto& entry : languages_.entries())
        cmbToolLang->addItem(QString::fromStdString(entry.name));
    const int again = cmbToolLang->findText(previous, Qt::MatchExactly);
    if (!previous.isEmpty() && again >= 0)
        cmbToolLang->setCurrentIndex(again);
}

void MainWindow::prepareFirstShow() {
    loadTexts();
    // The saved interface language, when the list offers it, is shown as chosen.
    if (const auto name = languages_.nameOf(lang::readSavedInterfaceLanguage(ctx_, false));
        name && !name->empty())
        cmbToolLang->setCurrentText(QString::fromStdString(*name));
    listLoading_ = true;
    loadPrinterList();
    listLoading_ = false;
}

void MainWindow::loadPrinterList(std::optional<int> selectRow) {
    app::PrinterListError error = list_.load();
    // Only a missing or blank list is made anew: a list whose lines cannot
    // be shown, or that cannot be read, is never written over.
    if (error == app::PrinterListError::None && list_.blank() && !ctx_.modelNames.empty())
        error = list_.ensureNotEmpty(ctx_.modelNames.front());
    if (error != app::PrinterListError::None)
        reportListProblem(lang::formText(ctx_, app::messageKeyOf(error)) + "\n" + list_.detail());
    lvPrinterList->clear();
    for (const auto& r : list_.rows()) {
        auto* item = new QTreeWidgetItem(lvPrinterList);
        item->setText(0, QString::fromStdString(r.model));
        item->setText(1, QString::fromStdString(r.portType));
        item->setText(2, QString::fromStdString(r.port));
        item->setText(3, QString::fromStdString(r.notes));
    }
    fitPrinterListColumns();
    updateEnabled();
    if (list_.rows().empty()) {
        rebuildFunctionGrid();
        return;
    }
    int row = selectRow.value_or(selectedRow_);
    row = std::clamp(row, 0, static_cast<int>(list_.rows().size()) - 1);
    lvPrinterList->setCurrentItem(lvPrinterList->topLevelItem(row));
    applySelection(row);
}

void MainWindow::reportListProblem(const std::string& text) {
    // Through the worker, as every box of the start-up: it shows once the
    // window is up, and after any job still running.
    app::Context* ctx = &ctx_;
    worker_.post([ctx, text] { ctx->ui().showError(text); });
}

void MainWindow::reselectRemembered() {
    if (auto* item = lvPrinterList->topLevelItem(selectedRow_))
        lvPrinterList->setCurrentItem(item);
}

void MainWindow::fitPrinterListColumns() {
    // Model, type and port as wide as their texts (a USB port string that
    // names one printer is long); the notes, the last column, stretch over
    // what is left. A cut cell shows its whole text as a tooltip.
    const int minimum[] = {60, 36, 100};
    for (int c = 0; c < 3; ++c) {
        lvPrinterList->resizeColumnToContents(c);
        lvPrinterList->setColumnWidth(c, std::max(minimum[c], lvPrinterList->columnWidth(c) + 8));
    }
}

void MainWindow::lvPrinterListClick() {
    QTreeWidgetItem* item = lvPrinterList->currentItem();
    if (!item || !item->isSelected()) {
        reselectRemembered();
        return;
    }
    applySelection(lvPrinterList->indexOfTopLevelItem(item));
}

void MainWindow::applySelection(int row) {
    if (row < 0 || row >= static_cast<int>(list_.rows().size()))
        return;
    edtInfo_PrtVpid->clear();
    if (!listLoading_)
        selectedRow_ = row;
    const device::PrinterRow printer = device::rowOf(list_.rows()[static_cast<std::size_t>(row)]);
    auto view = std::make_shared<functions::SelectionView>();
    device::Transport* t = &transport_;
    const device::UsbTextLister lister = usbLister_;
    worker_.post(
        [t, printer, view, lister] { *view = functions::selectForMainWindow(*t, printer, lister); },
        [this, view] {
            view_ = *view;
            app::showNotices(ctx_.ui(), view_.notices);
            edtInfo_PrtName->setText(QString::fromStdString(view_.printerName));
            edtInfo_PrtVpid->setText(QString::fromStdString(view_.vpidLine));
            rebuildFunctionGrid();
            emit selectionDone();
        },
        textWithDetail(ctx_, "_Busy_Selecting", printer.name));
}

void MainWindow::placeFunctionButton(QPushButton* button) {
    const catalogue::GridCell cell =
        catalogue::gridCell(visibleButtonCount_, button->width(), button->height());
    button->move(cell.left, cell.top);
    button->show();
    ++visibleButtonCount_;
}

void MainWindow::rebuildFunctionGrid() {
    // The buttons' size first: the grid places them by it.
    fitControlsToTexts();
    visibleButtonCount_ = 0;
    for (QPushButton* b : functionButtons_)
        b->hide();
    if (!list_.rows().empty()) {
        for (const std::string& name : view_.functionButtons)
            if (QPushButton* b = functionButton(name))
                placeFunctionButton(b);
    }
    layoutWindow();
}

void MainWindow::fitControlsToTexts() {
    // Buttons as designed, or wider where their text needs it.
    const int side = widthFor({btnAddPrinter, btnModifyPrinter, btnDeletePrinter, btnConnectTest},
                              kSideButtonWidth);
    for (QPushButton* b : {btnAddPrinter, btnModifyPrinter, btnDeletePrinter, btnConnectTest})
        b->resize(side, kButtonHeight);
    int functionWidth = kFunctionWidth;
    int functionHeight = kFunctionHeight;
    for (QPushButton* b : functionButtons_) {
        functionWidth = std::max(functionWidth, b->sizeHint().width());
        functionHeight = std::max(functionHeight, b->sizeHint().height());
    }
    for (QPushButton* b : functionButtons_)
        b->resize(functionWidth, functionHeight);
    pageWidth_ = 33 * 3 + 2 * functionWidth;
    const int pageButton = widthFor({sbtnFunction, sbtnSysPara}, kPageButtonWidth);
    sbtnFunction->setGeometry(0, 0, pageButton, 28);
    sbtnSysPara->setGeometry(pageButton + 2, 0, pageButton, 28);
    const int bottom =
        widthFor({btnDFU, btnDFU2, btnLabelSensorPrintImage, btnQuit}, kBottomButtonWidth);
    for (QPushButton* b : {btnDFU, btnDFU2, btnLabelSensorPrintImage, btnQuit})
        b->resize(bottom, kButtonHeight);

    // The system page: captions, then their fields right after them.
    const int caption =
        std::max({kSysCaptionWidth, editTextWidth(txtlbl_ToolLang), editTextWidth(txtlbl_LangID)});
    const int fieldLeft = 6 + caption + 4;
    txtlbl_ToolLang->setGeometry(6, txtlbl_ToolLang->y(), caption, kEditHeight);
    txtlbl_LangID->setGeometry(6, txtlbl_LangID->y(), caption, kEditHeight);
    const int field = std::max(kSysFieldWidth, cmbToolLang->sizeHint().width());
    cmbToolLang->setGeometry(fieldLeft, cmbToolLang->y(), field, kEditHeight);
    txtLangID->setGeometry(fieldLeft, txtLangID->y(), field, kEditHeight);
    const int sysButton = widthFor({btnSetToolLangOrOther, btnGetToolLangOrOther}, kSysButtonWidth);
    btnSetToolLangOrOther->setGeometry(0, 0, sysButton, kButtonHeight);
    btnGetToolLangOrOther->setGeometry(sysButton + 6, 0, sysButton, kButtonHeight);
    pnlSetOrOther->setGeometry(fieldLeft, pnlSetOrOther->y(), 2 * sysButton + 6, kButtonHeight);
    // The page is as wide as the grid, or as its widest row.
    pageWidth_ = std::max(pageWidth_, pnlSetOrOther->geometry().right() + 1 + 12);
    pageWidth_ = std::max(pageWidth_, cmbToolLang->geometry().right() + 1 + 12);
    // The list keeps its designed width beside its buttons.
    pageWidth_ = std::max(pageWidth_, 445 + 8 + side);
}

void MainWindow::layoutWindow() {
    const int rows = (visibleButtonCount_ + 1) / 2;
    gridHeight_ = rows * (functionButton("Button4")->height() + 19);
    const int pageTop = kListTop + kListHeight + 6 + 30 + 6;
    // The window as designed for this grid; it may be larger, not smaller.
    const int height = pageTop + gridHeight_ + btnQuit->height() + 80 + 16;
    int width = 2 * kMargin + pageWidth_;
    if (developerMode_)
        width += kDeveloperAreaWidth;
    // The room the user gave the window beyond its smallest size is kept;
    // otherwise the window follows its design (a grid of another height).
    const QSize extra = laidOut_ ? size() - minimumSize() : QSize(0, 0);
    laidOut_ = true;
    setMinimumSize(width, height);
    // The system page's rows: which of them show is fixed when they are built.
    sysRowsBottom_ = rowManager_.layout(mmoInfo->y(), [this](const std::string& t) {
        if (developerMode_)
            ctx_.writeLog(t);
    });
    resize(width + std::max(0, extra.width()), height + std::max(0, extra.height()));
    placeControls();
}

void MainWindow::placeControls() {
    if (pageWidth_ == 0)
        return;  // not laid out yet
    // What the window is larger than its smallest size goes to the list:
    // the notes column grows with the width, the rows with the height.
    const int extraWidth = std::max(0, width() - minimumWidth());
    const int extraHeight = std::max(0, height() - minimumHeight());
    const int pageWidth = pageWidth_ + extraWidth;
    const int sideLeft = kMargin + pageWidth - btnAddPrinter->width();
    const int listHeight = kListHeight + extraHeight;
    lvPrinterList->setGeometry(kMargin, kListTop, sideLeft - 8 - kMargin, listHeight);
    for (QPushButton* b : {btnAddPrinter, btnModifyPrinter, btnDeletePrinter, btnConnectTest})
        b->move(sideLeft, b->y());

    const int scrollTop = kListTop + listHeight + 6;
    scrollboxA->setGeometry(kMargin, scrollTop, pageWidth, 30);
    const int pageTop = scrollTop + 30 + 6;
    gpbFunction->setGeometry(kMargin, pageTop, pageWidth, gridHeight_ + 30);
    sboxSysPara->setGeometry(gpbFunction->geometry());
    mmoInfo->setGeometry(6, 6, pageWidth - 12, mmoInfo->height());
    edtInfo_PrtName->resize(pageWidth - 12 - 4, kEditHeight);
    edtInfo_PrtVpid->resize(pageWidth - 12 - 4, kEditHeight);
    sysPage_->resize(pageWidth - 4, std::max(sysRowsBottom_, gpbFunction->height() - 4));

    const int buttonsTop = gpbFunction->geometry().bottom() + 1 + 10;
    btnDFU->move(kMargin, buttonsTop);
    btnDFU2->move(btnDFU->x() + btnDFU->width() + 8, buttonsTop);
    btnLabelSensorPrintImage->move(btnDFU2->x() + btnDFU2->width() + 8, buttonsTop);
    btnQuit->move(kMargin + pageWidth - btnQuit->width(), buttonsTop);
    btnMore->move(btnQuit->x() - btnMore->width() - 6, buttonsTop);
    statusLine_->setGeometry(kMargin, buttonsTop + btnQuit->height() + 8, pageWidth,
                             kStatusLineHeight);
    btnMore->setVisible(developerMode_);
    btnDFU2->setVisible(!list_.rows().empty() && view_.dfu2Visible);
    btnDFU->setVisible(view_.firmwareButtonVisible);

    if (developerMode_) {
        ensureDeveloperControls();
        const int left = 2 * kMargin + pageWidth;
        developerTabs_->setGeometry(left, kListTop, kDeveloperAreaWidth - kMargin,
                                    height() - kListTop - 12);
        developerTabs_->show();
        if (QAction* test = moreMenu_->findChild<QAction*>("mitemTest"))
            test->setVisible(true);
    } else if (developerTabs_) {
        developerTabs_->hide();
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    placeControls();
}

void MainWindow::updateEnabled() {
    // While the worker is busy nothing that would start more device or
    // catalogue work can be pressed; a function is enabled once it is built.
    const bool idle = !busy_;
    lvPrinterList->setEnabled(idle);
    for (QPushButton* b : {btnAddPrinter, btnModifyPrinter, btnConnectTest, btnSetToolLangOrOther,
                           btnGetToolLangOrOther, btnMore})
        b->setEnabled(idle);
    btnDeletePrinter->setEnabled(idle && list_.rows().size() > 1);
    cmbToolLang->setEnabled(idle);
    for (QPushButton* b : functionButtons_)
        b->setEnabled(idle && available_[b->objectName().toStdString()]);
    for (QPushButton* b : {btnDFU, btnDFU2})
        b->setEnabled(idle && available_[b->objectName().toStdString()]);
}

void MainWindow::setBusy(bool busy) {
    // Device work in progress: the window stays painted and can be moved,
    // the busy cursor is on the list, and what the worker does is in the
    // status line until it is over.
    busy_ = busy;
    if (busy)
        lvPrinterList->setCursor(Qt::BusyCursor);
    else
        lvPrinterList->unsetCursor();
    updateEnabled();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A firmware transfer is not cut off: it is asked first.
    if (!EndGuard::mayEnd()) {
        event->ignore();
        return;
    }
    emit closing();
    QMainWindow::closeEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lvPrinterList->viewport() && event->type() == QEvent::ToolTip) {
        // A cell too narrow for its text shows the whole text as a tip.
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = lvPrinterList->indexAt(help->pos());
        const QString text = index.data().toString();
        const QRect cell = lvPrinterList->visualRect(index);
        if (index.isValid() && cellTextCut(lvPrinterList->fontMetrics(), text, cell.width()))
            QToolTip::showText(help->globalPos(), text, lvPrinterList->viewport(), cell);
        else
            QToolTip::hideText();
        return true;
    }
    if (watched == lvPrinterList->viewport() && event->type() == QEvent::MouseButtonRelease) {
        // A click on empty space below the rows selects the remembered row
        // again and changes nothing else.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!lvPrinterList->itemAt(mouse->position().toPoint())) {
            QMetaObject::invokeMethod(this, &MainWindow::reselectRemembered, Qt::QueuedConnection);
            return QMainWindow::eventFilter(watched, event);
        }
        QMetaObject::invokeMethod(this, &MainWindow::lvPrinterListClick, Qt::QueuedConnection);
    } else if (watched == lvPrinterList && event->type() == QEvent::KeyRelease) {
        QMetaObject::invokeMethod(this, &MainWindow::lvPrinterListClick, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::btnAddPrinterClick() {
    if (!lvPrinterList->currentItem())
        reselectRemembered();
    dialog_->showAdd();
    if (dialog_->saved()) {
        list_.load();
        loadPrinterList(static_cast<int>(list_.rows().size()) - 1);
        selectedRow_ = static_cast<int>(list_.rows().size()) - 1;
    }
    updateEnabled();
}

void MainWindow::btnModifyPrinterClick() {
    if (!lvPrinterList->currentItem())
        reselectRemembered();
    if (selectedRow_ < 0 || selectedRow_ >= static_cast<int>(list_.rows().size()))
        return;
    dialog_->showModify(selectedRow_, list_.rows()[static_cast<std::size_t>(selectedRow_)]);
    if (dialog_->saved())
        loadPrinterList(selectedRow_);
}

void MainWindow::btnDeletePrinterClick() {
    if (!lvPrinterList->currentItem())
        reselectRemembered();
    const int row = selectedRow_;
    if (row < 0 || row >= static_cast<int>(list_.rows().size()))
        return;
    if (!ctx_.ui().askOkCancel(msgDeletePrinter_))
        return;
    const auto error = list_.remove(static_cast<std::size_t>(row));
    if (error != app::PrinterListError::None) {
        const std::string& detail = list_.detail();
        ctx_.ui().showError(lang::formText(ctx_, app::messageKeyOf(error)) +
                            (detail.empty() ? "" : "\n" + detail));
        return;
    }
    const int count = static_cast<int>(list_.rows().size());
    selectedRow_ = row < count ? row : count - 1;
    loadPrinterList(selectedRow_);
    updateEnabled();
}

void MainWindow::btnConnectTestClick() {
    if (busy_)
        return;
    if (!lvPrinterList->currentItem())
        reselectRemembered();
    device::Transport* t = &transport_;
    // The user may abandon the test (Cancel, Esc): the port is let go and
    // nothing is shown.
    auto result = std::make_shared<functions::ConnectionTest>();
    testJob_ = worker_.post([t, result] { *result = functions::testConnection(*t); },
                            [this, result] {
                                // A test the user abandoned shows nothing.
                                if (!worker_.cancelRequested())
                                    app::showNotices(ctx_.ui(), result->notices);
                                testEnded();
                            },
                            textWithDetail(ctx_, "_Busy_Connecting", view_.port));
    statusLine_->offerCancel(testJob_);
}

void MainWindow::testEnded() {
    testJob_ = 0;
    statusLine_->offerCancel(0);
    emit connectionTestDone();
}

void MainWindow::cancelWork() {
    if (testJob_ != 0)
        statusLine_->cancelOffered();
}

void MainWindow::btnSetToolLangOrOtherClick() {
    if (busy_)
        return;
    const std::string name = cmbToolLang->currentText().toStdString();
    const std::string id = languages_.idOf(name).value_or("");
    // The texts and the kept capability values change on the worker, so no
    // device job reads them meanwhile; the new view comes back with them.
    app::Context* ctx = &ctx_;
    auto view = std::make_shared<functions::SelectionView>();
    const std::string vpid = view_.vpidText;
    worker_.post(
        [ctx, id, name, view, vpid] {
            lang::saveInterfaceLanguage(*ctx, id);
            lang::applyLanguage(*ctx, name);
            *view = functions::viewOfSelection(*ctx, vpid);
        },
        [this, view] {
            view_ = *view;
            loadTexts();  // sizes the grid and the window again
            dialog_->loadTexts();
        },
        ctx_.text("_Busy_Language"));
}

void MainWindow::btnGetToolLangOrOtherClick() {
    const std::string saved = lang::readSavedInterfaceLanguage(ctx_, false);
    if (const auto name = languages_.nameOf(saved); name)
        cmbToolLang->setCurrentText(QString::fromStdString(*name));
}

void MainWindow::btnAdvancedSettingsClick() {
    if (busy_ || selectedRow_ >= static_cast<int>(list_.rows().size()))
        return;
    const device::PrinterRow printer =
        device::rowOf(list_.rows()[static_cast<std::size_t>(selectedRow_)]);
    device::Transport* t = &transport_;
    const device::UsbTextLister lister = usbLister_;
    auto notices = std::make_shared<app::Notices>();
    worker_.post([t, printer, lister,
                  notices] { *notices = device::selectPrinter(*t, printer, lister).notices; },
                 [this, notices] {
                     app::showNotices(ctx_.ui(), *notices);
                     // Opened after the job is over, so the worker is free
                     // while the window is open.
                     QMetaObject::invokeMethod(
                         this,
                         [this] {
                             AdvancedSettingsDialog form(ctx_, this);
                             form.exec();
                         },
                         Qt::QueuedConnection);
                 },
                 textWithDetail(ctx_, "_Busy_Selecting", printer.name));
}

void MainWindow::btnMoreClick() {
    moreMenu_->popup(QCursor::pos() + QPoint(0, 10));
}

void MainWindow::mitemGetPrtBasNameClick() {
    if (!developerMode_ || list_.rows().empty() || busy_)
        return;
    const std::string name = list_.rows()[static_cast<std::size_t>(selectedRow_)].model;
    app::Context* ctx = &ctx_;
    worker_.post(
        [ctx, name] {
            const std::string model = catalogue::catalogueOf(*ctx).resolvePrinterModel(name);
            ctx->ui().showInfo("Test - PrtDefName:" + name + ",PrtBasName:" + model);
        },
        {}, textWithDetail(ctx_, "_Busy_Selecting", name));
}

void MainWindow::btnQuitClick() {
    close();
}

}  // namespace vexa::gui
