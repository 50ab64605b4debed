// Every parameter window (T_frmParaSet_MRW219, T_frmParaSet_KT, …): one
// class builds the pages, groups, rows and controls of any window table,
// shows what the printer holds (its block, or the values of the window's
// read plan), takes the user's changes through the same engine the command
// line uses and sends what Set sends. The read and the write run on the
// device worker; the window shows what it is doing (the dual-protocol window
// names each value it reads) and keeps Read and Set disabled meanwhile.
#pragma once

#include <QDialog>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/context.h"
#include "device/transport.h"
#include "parameters/parameter_actions.h"
#include "parameters/row_manager.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;

namespace vexa::gui {

class DeviceWorker;

class ParameterWindow final : public QDialog {
    Q_OBJECT
  public:
    // The dispatch chose a parameter-block window (dispatch.table set).
    ParameterWindow(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                    parameters::Dispatch dispatch, QWidget* parent = nullptr);
    ~ParameterWindow() override;

    const parameters::ParameterForm& form() const { return form_; }
    bool reading() const { return reading_; }
    bool writing() const { return writing_; }
    int readsDone() const { return readsDone_; }
    int setsDone() const { return setsDone_; }
    const std::optional<parameters::SetResult>& lastSet() const { return lastSet_; }
    // Whether the window holds its printer (from a successful read until it
    // closes: no other program writes the printer between the read and Set).
    bool holdsPrinter() const { return portLock_ != nullptr; }

    // Reads the block again (the Read button).
    void startRead();

  signals:
    void readFinished(bool ok);
    void setFinished(parameters::SetOutcome outcome);

  protected:
    void showEvent(QShowEvent* event) override;
    // Closing while the printer is read gives up the read.
    void done(int result) override;

  private:
    // The widgets of one field.
    struct FieldWidgets {
        QWidget* editor = nullptr;  // the combo, edit, check box or group of radios
        QComboBox* combo = nullptr;
        QLineEdit* edit = nullptr;
        QCheckBox* check = nullptr;
        QButtonGroup* radios = nullptr;
        QLabel* label = nullptr;
        QLabel* hint = nullptr;
        QLabel* tip = nullptr;   // a text that follows the value (anti-adhesion)
        QWidget* box = nullptr;  // the group box or panel it sits in
    };
    // A group box (or a field's own box) stacked in a column by the row manager.
    struct Block {
        QWidget* widget = nullptr;
        std::string group;  // the table's group, empty for a field's own box
        int field = -1;     // the field of its own box
        std::string page;
    };

    void buildControls();
    QWidget* buildGroup(QWidget* parent, const std::string& groupName);
    QWidget* buildOwnBox(QWidget* parent, std::size_t field);
    void addFieldRow(std::size_t i, QWidget* box, QGridLayout* grid, int& row);
    void loadTexts();
    void layoutBlocks();

    void showValues();
    // Lists whose items followed another value get their items again.
    void syncItems();
    void refreshStates();
    void setBusy(bool reading, bool writing);
    // The status line: the value being read (dual-protocol window).
    void showReadProgress();

    void comboActivated(std::size_t i, int index);
    void radioClicked(std::size_t i, int index);
    void checkClicked(std::size_t i, bool checked);
    void editFinished(std::size_t i);
    // Takes every edit box's text the user left unconfirmed.
    void commitEdits();

    void readDone(const parameters::ParameterRead& read);
    void btnSetClick();
    void setDone(const parameters::SetResult& result);

    std::string text(const std::string& key) const;

    app::Context& ctx_;
    device::Transport& transport_;
    DeviceWorker& worker_;
    parameters::Dispatch dispatch_;
    parameters::ParameterForm form_;

    std::vector<FieldWidgets> widgets_;
    std::vector<Block> blocks_;
    std::vector<std::unique_ptr<parameters::LayoutControl>> rowControls_;
    std::map<std::string, QWidget*> pages_;
    QTabWidget* tabs_ = nullptr;
    QWidget* pane_ = nullptr;  // the groups of a window without pages
    QLabel* lblStatus_ = nullptr;
    QPushButton *btnRead_ = nullptr, *btnSet_ = nullptr, *btnClose_ = nullptr;
    QTimer* closeTimer_ = nullptr;
    QTimer* tmA_ = nullptr;           // brings the window to the front once shown
    QTimer* statusClear_ = nullptr;   // empties the status line 5 s after a read
    QTimer* progressPoll_ = nullptr;  // shows the value being read
    QString readingText_, writingText_;
    // The read step the worker is at (-1: none); written by the worker.
    std::shared_ptr<std::atomic<int>> readStep_;
    int shownStep_ = -1;
    std::uint64_t readJob_ = 0;

    bool shownOnce_ = false;
    bool reading_ = false;
    bool writing_ = false;
    int readsDone_ = 0;
    int setsDone_ = 0;
    std::optional<parameters::SetResult> lastSet_;
    // The printer's lock, from the read that showed the values until the
    // window closes.
    std::shared_ptr<device::PortLock> portLock_;
};

}  // namespace vexa::gui
