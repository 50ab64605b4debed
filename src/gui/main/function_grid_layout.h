// The layout of the main window's function page: the n-th placed button
// goes into the grid's n-th cell, where the model catalogue's cell rule puts
// it (catalogue::gridCell); every button is as large as the largest button
// text needs, and at least its design size; the page is as large as its rows
// of cells need.
#pragma once

#include <QLayout>

#include <map>
#include <vector>

namespace vexa::gui {

class FunctionGridLayout final : public QLayout {
  public:
    // `least`: the buttons' design size.
    FunctionGridLayout(QWidget* page, QSize least);
    ~FunctionGridLayout() override;

    // Starts a new placement: no button has a cell.
    void clearPlacement();
    // Puts a button into the next cell; a button placed again moves to its
    // new cell, and its old one stays taken.
    void place(QWidget* button);
    // Cells taken since the placement started.
    int placedCount() const { return placed_; }
    // The size every button has.
    QSize buttonSize() const;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect& rect) override;

  private:
    // The page's whole size by the rule, its own margins included.
    QSize pageSize() const;

    std::vector<QLayoutItem*> items_;
    std::map<QWidget*, int> cells_;  // the cell of each placed button
    int placed_ = 0;
    QSize least_;
};

}  // namespace vexa::gui
