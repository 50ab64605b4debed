#include "main/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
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
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/device_worker.h"
#include "app/end_guard.h"
#include "app/managed_rows_layout.h"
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
#include "main/function_grid_layout.h"
#include "main/function_launcher.h"
#include "parameters/advanced_settings_dialog.h"

namespace vexa::gui {

namespace {

// Whether a list cell of the given width cuts its text (the rows are drawn
// with 2 pixels on either side of the text).
bool cellTextCut(const QFontMetrics& metrics, const QString& text, int width) {
    return metrics.horizontalAdvance(text) + 4 > width;
}

// The window as designed, in pixels: its margins, the gaps between its
// rows and the design sizes of its controls. A control whose text needs more
// room in the chosen language gets it, and the window grows with it. The
// function page places its buttons by the catalogue's grid rule.
constexpr int kMargin = 12;        // left and right
constexpr int kTopMargin = 8;      // above the list's caption
constexpr int kBottomMargin = 18;  // below the status line
constexpr int kListTop = 28;       // the list (and the buttons beside it)
constexpr int kListWidth = 445;
constexpr int kListHeight = 150;
constexpr int kListButtonsGap = 8;  // between the list and its buttons
constexpr int kRowGap = 6;          // between the list, the page buttons and the pages
constexpr int kButtonsGap = 10;     // between the pages and the buttons below them
constexpr int kStatusGap = 8;       // between those buttons and the status line
constexpr int kSideButtonWidth = 110;
constexpr int kButtonHeight = 30;
constexpr int kFunctionWidth = 232;
constexpr int kFunctionHeight = 32;
constexpr int kPageButtonWidth = 150;
constexpr int kPageButtonHeight = 28;
constexpr int kPageBarHeight = 30;
constexpr int kBottomButtonWidth = 140;
constexpr int kBottomButtonsGap = 8;
constexpr int kMoreGap = 6;               // between the developer button and Quit
constexpr int kDeveloperAreaWidth = 300;  // its margin to the page included
constexpr int kEditHeight = 24;
constexpr int kStatusLineHeight = 30;
// The system page's captions and fields.
constexpr int kSysMargin = 6;       // above and left of the rows
constexpr int kSysRightMargin = 8;  // right of them
constexpr int kSysCaptionWidth = 180;
constexpr int kSysCaptionGap = 4;
constexpr int kSysFieldWidth = 200;
constexpr int kSysButtonWidth = 150;
constexpr int kSysButtonsGap = 6;
constexpr int kInfoHeight = 60;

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

// The system page's scroll area: as wide as the page's rows need (they never
// scroll sideways), and as high as the function page beside it.
class SystemPageArea final : public QScrollArea {
  public:
    using QScrollArea::QScrollArea;
    QSize minimumSizeHint() const override {
        QSize size = QScrollArea::minimumSizeHint();
        if (const QWidget* page = widget())
            size.setWidth(
                std::max(size.width(), page->minimumSizeHint().width() + 2 * frameWidth()));
        return size;
    }
};

// A control at least as large as designed: taller when its text needs it
// (its hint); wider where fitControlsToTexts says so.
void atLeast(QWidget* w, int width, int height) {
    w->setMinimumSize(width, height);
    QSizePolicy policy = w->sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Fixed);
    w->setSizePolicy(policy);
}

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
    developerMode_ = ctx_.developer.on();
    buildControls();
    buildSystemPageRows();
    if (developerMode_)
        buildDeveloperControls();
    dialog_ = new PrinterDialog(ctx_, transport_, worker_, this);
    launcher_ = new FunctionLauncher(transport_, worker_, *this);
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

    // The caption above the list takes the room down to the list's top.
    lblPrinterList = new QLabel(central_);
    lblPrinterList->setObjectName("lblPrinterList");
    lblPrinterList->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblPrinterList->setMinimumHeight(kListTop - kTopMargin);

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
    lvPrinterList->setMinimumSize(kListWidth, kListHeight);
    lvPrinterList->viewport()->installEventFilter(this);
    lvPrinterList->installEventFilter(this);

