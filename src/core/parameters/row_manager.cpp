/*
 * Stacks the visible rows of a setting window and places advanced-settings buttons in a
 * three-column grid. RowLayout owns its rows, and layout first hides every control so that
 * controls of hidden rows stay hidden, then shows and positions only the visible rows.
 */
#include "parameters/row_manager.h"

namespace vexa::parameters {

void RowLayout::clear() {
    while (!rows_.empty())
        rows_.pop_back();  // last first
    count_ = 0;
}

LayoutRow& RowLayout::addRow(std::unique_ptr<LayoutRow> row) {
    rows_.push_back(std::move(row));
    return *rows_.back();
}

LayoutRow& RowLayout::addRow() {
    return addRow(std::make_unique<LayoutRow>());
}

int RowLayout::layout(int top, const std::function<void(const std::string&)>& log) {
    for (auto& row : rows_)
        for (LayoutControl* c : row->controls())
            c->setVisible(false);
    count_ = 0;
    int p = top;
    std::string text;
    for (auto& row : rows_) {
        if (!row->visible)
            continue;
        for (LayoutControl* c : row->controls()) {
            c->setVisible(true);
            c->setTop(p);
        }
        if (log) {
            text += row->name + ",Top:" + std::to_string(p) +
                    ",TheHeight:" + std::to_string(row->height) +
                    ",SpaceOfHeight:" + std::to_string(kSpacing) +
                    ",sum:" + std::to_string(row->height + kSpacing) + "\r\n";
        }
        // Example: with top 10 and two visible rows of heights 20 and 30, the rows get tops 10 and
        // 36, and the call returns 72.
        p += row->height + kSpacing;
        ++count_;
    }
    if (log)
        log(text);
    return p;
}

// Example: with n 4, width 50 and height 20, the button lands in row 1, column 1, at left 6+56=62
// and top 6+26=32.
ButtonGrid::Cell ButtonGrid::place(int n, int width, int height) {
    const int row = n / kColumns;
    const int column = n % kColumns;
    return {kMargin + column * (width + kSpacing), kMargin + row * (height + kSpacing)};
}

}  // namespace vexa::parameters
