// The test-text windows, the scan test, the command test and the RFID
// settings, opened from the main window's buttons and driven by their
// object names against the emulated printer over real TCP; what a window
// sends is compared with what vexa-cli sends for the same choices.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>

#include "../e2e/run_program.h"
#include "app/profile.h"
#include "functions/command_test_window.h"
#include "functions/print_text_label_window.h"
#include "functions/print_text_window.h"
#include "functions/rfid_settings_window.h"
#include "functions/scan_test_window.h"
#include "gui_fixture.h"
#include "main/main_window.h"
#include "sim/simulator.h"

using namespace vexa;
using vexa::gui::test::GuiFixture;

namespace {

// Milliseconds, used both as the limit of the polling loops below and as the timeout of every QTRY
// wait, so each step may take up to 20 s before it fails.
constexpr int kWait = 20000;

// An emulated printer on an ephemeral loopback port, spooling its jobs.
struct Printer {
    Printer(sim::Profile profile, const std::string& spool)
        : sim(std::move(profile), options(spool)) {
        port = "NET,127.0.0.1:" + std::to_string(sim.listenTcp("127.0.0.1", 0));
        sim.start();
    }
    // Only the spool directory is set: every job the printer receives is written there, and
    // lastJob reads it back.
    static sim::Options options(const std::string& spool) {
        sim::Options o;
        o.spoolDir = spool;
        return o;
    }
    sim::Simulator sim;
    std::string port;
};

// Reads the key from section 1033 of the language file in the fixture's files directory, so
// captions and box texts are checked against the file rather than a copy; filesDir() must end with
// a separator because the name is appended directly.
std::string english(GuiFixture& f, const std::string& key) {
    return app::iniRead(f.filesDir() + "UtilityForLabelLanguage.ini", "1033", key);
}

// A missing control still returns null, but the warning names it in the test log before a caller
// uses the result.
template <typename T>
T* child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(name);
    if (!c)
        qWarning("no control %s", name);
    return c;
}

// Clicks a main-window button and runs `script` on the window it opens
// (shown modally), then closes the window. False when no window of that
// name came up.
bool withWindow(GuiFixture& f, const char* button, const char* window,
                const std::function<void(QDialog*)>& script) {
    // Set only for a dialog with the expected object name; a different modal dialog is closed
    // without running the script and leaves this false, so the wait below runs out and the call
    // returns false.
    bool seen = false;
    // The poll starts before the click so that it also ticks inside the event loop of a modal
    // window, where click() may not return until the window is closed.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Widgets that are not a visible QDialog are skipped and the poll keeps running until one
        // appears.
        if (!w || !w->isVisible() || seen)
            return;
        // The poll stops and seen is set before the script runs, so the events that the script's
        // own QTRY waits process cannot start the script a second time.
        poll.stop();
        seen = w->objectName() == window;
        if (seen)
            script(w);
        // Every dialog caught here is rejected after its script, the right one included, so a
        // blocking click returns.
        w->reject();
    });
    poll.start();
    // A missing or disabled button ends the call before any click; the local timer is then
    // destroyed with the function.
    auto* b = f.app().mainWindow()->functionButton(button);
    if (!b || !b->isEnabled())
        return false;
    b->click();
    QElapsedTimer clock;
    clock.start();
    // Ends at once if the script already ran inside the click; otherwise it waits for a window
    // that opens later, up to kWait.
    while (!seen && clock.elapsed() < kWait)
        QTest::qWait(20);
    f.settle();
    return seen;
}

// Keeps the recorded boxes of one kind in the order they were shown; the RFID test compares that
// order with the order of its clicks.
std::vector<std::string> boxTexts(GuiFixture& f, const char* kind) {
    std::vector<std::string> out;
    for (const auto& b : f.ui.boxes)
        if (b.kind == kind)
            out.push_back(b.text);
    return out;
}

// The same print through vexa-cli: the spooled job it leaves.
vexa::test::ProgramResult cli(GuiFixture& f, const std::string& model, const std::string& port,
                              std::vector<std::string> command) {
    // The same language, files directory, model and port as the window uses; the environment
    // points vexa-cli at the fixture's user and system directories, and it has up to 60 s to
    // finish.
    std::vector<std::string> args = {"--lang",  "1033", "--files", f.filesDir(),
                                     "--model", model,  "--port",  port};
    args.insert(args.end(), command.begin(), command.end());
    return vexa::test::runProgram(
        vexa::test::binDir() + "vexa-cli", args,
        {{"LOCALAPPDATA", f.userDir()}, {"VEXA_SYSTEM_ROOT", f.systemRoot()}}, 60000);
}

