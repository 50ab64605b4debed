// The firmware windows against the emulated printer over real TCP: the main
// window's firmware buttons open the window of their route (through the
// update-method dialog where the printer is asked), a package and an OTA
// image arrive whole, a verdict halts the window with its message and the
// port closed, a package that cannot be sent sends nothing, the update
// program starts, and closing the window or ending the program during a
// transfer asks first and then stops between two frames.
#include <sys/stat.h>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <filesystem>
#include <functional>

#include "app/device_worker.h"
#include "app/end_guard.h"
#include "app/profile.h"
#include "downloads/firmware_buttons_controller.h"
#include "downloads/firmware_method_dialog.h"
#include "downloads/firmware_package_window.h"
#include "downloads/ota_firmware_window.h"
#include "gui_fixture.h"
#include "main/main_window.h"
#include "sim/simulator.h"

using namespace vexa;
using namespace std::chrono_literals;
using vexa::gui::test::GuiFixture;

namespace {

// Also the bound for each case of the route test, since a case waits for the printer's answer
// before its window opens.
constexpr int kWait = 30000;  // ms; an OTA update waits for the printer to start again

// The type defaults to QPushButton, so child(w, "btnOk") needs no argument. Callers use the result
// directly, so each name must match a widget's objectName.
template <typename T = QPushButton>
T* child(QWidget* w, const char* name) {
    return w->findChild<T*>(name);
}

// Expected texts are read from the same language file the program loads, section "1033". The tests
// therefore follow the file's wording instead of copying it.
std::string text(GuiFixture& f, const std::string& key) {
    return app::iniRead(f.filesDir() + "UtilityForLabelLanguage.ini", "1033", key);
}

// Little-endian: 3000 (0x0BB8) gives the bytes B8 0B 00 00. The cast to uint32 turns a negative
// value into its two's-complement bytes, so -1 gives FF FF FF FF.
std::string le32(std::int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[static_cast<std::size_t>(i)] =
            static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
    return s;
}

// A repeatable filler: byte i is (i*29 + seed + i/101) mod 256. With seed 1, byte 0 is 1 and byte
// 101 is 2931 mod 256 = 115. A different seed per section changes the spooled bytes if sections
// are swapped or misplaced.
std::string bytesOf(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 29 + seed + i / 101) & 0xFF);
    return s;
}

// Each section is a 76-byte header followed by its payload. {{100,"boot.bin"},{3000,"app.bin"}}
// gives 76+100+76+3000 = 3252 bytes. A name must fit in bytes 12..43, or it runs into the version
// field at 44.
std::string package(const std::vector<std::pair<std::int32_t, std::string>>& sections) {
    std::string out;
    unsigned seed = 0;
    for (const auto& [size, name] : sections) {
        std::string h(76, ' ');
        // Header bytes 0..3 stay zero. Bytes 4..7 hold the size, 8..11 the section number, and
        // everything after the name and version is spaces.
        h.replace(0, 4, std::string(4, '\0'));
        h.replace(4, 4, le32(size));
        // The section number counts from 1 and is also the payload's seed. That is why app.bin,
        // the second section, shows "2" in the fourth column of the details list.
        h.replace(8, 4, le32(static_cast<std::int32_t>(++seed)));
        h.replace(12, name.size(), name);
        h.replace(44, 4, "2.01");
        // A negative size writes the header with no payload.
        out += h + bytesOf(static_cast<std::size_t>(std::max(size, 0)), seed);
    }
    return out;
}

// A printer of the given model behind the emulated key/value printer (it
// answers "update_method" and "pack_length") with a spool folder, and the
// desktop program started with it as its only printer.
class Setup {
  public:
    explicit Setup(const std::string& model) : sim(profile(), options(spool)) {
        port = "NET,127.0.0.1:" + std::to_string(sim.listenTcp("127.0.0.1", 0));
        sim.start();
        f.writePrinterList(model + "|NET|" + port + "|\r\n");
    }
    // Kept apart from the constructor, so a test can place files before the program reads them, as
    // the update-program test does with FWUpdate/.
    void start() { f.start(); }

