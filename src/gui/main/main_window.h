// The main window: the printer list, the function page with one button per
// function the selected model offers, the system page with the printer's
// identity and the interface language, and the firmware and quit buttons.
#pragma once

#include <QMainWindow>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/context.h"
#include "app/device_worker.h"
#include "app/printer_list.h"
#include "device/selection.h"
#include "device/transport.h"
#include "functions/selection_view.h"
#include "lang/language.h"
#include "parameters/row_manager.h"

class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QWidget;

namespace vexa::gui {

class FunctionGridLayout;
class FunctionLauncher;
class ManagedRowsLayout;
class PrinterDialog;
class WorkStatusLine;

class MainWindow final : public QMainWindow {
    Q_OBJECT
  public:
    MainWindow(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up: texts, rows, the printer list and the first selection.
    void prepareFirstShow();

    // Reloads the printer list and selects the given row (or the remembered one).
    void loadPrinterList(std::optional<int> selectRow = std::nullopt);
    // Runs the selection of the selected row again (on the worker thread).
    void lvPrinterListClick();
    // Loads every text of the window (start-up and language apply).
    void loadTexts();

    int selectedRowIndex() const { return selectedRow_; }
    // The selected printer's row; none while no row is selected.
    std::optional<device::PrinterRow> selectedPrinterRow() const {
        const auto& rows = list_.rows();
        if (selectedRow_ < 0 || selectedRow_ >= static_cast<int>(rows.size()))
            return std::nullopt;
        return device::rowOf(rows[static_cast<std::size_t>(selectedRow_)]);
    }
    // Grid cells taken by the function buttons.
    int visibleButtonCount() const;
    const app::PrinterList& printerList() const { return list_; }
    // The function buttons by object name.
    QPushButton* functionButton(const std::string& name) const;
    // Marks a function as built: its button is enabled when placed.
    void setFunctionAvailable(const std::string& name, bool available);
    // The printer dialog, created once and kept.
    PrinterDialog* printerDialog() const { return dialog_; }

    // What starts the function buttons' work on the selected printer.
    FunctionLauncher& launcher() const { return *launcher_; }
    // The USB device list of the selection and of the functions' checks
    // (tests give their own).
    void setUsbLister(device::UsbTextLister lister) { usbLister_ = std::move(lister); }
    const device::UsbTextLister& usbLister() const { return usbLister_; }
    bool busy() const { return busy_; }
    // True while the connection test of the window runs.
    bool testing() const { return testJob_ != 0; }
    // Abandons the running connection test (the Cancel button, Esc).
    void cancelWork();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  signals:
    // A selection finished and the window shows its result.
    void selectionDone();
    // The connection test is over (also when cancelled).
    void connectionTestDone();
    // The window is closing: the program begins to end.
    void closing();

  private:
    void buildControls();
    void buildSystemPageRows();
    void buildDeveloperControls();
    // The function buttons of the selected printer in their cells, then the
    // window's size. `kept`: the size the window keeps at least (by default
    // what it has now, once it has been laid out).
    void rebuildFunctionGrid(std::optional<QSize> kept = std::nullopt);
    void fitPrinterListColumns();
    // The window as small as its layouts allow for its texts and grid the
    // first time; afterwards never smaller than `kept` (a grid of fewer
    // buttons leaves the size the user gave alone).
    void layoutWindow(std::optional<QSize> kept);
    // The window's size once it has been laid out.
    std::optional<QSize> shownSize() const;
    void fitControlsToTexts();
    void updateEnabled();
    void testEnded();
    void fillLanguageCombo();
    void applySelection(int row);
    void setBusy(bool busy);

    void btnAddPrinterClick();
    void btnModifyPrinterClick();
    void btnDeletePrinterClick();
    void btnConnectTestClick();
    void btnSetToolLangOrOtherClick();
    void btnGetToolLangOrOtherClick();
    void btnAdvancedSettingsClick();
    void btnMoreClick();
    void mitemGetPrtBasNameClick();
    void btnQuitClick();
    void reselectRemembered();
    // An error box about the printer list file.
    void reportListProblem(const std::string& text);

    app::Context& ctx_;
    device::Transport& transport_;
    DeviceWorker& worker_;
    app::PrinterList list_;
    PrinterDialog* dialog_ = nullptr;
    FunctionLauncher* launcher_ = nullptr;

    // State of the window.
    int selectedRow_ = 0;
    bool listLoading_ = false;
    std::string msgDeletePrinter_, msgRestore_;
    lang::InterfaceLanguageList languages_;
    parameters::RowLayout rowManager_;
    std::map<std::string, bool> available_;
    functions::SelectionView view_;  // what the last selection showed
    bool busy_ = false;
    bool developerMode_ = false;
    device::UsbTextLister usbLister_;
    DeviceWorker::JobId testJob_ = 0;  // the connection test while it runs
    bool laidOut_ = false;             // the window has had its first size
    bool listHadFocus_ = false;        // the printer list had the keyboard when work began

    // Controls.
    QWidget* central_;
    QLabel* lblPrinterList;
    QTreeWidget* lvPrinterList;
    QPushButton *btnAddPrinter, *btnModifyPrinter, *btnDeletePrinter, *btnConnectTest;
    QWidget* scrollboxA;
    QToolButton *sbtnFunction, *sbtnSysPara;
    QGroupBox* gpbFunction;
    FunctionGridLayout* functionGrid_;
    std::vector<QPushButton*> functionButtons_;
    QStackedLayout* pages_;  // the function page or the system page
    QScrollArea* sboxSysPara;
    QWidget* sysPage_;
    ManagedRowsLayout* sysRows_;
    QHBoxLayout* setOrGetRow_;  // starts in the fields' column
    QPlainTextEdit* mmoInfo;
    QLineEdit *edtInfo_PrtName, *edtInfo_PrtVpid;
    QLineEdit* txtlbl_ToolLang;
    QComboBox* cmbToolLang;
    QLineEdit *txtlbl_LangID, *txtLangID;
    QWidget* pnlSetOrOther;
    QPushButton *btnSetToolLangOrOther, *btnGetToolLangOrOther;
    QPushButton *btnDFU, *btnDFU2, *btnLabelSensorPrintImage, *btnQuit, *btnMore;
    QMenu* moreMenu_ = nullptr;
    QTabWidget* developerTabs_ = nullptr;
    WorkStatusLine* statusLine_ = nullptr;
    QHBoxLayout* windowRow_;  // the page column, and the developer area
};

}  // namespace vexa::gui
