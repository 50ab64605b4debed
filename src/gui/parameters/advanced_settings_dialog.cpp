/*
 * Builds the advanced-settings dialog as a fixed-size grid of equally sized buttons. A hidden
 * button with no action sets the cell size, and each shown button is moved into the next free cell
 * by placeButton. The dialog's fixed size is then derived from the number of placed buttons. The
 * factory-parameter button is placed only in developer mode, and its click asks the commands
 * library to show the form named UltSetIDSN.
 */
#include "parameters/advanced_settings_dialog.h"

#include <QPushButton>

#include "app/ui_font.h"
#include "parameters/row_manager.h"

namespace vexa::gui {

using parameters::ButtonGrid;

AdvancedSettingsDialog::AdvancedSettingsDialog(app::Context& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx) {
    setObjectName("TfrmAdvancedSettings");
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    // Every grid cell has the size of this button; it has no action.
    btnSetBTFunction_ = new QPushButton(this);
    btnSetBTFunction_->setObjectName("btnSetBTFunction");
    btnSetBTFunction_->setGeometry(0, 0, 150, 30);
    btnSetBTFunction_->setText(formText(ctx, "FormAdvancedSettings_btnSetBTFunction"));
    btnSetBTFunction_->hide();
    btnFactoryParaSet_ = new QPushButton(this);
    btnFactoryParaSet_->setObjectName("btnFactoryParaSet");
    btnFactoryParaSet_->resize(btnSetBTFunction_->size());
    btnFactoryParaSet_->hide();
    connect(btnFactoryParaSet_, &QPushButton::clicked, this,
            &AdvancedSettingsDialog::btnFactoryParaSetClick);

    // placed_ counts the placed buttons, so the size set below depends on this branch; outside
    // developer mode it stays zero.
    if (ctx_.developer.on()) {
        btnFactoryParaSet_->show();
        placeButton(btnFactoryParaSet_);
    }
    // Set after placing so the height covers every placed cell; a button placed after this line
    // would fall outside the fixed size.
    setFixedSize(ButtonGrid::clientWidth(btnSetBTFunction_->width()),
                 ButtonGrid::clientHeight(placed_, btnSetBTFunction_->height()));

    setWindowTitle(loadedText(ctx, "Lang_All_00210172_14"));
    btnFactoryParaSet_->setText(loadedText(ctx, "Lang_All_00210172_12"));
    applyWindowIcon(this, ctx);
    applyUiFont(this, ctx);
}

// Cells are handed out in call order: the n-th call gets cell n of ButtonGrid, sized like the
// hidden template button.
void AdvancedSettingsDialog::placeButton(QPushButton* button) {
    const auto cell =
        ButtonGrid::place(placed_, btnSetBTFunction_->width(), btnSetBTFunction_->height());
    button->move(cell.left, cell.top);
    ++placed_;
}

void AdvancedSettingsDialog::btnFactoryParaSetClick() {
    ctx_.cmds.showForm("UltSetIDSN");
}

}  // namespace vexa::gui