    app::Context& ctx() { return f.app().context(); }
    device::Transport& transport() { return f.app().transport(); }
    gui::DeviceWorker& worker() { return f.app().worker(); }
    // Checked at the end of the tests: no job is left on the worker, and the TSPL port was closed
    // again.
    bool quiet() { return !worker().busy() && !transport().portOpen(device::LibraryKind::Tspl); }
    std::string spooled(const std::string& kind) {
        for (auto files = sim.spooledFiles(); !files.empty(); files.pop_back())
            if (files.back().find("-" + kind + ".bin") != std::string::npos)
                return vexa::test::readFile(files.back());
        return "<none>";
    }

    vexa::test::TempDir spool, files;
    sim::Simulator sim;
    std::string port;
    GuiFixture f;

  private:
    // The key/value profile, with the emulated printer taking 1.2 s to come back after an OTA
    // image. The OTA test must wait through this, and kWait is sized for it.
    static sim::Profile profile() {
        sim::Profile p = sim::Profile::keyValueLabel();
        p.otaRestart = 1200ms;
        return p;
    }
    // The emulator spools received jobs into the temporary folder. spooled() reads them back from
    // there.
    static sim::Options options(const vexa::test::TempDir& dir) {
        sim::Options o;
        o.spoolDir = dir.path();
        o.jobIdle = 300ms;
        return o;
    }
};

// Polls every 10 ms through qWait, which runs the event loop, so worker signals and repaints are
// handled while waiting. It returns false once the deadline passes. A condition that is already
// true returns at once.
bool waitFor(const std::function<bool()>& done, int ms = kWait) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

}  // namespace

