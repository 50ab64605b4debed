/*
 * Places a page's rows at tops chosen by a parameters::RowLayout manager instead of by Qt's own
 * stacking. addRow records each row in rows_ and registers a RowControl with the manager's row.
 * stack writes each row's needed height into the manager, then lets the manager lay out, and the
 * manager passes visibility and tops back through the RowControls. setGeometry then puts each
 * non-empty item at its stored top, and the size hints report the widest row and where the stack
 * ends.
 */
#include "app/managed_rows_layout.h"

#include <QWidget>

#include <algorithm>

namespace vexa::gui {

// The manager's hold on one row: the row's widgets show or hide together,
// and the row goes to the top the manager gives it.
class ManagedRowsLayout::RowControl final : public parameters::LayoutControl {
  public:
    // Holds the row's index rather than a pointer into rows_, so the control stays valid when the
    // vector reallocates; the layout owns the control through controls_.
    RowControl(ManagedRowsLayout& layout, std::size_t row, std::vector<QWidget*> widgets)
        : layout_(layout), row_(row), widgets_(std::move(widgets)) {}
    void setVisible(bool visible) override {
        for (QWidget* w : widgets_)
            w->setVisible(visible);
    }
    // Only stores the top; the row moves on the next setGeometry, which the invalidate at the end
    // of stack brings about.
    void setTop(int top) override { layout_.rows_[row_].top = top; }

  private:
    ManagedRowsLayout& layout_;
    std::size_t row_;
    std::vector<QWidget*> widgets_;
};

ManagedRowsLayout::ManagedRowsLayout(QWidget* page) : QLayout(page) {}

ManagedRowsLayout::~ManagedRowsLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

parameters::LayoutRow& ManagedRowsLayout::addRow(parameters::RowLayout& manager,
                                                 std::vector<QWidget*> widgets, int designHeight,
                                                 QLayout* row) {
    QLayoutItem* item = row;
    // A sub-layout is its own item and is adopted as a child layout. Without one, only the first
    // widget is adopted and placed; the other widgets only follow the row's visibility.
    if (row) {
        addChildLayout(row);
    } else {
        addChildWidget(widgets.front());
        item = new QWidgetItem(widgets.front());
    }
    rows_.push_back({item, nullptr, designHeight, 0});
    parameters::LayoutRow& managed = manager.addRow();
    // The manager row's address is kept so that stack can write its height later.
    rows_.back().managed = &managed;
    managed.height = designHeight;
    // The control's index is the position just pushed; for example, the third row gets index 2.
    controls_.push_back(std::make_unique<RowControl>(*this, rows_.size() - 1, std::move(widgets)));
    managed.addControl(controls_.back().get());
    invalidate();
    return managed;
}

int ManagedRowsLayout::rowHeight(int index) const {
    const Row& row = rows_.at(static_cast<std::size_t>(index));
    // Example: a design height of 24 and a hint of 30 give 30; a hint of 18 keeps 24.
    return std::max(row.designHeight, row.item->sizeHint().height());
}

int ManagedRowsLayout::stack(parameters::RowLayout& manager, int top,
                             const std::function<void(const std::string&)>& log) {
    // Heights are refreshed before each layout because a text or font change may have changed a
    // row's hint. Rows added through addItem have no manager row and are skipped.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].managed)
            rows_[i].managed->height = rowHeight(static_cast<int>(i));
    bottom_ = manager.layout(top, log);
    invalidate();
    return bottom_;
}

void ManagedRowsLayout::addItem(QLayoutItem* item) {
    // A row the manager does not stack stays at the top.
    rows_.push_back({item, nullptr, 0, 0});
    invalidate();
}

QLayoutItem* ManagedRowsLayout::itemAt(int index) const {
    // Empty places left by takeAt still count in count() and give nullptr here.
    return index >= 0 && index < count() ? rows_[static_cast<std::size_t>(index)].item : nullptr;
}

QLayoutItem* ManagedRowsLayout::takeAt(int index) {
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = rows_[static_cast<std::size_t>(index)].item;
    rows_[static_cast<std::size_t>(index)].item = nullptr;
    // Rows keep their places (the manager's controls count them); an empty
    // place is dropped from the end.
    while (!rows_.empty() && !rows_.back().item)
        rows_.pop_back();
    return item;
}

int ManagedRowsLayout::count() const {
    return static_cast<int>(rows_.size());
}

QSize ManagedRowsLayout::sizeHint() const {
    int width = 0;
    for (const Row& row : rows_)
        if (row.item && !row.item->isEmpty())
            width = std::max(width, row.item->sizeHint().width());
    const QMargins m = contentsMargins();
    // The height is bottom_, so before the first stack the hint is zero high.
    return {width + m.left() + m.right(), bottom_};
}

QSize ManagedRowsLayout::minimumSize() const {
    int width = 0;
    for (const Row& row : rows_)
        if (row.item && !row.item->isEmpty())
            width = std::max(width, row.item->minimumSize().width());
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), bottom_};
}

void ManagedRowsLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QMargins m = contentsMargins();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& row = rows_[i];
        // Empty places, and items with nothing visible, get no geometry.
        if (!row.item || row.item->isEmpty())
            continue;
        // Tops count from the page's corner, as the manager stacks them.
        row.item->setGeometry(QRect(rect.left() + m.left(), row.top,
                                    rect.width() - m.left() - m.right(),
                                    rowHeight(static_cast<int>(i))));
    }
}

}  // namespace vexa::gui
