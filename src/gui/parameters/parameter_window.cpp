/*
 * Builds a modal parameter dialog from a dispatched table. A ParameterForm holds the values,
 * states and rules, and the window mirrors it in per-field widgets (combo, check box, edit, radio
 * group) placed in group boxes or a field's own box, on tab pages or a single pane. Every user
 * action goes to the form first; showValues and refreshStates then copy the form back to the
 * widgets, and layoutBlocks stacks the visible boxes into up to two columns per page. Reads and
 * Sets run as jobs on the device worker: the first show starts a read, Set is enabled only when
 * the form allows it, and the port lock a read returns is kept by the window.
 */
#include "parameters/parameter_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>

#include "app/device_worker.h"
#include "app/ui_font.h"
#include "lang/language.h"

namespace vexa::gui {

namespace {

using parameters::ControlType;
using parameters::FieldKind;
using parameters::FieldSpec;
using parameters::KeyFilter;

// Outer margin of the dialog, and the gap between the two columns of boxes in layoutBlocks.
constexpr int kMargin = 10;
constexpr int kColumnSpacing = 10;

// A widget as a row of the row manager: one group box stacked in a column.
class BlockControl final : public parameters::LayoutControl {
  public:
    explicit BlockControl(QWidget* w) : w_(w) {}
    void setVisible(bool visible) override { w_->setVisible(visible); }
    // Only the vertical position is set here; layoutBlocks sets the column's left edge before the
    // row manager runs.
    void setTop(int top) override { w_->move(w_->x(), top); }

  private:
    QWidget* w_;
};

// What an edit box lets through: its key filter and its length, for typed
// and pasted text alike (a refused key is swallowed).
class FilterValidator final : public QValidator {
  public:
    FilterValidator(KeyFilter filter, int maxChars, QObject* parent)
        : QValidator(parent), filter_(filter), maxChars_(maxChars) {}
    // Invalid on either check rejects the whole change, so the edit keeps its previous text; there
    // is no Intermediate state. The cursor position is ignored. A maxChars_ of zero or less means
    // no length limit, and the length is counted by characterCount on the UTF-8 text.
    State validate(QString& input, int&) const override {
        const std::string text = input.toStdString();
        if (!parameters::textAllowed(filter_, text))
            return Invalid;
        if (maxChars_ > 0 && parameters::characterCount(text) > static_cast<std::size_t>(maxChars_))
            return Invalid;
        return Acceptable;
    }

