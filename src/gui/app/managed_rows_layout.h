// A layout whose rows go where the row manager stacks them
// (parameters::RowLayout): each row is a row control of the manager, which
// shows or hides the row's widgets and gives the row its top; the layout
// puts the row there, across the page's width less the margins, as high as
// the row needs (at least its design height). The page is as wide as its
// widest row and reaches down to where the manager's stack ends.
#pragma once

#include <QLayout>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "parameters/row_manager.h"

class QWidget;

namespace vexa::gui {

class ManagedRowsLayout final : public QLayout {
  public:
    explicit ManagedRowsLayout(QWidget* page);
    ~ManagedRowsLayout() override;

    // Adds a row of widgets (laid out by `row`, a layout of this page's
    // widgets; none: the single widget across the row) with its design
    // height, and the manager's row for it.
    parameters::LayoutRow& addRow(parameters::RowLayout& manager, std::vector<QWidget*> widgets,
                                  int designHeight, QLayout* row = nullptr);
    // The height a row needs: its design height, or more when its texts do.
    int rowHeight(int index) const;
    // Gives the manager's rows the heights their texts need, then lets it
    // stack them from `top`; returns where the stack ends.
    int stack(parameters::RowLayout& manager, int top,
              const std::function<void(const std::string&)>& log);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

  private:
    class RowControl;
    struct Row {
        QLayoutItem* item = nullptr;
        parameters::LayoutRow* managed = nullptr;
        int designHeight = 0;
        int top = 0;
    };
    std::vector<Row> rows_;
    std::vector<std::unique_ptr<RowControl>> controls_;
    int bottom_ = 0;  // where the manager's stack ends
};

}  // namespace vexa::gui
