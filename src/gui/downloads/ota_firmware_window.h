// The OTA firmware window: a firmware image goes to the selected printer in
// its update mode, in frames of the printer's chunk size, each answered.
// Opened by the firmware button (method BIN, or the models of U52P_DFU) and
// by the second firmware button.
#pragma once

#include "downloads/firmware_window.h"

namespace vexa::gui {

class OtaFirmwareWindow final : public FirmwareWindow {
    Q_OBJECT
  public:
    OtaFirmwareWindow(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                      QWidget* parent = nullptr);

  protected:
    void loadTexts() override;
    Transfer transfer(const std::string& path) override;
    QString progressText(const downloads::TransferProgress& p) const override;

  private:
    std::string progressTemplate_;
};

}  // namespace vexa::gui