// Returns the count-th spooled job, counting from one: lastJob(p, 2) waits for two jobs and
// returns jobs[1]. If fewer arrive within kWait, the result is an empty string.
std::string lastJob(Printer& p, std::size_t count) {
    // The served wait's result is ignored here; only the spool count below decides.
    p.sim.waitUntilServed(std::chrono::seconds(5));
    QElapsedTimer clock;
    clock.start();
    while (p.sim.spooledJobs().size() < count && clock.elapsed() < kWait)
        QTest::qWait(20);
    const auto jobs = p.sim.spooledJobs();
    return jobs.size() < count ? std::string() : jobs[count - 1];
}

}  // namespace

// Each test builds its own fixture and, where it prints, its own emulated printer with a fresh
// spool directory.
class ToolsTest : public QObject {
    Q_OBJECT
  private slots:
    void everyFunctionButtonOfTheseWindowsIsWired() {
        struct Case {
            const char* model;
            const char* button;
        };
        GuiFixture f;
        // Port 1 on loopback is never contacted here; only the state of each model's button after
        // selection is checked. Row i of this list is the model of cases[i].
        f.writePrinterList(
            "ZR-B400|NET|NET,127.0.0.1:1|\r\nS9|NET|NET,127.0.0.1:1|\r\n"
            "WQ336|NET|NET,127.0.0.1:1|\r\nZR-V340|NET|NET,127.0.0.1:1|\r\n");
        f.start();
        auto* main = f.app().mainWindow();
        const Case cases[] = {{"ZR-B400", "btnPrintText"},
                              {"S9", "btnScanTest"},
                              {"WQ336", "btnCommandTest"},
                              {"ZR-V340", "btnRfidSet"}};
        for (int row = 0; row < 4; ++row) {
            main->loadPrinterList(row);
            f.settle();
            QPushButton* b = main->functionButton(cases[row].button);
            QVERIFY2(b && !b->isHidden() && b->isEnabled(), cases[row].button);
            QVERIFY(b->toolTip().isEmpty());
        }
    }

    // The window and vexa-cli get the same text and sizes and must leave byte-identical jobs, the
    // window's as spool job 1 and the CLI's as job 2.
    void labelWindowPrintsWhatTheCommandLinePrints() {
        vexa::test::TempDir dir;
        Printer p(sim::Profile::tsplLabel(), dir.path() + "spool");
        GuiFixture f;
        f.writePrinterList("ZR-B400|NET|" + p.port + "|\r\n");
        f.start();
        bool printed = false;
        QVERIFY(withWindow(f, "btnPrintText", "T_frmPrintTextLabel", [&](QDialog* w) {
            auto* form = static_cast<gui::PrintTextLabelWindow*>(w);
            // "{0}" is printed as written; the expected job below holds it as literal text.
            child<QPlainTextEdit>(w, "txtPrintText")->setPlainText("AB\n{0}");
            auto* width = child<QLineEdit>(w, "txtPrintableWidth");
            width->setText("5");
            // Emitting editingFinished applies the same correction as leaving the box: 5 is raised
            // to 10, the low end of the range shown in lblMultiple1.
            emit width->editingFinished();  // leaving the box
            QCOMPARE(width->text(), QString("10"));
            auto* height = child<QLineEdit>(w, "txtPrintableHeigh");
            height->setText("300");
            // 300 is lowered to 210, the height the job's SIZE line then carries.
            emit height->editingFinished();
            QCOMPARE(height->text(), QString("210"));
            QCOMPARE(child<QLabel>(w, "lblMultiple1")->text(), QString("(10-108)mm"));
            child<QPushButton>(w, "btnPrint")->click();
            QTRY_COMPARE_WITH_TIMEOUT(form->printsDone(), 1, kWait);
            // Read while the window is still open, before withWindow rejects it.
            printed = form->lastResult().outcome == functions::TestTextOutcome::Printed;
        }));
        QVERIFY(printed);
        const std::string window = lastJob(p, 1);
        QCOMPARE(std::filesystem::path(window).extension().string(), std::string(".tspl"));
        QCOMPARE(vexa::test::readFile(window),
                 std::string("CLS\r\nSIZE 10 mm,210 mm\r\nTEXT 10,10,\"0\",0,1,1,\"AB\"\r\n"
                             "TEXT 10,64,\"0\",0,1,1,\"{0}\"\r\nPRINT 1\r\n"));
        // Against the same emulated printer, so the CLI's job lands after the window's in the
        // spool.
        const auto r = cli(f, "ZR-B400", p.port,
                           {"print-text", "AB", "{0}", "--width", "5", "--height", "300"});
        QCOMPARE(r.exitCode, 0);
        // The CLI reports the width correction on its error stream instead of in a box.
        QVERIFY(r.err.find("--width: 5 \u2192 10 (below 10 mm)") != std::string::npos);
        QCOMPARE(vexa::test::readFile(lastJob(p, 2)), vexa::test::readFile(window));
        QVERIFY(boxTexts(f, "error").empty());
    }

