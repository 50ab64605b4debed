/*
 * Checks how RowLayout stacks rows and how ButtonGrid places buttons. RowLayout places only
 * visible rows, top to bottom from a start value, and logs one line per placed row. Controls in
 * hidden rows are hidden but keep their position. ButtonGrid works out three-column positions and
 * client sizes from button width and height.
 */
#include "parameters/row_manager.h"

#include <gtest/gtest.h>

using namespace vexa::parameters;

namespace {

// Records the last values set on it; top starts at -1, so a control that layout never placed can
// be told apart.
struct FakeControl : LayoutControl {
    void setVisible(bool v) override { visible = v; }
    void setTop(int t) override { top = t; }
    bool visible = true;
    int top = -1;
};

}  // namespace

TEST(RowManager, StacksVisibleRowsAndClosesGaps) {
    FakeControl label1, edit1, hidden, label2, edit2;
    RowLayout manager;
    auto& a = manager.addRow();
    a.addControl(&label1);
    a.addControl(&edit1);
    a.height = 21;
    a.name = "density";
    auto& h = manager.addRow();
    h.addControl(&hidden);
    h.height = 50;
    h.visible = false;
    auto& b = manager.addRow();
    b.addControl(&label2);
    b.addControl(&edit2);
    b.height = 20;
    b.name = "speed";

    std::string logged;
    // Rows are placed at 10, then 10 + 21 + 6 = 37. The hidden row adds nothing, and 37 + 20 + 6 =
    // 63 is the returned bottom.
    EXPECT_EQ(manager.layout(10, [&](const std::string& t) { logged = t; }), 63);
    EXPECT_EQ(manager.count(), 2);
    EXPECT_EQ(label1.top, 10);
    EXPECT_EQ(edit1.top, 10);
    EXPECT_EQ(label2.top, 37);
    EXPECT_TRUE(label2.visible);
    EXPECT_FALSE(hidden.visible);
    EXPECT_EQ(hidden.top, -1);  // a hidden row keeps its position
    EXPECT_EQ(logged,
              "density,Top:10,TheHeight:21,SpaceOfHeight:6,sum:27\r\n"
              "speed,Top:37,TheHeight:20,SpaceOfHeight:6,sum:26\r\n");
}

TEST(RowManager, NoVisibleRowReturnsTheStartAndHidesEverything) {
    FakeControl c;
    RowLayout manager;
    auto& row = manager.addRow();
    row.addControl(&c);
    row.visible = false;
    // With no visible row the start comes back unchanged and nothing is counted.
    EXPECT_EQ(manager.layout(42), 42);
    EXPECT_EQ(manager.count(), 0);
    EXPECT_FALSE(c.visible);
    manager.clear();
    EXPECT_EQ(manager.rowCount(), 0u);
}

TEST(AdvancedSettingsGrid, PlacesButtonsInThreeColumns) {
    EXPECT_EQ(ButtonGrid::place(0, 100, 30).left, 6);
    // Each column steps by the width plus 6, so index 2 sits at 6 + 2 × 106 = 218.
    EXPECT_EQ(ButtonGrid::place(2, 100, 30).left, 6 + 2 * 106);
    // Index 3 wraps to the second row, one button height plus 6 further down.
    EXPECT_EQ(ButtonGrid::place(3, 100, 30).top, 6 + 36);
    EXPECT_EQ(ButtonGrid::place(3, 100, 30).left, 6);
    // No button: 2 x 6 - 6; one button: one row.
    EXPECT_EQ(ButtonGrid::clientHeight(0, 30), 6);
    EXPECT_EQ(ButtonGrid::clientHeight(1, 30), 12 + 30);
    // Four buttons take two rows: 6 above and below, two heights, and one gap of 6 between them.
    EXPECT_EQ(ButtonGrid::clientHeight(4, 30), 12 + 60 + 6);
    EXPECT_EQ(ButtonGrid::clientWidth(100), 12 + 300 + 12);
}