class FirmwareTest : public QObject {
    Q_OBJECT
  private slots:
    // Each case builds its own emulator and program. The button opens a modal window whose exec
    // blocks click(), so a timer checks the active modal widget from inside that nested loop. The
    // method dialog is answered with OK and its preset recorded. The first other window is
    // recorded and closed.
    void theFirmwareButtonsOpenTheWindowOfTheirRoute() {
        struct Case {
            const char* model;
            const char* button;
            QString window;
            QString dialogText;  // the method dialog's preset ("" for none)
        };
        const Case cases[] = {
            {"KD-200", "btnDFU", "TfrmGDL", ""},
            // Asked: the printer answers "BIN", preset and locked.
            {"P36", "btnDFU", "TfrmDFU_U52P", "BIN"},
            {"U52P", "btnDFU", "TfrmDFU_U52P", ""},
            {"U52P", "btnDFU2", "TfrmDFU_U52P", ""},
        };
        for (const Case& c : cases) {
            Setup s(c.model);
            s.start();
            auto* main = s.f.app().mainWindow();
            QPushButton* b = child(main, c.button);
            QVERIFY2(b && b->isEnabled() && b->isVisible(), c.button);
            QString opened, preset;
            bool locked = false;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                QWidget* w = QApplication::activeModalWidget();
                // Waits while the worker is busy, so the method dialog is read only after the
                // printer's answer has been applied to it.
                if (!w || !w->isVisible() || s.worker().busy())
                    return;
                if (w->objectName() == "TfrmDownFirmwareSelType") {
                    auto* combo = child<QComboBox>(w, "cmbDownFirmwareType");
                    preset = combo->currentText();
                    locked = !combo->isEnabled();
                    child(w, "btnOk")->click();
                    return;
                }
                opened = w->objectName();
                w->close();
            });
            poll.start(20);
            b->click();
            QTRY_VERIFY_WITH_TIMEOUT(!opened.isEmpty(), kWait);
            poll.stop();
            s.f.settle();
            QCOMPARE(opened, c.window);
            // Only the asked case has a preset. It must be the language file's text and the combo
            // must be disabled.
            if (!c.dialogText.isEmpty()) {
                QCOMPARE(preset.toStdString(), text(s.f, "Lang_All_00010009_12"));
                QVERIFY(locked);
            }
            for (const auto& box : s.f.ui.boxes)
                QVERIFY2(box.kind != "error", box.text.c_str());
            // Every case must leave no job on the worker and the port closed, including the routes
            // that only open a window.
            QVERIFY(s.quiet());
        }
    }

    // A dialog with no preset starts with two methods and none chosen. OK is refused with an info
    // box and the dialog stays open. Choosing index 0 fills the support line and lets OK confirm
    // "DFU 01". A locked preset disables the combo, and Cancel leaves it unconfirmed.
    void theMethodDialogRules() {
        Setup s("P36");
        s.start();
        gui::FirmwareMethodDialog free(s.ctx());
        auto* combo = child<QComboBox>(&free, "cmbDownFirmwareType");
        auto* support = child<QLineEdit>(&free, "edtSupport_DFirmwareType");
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->currentIndex(), -1);
        QCOMPARE(support->text().toStdString(), text(s.f, "Lang_All_00210029_11"));
        // OK without a method: the missing-choice message, the dialog stays.
        free.show();
        free.btnOkClick();
        QVERIFY(!free.confirmed());
        QVERIFY(free.isVisible());
        QCOMPARE(s.f.ui.boxes.back().kind, std::string("info"));
        // The missing-choice message is a template whose "{0}" takes the name of the field left
        // empty.
        QCOMPARE(s.f.ui.boxes.back().text,
                 app::fillPlaceholder(text(s.f, "Lang_All_00010014_11"), "{0}",
                                      text(s.f, "Lang_All_00210019_11")));
        combo->setCurrentIndex(0);
        QCOMPARE(support->text().toStdString(),
                 app::fillPlaceholder(text(s.f, "Lang_All_00210028_11"), "{0}",
                                      text(s.f, "Lang_All_00010009_11")));
        free.btnOkClick();
        QVERIFY(free.confirmed());
        QCOMPARE(free.chosenName(), std::string("DFU 01"));

        gui::FirmwareMethodDialog locked(s.ctx());
        locked.preset(downloads::UpdateMethod::Bin, true);
        QVERIFY(!child<QComboBox>(&locked, "cmbDownFirmwareType")->isEnabled());
        locked.btnCancelClick();
        QVERIFY(!locked.confirmed());
    }

    void aPackageArrivesWholeWithItsSteps() {
        // The emulated printer runs the whole package, and the window counts six steps for these
        // two sections. The progress bar and label end at 6 of 6.
        Setup s("KT-550");  // in UpdateRestart: the success adds the restart hint
        s.start();
        const std::string bytes = package({{100, "boot.bin"}, {3000, "app.bin"}});
        gui::FirmwarePackageWindow w(s.ctx(), s.transport(), s.worker());
        w.show();
        QVERIFY(!child<QProgressBar>(&w, "proDLFont")->isVisible());
        w.chooseFile(QString::fromStdString(s.files.write("fw.pkg", bytes)));
        auto* list = child<QTreeWidget>(&w, "lvDetails");
        QCOMPARE(list->topLevelItemCount(), 2);  // one row per section
        QCOMPARE(list->topLevelItem(1)->text(0), QString("app.bin"));
        QCOMPARE(list->topLevelItem(1)->text(1), QString("3000"));
        QCOMPARE(list->topLevelItem(1)->text(2), QString("2.01"));
        QCOMPARE(list->topLevelItem(1)->text(3), QString("2"));
        QCOMPARE(w.stepCount(), 6);

        child(&w, "btnDownload")->click();
        // While the transfer runs, the download button carries the stop caption. It returns to the
        // download caption once the window is Idle.
        QCOMPARE(child(&w, "btnDownload")->text().toStdString(),
                 text(s.f, "FormDownloadFile_TSPL_btnDownload1"));
        QVERIFY(child<QProgressBar>(&w, "proDLFont")->isVisible());
        QVERIFY(waitFor([&] { return w.transfersDone() == 1; }));
        QCOMPARE(w.state(), gui::FirmwareWindow::State::Idle);
        QCOMPARE(child(&w, "btnDownload")->text().toStdString(),
                 text(s.f, "FormDownloadFile_TSPL_btnDownload"));
        QCOMPARE(child<QProgressBar>(&w, "proDLFont")->value(), 6);
        QCOMPARE(child<QLabel>(&w, "lblProgressInfo")->text().toStdString(),
                 app::fillPlaceholder(
                     app::fillPlaceholder(text(s.f, "FormGDL_lblProgressInfo"), "{1}", "6"), "{2}",
                     "6"));
        QCOMPARE(s.f.ui.boxes.size(), size_t(1));
        QCOMPARE(s.f.ui.boxes[0].text, text(s.f, "_DownloadSuccess") + "\r\n" + text(s.f, "msgRP"));
        // The emulator must have received the package byte for byte, headers included.
        QCOMPARE(s.spooled("firmware"), bytes);
        QVERIFY(s.quiet());
    }

    void aVerdictHaltsTheWindowWithThePortClosed() {
        Setup s("KD-200");
        s.start();
        // The fault is tied to the header of app.bin, the second section, so boot.bin is sent
        // first. The verdict must end as one error box with the CRC text, not a second message.
        s.sim.injectFault(sim::Fault::parse("status:3@package_header:app.bin"));
        gui::FirmwarePackageWindow w(s.ctx(), s.transport(), s.worker());
        w.show();
        w.chooseFile(QString::fromStdString(
            s.files.write("fw.pkg", package({{100, "boot.bin"}, {3000, "app.bin"}}))));
        child(&w, "btnDownload")->click();
        QVERIFY(waitFor([&] { return w.transfersDone() == 1; }));
        QCOMPARE(s.f.ui.boxes.size(), size_t(1));
        QCOMPARE(s.f.ui.boxes[0].kind, std::string("error"));
        QCOMPARE(s.f.ui.boxes[0].text, text(s.f, "FormGDL_err_Crc"));
        // The stop caption stays until the button is pressed.
        QCOMPARE(w.state(), gui::FirmwareWindow::State::Halted);
        QCOMPARE(child(&w, "btnDownload")->text().toStdString(),
                 text(s.f, "FormDownloadFile_TSPL_btnDownload1"));
        QVERIFY(s.quiet());
        // In Halted, pressing the button only returns the window to Idle; no transfer starts.
        child(&w, "btnDownload")->click();
        QCOMPARE(w.state(), gui::FirmwareWindow::State::Idle);
        QCOMPARE(child(&w, "btnDownload")->text().toStdString(),
                 text(s.f, "FormDownloadFile_TSPL_btnDownload"));
    }

    void aPackageThatCannotBeSentSendsNothing() {
        Setup s("KD-200");
        s.start();
        gui::FirmwarePackageWindow w(s.ctx(), s.transport(), s.worker());
        w.show();
        const std::string cut = s.files.write(
            "cut.pkg", package({{100, "boot.bin"}, {3000, "app.bin"}}).substr(0, 900));
        w.chooseFile(QString::fromStdString(cut));
        QCOMPARE(child<QTreeWidget>(&w, "lvDetails")->topLevelItemCount(), 1);
        QCOMPARE(s.f.ui.boxes.back().kind, std::string("error"));
        QVERIFY(s.f.ui.boxes.back().text.find("cut.pkg") != std::string::npos);
        // Download with a refused file adds one more box and sends nothing: the emulator records
        // no request, and the outcome is FileRefused.
        child(&w, "btnDownload")->click();
        s.f.settle();
        QCOMPARE(s.f.ui.boxes.size(), size_t(2));
        QCOMPARE(w.state(), gui::FirmwareWindow::State::Idle);
        QCOMPARE(w.lastResult().outcome, downloads::FirmwareOutcome::FileRefused);
        QVERIFY(s.sim.requests().empty());
        QVERIFY(s.quiet());
    }

    void anOtaImageArrivesWhole() {
        // The 10000-byte image must arrive unchanged. The progress bar ends at 3, and the label
        // shows 10 of 10 in both placeholders. The last action the emulator recorded must be
        // "enter_ota".
        Setup s("P36");  // "enter_ota": the printer starts again
        s.start();
        const std::string image = bytesOf(10000, 5);
        gui::OtaFirmwareWindow w(s.ctx(), s.transport(), s.worker());
        w.show();
        w.chooseFile(QString::fromStdString(s.files.write("fw.bin", image)));
        child(&w, "btnDownload")->click();
        QCOMPARE(child(&w, "btnDownload")->text().toStdString(),
                 text(s.f, "FormDownloadFont_btnDownload1"));
        // The window keeps painting while the printer starts again.
        QVERIFY(waitFor([&] { return w.transfersDone() == 1; }));
        QCOMPARE(s.f.ui.boxes.size(), size_t(1));
        QCOMPARE(s.f.ui.boxes[0].text, text(s.f, "_DownloadSuccess"));
        QCOMPARE(child<QProgressBar>(&w, "proDLFont")->value(), 3);
        QCOMPARE(
            child<QLabel>(&w, "lblProgressInfo")->text().toStdString(),
            app::fillPlaceholder(
                app::fillPlaceholder(text(s.f, "FormDownloadFont_lblProgressInfo"), "{1}", "10"),
                "{2}", "10"));
        QCOMPARE(s.spooled("ota"), image);
        QCOMPARE(s.sim.actions().back(), std::string("enter_ota"));
        QVERIFY(s.quiet());
    }

    void closingDuringATransferAsksFirst() {
        Setup s("KD-200");
        s.start();
        // 300 KB: 300 chunks, one per 10 ms.
        const std::string bytes = package({{300 * 1024, "app.bin"}});
        gui::FirmwarePackageWindow w(s.ctx(), s.transport(), s.worker());
        w.show();
        w.chooseFile(QString::fromStdString(s.files.write("fw.pkg", bytes)));
        child(&w, "btnDownload")->click();
        // Two requests at the emulator show the transfer is under way before Close is pressed.
        QVERIFY(waitFor([&] { return s.sim.requests().size() >= 2; }));
        // Cancel: the transfer goes on.
        s.f.ui.answers = {false};
        child(&w, "btnClose")->click();
        QCOMPARE(s.f.ui.boxes.back().kind, std::string("ask"));
        QCOMPARE(s.f.ui.boxes.back().text, text(s.f, "_Ask_StopFirmware"));
        QVERIFY(w.isVisible());
        QVERIFY(w.transferring());
        // OK: it stops between two frames, says so, and the window closes.
        s.f.ui.answers = {true};
        // reject() takes the same path as the Close button: it asks again, and this time the
        // answer is yes.
        w.reject();  // the title bar's close and Esc
        QVERIFY(waitFor([&] { return w.transfersDone() == 1; }));
        QVERIFY(!w.isVisible());
        QCOMPARE(w.lastResult().outcome, downloads::FirmwareOutcome::Cancelled);
        QCOMPARE(s.f.ui.boxes.back().kind, std::string("warning"));
        QCOMPARE(s.f.ui.boxes.back().text, text(s.f, "_Msg_FirmwareStopped"));
        // Fewer frames sent than counted shows the stop came before the end of the package.
        QVERIFY(w.lastResult().framesSent < w.lastResult().frameCount);
        QVERIFY(s.quiet());
    }

    void endingTheProgramDuringATransferAsksFirst() {
        Setup s("KD-200");
        s.start();
        const std::string bytes = package({{300 * 1024, "app.bin"}});
        gui::FirmwarePackageWindow w(s.ctx(), s.transport(), s.worker(), s.f.app().mainWindow());
        w.show();
        w.chooseFile(QString::fromStdString(s.files.write("fw.pkg", bytes)));
        // With nothing running, ending needs no question.
        QVERIFY(gui::EndGuard::mayEnd());  // nothing runs
        child(&w, "btnDownload")->click();
        QVERIFY(waitFor([&] { return s.sim.requests().size() >= 2; }));
        s.f.ui.answers = {false};
        QVERIFY(!gui::EndGuard::mayEnd());
        // The main window's close is refused as well while the transfer runs.
        s.f.ui.answers = {false};
        QVERIFY(!s.f.app().mainWindow()->close());
        QVERIFY(w.transferring());
        // Connected only after the refused close, so the earlier refusal cannot set the flag.
        bool closing = false;
        QObject::connect(s.f.app().mainWindow(), &gui::MainWindow::closing,
                         [&] { closing = true; });
        s.f.ui.answers = {true};
        // Even with yes, mayEnd returns false at once. The program ends later through the closing
        // signal, after the transfer has stopped.
        QVERIFY(!gui::EndGuard::mayEnd());
        // The transfer stops between two frames, then the program ends.
        QVERIFY(waitFor([&] { return closing; }));
        QCOMPARE(w.lastResult().outcome, downloads::FirmwareOutcome::Cancelled);
        QCOMPARE(s.f.ui.boxes.back().text, text(s.f, "_Msg_FirmwareStopped"));
        // The port must be closed by the time the program ends.
        QVERIFY(!s.transport().portOpen(device::LibraryKind::Tspl));
    }

    void theUpdateProgramStarts() {
        Setup s("WQ330");
        // Without the setting: the first executable file of FWUpdate/.
        const std::string marker = s.files.file("started.txt");
        // The script writes its argument count to a .part file and renames it. The marker
        // therefore appears only once it is whole, and waitFor cannot read half a file.
        s.f.writeFile("FWUpdate/flash-tool", "#!/bin/sh\necho \"$#\" > '" + marker +
                                                 ".part'\nmv '" + marker + ".part' '" + marker +
                                                 "'\n");
        ::chmod((s.f.exeDir() + "FWUpdate/flash-tool").c_str(), 0755);
        s.start();
        child(s.f.app().mainWindow(), "btnDFU")->click();
        QVERIFY(waitFor([&] { return std::filesystem::exists(marker); }));
        QCOMPARE(vexa::test::readFile(marker), std::string("0\n"));  // no arguments
        QVERIFY(waitFor([&] { return !s.sim.actions().empty(); }));
        // Besides starting the program, the button sends exactly one action to the printer.
        QCOMPARE(s.sim.actions(), std::vector<std::string>{"dfu_mode"});
        QVERIFY(s.f.ui.boxes.empty());
        s.f.settle();
        QVERIFY(s.quiet());

        // Gone: nothing is sent, the message names the folder and the setting.
        std::filesystem::remove(s.f.exeDir() + "FWUpdate/flash-tool");
        // Only requests are cleared; the action count checked below stays at the first run's one,
        // so the second click sends no action.
        s.sim.clearRequests();
        child(s.f.app().mainWindow(), "btnDFU")->click();
        QVERIFY(waitFor([&] { return !s.f.ui.boxes.empty(); }));
        QCOMPARE(s.f.ui.boxes[0].kind, std::string("error"));
        QVERIFY(s.f.ui.boxes[0].text.find("FWUpdate") != std::string::npos);
        QVERIFY(s.f.ui.boxes[0].text.find("Option.ini") != std::string::npos);
        QCOMPARE(s.sim.actions().size(), size_t(1));
        s.f.settle();
        QVERIFY(s.quiet());
    }
};

QTEST_MAIN(FirmwareTest)
#include "tst_firmware.moc"