  private:
    KeyFilter filter_;
    int maxChars_;
};

// Pixel width of an edit box. An address field outside a block gets 44. Other non-block,
// non-numeric text gets 64 for a limit of 1 to 4 characters and 150 otherwise; for example,
// maxChars 3 gives 64 and maxChars 0 gives 150. Block or numeric fields go by kind: octet 44, text
// 150, anything else 64.
int editWidth(const FieldSpec& f) {
    if (f.codec == parameters::Codec::Address && !f.usesBlock())
        return 44;
    if (!f.usesBlock() && !f.numeric)
        return f.maxChars > 0 && f.maxChars <= 4 ? 64 : 150;
    switch (f.kind) {
        case FieldKind::Octet:
            return 44;
        case FieldKind::Text:
            return 150;
        default:
            return 64;
    }
}

// "lblDensity" for cmbDensity, "lblIP" for txtIP1.
QString labelName(const std::string& control) {
    // Drops the first three characters (the control's type prefix) and then any trailing digits,
    // so all four octet boxes share one label name; a name of three characters or fewer is kept
    // whole.
    std::string stem = control.size() > 3 ? control.substr(3) : control;
    while (!stem.empty() && std::isdigit(static_cast<unsigned char>(stem.back())))
        stem.pop_back();
    return QString::fromStdString("lbl" + stem);
}

QString rangeTip(const FieldSpec& f) {
    // An empty tip means the edit gets no tooltip.
    if (!f.range.clamp)
        return {};
    // Decimal ranges show min and max as QString::number formats them; others are truncated to
    // whole numbers, for example min 1.0 and max 255.0 give "1 – 255".
    if (f.range.decimal)
        return QString::number(f.range.min) + " – " + QString::number(f.range.max);
    return QString::number(static_cast<long long>(f.range.min)) + " – " +
           QString::number(static_cast<long long>(f.range.max));
}

}  // namespace

ParameterWindow::ParameterWindow(app::Context& ctx, device::Transport& transport,
                                 DeviceWorker& worker, parameters::Dispatch dispatch,
                                 QWidget* parent)
    : QDialog(parent),
      ctx_(ctx),
      transport_(transport),
      worker_(worker),
      dispatch_(std::move(dispatch)),
      form_(*dispatch_.table, dispatch_.context) {
    setObjectName(QString::fromStdString(dispatch_.table->name));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    // The texts that are no window key of the table, read while the worker
    // is idle (the window is opened after the dispatch job is over).
    readingText_ = QString::fromStdString(lang::windowText(ctx_, "_Busy_ReadParams"));
    writingText_ = QString::fromStdString(lang::windowText(ctx_, "_Busy_WriteParams"));
    // A shared atomic lets the read job on the worker store its step while a GUI timer polls it;
    // -1 means no step yet.
    readStep_ = std::make_shared<std::atomic<int>>(-1);
    // Texts come before values and states, and layoutBlocks comes last because it measures size
    // hints that depend on the texts and on which fields are visible.
    buildControls();
    loadTexts();
    showValues();
    refreshStates();
    layoutBlocks();
    // A busy change from any job on the worker reruns refreshStates, so the controls are also
    // disabled while the worker works for others.
    connect(&worker_, &DeviceWorker::busyChanged, this, [this] { refreshStates(); });
}

ParameterWindow::~ParameterWindow() = default;

// A caption whose key the language lacks reads as empty, never as the key.
std::string ParameterWindow::text(const std::string& key) const {
    return form_.context().text ? form_.context().text(key) : std::string();
}

// ---- building ----

void ParameterWindow::buildControls() {
    const parameters::FormSpec& table = form_.table();
    // One FieldWidgets entry per field, indexed like the form's fields; any part a field lacks
    // stays null.
    widgets_.resize(form_.fieldCount());
    auto* top = new QVBoxLayout(this);
    // SetFixedSize makes the dialog follow its layout's size hint, so it resizes whenever
    // layoutBlocks changes the holders.
    top->setSizeConstraint(QLayout::SetFixedSize);
    top->setContentsMargins(kMargin, kMargin, kMargin, kMargin);

    QWidget* area = nullptr;
    if (!table.pages.empty()) {
        tabs_ = new QTabWidget(this);
        tabs_->setObjectName("pgcParaSet");
        for (const auto& p : table.pages) {
            auto* page = new QWidget;
            page->setObjectName(QString::fromStdString(p.name));
            // The groups sit on a holder of a fixed size, so the page (and
            // the tab control) take the size the groups need.
            auto* holder = new QWidget(page);
            auto* pageLayout = new QVBoxLayout(page);
            pageLayout->setContentsMargins(0, 0, 0, 0);
            pageLayout->addWidget(holder);
            // Tab captions are set in loadTexts; each tab's index equals its page's index in
            // table.pages.
            tabs_->addTab(page, QString());
            pages_[p.name] = holder;
        }
        area = tabs_;
    } else {
        pane_ = new QWidget(this);
        pane_->setObjectName("pnlParaSet");
        pages_[""] = pane_;
        area = pane_;
    }
    top->addWidget(area);

    // The table's groups first, then the boxes of fields that sit in no group
    // (radio groups and the lone print-stop box), in field order.
    for (const auto& g : table.groups) {
        // A group whose page has no holder goes to the map's first holder (the smallest page
        // name); group blocks carry -1 as their field.
        QWidget* parent = pages_.count(g.page) ? pages_[g.page] : pages_.begin()->second;
        blocks_.push_back({buildGroup(parent, g.name), g.name, -1, g.page});
    }
    for (std::size_t i = 0; i < form_.fieldCount(); ++i) {
        const FieldSpec& f = form_.field(i);
        if (!f.group.empty())
            continue;
        QWidget* parent = pages_.count(f.page) ? pages_[f.page] : pages_.begin()->second;
        // Own-box blocks have an empty group name and carry the field index; layoutBlocks and
        // refreshStates tell the two kinds apart by that empty name.
        blocks_.push_back({buildOwnBox(parent, i), {}, static_cast<int>(i), f.page});
    }

    auto* bottom = new QHBoxLayout;
    lblStatus_ = new QLabel(this);
    lblStatus_->setObjectName(
        QString::fromStdString(table.statusBar.empty() ? "lblStatus" : table.statusBar));
    lblStatus_->setMinimumWidth(160);
    bottom->addWidget(lblStatus_, 1);
    // What the read or the Set waits for (another program holding the
    // printer) replaces "Reading the parameters …" while it waits.
    connect(&worker_, &DeviceWorker::taskChanged, this, [this](const QString& what) {
        // Only while this window reads or writes, and never with an empty text, so tasks of other
        // jobs do not overwrite the status.
        if ((reading_ || writing_) && !what.isEmpty())
            lblStatus_->setText(what);
    });
    btnRead_ = new QPushButton(this);
    btnRead_->setObjectName("btnRead");
    btnSet_ = new QPushButton(this);
    btnSet_->setObjectName("btnSet");
    btnClose_ = new QPushButton(this);
    btnClose_->setObjectName("btnClose");
    for (QPushButton* b : {btnRead_, btnSet_, btnClose_}) {
        b->setMinimumWidth(90);
        // Enter in a box only confirms the box; nothing is sent without a click.
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    top->addLayout(bottom);
    connect(btnRead_, &QPushButton::clicked, this, &ParameterWindow::startRead);
    connect(btnSet_, &QPushButton::clicked, this, &ParameterWindow::btnSetClick);
    // Close rejects, which goes through done and so cancels a read still pending.
    connect(btnClose_, &QPushButton::clicked, this, &QDialog::reject);

    // Timer1: closes the window 100 ms after a failed read.
    closeTimer_ = new QTimer(this);
    closeTimer_->setObjectName("Timer1");
    closeTimer_->setSingleShot(true);
    closeTimer_->setInterval(100);
    connect(closeTimer_, &QTimer::timeout, this, &QDialog::reject);
    // tmA: once shown, the window comes to the front (later in developer mode).
    tmA_ = new QTimer(this);
    tmA_->setObjectName("tmA");
    tmA_->setSingleShot(true);
    tmA_->setInterval(form_.context().developerMode ? 2000 : 50);
    connect(tmA_, &QTimer::timeout, this, [this] {
        raise();
        activateWindow();
    });
    // The status line is emptied 5 s after a read that names its values.
    statusClear_ = new QTimer(this);
    statusClear_->setObjectName("tmStatusClear");
    statusClear_->setSingleShot(true);
    statusClear_->setInterval(5000);
    connect(statusClear_, &QTimer::timeout, this, [this] {
        // A read or Set started within the 5 s keeps its status text.
        if (!reading_ && !writing_)
            lblStatus_->clear();
    });
    progressPoll_ = new QTimer(this);
    // Polls the read step every 20 ms; started only for tables whose plan has status texts, and
    // stopped in readDone.
    progressPoll_->setInterval(20);
    connect(progressPoll_, &QTimer::timeout, this, &ParameterWindow::showReadProgress);
}

QWidget* ParameterWindow::buildGroup(QWidget* parent, const std::string& groupName) {
    auto* box = new QGroupBox(parent);
    box->setObjectName(QString::fromStdString(groupName));
    auto* grid = new QGridLayout(box);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    // The shared row counter makes each field of the group go below the previous one, in the
    // form's field order.
    int row = 0;
    for (std::size_t i = 0; i < form_.fieldCount(); ++i)
        if (form_.field(i).group == groupName)
            addFieldRow(i, box, grid, row);
    // Column 3 takes the spare width, so the label, editor and hint columns keep their natural
    // sizes.
    grid->setColumnStretch(3, 1);
    return box;
}

QWidget* ParameterWindow::buildOwnBox(QWidget* parent, std::size_t i) {
    const FieldSpec& f = form_.field(i);
    if (controlTypeOf(f) == ControlType::RadioGroup) {
        // The radio group is the box: its caption, then its two items.
        auto* box = new QGroupBox(parent);
        box->setObjectName(QString::fromStdString(f.control));
        auto* row = new QHBoxLayout(box);
        auto* group = new QButtonGroup(box);
        const auto& items = form_.items(i);
        for (std::size_t k = 0; k < items.size(); ++k) {
            auto* radio = new QRadioButton(box);
            radio->setObjectName(QString::fromStdString(f.control + "_Item" + std::to_string(k)));
            // Button ids equal item indexes, which showValues and radioClicked rely on.
            group->addButton(radio, static_cast<int>(k));
            row->addWidget(radio);
        }
        row->addStretch(1);
        connect(group, &QButtonGroup::idClicked, this, [this, i](int id) { radioClicked(i, id); });
        FieldWidgets& w = widgets_[i];
        // editor and box are the same widget; loadTexts and refreshStates use this equality to
        // recognise a field's own radio box.
        w.editor = box;
        w.radios = group;
        w.box = box;
        return box;
    }
    auto* panel = new QWidget(parent);
    // The box is named "pnl" plus the stem, for example cmbDensity gives pnlDensity.
    panel->setObjectName(labelName(f.control).replace(0, 3, "pnl"));
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(10, 6, 10, 6);
    int row = 0;
    addFieldRow(i, panel, grid, row);
    grid->setColumnStretch(3, 1);
    return panel;
}

void ParameterWindow::addFieldRow(std::size_t i, QWidget* box, QGridLayout* grid, int& row) {
    const FieldSpec& f = form_.field(i);
    FieldWidgets& w = widgets_[i];
    w.box = box;
    const auto addLabel = [&](int r) {
        // A field without a label key gets no QLabel; a check box takes its label text on the box
        // itself.
        if (f.labelKey.empty())
            return;
        w.label = new QLabel(box);
        w.label->setObjectName(labelName(f.control));
        grid->addWidget(w.label, r, 0);
    };
    const auto addHint = [&](int r) {
        // A hint label is made if any of its three sources is set; its text is filled in by
        // refreshStates, since it can change with the form's state.
        if (f.hintKey.empty() && f.inactiveHintKey.empty() && f.hintText.empty())
            return;
        w.hint = new QLabel(box);
        w.hint->setObjectName(labelName(f.control) + "Hint");
        // One line: the group takes the width of its longest hint.
        w.hint->setWordWrap(false);
        grid->addWidget(w.hint, r, 2, 1, 2);
    };
    switch (controlTypeOf(f)) {
        case ControlType::ComboBox: {
            addLabel(row);
            auto* combo = new QComboBox(box);
            combo->setObjectName(QString::fromStdString(f.control));
            combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            for (const auto& item : form_.items(i))
                combo->addItem(QString::fromStdString(item.text));
            grid->addWidget(combo, row, 1, Qt::AlignLeft);
            // activated fires only on a user choice, not on setCurrentIndex in showValues, so the
            // form is never fed its own values back.
            connect(combo, &QComboBox::activated, this,
                    [this, i](int index) { comboActivated(i, index); });
            w.editor = w.combo = combo;
            addHint(row);
            ++row;
            if (f.tip != parameters::Tip::None) {
                // The tip: a row of its own below the list.
                w.tip = new QLabel(box);
                w.tip->setObjectName(labelName(f.control) + "Tip");
                grid->addWidget(w.tip, row, 0, 1, 4);
                ++row;
            }
            break;
        }
        case ControlType::CheckBox: {
            auto* check = new QCheckBox(box);
            check->setObjectName(QString::fromStdString(f.control));
            grid->addWidget(check, row, 0, 1, 3);
            // Like activated, clicked fires only on user action, not on setChecked.
            connect(check, &QCheckBox::clicked, this,
                    [this, i](bool checked) { checkClicked(i, checked); });
            w.editor = w.check = check;
            ++row;
            break;
        }
        case ControlType::Edit: {
            auto* edit = new QLineEdit(box);
            edit->setObjectName(QString::fromStdString(f.control));
            // The same limit goes to the validator and to setMaxLength; zero or less leaves the
            // length open.
            const int maxChars = form_.maxCharsOf(i);
            edit->setValidator(new FilterValidator(f.filter, maxChars, edit));
            if (maxChars > 0)
                edit->setMaxLength(maxChars);
            edit->setFixedWidth(editWidth(f));
            edit->setToolTip(rangeTip(f));
            // editingFinished fires on Enter or loss of focus; the form then checks the text and
            // may rewrite it.
            connect(edit, &QLineEdit::editingFinished, this, [this, i] { editFinished(i); });
            w.editor = w.edit = edit;
            // The octet's number is the control name's last character: for example txtIP1 starts a
            // row and txtIP2 to txtIP4 join it.
            const char last = f.control.back();
            const bool octet = f.kind == FieldKind::Octet || f.codec == parameters::Codec::Address;
            if (octet && last != '1') {
                // The second to fourth octet join the first one's row.
                auto* line = grid->itemAtPosition(row - 1, 1);
                auto* rowLayout = line ? qobject_cast<QHBoxLayout*>(line->layout()) : nullptr;
                if (rowLayout) {
                    auto* dot = new QLabel(".", box);
                    rowLayout->addWidget(dot);
                    rowLayout->addWidget(edit);
                    if (last == '4')
                        rowLayout->addStretch(1);
                    // Leaving the switch here skips the row increment, so all the octets share one
                    // grid row.
                    break;
                }
            }
            addLabel(row);
            // An octet row holds a layout rather than a widget so that the later octets can find
            // it; octet rows get no hint.
            if (octet) {
                auto* rowLayout = new QHBoxLayout;
                rowLayout->setSpacing(2);
                rowLayout->addWidget(edit);
                grid->addLayout(rowLayout, row, 1, 1, 3);
            } else {
                grid->addWidget(edit, row, 1, Qt::AlignLeft);
                addHint(row);
            }
            ++row;
            break;
        }
        case ControlType::RadioGroup:
            // A radio group inside a group box: its items in one row.
            addLabel(row);
            {
                auto* holder = new QWidget(box);
                holder->setObjectName(QString::fromStdString(f.control));
                auto* line = new QHBoxLayout(holder);
                line->setContentsMargins(0, 0, 0, 0);
                auto* group = new QButtonGroup(holder);
                const auto& items = form_.items(i);
                for (std::size_t k = 0; k < items.size(); ++k) {
                    auto* radio = new QRadioButton(holder);
                    radio->setObjectName(
                        QString::fromStdString(f.control + "_Item" + std::to_string(k)));
                    group->addButton(radio, static_cast<int>(k));
                    line->addWidget(radio);
                }
                grid->addWidget(holder, row, 1, 1, 3);
                connect(group, &QButtonGroup::idClicked, this,
                        [this, i](int id) { radioClicked(i, id); });
                w.editor = holder;
                w.radios = group;
            }
            ++row;
            break;
    }
}

void ParameterWindow::loadTexts() {
    const parameters::FormSpec& table = form_.table();
    // The printer the window talks to is in its title.
    setWindowTitle(
        titleWithPrinter(QString::fromStdString(text(table.captionKey)), printerLabel(ctx_)));
    // Each group's caption goes to every block with that group name; only QGroupBox blocks take a
    // title.
    for (const auto& g : table.groups) {
        for (const Block& b : blocks_)
            if (b.group == g.name)
                if (auto* box = qobject_cast<QGroupBox*>(b.widget))
                    box->setTitle(QString::fromStdString(text(g.captionKey)));
    }
    if (tabs_) {
        for (int p = 0; p < static_cast<int>(table.pages.size()); ++p)
            tabs_->setTabText(p, QString::fromStdString(
                                     text(table.pages[static_cast<std::size_t>(p)].captionKey)));
    }
    for (std::size_t i = 0; i < form_.fieldCount(); ++i) {
        FieldWidgets& w = widgets_[i];
        const QString label = QString::fromStdString(form_.labelText(i));
        if (w.label)
            w.label->setText(label);
        if (w.check)
            w.check->setText(label);
        // A radio group in its own box never gets a QLabel, so its label becomes the box title.
        if (!w.label && w.radios && w.editor == w.box)
            static_cast<QGroupBox*>(w.box)->setTitle(label);
        if (w.radios) {
            const auto& items = form_.items(i);
            for (QAbstractButton* b : w.radios->buttons()) {
                const int k = w.radios->id(b);
                // Button ids outside the item list keep their text.
                if (k >= 0 && static_cast<std::size_t>(k) < items.size())
                    b->setText(QString::fromStdString(items[static_cast<std::size_t>(k)].text));
            }
        }
    }
    btnSet_->setText(QString::fromStdString(text("_Set")));
    btnClose_->setText(QString::fromStdString(text("_Close")));
    // _Read comes through lang::windowText; _Set and _Close come through the table's text
    // function.
    btnRead_->setText(QString::fromStdString(lang::windowText(ctx_, "_Read")));
    applyUiFont(this, ctx_);
}

void ParameterWindow::layoutBlocks() {
    // Each page: its boxes in two columns, the second starting where the
    // first reaches half of the page's height; the row manager stacks each
    // column (a hidden box leaves no gap) and the page takes the size of the
    // result.
    rowControls_.clear();
    const auto visible = [this](const Block& b) {
        if (!b.group.empty())
            return form_.groupVisible(b.group);
        // An own box's visibility is its field's visibility.
        return form_.state(static_cast<std::size_t>(b.field)).visible;
    };
    for (auto& [pageName, holder] : pages_) {
        std::vector<Block*> onPage;
        int total = 0;
        for (Block& b : blocks_) {
            if (b.page != pageName)
                continue;
            onPage.push_back(&b);
            if (visible(b))
                total += b.widget->sizeHint().height() + parameters::RowLayout::kSpacing;
        }
        // A page of rows (and a window without pages that asks for it): one column.
        const parameters::PageSpec* spec = form_.table().page(pageName);
        const bool oneColumn = spec ? spec->rows : form_.table().singleColumn;
        std::vector<Block*> columns[2];
        int first = 0;
        for (Block* b : onPage) {
            const int h = visible(*b) ? b->widget->sizeHint().height() : 0;
            if (oneColumn) {
                columns[0].push_back(b);
            } else if (columns[1].empty() && (columns[0].empty() || first + h / 2 <= total / 2)) {
                columns[0].push_back(b);
                first += h ? h + parameters::RowLayout::kSpacing : 0;
            } else {
                columns[1].push_back(b);
            }
        }
        int left = 0;
        int bottom = 0;
        for (auto& column : columns) {
            if (column.empty())
                continue;
            // The widest box sets the column's width; a group box's title
            // counts (its size hint alone leaves the title out).
            int width = 0;
            for (Block* b : column)
                if (visible(*b))
                    width = std::max(
                        width,
                        b->widget->sizeHint().expandedTo(b->widget->minimumSizeHint()).width());
            parameters::RowLayout rows;
            for (Block* b : column) {
                const int height = b->widget->sizeHint().height();
                // Every box in the column, hidden ones included, is fixed to the column width and
                // its own hint height; x is set here and y by the row manager.
                b->widget->setFixedSize(width, height);
                b->widget->move(left, b->widget->y());
                // rowControls_ owns the adapters and is cleared at the start of each layout; the
                // rows only hold raw pointers into it.
                rowControls_.push_back(std::make_unique<BlockControl>(b->widget));
                auto& row = rows.addRow();
                row.addControl(rowControls_.back().get());
                row.visible = visible(*b);
                row.name = b->widget->objectName().toStdString();
                row.height = height;
            }
            // Each column is laid out from top 0 and its result is taken as the column's bottom,
            // so the page is as tall as its taller column; the row manager's lines are logged only
            // in developer mode.
            bottom = std::max(bottom, rows.layout(0, [this](const std::string& line) {
                if (form_.context().developerMode)
                    ctx_.writeLog(line);
            }));
            left += width + kColumnSpacing;
        }
        // Subtracting kColumnSpacing removes the gap after the last column; a page with no boxes
        // still gets 1×1.
        holder->setFixedSize(std::max(left - kColumnSpacing, 1), std::max(bottom, 1));
    }
    if (tabs_) {
        const auto& pages = form_.table().pages;
        for (int p = 0; p < static_cast<int>(pages.size()); ++p)
            tabs_->setTabVisible(p, form_.pageVisible(pages[static_cast<std::size_t>(p)].name));
    }
}

// ---- values and rules ----

void ParameterWindow::syncItems() {
    for (std::size_t i = 0; i < form_.fieldCount(); ++i) {
        // Refills a combo only when its item texts differ from the form's, so an unchanged list is
        // left as it is; the blocker keeps the refill from emitting signals.
        QComboBox* combo = widgets_[i].combo;
        if (!combo)
            continue;
        const auto& items = form_.items(i);
        bool same = combo->count() == static_cast<int>(items.size());
        for (int k = 0; same && k < combo->count(); ++k)
            same = combo->itemText(k).toStdString() == items[static_cast<std::size_t>(k)].text;
        if (same)
            continue;
        const QSignalBlocker quiet(combo);
        combo->clear();
        for (const auto& item : items)
            combo->addItem(QString::fromStdString(item.text));
    }
}

void ParameterWindow::showValues() {
    syncItems();
    for (std::size_t i = 0; i < form_.fieldCount(); ++i) {
        const parameters::FieldValue& v = form_.value(i);
        FieldWidgets& w = widgets_[i];
        if (w.combo)
            w.combo->setCurrentIndex(v.index);
        if (w.edit)
            w.edit->setText(QString::fromStdString(v.text));
        if (w.check)
            w.check->setChecked(v.index == 1);
        if (w.radios) {
            if (QAbstractButton* b = w.radios->button(v.index)) {
                b->setChecked(true);
            } else if (QAbstractButton* checked = w.radios->checkedButton()) {
                w.radios->setExclusive(false);
                checked->setChecked(false);
                w.radios->setExclusive(true);
            }
        }
    }
}

void ParameterWindow::refreshStates() {
    // Busy includes any other job on the worker, not only this window's.
    const bool busy = reading_ || writing_ || worker_.busy();
    bool layoutChanged = false;
    for (Block& b : blocks_) {
        if (b.group.empty())
            continue;
        const bool visible = form_.groupVisible(b.group);
        // A group whose visibility differs from what is shown asks for a new layout, but only once
        // the window is visible; before that, the constructor calls layoutBlocks itself.
        layoutChanged = layoutChanged || (b.widget->isVisibleTo(this) != visible && isVisible());
        b.widget->setEnabled(form_.groupEnabled(b.group) && !busy);
    }
    for (std::size_t i = 0; i < form_.fieldCount(); ++i) {
        const parameters::FieldState s = form_.state(i);
        FieldWidgets& w = widgets_[i];
        // Editor, label and hint follow the field's visibility; a field's own box is skipped,
        // since the row layout sets its visibility.
        for (QWidget* part :
             {w.editor, static_cast<QWidget*>(w.label), static_cast<QWidget*>(w.hint)})
            if (part && part != w.box)
                part->setVisible(s.visible);
        if (w.editor)
            w.editor->setEnabled(s.enabled && !busy);
        // Labels grey out with the field, but not while busy.
        if (w.label)
            w.label->setEnabled(s.enabled);
        // An inactive combo shows no choice, whatever index the form holds.
        if (w.combo && !s.active)
            w.combo->setCurrentIndex(-1);
        if (w.hint)
            w.hint->setText(QString::fromStdString(form_.hintText(i)));
        if (w.tip) {
            w.tip->setText(QString::fromStdString(form_.tipText(i)));
            w.tip->setVisible(s.visible);
        }
        if (w.box && w.editor == w.box)  // a field's own box
            w.box->setEnabled(s.enabled && !busy);
    }
    btnRead_->setEnabled(!busy);
    // Set only after a read: a window never sends what it did not read.
    btnSet_->setEnabled(!busy && form_.canSet());
    if (layoutChanged)
        layoutBlocks();
}

void ParameterWindow::setBusy(bool reading, bool writing) {
    reading_ = reading;
    writing_ = writing;
    // Shows the reading text, else the writing text, else clears the status.
    lblStatus_->setText(reading ? readingText_ : writing ? writingText_ : QString());
    refreshStates();
}

void ParameterWindow::comboActivated(std::size_t i, int index) {
    form_.chooseItem(i, index);
    // A choice may refill other lists and choose items elsewhere.
    showValues();
    refreshStates();
}

void ParameterWindow::radioClicked(std::size_t i, int index) {
    form_.chooseItem(i, index);
    showValues();
    refreshStates();
}

void ParameterWindow::checkClicked(std::size_t i, bool checked) {
    // Checked maps to item 1 and unchecked to 0, the same mapping showValues reads back.
    form_.chooseItem(i, checked ? 1 : 0);
    showValues();
    refreshStates();
}

void ParameterWindow::editFinished(std::size_t i) {
    QLineEdit* edit = widgets_[i].edit;
    const parameters::ApplyResult r = form_.typeText(i, edit->text().toStdString());
    // The edit check's result (empty → "0", clamped), or what was shown.
    edit->setText(QString::fromStdString(r.ok() ? r.value : form_.value(i).text));
    refreshStates();
}

// Before Set, every enabled edit whose text differs from the form's goes through the same check as
// leaving the box, since editingFinished may not have fired for the box that still has focus.
void ParameterWindow::commitEdits() {
    for (std::size_t i = 0; i < widgets_.size(); ++i) {
        QLineEdit* edit = widgets_[i].edit;
        if (edit && edit->isEnabled() && edit->text().toStdString() != form_.value(i).text)
            editFinished(i);
    }
}

// ---- device work ----

void ParameterWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show starts a read; hiding and showing again does not.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    tmA_->start();
    startRead();
}

void ParameterWindow::startRead() {
    // Ignored while any job is on the worker.
    if (reading_ || writing_ || worker_.busy())
        return;
    setBusy(true, false);
    // A pending status clear would otherwise wipe the reading text.
    statusClear_->stop();
    struct Read {
        parameters::ParameterRead read;
        std::shared_ptr<device::PortLock> lock;
    };
    // The job captures a pointer to the table and a copy of the context, so the form itself is not
    // touched on the worker thread.
    const parameters::FormSpec* table = &form_.table();
    const parameters::FormContext context = form_.context();
    readStep_->store(-1);
    shownStep_ = -1;
    // The job holds its own shared pointer, so the atomic outlives the window if the job does.
    std::shared_ptr<std::atomic<int>> step = readStep_;
    if (table->plan.statusTexts)
        progressPoll_->start();
    readJob_ = worker_.run(
        this,
        [t = &transport_, table, context, step] {
            Read r;
            r.read = parameters::readParameters(
                *t, *table, context, [step](std::size_t s) { step->store(static_cast<int>(s)); },
                &r.lock);
            return r;
        },
        [this](Read r) {
            // The printer stays ours until the window closes (a window that
            // closed while the printer answered lets its lock go with the result).
            portLock_ = std::move(r.lock);
            readDone(r.read);
        },
        readingText_.toStdString());
}

void ParameterWindow::showReadProgress() {
    const int step = readStep_->load();
    // Only a new step during a read updates the label; -1 means before the first step.
    if (step < 0 || step == shownStep_ || !reading_)
        return;
    shownStep_ = step;
    lblStatus_->setText(
        QString::fromStdString(parameters::readStatusText(form_, static_cast<std::size_t>(step))));
}

void ParameterWindow::readDone(const parameters::ParameterRead& read) {
    ++readsDone_;
    // Zero means there is no read left for done to cancel.
    readJob_ = 0;
    progressPoll_->stop();
    app::showNotices(ctx_.ui(), read.notices);
    if (read.planWindow) {
        // What was read is shown, also after a failure (Set then refuses
        // what is missing, or stays disabled where the window says so).
        parameters::showRead(form_, read);
    } else if (read) {
        // A read without a plan window puts its block into the form.
        form_.showBlock(read.block.block);
    } else {
        // The values of a failed read are the defaults; Set stays disabled.
        form_ = parameters::ParameterForm(*dispatch_.table, dispatch_.context);
    }
    showValues();
    setBusy(false, false);
    // After a read whose plan opened, a fixed text replaces the step text, and statusClear_
    // empties it 5 s later.
    if (form_.table().plan.statusTexts && read.plan.opened) {
        lblStatus_->setText(QString::fromStdString(text("Lang_All_00210099_53")));
        statusClear_->start();
    }
    // Tables marked CloseForm close 100 ms after a failed read.
    if (!read && form_.table().readFailure == parameters::ReadFailure::CloseForm)
        closeTimer_->start();
    emit readFinished(static_cast<bool>(read));
}

void ParameterWindow::done(int result) {
    // A read still waiting for a silent printer is given up: the worker is
    // free again at once and its answer, should one come, is dropped.
    if (reading_ && readJob_ != 0)
        worker_.cancel(readJob_);
    QDialog::done(result);
}

void ParameterWindow::btnSetClick() {
    // Checked again here, not only through the button's enabled state.
    if (reading_ || writing_ || worker_.busy() || !form_.canSet())
        return;
    // Pending edits enter the form before it is copied for the job.
    commitEdits();
    setBusy(false, true);
    // The worker gets its own copy of the window's values.
    worker_.run(
        this, [t = &transport_, values = form_] { return parameters::setParameters(*t, values); },
        [this](const parameters::SetResult& result) { setDone(result); },
        writingText_.toStdString());
}

void ParameterWindow::setDone(const parameters::SetResult& result) {
    ++setsDone_;
    lastSet_ = result;
    app::showNotices(ctx_.ui(), result.notices);
    // The done notice, if there is one, is shown after the other notices.
    if (result.done)
        app::showNotices(ctx_.ui(), {*result.done});
    setBusy(false, false);
    // The signal is emitted before accept or reject closes the window.
    emit setFinished(result.outcome);
    switch (result.outcome) {
        case parameters::SetOutcome::PasswordLength:
        case parameters::SetOutcome::NothingRead:
        case parameters::SetOutcome::CheckFailed:
        case parameters::SetOutcome::NeedsChoice:
            break;  // nothing was sent; the user may correct it
        case parameters::SetOutcome::Written:
            accept();
            break;
        case parameters::SetOutcome::OpenFailed:
        case parameters::SetOutcome::WriteFailed:
            reject();
            break;
    }
}

}  // namespace vexa::gui
