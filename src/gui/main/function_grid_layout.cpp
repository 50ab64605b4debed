#include "main/function_grid_layout.h"

#include <QWidget>

#include <algorithm>

#include "catalogue/catalogue.h"

namespace vexa::gui {

namespace {
// Below the last row of cells, the page keeps this much room (its frame
// included): the page is rows x (row pitch) + 30 high.
constexpr int kPageExtraHeight = 30;
}  // namespace

FunctionGridLayout::FunctionGridLayout(QWidget* page, QSize least) : QLayout(page), least_(least) {
    setContentsMargins(0, 0, 0, 0);
}

FunctionGridLayout::~FunctionGridLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FunctionGridLayout::clearPlacement() {
    cells_.clear();
    placed_ = 0;
    invalidate();
}

void FunctionGridLayout::place(QWidget* button) {
    cells_[button] = placed_++;
    invalidate();
}

QSize FunctionGridLayout::buttonSize() const {
    // Hidden buttons count as well: the grid keeps one button size for
    // whichever of them a model shows.
    QSize size = least_;
    for (QLayoutItem* item : items_)
        if (QWidget* w = item->widget())
            size = size.expandedTo(w->sizeHint());
    return size;
}

QSize FunctionGridLayout::pageSize() const {
    const QSize button = buttonSize();
    const catalogue::GridCell first = catalogue::gridCell(0, button.width(), button.height());
    const catalogue::GridCell second = catalogue::gridCell(1, button.width(), button.height());
    const catalogue::GridCell below = catalogue::gridCell(2, button.width(), button.height());
    // Two columns with the left column's margin on the right as well; one
    // row pitch per row of cells.
    const int width = second.left + button.width() + first.left;
    const int rows = (placed_ + 1) / 2;
    const int height = rows * (below.top - first.top) + kPageExtraHeight;
    return {width, height};
}

void FunctionGridLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
}

QLayoutItem* FunctionGridLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* FunctionGridLayout::takeAt(int index) {
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    if (QWidget* w = item->widget())
        cells_.erase(w);
    return item;
}

int FunctionGridLayout::count() const {
    return static_cast<int>(items_.size());
}

QSize FunctionGridLayout::sizeHint() const {
    // The rule's size counts from the page's corner: the page's own margins
    // (its frame) are part of it.
    QSize size = pageSize();
    if (const QWidget* page = parentWidget()) {
        const QMargins m = page->contentsMargins();
        size -= QSize(m.left() + m.right(), m.top() + m.bottom());
    }
    return size.expandedTo(QSize(0, 0));
}

QSize FunctionGridLayout::minimumSize() const {
    return sizeHint();
}

Qt::Orientations FunctionGridLayout::expandingDirections() const {
    return {};
}

void FunctionGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QSize button = buttonSize();
    for (QLayoutItem* item : items_) {
        QWidget* w = item->widget();
        const auto cell = w ? cells_.find(w) : cells_.end();
        if (cell == cells_.end())
            continue;
        // Cells are counted from the page's corner.
        const catalogue::GridCell at =
            catalogue::gridCell(cell->second, button.width(), button.height());
        w->setGeometry(at.left, at.top, button.width(), button.height());
    }
}

}  // namespace vexa::gui
