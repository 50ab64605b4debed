// The general download window: a firmware package goes to the selected
// printer section by section. Choosing a file walks its sections into the
// details list, one row per section (name, size, version, type); a package
// that cannot be sent is said at once and again at the start, before
// anything is sent.
#pragma once

#include "downloads/firmware_package.h"
#include "downloads/firmware_window.h"

class QGroupBox;
class QTreeWidget;

namespace vexa::gui {

class FirmwarePackageWindow final : public FirmwareWindow {
    Q_OBJECT
  public:
    FirmwarePackageWindow(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                          QWidget* parent = nullptr);

    void chooseFile(const QString& path) override;
    // Steps of the package chosen (0 for none).
    long long stepCount() const { return layout_.steps; }

  protected:
    void loadTexts() override;
    Transfer transfer(const std::string& path) override;
    QString progressText(const downloads::TransferProgress& p) const override;
    void transferStarting() override;

  private:
    void showSections(const downloads::PackageLayout& layout);

    std::string progressTemplate_;
    downloads::PackageLayout layout_;

    QGroupBox* gpbSelectFile;
    QTreeWidget* lvDetails;
};

}  // namespace vexa::gui