    // ZT-410 gets a ZPL job even though the emulated printer uses the TSPL label profile. The
    // second print must be refused before anything is sent: one error box, one spooled job.
    void generalWindowPrintsZplAndRefusesWhatTheCodePageCannotHold() {
        vexa::test::TempDir dir;
        Printer p(sim::Profile::tsplLabel(), dir.path() + "spool");
        GuiFixture f;
        f.writePrinterList("ZT-410|NET|" + p.port + "|\r\n");
        f.start();
        QVERIFY(withWindow(f, "btnPrintText", "T_frmPrintText", [&](QDialog* w) {
            auto* form = static_cast<gui::PrintTextWindow*>(w);
            // This model's window shows no printable-height choice.
            QVERIFY(child<QComboBox>(w, "cmbPrintableHeight")->isHidden());
            child<QPlainTextEdit>(w, "txtPrintText")->setPlainText("A\nB\nC");
            child<QPushButton>(w, "btnPrint")->click();
            // The first print has to finish before the text changes, so printsDone() counts the
            // ZPL job as 1.
            QTRY_COMPARE_WITH_TIMEOUT(form->printsDone(), 1, kWait);
            // Western European (1252) cannot hold Cyrillic: refused, not "?".
            child<QPlainTextEdit>(w, "txtPrintText")->setPlainText("Жук");
            child<QCheckBox>(w, "CheckBox1")->setChecked(true);
            auto* languages = child<QComboBox>(w, "cmbInternationalCharacter");
            QCOMPARE(languages->currentIndex(), 0);
            // Index 5 together with CheckBox1 selects the character setting that the existing
            // comment above ties to code page 1252.
            languages->setCurrentIndex(5);
            child<QPushButton>(w, "btnPrint")->click();
            QTRY_COMPARE_WITH_TIMEOUT(form->printsDone(), 2, kWait);
            QCOMPARE(form->lastResult().outcome, functions::TestTextOutcome::Refused);
        }));
        const std::string job = lastJob(p, 1);
        QCOMPARE(std::filesystem::path(job).extension().string(), std::string(".zpl"));
        QVERIFY(vexa::test::readFile(job).find("^LL262") != std::string::npos);
        const auto errors = boxTexts(f, "error");
        QCOMPARE(errors.size(), std::size_t(1));
        QVERIFY2(errors[0].find("Ж (U+0416)") != std::string::npos, errors[0].c_str());
        QVERIFY(errors[0].find("1252") != std::string::npos);
        // Still one job: the refused Cyrillic print spooled nothing.
        QCOMPARE(p.sim.spooledJobs().size(), std::size_t(1));
    }

