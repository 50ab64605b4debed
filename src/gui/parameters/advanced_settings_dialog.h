// The advanced-settings window: its function buttons in a grid of three
// columns; in developer mode the production-line setting of the commands
// library.
#pragma once

#include <QDialog>

#include "app/context.h"

class QPushButton;

namespace vexa::gui {

class AdvancedSettingsDialog final : public QDialog {
    Q_OBJECT
  public:
    explicit AdvancedSettingsDialog(app::Context& ctx, QWidget* parent = nullptr);

    int placedButtons() const { return placed_; }

  private:
    void placeButton(QPushButton* button);
    void btnFactoryParaSetClick();

    app::Context& ctx_;
    QPushButton* btnSetBTFunction_;
    QPushButton* btnFactoryParaSet_;
    int placed_ = 0;
};

}  // namespace vexa::gui
