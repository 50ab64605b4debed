/*
 * Builds one desktop-program instance per test inside a private temporary folder. The constructor
 * copies the build's data and icons there, removes the shipped printer list, and points the
 * environment at the private system root and user folder before any profile is read. start creates
 * the VexaApp, swaps in the recording Ui unless real boxes are asked for, and waits for start-up
 * work; settle is the sync point tests call after every click. The destructor lets queued device
 * work finish before the app is destroyed, and placedButtons reads the function grid in reading
 * order.
 */
#include "gui_fixture.h"

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/device_worker.h"
#include "app/profile.h"
#include "device/printer_dialog.h"
#include "main/main_window.h"

namespace fs = std::filesystem;

namespace vexa::gui::test {

GuiFixture::GuiFixture() {
    fs::copy(vexa::test::binDir() + "files", filesDir(), fs::copy_options::recursive);
    // Without the shipped list each test starts with no printers until it writes its own with
    // writePrinterList.
    fs::remove(filesDir() + "PrinterList.txt");
    fs::copy(vexa::test::binDir() + "icons", exeDir() + "icons", fs::copy_options::recursive);
    fs::create_directories(systemRoot());
    ::setenv("VEXA_SYSTEM_ROOT", systemRoot().c_str(), 1);
    ::setenv("LOCALAPPDATA", userDir().c_str(), 1);
    ::setenv("LANG", "en_US.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    // Cached profiles are dropped so nothing loaded under an earlier test's folders is reused with
    // the new environment.
    app::clearProfileCache();
}

GuiFixture::~GuiFixture() {
    // Pending device work finishes before the app and its window go away.
    if (app_)
        app_->worker().waitIdle();
    app_.reset();
}

void GuiFixture::stop() {
    app_.reset();
}

void GuiFixture::writeFile(const std::string& relative, const std::string& text) {
    dir_.write(relative, text);
}

void GuiFixture::setCapabilities(const std::string& lines) {
    const std::string path = filesDir() + "PrinterTypeList_Label.ini";
    std::string text = vexa::test::readFile(path);
    const auto pos = text.find("[ParameterSet]");
    const auto lineEnd = text.find('\n', pos);
    // The lines go right after the header line, ahead of the section's existing keys; each added
    // line needs its own trailing newline, as the callers' "...,\n" has.
    text.insert(lineEnd + 1, lines);
    writeFile("files/PrinterTypeList_Label.ini", text);
}

void GuiFixture::setOption(const std::string& key, const std::string& value) {
    app::iniWrite(filesDir() + "Option.ini", "Option", key, value);
}

void GuiFixture::installOptionalLibraries() {
    fs::create_directories(exeDir() + "PrtDll");
    fs::copy(vexa::test::binDir() + "PrtDll", exeDir() + "PrtDll",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void GuiFixture::enableDeveloperMode() {
    writeFile("root/xx64752918361547/dfile64752918361547.txt", "");
    writeFile("x58426173925164.txt", "");
}

VexaApp& GuiFixture::start(std::vector<std::string> args, bool realBoxes) {
    args.insert(args.begin(), exeDir() + "vexa-utility");
    app_ = std::make_unique<VexaApp>(args, exeDir(), filesDir());
    if (!realBoxes)
        app_->setUi(ui);
    app_->start();
    // The lister closure reads usbDevices when the dialog lists, so a test may still change that
    // vector after start.
    app_->mainWindow()->printerDialog()->setUsbLister([this] { return usbDevices; });
    settle();
    return *app_;
}

void GuiFixture::settle() {
    // Queued clicks post their device work first; then that work and its
    // window updates run.
    QApplication::processEvents();
    app_->worker().waitIdle();
    QApplication::processEvents();
}

std::vector<std::string> placedButtons(QWidget* mainWindow) {
    auto* grid = mainWindow->findChild<QGroupBox*>("gpbFunction");
    std::vector<QPushButton*> shown;
    for (QPushButton* b : grid->findChildren<QPushButton*>())
        if (!b->isHidden())
            shown.push_back(b);
    // Row first, then column; e.g. buttons at (x 0, y 40), (100, 0), (0, 0) come out as (0, 0),
    // (100, 0), (0, 40).
    std::sort(shown.begin(), shown.end(), [](QPushButton* a, QPushButton* b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    std::vector<std::string> names;
    for (QPushButton* b : shown)
        names.push_back(b->objectName().toStdString());
    return names;
}

}  // namespace vexa::gui::test