    void scanTestPrintsWhatWasScannedAndCanBeClosedWhileItWaits() {
        vexa::test::TempDir dir;
        Printer p(sim::Profile::sample("s9-scanner"), dir.path() + "spool");
        // The scan reply holds a CR LF between two lines; the result label shows them as
        // "123\nABC" and the job prints them as two TEXT lines.
        p.sim.setScanReply(sim::Bytes{'1', '2', '3', '\r', '\n', 'A', 'B', 'C'});
        GuiFixture f;
        f.writePrinterList("S9|NET|" + p.port + "|\r\n");
        f.start();
        QVERIFY(withWindow(f, "btnScanTest", "T_frmScanTest", [&](QDialog* w) {
            auto* form = static_cast<gui::ScanTestWindow*>(w);
            // Its own caption, then the printer it talks to.
            const QString title = w->windowTitle();
            QVERIFY(title.startsWith(QString::fromStdString(english(f, "FormScanTest_Caption"))));
            QVERIFY(title.contains("S9") && title.contains(QString::fromStdString(p.port)));
            auto* width = child<QLineEdit>(w, "edtPrintWidth");
            width->setText("109");
            child<QPushButton>(w, "btnScanTest")->click();
            // Compared without waiting: a width of 109 is refused on the click itself, before any
            // job starts.
            QCOMPARE(boxTexts(f, "error"),
                     std::vector<std::string>{"The print width must not exceed 108 mm."});
            width->setText("108");
            child<QPushButton>(w, "btnScanTest")->click();
            // The scan button stays disabled until the scan ends, so a second scan cannot start
            // meanwhile.
            QVERIFY(!child<QPushButton>(w, "btnScanTest")->isEnabled());
            QTRY_COMPARE_WITH_TIMEOUT(form->scansDone(), 1, kWait);
            QCOMPARE(child<QLabel>(w, "lblScanResult")->text(), QString("123\nABC"));
            QVERIFY(child<QPushButton>(w, "btnScanTest")->isEnabled());
        }));
        QCOMPARE(vexa::test::readFile(lastJob(p, 1)),
                 std::string("CLS\r\nSIZE 108 mm,30 mm\r\nTEXT 10,10,\"9\",0,50,50,\"123\"\r\n"
                             "TEXT 10,50,\"9\",0,50,50,\"ABC\"\r\nPRINT 1\r\n"));

        // Nothing to scan: the window says what it waits for and closes at
        // once; the scan ends at its next pause.
        p.sim.setScanReply(std::nullopt);
        QString waiting;
        // The window is closed only once the status mentions "2", so the closing happens after the
        // scanner has been waited for more than once.
        QVERIFY(withWindow(f, "btnScanTest", "T_frmScanTest", [&](QDialog* w) {
            child<QPushButton>(w, "btnScanTest")->click();
            QTRY_VERIFY_WITH_TIMEOUT(child<QLabel>(w, "lblBusyStatus")->text().contains("2"),
                                     kWait);
            waiting = child<QLabel>(w, "lblBusyStatus")->text();
        }));
        QVERIFY2(waiting.startsWith("Waiting for the scanner (attempt"), qPrintable(waiting));
        // The worker is free right after the window closes; it does not wait for the whole scan.
        QVERIFY(!f.app().worker().busy());
        QVERIFY2(p.sim.waitUntilServed(std::chrono::seconds(5)), "the port was closed");
        // The one error box is the width refusal from the first window; the scan cut short by
        // closing added none.
        QVERIFY(boxTexts(f, "error").size() == 1);
    }

