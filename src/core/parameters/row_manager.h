// Row manager of the setting windows: stacks the visible rows from a start
// position, 6 pixels apart, so rows of features a model lacks leave no gap.
// Rows hold controls through a small interface; the desktop program adapts
// its widgets to it, tests use plain objects.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vexa::parameters {

// What the layout needs of a control: visibility and vertical position. The
// horizontal position stays as the window designed it.
class LayoutControl {
  public:
    virtual ~LayoutControl() = default;
    virtual void setVisible(bool visible) = 0;
    virtual void setTop(int top) = 0;
};

class LayoutRow {
  public:
    void clearControls() { controls_.clear(); }
    void addControl(LayoutControl* control) { controls_.push_back(control); }
    const std::vector<LayoutControl*>& controls() const { return controls_; }

    bool visible = true;
    std::string name;
    int height = 0;

  private:
    std::vector<LayoutControl*> controls_;  // not owned
};

class RowLayout {
  public:
    static constexpr int kSpacing = 6;

    void clear();
    // Takes ownership; returns the row for filling in.
    LayoutRow& addRow(std::unique_ptr<LayoutRow> row);
    LayoutRow& addRow();

    // Hides every control, then places the visible rows from top on and
    // returns the position just below the last placed row. With a log sink
    // (developer mode) one collected text describes every placed row.
    int layout(int top, const std::function<void(const std::string&)>& log = {});

    int count() const { return count_; }
    std::size_t rowCount() const { return rows_.size(); }
    LayoutRow& row(std::size_t i) { return *rows_.at(i); }

  private:
    std::vector<std::unique_ptr<LayoutRow>> rows_;
    int count_ = 0;
};

// The advanced-settings grid: three columns, margins and spacing 6.
struct ButtonGrid {
    static constexpr int kColumns = 3;
    static constexpr int kMargin = 6;
    static constexpr int kSpacing = 6;

    struct Cell {
        int left, top;
    };
    // Where the n-th button (from 0) of the given size goes.
    static Cell place(int n, int width, int height);
    // Rows in use after n placed buttons.
    static int rowsInUse(int placed) { return (placed + kColumns - 1) / kColumns; }
    // Client size for n placed buttons of the cell size.
    static int clientWidth(int cellWidth) {
        return 2 * kMargin + kColumns * cellWidth + (kColumns - 1) * kSpacing;
    }
    static int clientHeight(int placed, int cellHeight) {
        const int rows = rowsInUse(placed);
        return 2 * kMargin + rows * cellHeight + (rows - 1) * kSpacing;
    }
};

}  // namespace vexa::parameters