    auto sideButton = [&](const char* name) {
        auto* b = new QPushButton(central_);
        b->setObjectName(name);
        atLeast(b, kSideButtonWidth, kButtonHeight);
        return b;
    };
    btnAddPrinter = sideButton("btnAddPrinter");
    btnModifyPrinter = sideButton("btnModifyPrinter");
    btnDeletePrinter = sideButton("btnDeletePrinter");
    btnConnectTest = sideButton("btnConnectTest");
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
        atLeast(b, kPageButtonWidth, kPageButtonHeight);
    }
    sbtnFunction->setChecked(true);

    gpbFunction = new QGroupBox(central_);
    gpbFunction->setObjectName("gpbFunction");
    gpbFunction->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    functionGrid_ = new FunctionGridLayout(gpbFunction, QSize(kFunctionWidth, kFunctionHeight));
    for (const auto& def : kFunctionButtons) {
        auto* b = new QPushButton(gpbFunction);
        b->setObjectName(def.name);
        b->hide();
        functionGrid_->addWidget(b);
        functionButtons_.push_back(b);
    }
    connect(functionButton("btnAdvancedSettings"), &QPushButton::clicked, this,
            &MainWindow::btnAdvancedSettingsClick);

    sboxSysPara = new SystemPageArea(central_);
    sboxSysPara->setObjectName("sboxSysPara");
    sboxSysPara->setWidgetResizable(true);
    // As high as the function page: its rows scroll when they need more.
    sboxSysPara->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    sysPage_ = new QWidget;
    sysPage_->setObjectName("sysPage");
    sboxSysPara->setWidget(sysPage_);

    // The two pages take one place; the page buttons bring one to the front.
    auto* pagesPlace = new QWidget(central_);
    pagesPlace->setObjectName("pages");
    pagesPlace->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    pages_ = new QStackedLayout(pagesPlace);
    pages_->addWidget(gpbFunction);
    pages_->addWidget(sboxSysPara);
    pages_->setCurrentWidget(gpbFunction);
    connect(sbtnFunction, &QToolButton::clicked, this,
            [this] { pages_->setCurrentWidget(gpbFunction); });
    connect(sbtnSysPara, &QToolButton::clicked, this,
            [this] { pages_->setCurrentWidget(sboxSysPara); });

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
        atLeast(b, kBottomButtonWidth, kButtonHeight);
    btnMore->setFixedSize(kButtonHeight, kButtonHeight);
    // The second firmware button keeps its place when the first is hidden.
    QSizePolicy keepsPlace = btnDFU->sizePolicy();
    keepsPlace.setRetainSizeWhenHidden(true);
    btnDFU->setSizePolicy(keepsPlace);
    statusLine_ = new WorkStatusLine(ctx_, worker_, central_);
    atLeast(statusLine_, 0, kStatusLineHeight);
    connect(statusLine_, &WorkStatusLine::jobDropped, this, [this] { testJob_ = 0; });
    connect(btnQuit, &QPushButton::clicked, this, &MainWindow::btnQuitClick);
    connect(btnMore, &QPushButton::clicked, this, &MainWindow::btnMoreClick);

    // The firmware buttons and the functions of later work are placed but
    // not enabled until they are built.
    for (QPushButton* b : {btnDFU, btnDFU2})
        b->setEnabled(false);

    // ---- the window's layout: the list with its buttons beside it, the
    // page buttons, the pages, the buttons below them and the status line;
    // the developer area (developer mode) on the right.
    auto* sideButtons = new QVBoxLayout;
    sideButtons->setSpacing(kRowGap);
    for (QPushButton* b : {btnAddPrinter, btnModifyPrinter, btnDeletePrinter, btnConnectTest})
        sideButtons->addWidget(b);
    sideButtons->addStretch(1);
    auto* listRow = new QHBoxLayout;
    listRow->setSpacing(kListButtonsGap);
    listRow->addWidget(lvPrinterList, 1);
    listRow->addLayout(sideButtons);

    auto* pageBar = new QHBoxLayout(scrollboxA);
    pageBar->setContentsMargins(0, 0, 0, kPageBarHeight - kPageButtonHeight);
    pageBar->setSpacing(2);
    pageBar->addWidget(sbtnFunction, 0, Qt::AlignTop);
    pageBar->addWidget(sbtnSysPara, 0, Qt::AlignTop);
    pageBar->addStretch(1);
    scrollboxA->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* bottomButtons = new QHBoxLayout;
    bottomButtons->setSpacing(0);
    bottomButtons->addWidget(btnDFU);
    bottomButtons->addSpacing(kBottomButtonsGap);
    bottomButtons->addWidget(btnDFU2);
    bottomButtons->addSpacing(kBottomButtonsGap);
    bottomButtons->addWidget(btnLabelSensorPrintImage);
    bottomButtons->addStretch(1);
    bottomButtons->addWidget(btnMore);
    bottomButtons->addSpacing(kMoreGap);
    bottomButtons->addWidget(btnQuit);

    // What the window grows by goes to the list: the notes column takes
    // the width, the rows the height.
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(lblPrinterList, 0, Qt::AlignLeft | Qt::AlignTop);
    column->addLayout(listRow, 1);
    column->addSpacing(kRowGap);
    column->addWidget(scrollboxA);
    column->addSpacing(kRowGap);
    column->addWidget(pagesPlace);
    column->addSpacing(kButtonsGap);
    column->addLayout(bottomButtons);
    column->addSpacing(kStatusGap);
    column->addWidget(statusLine_);
    column->addSpacing(kBottomMargin - kMargin);

    windowRow_ = new QHBoxLayout(central_);
    windowRow_->setContentsMargins(kMargin, kTopMargin, kMargin, kMargin);
    windowRow_->setSpacing(kMargin);
    windowRow_->addLayout(column, 1);
}