    void commandTestSendsReadsRepeatsAndStops() {
        vexa::test::TempDir dir;
        Printer p(sim::Profile::mobileEscPos(), dir.path() + "spool");
        GuiFixture f;
        f.writePrinterList("WQ336|NET|" + p.port + "|\r\n");
        f.start();
        QVERIFY(withWindow(f, "btnCommandTest", "T_frmCommandTest", [&](QDialog* w) {
            auto* form = static_cast<gui::CommandTestWindow*>(w);
            auto* page = child<QPlainTextEdit>(w, "RE1");
            // Three bytes sent with send-and-read checked; the read length 300 is lowered to 256
            // on leaving the box.
            page->setPlainText("0x1B,0x1B,0x08");
            child<QCheckBox>(w, "chkSendAndRead")->setChecked(true);
            auto* readLen = child<QLineEdit>(w, "txtReadLen");
            readLen->setText("300");
            emit readLen->editingFinished();
            QCOMPARE(readLen->text(), QString("256"));
            // Sending before the window's own start-up job ends would find no printer object to
            // send through.
            QTRY_VERIFY_WITH_TIMEOUT(!form->working(), kWait);  // the printer object is made
            child<QPushButton>(w, "btnSend")->click();
            QTRY_COMPARE_WITH_TIMEOUT(form->jobsDone(), 1, kWait);
            // The read bytes are shown in hexadecimal, each followed by a space.
            QCOMPARE(child<QPlainTextEdit>(w, "txtReadData")->toPlainText(), QString("00 "));
            QVERIFY(form->portHeld());
            QVERIFY(child<QLabel>(w, "lblSendTip")->isVisible());

            // Text and hexadecimal, and back.
            page->clear();
            child<QRadioButton>(w, "rdoChar")->setChecked(true);
            page->setPlainText("ABC");
            child<QRadioButton>(w, "rdoHex")->setChecked(true);
            // Each character becomes two hex digits and a space: "ABC" gives "41 42 43 ".
            QCOMPARE(page->toPlainText(), QString("41 42 43 "));
            child<QRadioButton>(w, "rdoChar")->setChecked(true);
            QCOMPARE(page->toPlainText(), QString("ABC"));

            // Repeated sending counts every tick; Stop ends it and closes the port.
            child<QRadioButton>(w, "rdoHex")->setChecked(true);
            page->setPlainText("1B 1B 08");
            child<QCheckBox>(w, "chkSendAndRead")->setChecked(false);
            child<QCheckBox>(w, "chkRecycle")->setChecked(true);
            auto* interval = child<QLineEdit>(w, "txtSleepTime");
            QVERIFY(interval->isEnabled());
            interval->setText("50");
            emit interval->editingFinished();
            // 50 is raised to 100 on leaving the box.
            QCOMPARE(interval->text(), QString("100"));
            auto* send = child<QPushButton>(w, "btnSend");
            send->click();
            // While repeating, the same button shows the stop caption and the interval can no
            // longer be changed.
            QCOMPARE(send->text().toStdString(), english(f, "FormCommandTest_btnSend2"));
            QVERIFY(!interval->isEnabled());
            QTRY_VERIFY_WITH_TIMEOUT(form->sendCount() >= 3, kWait);
            QVERIFY(child<QLabel>(w, "lblRecycleTimes")->text().endsWith(" sent"));
            // The second click stops the repetition; once the window is idle again, the button
            // returns to its send caption and the port is released.
            send->click();
            QTRY_VERIFY_WITH_TIMEOUT(!form->working(), kWait);
            QCOMPARE(send->text().toStdString(), english(f, "FormCommandTest_btnSend1"));
            QVERIFY(!form->portHeld());
        }));
        QVERIFY(p.sim.waitUntilServed(std::chrono::seconds(5)));
        std::size_t queries = 0;
        for (const auto& r : p.sim.requests())
            queries += r.name == "protocol_query";
        // One send-and-read plus at least three repeated sends make at least four protocol
        // queries.
        QVERIFY(queries >= 4);
        QVERIFY(boxTexts(f, "error").empty());
    }

