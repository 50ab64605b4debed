// The update-method dialog of the firmware button: DFU (the outside update
// program, or the model's firmware window) or BIN (the OTA window). The
// printer's answer may preset the method and lock it; OK without a method
// says which choice is missing and stays open. Its rules are the core's
// (downloads/firmware_route.h); this window only shows them.
#pragma once

#include <QDialog>

#include <optional>
#include <string>

#include "app/context.h"
#include "downloads/firmware_route.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace vexa::gui {

class FirmwareMethodDialog final : public QDialog {
    Q_OBJECT
  public:
    explicit FirmwareMethodDialog(app::Context& ctx, QWidget* parent = nullptr);

    // Selects the method; with lock the choice cannot be changed.
    void preset(downloads::UpdateMethod method, bool lock);
    bool confirmed() const { return confirmed_; }
    // The method chosen on OK.
    std::optional<downloads::UpdateMethod> chosenMethod() const { return chosen_; }
    // The name the dialog records: "DFU 01", "BIN 01" (empty when none).
    std::string chosenName() const;

    void btnOkClick();
    void btnCancelClick();

  private:
    void refreshSupportLine();

    app::Context& ctx_;
    bool confirmed_ = false;
    std::optional<downloads::UpdateMethod> chosen_;

    QLineEdit *edtLbl_DFirmwareType, *edtSupport_DFirmwareType;
    QComboBox* cmbDownFirmwareType;
    QPushButton *btnOk, *btnCancel;
};

}  // namespace vexa::gui
