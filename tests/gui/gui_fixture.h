// A desktop program started for one test: a private program folder with the
// shipped data set (or parts replaced by fixtures), a private user folder and
// system root, and a Ui that answers every box from a script and records it.
#pragma once

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "app/ui.h"
#include "app/vexa_app.h"
#include "device/ports/usb.h"
#include "test_support.h"

class QWidget;

namespace vexa::gui::test {

class GuiFixture {
  public:
    GuiFixture();
    ~GuiFixture();

    // Folders: <dir>/ is the program folder, <dir>/files/ the data folder.
    const std::string& exeDir() const { return dir_.path(); }
    std::string filesDir() const { return dir_.path() + "files/"; }
    std::string systemRoot() const { return dir_.path() + "root/"; }
    std::string userDir() const { return dir_.path() + "user/"; }

    void writeFile(const std::string& relative, const std::string& text);
    void writePrinterList(const std::string& text) { writeFile("files/PrinterList.txt", text); }
    // Adds lines to section ParameterSet of the model list file.
    void setCapabilities(const std::string& lines);
    void setOption(const std::string& key, const std::string& value);
    // Copies our builds of the optional libraries beside the program.
    void installOptionalLibraries();
    // Both developer markers.
    void enableDeveloperMode();

    // Starts the program (start-up sequence, main window shown). With
    // realBoxes the program's own message boxes are shown instead of the
    // scripted Ui.
    VexaApp& start(std::vector<std::string> args = {}, bool realBoxes = false);
    // Ends the program as its exit does (the window closes, the worker is
    // joined).
    void stop();
    VexaApp& app() { return *app_; }
    // Waits until the device worker is idle.
    void settle();

    app::RecordingUi ui;
    // The USB devices the printer dialog sees (set before it lists them).
    std::vector<device::UsbDeviceInfo> usbDevices;

  private:
    vexa::test::TempDir dir_;
    std::unique_ptr<VexaApp> app_;
};

// The object names of the visible function buttons, in grid order (by row,
// then column).
std::vector<std::string> placedButtons(QWidget* mainWindow);

}  // namespace vexa::gui::test