void MainWindow::buildSystemPageRows() {
    mmoInfo = new QPlainTextEdit(sysPage_);
    mmoInfo->setObjectName("mmoInfo");
    mmoInfo->setReadOnly(true);
    mmoInfo->setMinimumHeight(kInfoHeight);
    edtInfo_PrtName = new QLineEdit(sysPage_);
    edtInfo_PrtName->setObjectName("edtInfo_PrtName");
    edtInfo_PrtName->setReadOnly(true);
    edtInfo_PrtVpid = new QLineEdit(sysPage_);
    edtInfo_PrtVpid->setObjectName("edtInfo_PrtVpid");
    edtInfo_PrtVpid->setReadOnly(true);
    txtlbl_ToolLang = labelStyleEdit(sysPage_, "txtlbl_ToolLang");
    cmbToolLang = new QComboBox(sysPage_);
    cmbToolLang->setObjectName("cmbToolLang");
    txtlbl_LangID = labelStyleEdit(sysPage_, "txtlbl_LangID");
    txtLangID = new QLineEdit(sysPage_);
    txtLangID->setObjectName("txtLangID");
    txtLangID->setReadOnly(true);
    pnlSetOrOther = new QWidget(sysPage_);
    pnlSetOrOther->setObjectName("pnlSetOrOther");
    btnSetToolLangOrOther = new QPushButton(pnlSetOrOther);
    btnSetToolLangOrOther->setObjectName("btnSetToolLangOrOther");
    btnGetToolLangOrOther = new QPushButton(pnlSetOrOther);
    btnGetToolLangOrOther->setObjectName("btnGetToolLangOrOther");
    for (QWidget* w :
         std::initializer_list<QWidget*>{edtInfo_PrtName, edtInfo_PrtVpid, txtlbl_ToolLang,
                                         cmbToolLang, txtlbl_LangID, txtLangID})
        atLeast(w, 0, kEditHeight);
    for (QPushButton* b : {btnSetToolLangOrOther, btnGetToolLangOrOther})
        atLeast(b, kSysButtonWidth, kButtonHeight);
    auto* setOrGet = new QHBoxLayout(pnlSetOrOther);
    setOrGet->setContentsMargins(0, 0, 0, 0);
    setOrGet->setSpacing(kSysButtonsGap);
    setOrGet->addWidget(btnSetToolLangOrOther);
    setOrGet->addWidget(btnGetToolLangOrOther);
    connect(btnSetToolLangOrOther, &QPushButton::clicked, this,
            &MainWindow::btnSetToolLangOrOtherClick);
    connect(btnGetToolLangOrOther, &QPushButton::clicked, this,
            &MainWindow::btnGetToolLangOrOtherClick);

    // A caption and its field; the fields of every row start in one column.
    auto captionRow = [](QWidget* caption, QWidget* field) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(kSysCaptionGap);
        if (caption)
            row->addWidget(caption);
        row->addWidget(field);
        row->addStretch(1);
        return row;
    };
    QHBoxLayout* toolLangRow = captionRow(txtlbl_ToolLang, cmbToolLang);
    QHBoxLayout* langIdRow = captionRow(txtlbl_LangID, txtLangID);
    setOrGetRow_ = captionRow(nullptr, pnlSetOrOther);

    // The rows in the manager's order; which of them show is fixed here, by
    // the edition.
    sysRows_ = new ManagedRowsLayout(sysPage_);
    sysRows_->setContentsMargins(kSysMargin, 0, kSysRightMargin, 0);
    const auto& edition = catalogue::catalogueOf(ctx_).edition();
    struct RowDef {
        std::vector<QWidget*> controls;
        QLayout* row;
        bool visible;
        const char* name;
        int height;
    };
    const RowDef rows[] = {
        {{mmoInfo}, nullptr, false, "mmoInfo", kInfoHeight},
        {{edtInfo_PrtName}, nullptr, true, "edtInfo_PrtName", kEditHeight},
        {{edtInfo_PrtVpid}, nullptr, true, "edtInfo_PrtVpid", kEditHeight},
        {{txtlbl_ToolLang, cmbToolLang},
         toolLangRow,
         edition.showLanguageRow == 1,
         "ToolLang",
         kEditHeight},
        {{txtlbl_LangID, txtLangID},
         langIdRow,
         edition.showIdentifierRow == 1,
         "LangID",
         kEditHeight},
        {{pnlSetOrOther}, setOrGetRow_, true, "pnlSetOrOther", kButtonHeight},
    };
    for (const auto& def : rows) {
        parameters::LayoutRow& row =
            sysRows_->addRow(rowManager_, def.controls, def.height, def.row);
        row.visible = def.visible;
        row.name = def.name;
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

void MainWindow::buildDeveloperControls() {
    moreMenu_ = new QMenu(this);
    moreMenu_->setObjectName("PMenuMore");
    QMenu* test = moreMenu_->addMenu("Test");
    test->menuAction()->setObjectName("mitemTest");
    QAction* basName = test->addAction("GetPrtBasName");
    basName->setObjectName("mitemGetPrtBasName");
    connect(basName, &QAction::triggered, this, &MainWindow::mitemGetPrtBasNameClick);

    // The wide developer area right of the pages, from the list's top down.
    developerTabs_ = new QTabWidget(central_);
    developerTabs_->setObjectName("PagecA");
    auto* tabsA = new QWidget;
    tabsA->setObjectName("tabsA");
    developerTabs_->addTab(tabsA, "A");
    developerTabs_->setFixedWidth(kDeveloperAreaWidth - kMargin);
    auto* area = new QVBoxLayout;
    area->setContentsMargins(0, kListTop - kTopMargin, 0, 0);
    area->addWidget(developerTabs_);
    windowRow_->addLayout(area);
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
    // Before any text changes the layouts: the size the user gave is kept.
    const std::optional<QSize> kept = shownSize();

    lblPrinterList->setText(text("FormMain_Label_lblPrinterList"));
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
    rebuildFunctionGrid(kept);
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
    worker_.run(
        this,
        [t = &transport_, printer, lister = usbLister_] {
            return functions::selectForMainWindow(*t, printer, lister);
        },
        [this](functions::SelectionView view) {
            view_ = std::move(view);
            app::showNotices(ctx_.ui(), view_.notices);
            edtInfo_PrtName->setText(QString::fromStdString(view_.printerName));
            edtInfo_PrtVpid->setText(QString::fromStdString(view_.vpidLine));
            rebuildFunctionGrid();
            emit selectionDone();
        },
        textWithDetail(ctx_, "_Busy_Selecting", printer.name));
}

void MainWindow::rebuildFunctionGrid(std::optional<QSize> kept) {
    // Showing a button lays the window out at once: the size the user gave
    // is taken before.
    if (!kept)
        kept = shownSize();
    fitControlsToTexts();
    functionGrid_->clearPlacement();
    for (QPushButton* b : functionButtons_)
        b->hide();
    if (!list_.rows().empty()) {
        for (const std::string& name : view_.functionButtons)
            if (QPushButton* b = functionButton(name)) {
                functionGrid_->place(b);
                b->show();
            }
    }
    layoutWindow(kept);
}

std::optional<QSize> MainWindow::shownSize() const {
    if (!laidOut_)
        return std::nullopt;
    return size();
}

int MainWindow::visibleButtonCount() const {
    return functionGrid_->placedCount();
}

void MainWindow::fitControlsToTexts() {
    // Controls that line up are as wide as the widest text among them
    // needs, and at least as designed.
    const int side = widthFor({btnAddPrinter, btnModifyPrinter, btnDeletePrinter, btnConnectTest},
                              kSideButtonWidth);
    for (QPushButton* b : {btnAddPrinter, btnModifyPrinter, btnDeletePrinter, btnConnectTest})
        b->setMinimumWidth(side);
    const int pageButton = widthFor({sbtnFunction, sbtnSysPara}, kPageButtonWidth);
    for (QToolButton* b : {sbtnFunction, sbtnSysPara})
        b->setMinimumWidth(pageButton);
    const int bottom =
        widthFor({btnDFU, btnDFU2, btnLabelSensorPrintImage, btnQuit}, kBottomButtonWidth);
    for (QPushButton* b : {btnDFU, btnDFU2, btnLabelSensorPrintImage, btnQuit})
        b->setMinimumWidth(bottom);

    // The system page: captions, then their fields right after them.
    const int caption =
        std::max({kSysCaptionWidth, editTextWidth(txtlbl_ToolLang), editTextWidth(txtlbl_LangID)});
    txtlbl_ToolLang->setFixedWidth(caption);
    txtlbl_LangID->setFixedWidth(caption);
    setOrGetRow_->setContentsMargins(caption + kSysCaptionGap, 0, 0, 0);
    const int field = std::max(kSysFieldWidth, cmbToolLang->sizeHint().width());
    cmbToolLang->setFixedWidth(field);
    txtLangID->setFixedWidth(field);
    const int sysButton = widthFor({btnSetToolLangOrOther, btnGetToolLangOrOther}, kSysButtonWidth);
    for (QPushButton* b : {btnSetToolLangOrOther, btnGetToolLangOrOther})
        b->setFixedWidth(sysButton);
}

void MainWindow::layoutWindow(std::optional<QSize> kept) {
    laidOut_ = true;
    btnMore->setVisible(developerMode_);
    btnDFU2->setVisible(!list_.rows().empty() && view_.dfu2Visible);
    btnDFU->setVisible(view_.firmwareButtonVisible);
    // The system page's rows: which of them show is fixed when they are built.
    sysRows_->stack(rowManager_, kSysMargin, [this](const std::string& t) {
        if (developerMode_)
            ctx_.writeLog(t);
    });
    // The layouts take the new texts and grid at once, from the pages up:
    // the window's smallest size is what they need now.
    sysRows_->activate();
    sboxSysPara->updateGeometry();
    for (QLayout* l : {static_cast<QLayout*>(functionGrid_), static_cast<QLayout*>(pages_),
                       central_->layout(), layout()})
        l->activate();
    // A window once laid out never shrinks on a selection or a language: it
    // grows where its new contents need more room.
    resize(kept ? minimumSize().expandedTo(*kept) : minimumSize());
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
    // The list is disabled while the worker is busy: the keyboard finds it
    // again afterwards, so that the arrows go on moving the selection.
    if (busy)
        listHadFocus_ = lvPrinterList->hasFocus();
    updateEnabled();
    if (!busy && listHadFocus_)
        lvPrinterList->setFocus(Qt::OtherFocusReason);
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
    } else if (watched == lvPrinterList && event->type() == QEvent::KeyPress) {
        // Enter modifies the selected printer, Delete asks to delete it;
        // arrows, Home and End move the selection.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && btnModifyPrinter->isEnabled()) {
            QMetaObject::invokeMethod(this, &MainWindow::btnModifyPrinterClick,
                                      Qt::QueuedConnection);
            return true;
        }
        if (key == Qt::Key_Delete && btnDeletePrinter->isEnabled()) {
            QMetaObject::invokeMethod(this, &MainWindow::btnDeletePrinterClick,
                                      Qt::QueuedConnection);
            return true;
        }
    } else if (watched == lvPrinterList && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Delete)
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
    // The user may abandon the test (Cancel, Esc): the port is let go and
    // nothing is shown.
    testJob_ = worker_.run(
        this, [t = &transport_] { return functions::testConnection(*t); },
        [this](const functions::ConnectionTest& result, bool cancelled) {
            // A test the user abandoned shows nothing.
            if (!cancelled)
                app::showNotices(ctx_.ui(), result.notices);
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
    worker_.run(
        this,
        [ctx = &ctx_, id, name, vpid = view_.vpidText] {
            lang::saveInterfaceLanguage(*ctx, id);
            lang::applyLanguage(*ctx, name);
            return functions::viewOfSelection(*ctx, vpid);
        },
        [this](functions::SelectionView view) {
            view_ = std::move(view);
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
    const std::optional<device::PrinterRow> printer = selectedPrinterRow();
    if (!printer)
        return;
    launcher_->launch(
        [](device::Transport& t, const device::PrinterRow& row,
           const device::UsbTextLister& lister) {
            return device::selectPrinter(t, row, lister).notices;
        },
        [this](const device::PrinterRow&,
               const app::Notices& notices) -> FunctionLauncher::OpenWindow {
            app::showNotices(ctx_.ui(), notices);
            return [this] {
                AdvancedSettingsDialog form(ctx_, this);
                form.exec();
            };
        },
        textWithDetail(ctx_, "_Busy_Selecting", printer->name));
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
