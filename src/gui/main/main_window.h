// The main window: the printer list, the function page with one button per
// function the selected model offers, the system page with the printer's
// identity and the interface language, and the firmware and quit buttons.
#pragma once

#include <QMainWindow>
#include <QPointer>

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
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QWidget;

namespace vexa::gui {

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
    int visibleButtonCount() const { return visibleButtonCount_; }
    const app::PrinterList& printerList() const { return list_; }
    // The function buttons by object name.
    QPushButton* functionButton(const std::string& name) const;
    // Marks a function as built: its button is enabled when placed.
    void setFunctionAvailable(const std::string& name, bool available);
    // The printer dialog, created once and kept.
    PrinterDialog* printerDialog() const { return dialog_; }

    // The identification's USB lister (tests give their own).
    void setUsbLister(device::UsbTextLister lister) { usbLister_ = std::move(lister); }
    bool busy() const { return busy_; }
    // True while the connection test of the window runs.
    bool testing() const { return testJob_ != 0; }
    // Abandons the running connection test (the Cancel button, Esc).
    void cancelWork();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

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
    void ensureDeveloperControls();
    void rebuildFunctionGrid();
    void fitPrinterListColumns();
    void placeFunctionButton(QPushButton* button);
    void layoutWindow();
    void fitControlsToTexts();
    void placeControls();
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

    // State of the window.
    int selectedRow_ = 0;
    bool listLoading_ = false;
    int visibleButtonCount_ = 0;
    std::string msgDeletePrinter_, msgRestore_;
    lang::InterfaceLanguageList languages_;
    parameters::RowLayout rowManager_;
    std::vector<std::unique_ptr<parameters::LayoutControl>> rowControls_;
    std::map<std::string, bool> available_;
    functions::SelectionView view_;  // what the last selection showed
    bool busy_ = false;
    bool developerMode_ = false;
    device::UsbTextLister usbLister_;
    DeviceWorker::JobId testJob_ = 0;  // the connection test while it runs
    int pageWidth_ = 0;                // the pages as wide as their texts need
    int gridHeight_ = 0;
    int sysRowsBottom_ = 0;  // where the system page's last row ends
    bool laidOut_ = false;   // the window has had its first size

    // Controls.
    QWidget* central_;
    QLabel* lblPrinterList;
    QTreeWidget* lvPrinterList;
    QPushButton *btnAddPrinter, *btnModifyPrinter, *btnDeletePrinter, *btnConnectTest;
    QWidget* scrollboxA;
    QToolButton *sbtnFunction, *sbtnSysPara;
    QGroupBox* gpbFunction;
    std::vector<QPushButton*> functionButtons_;
    QScrollArea* sboxSysPara;
    QWidget* sysPage_;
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
};

}  // namespace vexa::gui
