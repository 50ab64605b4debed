// The stored-pictures window of the models in the DLFile_KT list
// (TfrmDLFile_KT): the same window with a print position, which is set on
// the printer ("pic_start_pos") before a stored picture is printed.
#pragma once

#include "downloads/stored_pictures_window.h"

namespace vexa::gui {

class StoredPicturesPositionWindow final : public StoredPicturesWindow {
    Q_OBJECT
  public:
    StoredPicturesPositionWindow(app::Context& ctx, device::Transport& transport,
                                 DeviceWorker& worker, QWidget* parent = nullptr);

  protected:
    std::optional<std::string> printPosition() const override;
    void loadTexts() override;

  private:
    QLabel* lblPrintImagePosition;
    QLineEdit* edtPrintImagePosition;
};

}  // namespace vexa::gui