    void rfidWindowReadsWritesAndSetsOnZrV340() {
        vexa::test::TempDir dir;
        Printer p(sim::Profile::sample("zr-v340"), dir.path() + "spool");
        GuiFixture f;
        f.writePrinterList("ZR-V340|NET|" + p.port + "|\r\n");
        f.start();
        QString status;
        QVERIFY(withWindow(f, "btnRfidSet", "TfrmRfidSet", [&](QDialog* w) {
            auto* form = static_cast<gui::RfidSettingsWindow*>(w);
            QVERIFY(
                w->windowTitle().startsWith(QString::fromStdString(english(f, "Lang00010014"))));
            // Lower bounds only, so a larger window still passes.
            QVERIFY(w->width() >= 591 && w->height() >= 359);
            QVERIFY(!child<QPushButton>(w, "btnWRfidVersion")->isHidden());

            child<QPushButton>(w, "btnReadPara")->click();
            QTRY_COMPARE_WITH_TIMEOUT(form->jobsDone(), 1, kWait);
            QCOMPARE(child<QLineEdit>(w, "edtTranPower")->text(), QString("100"));
            QCOMPARE(child<QLineEdit>(w, "edtRssiStrength")->text(), QString("50"));
            QCOMPARE(child<QLineEdit>(w, "edtRfidVersion")->text(), QString("RFID V1.2"));

            child<QPushButton>(w, "btnRfidR")->click();
            QTRY_COMPARE_WITH_TIMEOUT(form->jobsDone(), 2, kWait);
            QCOMPARE(child<QLineEdit>(w, "edtRfidR")->text(), QString("E28011700000020A1B2C3D4E"));
            // Each read is also added to the window's log, numbered from 001.
            QCOMPARE(form->log().lines().back(), std::string("001:E28011700000020A1B2C3D4E"));

            // Typed in lower case, written in upper case, with the hint.
            auto* data = child<QLineEdit>(w, "edtRfidW");
            // Typed input is turned to upper case and the hyphen is dropped; four hex digits make
            // the 2-byte hint.
            QTest::keyClicks(data, "ab12-");
            QCOMPARE(data->text(), QString("AB12"));
            QCOMPARE(child<QLabel>(w, "lblRfidIpnutLen")->text().toStdString(),
                     "Data length: 2 bytes");
            // Write, then read back 2 bytes: the read-back fills edtRfidR with the written data.
            child<QCheckBox>(w, "chkWR")->setChecked(true);
            child<QLineEdit>(w, "edtRfidRLen")->setText("2");
            child<QPushButton>(w, "btnRfidW")->click();
            // The busy status is captured while the write runs and is checked after the window is
            // gone.
            QTRY_VERIFY_WITH_TIMEOUT(child<QLabel>(w, "lblBusyStatus")->text().contains(" s"),
                                     kWait);
            status = child<QLabel>(w, "lblBusyStatus")->text();
            QTRY_COMPARE_WITH_TIMEOUT(form->jobsDone(), 3, kWait);
            QCOMPARE(child<QLineEdit>(w, "edtRfidR")->text(), QString("AB12"));

            auto* power = child<QLineEdit>(w, "edtTranPower");
            power->setText("151");
            child<QPushButton>(w, "btnWTranPower")->click();
            // Compared without waiting: 151 is above the allowed 150 and is refused on the click,
            // and the refusal appears among the info boxes below.
            QCOMPARE(form->jobsDone(), 3);  // refused before anything is sent
            power->setText("150");
            child<QPushButton>(w, "btnWTranPower")->click();
            QTRY_COMPARE_WITH_TIMEOUT(form->jobsDone(), 4, kWait);
        }));
        QVERIFY2(status.startsWith("Writing the tag"), qPrintable(status));
        QCOMPARE(p.sim.rfidTag().substr(0, 4), std::string("AB12"));
        QCOMPARE(p.sim.value("rfid_power_level"), std::optional<std::string>("150"));
        const auto infos = boxTexts(f, "info");
        const auto errors = boxTexts(f, "error");
        // Every recorded box, joined into one failure message, so an unexpected error shows
        // together with all that came before it.
        std::string all;
        for (const auto& b : f.ui.boxes)
            all += "\n" + b.kind + ": " + b.text;
        QVERIFY2(errors.empty(), all.c_str());
        // In the order of the clicks: read, write with read-back, the refused
        // power, the power set.
        QCOMPARE(infos, (std::vector<std::string>{
                            english(f, "Lang00010003"), english(f, "Lang00010005"),
                            "The transmit power must be a whole number from 0 to 150.",
                            english(f, "Lang00010005")}));
    }

    void rfidWriteThatTakesLongerIsStillWritingAndTheWindowClosesMeanwhile() {
        vexa::test::TempDir dir;
        Printer p(sim::Profile::sample("zr-v340"), dir.path() + "spool");
        // Only rfid_job replies are slowed. kWait leaves room for the first write to finish, and
        // the second is still running when the window closes.
        p.sim.injectFault(sim::Fault::parse("slow-write:8000@rfid_job"));
        GuiFixture f;
        f.writePrinterList("ZR-V340|NET|" + p.port + "|\r\n");
        f.start();
        QVERIFY(withWindow(f, "btnRfidSet", "TfrmRfidSet", [&](QDialog* w) {
            auto* form = static_cast<gui::RfidSettingsWindow*>(w);
            child<QLineEdit>(w, "edtRfidW")->setText("CAFE");
            child<QPushButton>(w, "btnRfidW")->click();
            QTRY_COMPARE_WITH_TIMEOUT(form->jobsDone(), 1, kWait);
            // Closed while the next write waits: no box after it.
            child<QPushButton>(w, "btnRfidW")->click();
            // The window is closed only once the second write is under way.
            QTRY_VERIFY_WITH_TIMEOUT(form->working(), kWait);
        }));
        QVERIFY(!f.app().worker().busy());
        // Exactly one info box, the first write's result; the write cut short by closing shows
        // nothing.
        QCOMPARE(boxTexts(f, "info"), std::vector<std::string>{english(f, "Lang00010006")});
    }
};

// Creates the application and runs each private slot as a test; the moc include is needed because
// the Q_OBJECT class is declared in this file.
QTEST_MAIN(ToolsTest)
#include "tst_tools.moc"
