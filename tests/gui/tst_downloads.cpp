// The download windows against the emulated printer over real TCP: the main
// window's three buttons open them; a font, a picture and a font library go
// in, are listed, printed and deleted; every injected transfer fault shows
// its message with the port closed, the device worker idle and the window
// usable; a stop ends a transfer between two packets.
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <filesystem>
#include <functional>

#include "app/device_worker.h"
#include "app/profile.h"
#include "device/selection.h"
#include "downloads/font_download_window.h"
#include "downloads/font_library_window.h"
#include "downloads/stored_pictures_window.h"
#include "functions/device_actions.h"
#include "gui_fixture.h"
#include "main/main_window.h"
#include "sim/simulator.h"

using namespace vexa;
using vexa::gui::test::GuiFixture;

namespace {

// Serves both as the deadline inside waitActions and as the timeout of every QTRY check, so a
// stalled transfer fails its test only after this long.
constexpr int kWait = 20000;  // ms; a transfer of a few packets takes seconds

// Looks a widget up by its object name, with QPushButton as the default type because most lookups
// here are buttons. Callers use the result without a null check, so each name must match the
// window's object name exactly.
template <typename T = QPushButton>
T* child(QWidget* w, const char* name) {
    return w->findChild<T*>(name);
}

// Reads a key from the section named 1033 of the language file in the fixture's files folder.
// Expected messages are therefore compared with whatever that file holds, not with English text
// written into the test.
std::string text(GuiFixture& f, const std::string& key) {
    return app::iniRead(f.filesDir() + "UtilityForLabelLanguage.ini", "1033", key);
}

// A printer of the given model behind an emulator with a spool folder, the
// three download buttons offered for it, and the desktop program started.
class Setup {
  public:
    // The members are built in declaration order, so spool already exists when options(spool)
    // gives its path to the simulator. The fixture is set up only after the emulator is listening.
    // The capabilities and the printer list are both written before f.start().
    Setup(const std::string& model, sim::Profile profile)
        : sim(std::move(profile), options(spool)) {
        port = "NET,127.0.0.1:" + std::to_string(sim.listenTcp("127.0.0.1", 0));
        sim.start();
        // Lists the model under the three keys named in this line, each as ",model,", so the
        // started program offers all three download buttons for this printer.
        f.setCapabilities("IsbtnDLFont=," + model + ",\nIsbtnDLF=," + model + ",\nx1=," + model +
                          ",\n");
        f.writePrinterList(model + "|NET|" + port + "|\r\n");
        f.start();
    }

    app::Context& ctx() { return f.app().context(); }
    device::Transport& transport() { return f.app().transport(); }
    gui::DeviceWorker& worker() { return f.app().worker(); }

    // What the download button does before its window opens: the printer
    // check, which also learns the command language.
    void checkPrinter(functions::DeviceAction action) {
        // The first row of the main window's printer list is the only one, the one written by the
        // constructor.
        const device::PrinterRow row = device::rowOf(f.app().mainWindow()->printerList().rows()[0]);
        device::Transport* t = &transport();
        // The lambda copies the row and the action and captures only the transport pointer, so it
        // runs on the worker's thread without touching this object. settle() then lets the queued
        // work finish.
        worker().post([t, row, action] { functions::runDeviceAction(*t, row, action); });
        f.settle();
    }

    // Only the TSPL library's port is checked. quiet() combines this with an idle worker, and
    // every test ends by asserting it.
    bool portClosed() { return !transport().portOpen(device::LibraryKind::Tspl); }
    // No device work queued or running, the port closed.
    bool quiet() { return !worker().busy() && portClosed(); }

    // Draws a checkerboard of 10-pixel squares, black where x/10 + y/10 is odd. For example, pixel
    // (15, 3) gives 1 + 0 = 1 and is black. The image is saved in the files folder, in the format
    // its extension names.
    std::string picture(const char* name, int width, int height) {
        QImage img(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                img.setPixel(x, y, (x / 10 + y / 10) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        const std::string path = files.file(name);
        img.save(QString::fromStdString(path));
        return path;
    }

    // The declaration order is relied on. spool and files come before sim so the emulator's spool
    // folder exists when it is built. The fixture is declared last, so it is destroyed first,
    // before the emulator and the folders.
    vexa::test::TempDir spool, files;
    sim::Simulator sim;
    std::string port;
    GuiFixture f;

  private:
    // Static, so it can run in the member initializer list before the simulator is constructed.
    static sim::Options options(const vexa::test::TempDir& dir) {
        sim::Options o;
        o.spoolDir = dir.path();
        return o;
    }
};

// Waits until a window has finished `count` device actions and has none running.
template <typename W>
bool waitActions(W& w, int count) {
    // Polls every 10 ms through qWait, which keeps the event loop running, until actionsDone
    // reaches count and no action is working. It returns false once kWait has passed. The count is
    // cumulative over the window's life, so callers pass running totals.
    QDeadlineTimer deadline(kWait);
    while (w.actionsDone() < count || w.working()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

struct FaultCase {
    const char* fault;
    bool checksum;  // "_Err_CheckSum" instead of the I/O error text
};
// Every fault hits the first download_packet of a transfer and is parsed by sim::Fault::parse.
// Only the checksum case expects its own message. The others, the six-second delay included, must
// show the window's I/O error text.
const FaultCase kFaults[] = {
    {"status@download_packet:1", false},   {"bad-checksum@download_packet:1", true},
    {"no-reply@download_packet:1", false}, {"bad-marker@download_packet:1", false},
    {"drop@download_packet:1", false},     {"delay:6000@download_packet:1", false},
};

}  // namespace

class DownloadsTest : public QObject {
    Q_OBJECT
  private slots:
    // The same check runs for both models because the second button opens a different window for
    // the KT-550. The check passes only if no button raised an error box and the port ends closed.
    void theButtonsOpenTheirWindows() {
        for (const char* model : {"KD-200", "KT-550"}) {
            Setup s(model, sim::Profile::keyValueLabel());
            auto* main = s.f.app().mainWindow();
            const std::pair<const char*, QString> cases[] = {
                {"Button1", "TfrmDLUF"},
                {"Button2", std::string(model) == "KT-550" ? "TfrmDLFile_KT" : "TfrmDLFile"},
                {"Button3", "TfrmDLF"},
            };
            for (const auto& [name, window] : cases) {
                QPushButton* b = child(main, name);
                QVERIFY2(b && b->isVisible() && b->isEnabled(), name);
                QString opened;
                QTimer poll;
                // The timer fires inside whatever event loop the click starts. Once a modal window
                // is visible and the worker is idle (the printer check has finished), it records
                // the window's object name and closes it.
                QObject::connect(&poll, &QTimer::timeout, [&] {
                    QWidget* w = QApplication::activeModalWidget();
                    if (w && w->isVisible() && !s.worker().busy()) {
                        opened = w->objectName();
                        w->close();
                    }
                });
                poll.start(20);
                b->click();
                QTRY_VERIFY_WITH_TIMEOUT(!opened.isEmpty(), kWait);
                poll.stop();
                // Lets the close and any queued device work finish before the next button is
                // tried.
                s.f.settle();
                QCOMPARE(opened, window);
            }
            for (const auto& box : s.f.ui.boxes)
                QVERIFY2(box.kind != "error", box.text.c_str());
            QVERIFY(s.quiet());
        }
    }

    // The window is created only after checkPrinter, so the command language has already been
    // learned.
    void aPictureGoesInIsListedPrintedAndDeleted() {
        Setup s("KD-200", sim::Profile::keyValueLabel());
        s.checkPrinter(functions::DeviceAction::FileManagement);
        gui::StoredPicturesWindow w(s.ctx(), s.transport(), s.worker());
        w.show();
        QVERIFY(waitActions(w, 1));  // the space query
        QVERIFY(child<QLabel>(&w, "lblSpace_File")->isVisible());
        QCOMPARE(child<QLabel>(&w, "lblSpace_File")->text().toStdString(),
                 "Free space: 2,097,152 bytes, used: 0 bytes");

        // A name that cannot be stored keeps the previous choice.
        w.chooseFile(QString::fromStdString(s.picture("logo.png", 100, 50)));
        w.chooseFile(QString::fromStdString(s.picture("my logo.png", 10, 10)));
        {
            // The window's message, and the character it refuses on a second line.
            const std::string box = s.f.ui.boxes.back().text;
            QCOMPARE(box.substr(0, box.find('\n')), text(s.f, "msgASCIIFileName"));
            // The refused character appears quoted, together with its code point in U+ form, on
            // the line after the window's message.
            QVERIFY2(box.find("\" \" (U+0020)") != std::string::npos, box.c_str());
        }
        QVERIFY(child<QLineEdit>(&w, "txtFilePath")->text().endsWith("/logo.png"));
        s.f.ui.boxes.clear();

        // While the download runs, the button shows the cancel caption and the list button is
        // disabled, because the window allows only one device action at a time.
        child(&w, "btnDLFile")->click();
        QCOMPARE(child(&w, "btnDLFile")->text().toStdString(), text(s.f, "msgCC"));
        QVERIFY2(!child(&w, "btnGetAllImage")->isEnabled(), "one device action at a time");
        // Two actions in total: the space query from opening, then this download.
        QVERIFY(waitActions(w, 2));
        QCOMPARE(s.f.ui.boxes.size(), size_t(1));
        QCOMPARE(s.f.ui.boxes[0].kind, std::string("info"));
        QCOMPARE(s.f.ui.boxes[0].text, text(s.f, "_DownloadSuccess"));
        QCOMPARE(child(&w, "btnDLFile")->text().toStdString(), text(s.f, "msgDL"));
        auto* list = child<QTreeWidget>(&w, "lvFonts");
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->topLevelItem(0)->text(1), QString("logo.GRF"));
        QCOMPARE(list->topLevelItem(0)->text(0).toStdString(),
                 text(s.f, "FormDLFile_cmbLakeBoart2"));
        QCOMPARE(child<QProgressBar>(&w, "ProgressBar2")->value(), 1);
        // The emulator's "bitmaps" value lists the stored entries. The uploaded PNG is held as
        // logo.GRF, and that is also how the list names it.
        QCOMPARE(s.sim.value("bitmaps").value_or(""), std::string("E_logo.GRF"));
        // The remaining capacity has dropped from the 2,097,152 bytes shown at opening by exactly
        // 732.
        QCOMPARE(w.remainingCapacity(), 2097152LL - 732);
        QVERIFY(s.quiet());

        list->setCurrentItem(list->topLevelItem(0));
        s.f.ui.boxes.clear();
        child(&w, "btnPrintImage")->click();
        QVERIFY(waitActions(w, 3));
        QCOMPARE(s.sim.spooledJobs().size(), size_t(1));
        QVERIFY(QImage(QString::fromStdString(s.sim.spooledJobs()[0])).width() == 104);
        // The print says it was sent, as every action does.
        QCOMPARE(s.f.ui.boxes.size(), size_t(1));
        QCOMPARE(s.f.ui.boxes[0].kind, std::string("info"));
        QCOMPARE(s.f.ui.boxes[0].text, text(s.f, "SendOkTip"));

        // answers queues the replies for the fixture's question boxes, so true confirms the
        // delete.
        s.f.ui.answers = {true};
        child(&w, "btnDelCurImage")->click();
        QVERIFY(waitActions(w, 4));
        QCOMPARE(list->topLevelItemCount(), 0);
        // value_or("?") tells a missing value apart from an empty one, so this checks that the
        // list was emptied, not removed.
        QCOMPARE(s.sim.value("bitmaps").value_or("?"), std::string());
        // Print with nothing selected: the reminder, nothing sent.
        s.sim.clearRequests();
        child(&w, "btnPrintImage")->click();
        QVERIFY(waitActions(w, 5));
        QCOMPARE(s.f.ui.boxes.back().kind, std::string("reminder"));
        QCOMPARE(s.f.ui.boxes.back().text, text(s.f, "msgsi"));
        QVERIFY(s.sim.requests().empty());
        // These controls are still disabled after five actions, so finishing an action does not
        // switch them on.
        for (const char* name : {"btnGetAllTmp", "btnSwitchAutoform", "cmbFileType", "ComboBox1"})
            QVERIFY2(!child<QWidget>(&w, name)->isEnabled(), name);
        QVERIFY(s.quiet());
    }

    // A TSPL printer is used because only then does the window show the printable-size fields and
    // build a TSPL test job.
    void aFontLibraryGoesInIsListedPrintedAndDeleted() {
        Setup s("ZR-B400", sim::Profile::tsplLabel());
        s.checkPrinter(functions::DeviceAction::FontManagement);
        gui::FontLibraryWindow w(s.ctx(), s.transport(), s.worker());
        w.show();
        QVERIFY(waitActions(w, 1));  // the list and the space
        QVERIFY(child<QLabel>(&w, "lblSpace_Font")->isVisible());
        // A TSPL printer: the size fields, clamped when they are left.
        auto* width = child<QLineEdit>(&w, "txtPrintableWidth");
        auto* height = child<QLineEdit>(&w, "txtPrintableHeigh");
        QVERIFY(width->isVisible());
        width->clear();
        // Non-digits are refused while typing, so "5x" leaves "5". Leaving the field raises 5 to
        // 10, and a height of 300 is lowered to 210.
        QTest::keyClicks(width, "5x");
        QCOMPARE(width->text(), QString("5"));
        emit width->editingFinished();  // the field is left
        QCOMPARE(width->text(), QString("10"));
        height->setText("300");
        emit height->editingFinished();
        QCOMPARE(height->text(), QString("210"));
        // These values reappear as the SIZE line of the spooled test job below.
        width->setText("40");
        height->setText("30");

        const std::string lib = s.files.write("f1.ttf", std::string(2048, 'T'));
        w.chooseFile(QString::fromStdString(lib));
        child(&w, "btnDLFont")->click();
        QVERIFY(waitActions(w, 2));
        QCOMPARE(s.f.ui.boxes.size(), size_t(1));
        QCOMPARE(s.f.ui.boxes[0].text, text(s.f, "_DownloadSuccess"));
        auto* list = child<QTreeWidget>(&w, "lvFonts");
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->topLevelItem(0)->text(1), QString("f1.ttf"));
        QCOMPARE(s.sim.value("fonts").value_or(""), std::string("E_f1.ttf"));
        // The progress value after this 2048-byte library is 3, the same value the 3000-byte font
        // reaches in the font window.
        QCOMPARE(child<QProgressBar>(&w, "proDLFont")->value(), 3);
        QVERIFY(s.quiet());

        // The test print with no font selected says to select one; nothing is sent.
        s.f.ui.boxes.clear();
        child<QPlainTextEdit>(&w, "rtTestText")->setPlainText("ABC");
        // No wait is needed here: with nothing selected, the reminder is shown at once and nothing
        // is queued for the worker.
        child(&w, "btnTestFont")->click();
        QCOMPARE(s.f.ui.boxes.size(), size_t(1));
        QCOMPARE(s.f.ui.boxes[0].kind, std::string("reminder"));
        QCOMPARE(s.f.ui.boxes[0].text, text(s.f, "FormDLF_MSGSelectFont"));
        QVERIFY(s.sim.spooledJobs().empty());
        s.f.ui.boxes.clear();

        list->setCurrentItem(list->topLevelItem(0));
        child(&w, "btnTestFont")->click();
        QVERIFY(waitActions(w, 3));
        // The emulator writes the spooled job on its own, after the window has counted the action,
        // so this check retries.
        QTRY_COMPARE_WITH_TIMEOUT(s.sim.spooledJobs().size(), size_t(1), kWait);
        // The job is built from the size fields (40 mm, 30 mm), the selected library's name and
        // the test text.
        QCOMPARE(vexa::test::readFile(s.sim.spooledJobs()[0]),
                 std::string("SIZE 40 mm,30 mm\r\nCLS\r\nTEXT 10,10,\"f1.ttf\",0,48,48,\"ABC\"\r\n"
                             "PRINT 1,1\r\n"));

        QCOMPARE(s.f.ui.boxes.size(), size_t(1));
        QCOMPARE(s.f.ui.boxes[0].text, text(s.f, "SendOkTip"));

        s.f.ui.answers = {true};
        // boxes still holds the SendOkTip box from the print, so the delete question is the second
        // entry.
        child(&w, "btnDeleteAllFont")->click();
        QVERIFY(waitActions(w, 4));
        QCOMPARE(list->topLevelItemCount(), 0);
        QCOMPARE(s.sim.value("fonts").value_or("?"), std::string());
        // With everything deleted, the free space returns to the full 4,194,304 bytes.
        QVERIFY(child<QLabel>(&w, "lblSpace_Font")->text().contains("4,194,304"));
        QCOMPARE(s.f.ui.boxes.size(), size_t(2));
        QCOMPARE(s.f.ui.boxes[1].kind, std::string("ask"));
        QVERIFY(s.quiet());
    }

    // The font window is checked with transfersDone and state() rather than waitActions.
    void aFontGoesInWithItsProgress() {
        Setup s("KD-200", sim::Profile::keyValueLabel());
        s.checkPrinter(functions::DeviceAction::FontDownload);
        gui::FontDownloadWindow w(s.ctx(), s.transport(), s.worker());
        w.show();
        // Each byte is i * 7 cut to a char, so the data includes zero bytes and wraps around; i =
        // 37 gives 259, which is stored as 3. The spooled file must match byte for byte.
        std::string font(3000, '\0');
        for (std::size_t i = 0; i < font.size(); ++i)
            font[i] = static_cast<char>(i * 7);
        w.chooseFile(QString::fromStdString(s.files.write("u.fnt", font)));
        child<QComboBox>(&w, "cmbFontID")->setCurrentIndex(1);  // BIG5
        child(&w, "btnDownload")->click();
        // While sending, the button shows the other caption. Clicking it in that state is what
        // stops a transfer later in the file.
        QCOMPARE(child(&w, "btnDownload")->text().toStdString(),
                 text(s.f, "FormDownloadFont_btnDownload1"));
        QTRY_VERIFY_WITH_TIMEOUT(w.transfersDone() == 1, kWait);
        QCOMPARE(w.state(), downloads::DownloadState::Idle);
        QCOMPARE(child(&w, "btnDownload")->text().toStdString(),
                 text(s.f, "FormDownloadFont_btnDownload"));
        QCOMPARE(child<QProgressBar>(&w, "proDLFont")->value(), 3);
        // 3000 bytes are reported as "3 KB" both sent and in total.
        QCOMPARE(child<QLabel>(&w, "lblProgressInfo")->text(), QString("Sent 3 KB of 3 KB"));
        QCOMPARE(s.f.ui.boxes.size(), size_t(1));
        QCOMPARE(s.f.ui.boxes[0].text, text(s.f, "_DownloadSuccess"));
        QCOMPARE(s.sim.spooledFiles().size(), size_t(1));
        QCOMPARE(vexa::test::readFile(s.sim.spooledFiles()[0]), font);
        QVERIFY(s.quiet());
        // The chooser's limit.
        const std::string big = s.files.write("big.fnt", "");
        // A file of 3133441 bytes is refused by the chooser with the too-big message, and the
        // earlier choice, u.fnt, stays in the file box.
        std::filesystem::resize_file(big, 3133441);
        w.chooseFile(QString::fromStdString(big));
        QCOMPARE(s.f.ui.boxes.back().text, text(s.f, "_Err_FileToBig"));
        QVERIFY(child<QLineEdit>(&w, "txtFileName")->text().endsWith("u.fnt"));
    }

    void everyFaultShowsItsMessageWithThePortClosedAndTheWindowUsable() {
        Setup s("KD-200", sim::Profile::keyValueLabel());
        s.checkPrinter(functions::DeviceAction::FileManagement);
        const std::string font = s.files.write("font.bin", std::string(2500, 'F'));
        const std::string logo = s.picture("wide.png", 300, 50);  // 2132 bytes: 3 packets
        const std::string lib = s.files.write("lib.ttf", std::string(2500, 'L'));

        // Each fault must raise exactly one error box with the checksum text or the window's own
        // I/O key, and must leave the worker idle and the port closed. Boxes and faults are then
        // cleared so the next case starts clean.
        auto expectFault = [&](const FaultCase& c, const char* ioKey, const std::string& what) {
            const std::string label = what + ", " + c.fault;
            QVERIFY2(s.f.ui.boxes.size() == 1, label.c_str());
            QVERIFY2(s.f.ui.boxes[0].kind == "error", label.c_str());
            QVERIFY2(s.f.ui.boxes[0].text == text(s.f, c.checksum ? "_Err_CheckSum" : ioKey),
                     (label + ": " + s.f.ui.boxes[0].text).c_str());
            QVERIFY2(s.quiet(), label.c_str());
            s.f.ui.boxes.clear();
            s.sim.clearFaults();
        };

        {
            gui::FontDownloadWindow w(s.ctx(), s.transport(), s.worker());
            w.show();
            w.chooseFile(QString::fromStdString(font));
            int done = 0;
            // done counts transfers, failed ones included. After a fault the window stays Halted
            // with the stop caption until the button is pressed once more, which only returns it
            // to Idle.
            for (const FaultCase& c : kFaults) {
                s.sim.injectFault(sim::Fault::parse(c.fault));
                child(&w, "btnDownload")->click();
                ++done;
                QTRY_VERIFY_WITH_TIMEOUT(w.transfersDone() == done, kWait);
                expectFault(c, "FormDownloadFont_ErrIO", "font");
                // Halted: the stop caption stays until it is pressed.
                QCOMPARE(w.state(), downloads::DownloadState::Halted);
                child(&w, "btnDownload")->click();
                QCOMPARE(w.state(), downloads::DownloadState::Idle);
            }
            // After all six faults, a transfer with no fault injected still succeeds from the same
            // window.
            child(&w, "btnDownload")->click();
            ++done;
            QTRY_VERIFY_WITH_TIMEOUT(w.transfersDone() == done, kWait);
            QCOMPARE(s.f.ui.boxes.back().text, text(s.f, "_DownloadSuccess"));
            s.f.ui.boxes.clear();
        }
        {
            gui::StoredPicturesWindow w(s.ctx(), s.transport(), s.worker());
            w.show();
            // done starts at 1 for the space query made on opening. Each round then adds two
            // actions: the failed download and the list refresh that follows.
            int done = 1;
            QVERIFY(waitActions(w, done));
            w.chooseFile(QString::fromStdString(logo));
            for (const FaultCase& c : kFaults) {
                s.sim.injectFault(sim::Fault::parse(c.fault));
                child(&w, "btnDLFile")->click();
                QVERIFY(waitActions(w, ++done));
                expectFault(c, "FormGDL_ErrIO", "picture");
                QCOMPARE(w.downloadState(), gui::StoredPicturesWindow::DownloadState::Halted);
                QCOMPARE(s.sim.value("bitmaps").value_or("?"), std::string());
                child(&w, "btnDLFile")->click();  // only restores the caption
                QCOMPARE(child(&w, "btnDLFile")->text().toStdString(), text(s.f, "msgDL"));
                child(&w, "btnGetAllImage")->click();  // the window still works
                QVERIFY(waitActions(w, ++done));
                QVERIFY(s.f.ui.boxes.empty());
            }
        }
        {
            // Unlike the font window, the library window exposes only its caption, so the halted
            // state is read as the cancel caption staying until the button is pressed.
            gui::FontLibraryWindow w(s.ctx(), s.transport(), s.worker());
            w.show();
            int done = 1;
            QVERIFY(waitActions(w, done));
            w.chooseFile(QString::fromStdString(lib));
            for (const FaultCase& c : kFaults) {
                s.sim.injectFault(sim::Fault::parse(c.fault));
                child(&w, "btnDLFont")->click();
                QVERIFY(waitActions(w, ++done));
                expectFault(c, "FormGDL_ErrIO", "font library");
                QVERIFY(w.downloadCaptionIsCancel());
                child(&w, "btnDLFont")->click();
                QVERIFY(!w.downloadCaptionIsCancel());
                QCOMPARE(s.sim.value("fonts").value_or("?"), std::string());
            }
            child(&w, "btnDLFont")->click();
            QVERIFY(waitActions(w, ++done));
            QCOMPARE(s.f.ui.boxes.back().text, text(s.f, "_DownloadSuccess"));
            // The fonts value was checked empty after every fault, so the single row is the final
            // successful download.
            QCOMPARE(child<QTreeWidget>(&w, "lvFonts")->topLevelItemCount(), 1);
        }
    }

    void aListThePrinterDidNotGiveIsSaidAndTheRowsStay() {
        // A silent printer's "list" showed an empty list: nothing stored.
        Setup s("KD-200", sim::Profile::keyValueLabel());
        s.checkPrinter(functions::DeviceAction::FileManagement);
        // Two stored entries, so that the later failed list query has rows that could be wrongly
        // cleared.
        s.sim.setValue("bitmaps", "E_logo.GRF,R_tmp.GRF");
        gui::StoredPicturesWindow w(s.ctx(), s.transport(), s.worker());
        w.show();
        QVERIFY(waitActions(w, 1));  // the space query
        auto* list = child<QTreeWidget>(&w, "lvFonts");
        child(&w, "btnGetAllImage")->click();
        QVERIFY(waitActions(w, 2));
        QCOMPARE(list->topLevelItemCount(), 2);

        sim::Fault silent = sim::Fault::parse("no-reply@getval");
        // once = false makes every getval go unanswered, not only the first one.
        silent.once = false;
        s.sim.injectFault(silent);
        child(&w, "btnGetAllImage")->click();
        QVERIFY(waitActions(w, 3));
        QCOMPARE(s.f.ui.boxes.size(), std::size_t{1});
        QCOMPARE(s.f.ui.boxes.back().text, text(s.f, "_Err_ListNoAnswer"));
        // The failed query reports that no list came back and keeps both earlier rows.
        QCOMPARE(list->topLevelItemCount(), 2);
        QVERIFY(s.quiet());
        s.f.ui.boxes.clear();

        // Nothing stored: an empty list, read as such.
        s.sim.clearFaults();
        // An empty value is a real answer, so it clears the list without any box.
        s.sim.setValue("bitmaps", "");
        child(&w, "btnGetAllImage")->click();
        QVERIFY(waitActions(w, 4));
        QCOMPARE(list->topLevelItemCount(), 0);
        QVERIFY(s.f.ui.boxes.empty());
    }

    void aStopEndsTheTransferBetweenTwoPackets() {
        Setup s("KD-200", sim::Profile::keyValueLabel());
        s.checkPrinter(functions::DeviceAction::FileManagement);
        // The picture is large enough that the stop lands while packets are still to come.
        const std::string logo = s.picture("big.png", 800, 240);  // 24004 bytes: 24 packets
        gui::StoredPicturesWindow w(s.ctx(), s.transport(), s.worker());
        w.show();
        QVERIFY(waitActions(w, 1));
        w.chooseFile(QString::fromStdString(logo));
        auto* bar = child<QProgressBar>(&w, "ProgressBar2");
        child(&w, "btnDLFile")->click();
        // Waits until the progress bar shows at least two packets; the second click then stops the
        // transfer.
        QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible() && bar->value() >= 2, kWait);
        child(&w, "btnDLFile")->click();
        QCOMPARE(child(&w, "btnDLFile")->text().toStdString(), text(s.f, "msgDL"));
        QVERIFY(!bar->isVisible());
        QVERIFY2(!child(&w, "btnDLFile")->isEnabled(), "until the packet in flight is answered");
        QVERIFY(waitActions(w, 2));
        QVERIFY(s.f.ui.boxes.empty());
        QVERIFY(s.quiet());
        std::size_t packets = 0;
        for (const auto& r : s.sim.requests())
            packets += r.name == "download_packet";
        // At least the two counted packets went out, and the stop cut the transfer short of all
        // 24. The exact number depends on timing, so only the range is checked.
        QVERIFY2(packets >= 2 && packets < 24, std::to_string(packets).c_str());
        QCOMPARE(s.sim.value("bitmaps").value_or("?"), std::string());
        child(&w, "btnGetAllImage")->click();  // the next action opens a new connection
        QVERIFY(waitActions(w, 3));
        QVERIFY(s.f.ui.boxes.empty());

        // Closing the font window while it sends also stops at the next packet.
        gui::FontDownloadWindow* font =
            new gui::FontDownloadWindow(s.ctx(), s.transport(), s.worker());
        font->show();
        font->chooseFile(QString::fromStdString(s.files.write("u.fnt", std::string(40000, 'u'))));
        child(font, "btnDownload")->click();
        QTRY_VERIFY_WITH_TIMEOUT(child<QProgressBar>(font, "proDLFont")->value() >= 1, kWait);
        delete font;
        QTRY_VERIFY_WITH_TIMEOUT(s.quiet(), kWait);
        QVERIFY(s.f.ui.boxes.empty());
    }

    // Delete one and delete all ask first, naming the printer and what goes;
    // Cancel opens no connection; after a delete nothing is selected.
    void deletesAskFirstAndLeaveNothingSelected_data() {
        QTest::addColumn<bool>("pictures");
        QTest::newRow("pictures") << true;
        QTest::newRow("font libraries") << false;
    }
    void deletesAskFirstAndLeaveNothingSelected() {
        QFETCH(bool, pictures);
        Setup s("KD-200", sim::Profile::keyValueLabel());
        s.checkPrinter(pictures ? functions::DeviceAction::FileManagement
                                : functions::DeviceAction::FontManagement);
        // Both windows are driven through the StoredFilesWindow base, so one test body covers
        // pictures and font libraries.
        std::unique_ptr<gui::StoredFilesWindow> w;
        if (pictures)
            w = std::make_unique<gui::StoredPicturesWindow>(s.ctx(), s.transport(), s.worker());
        else
            w = std::make_unique<gui::FontLibraryWindow>(s.ctx(), s.transport(), s.worker());
        const char* one = pictures ? "btnDelCurImage" : "btnDeleteCurFont";
        const char* all = pictures ? "btnDelAllImage" : "btnDeleteAllFont";
        const char* download = pictures ? "btnDLFile" : "btnDLFont";
        w->show();
        int done = 1;
        QVERIFY(waitActions(*w, done));
        // Stores a, b and c one at a time, each download adding one finished action.
        for (const char* name : {"a", "b", "c"}) {
            const std::string path = pictures
                                         ? s.picture((name + std::string(".png")).c_str(), 8, 8)
                                         : s.files.write(name + std::string(".ttf"), "TT");
            w->chooseFile(QString::fromStdString(path));
            child(w.get(), download)->click();
            QVERIFY(waitActions(*w, ++done));
        }
        auto* list = child<QTreeWidget>(w.get(), "lvFonts");
        QCOMPARE(list->topLevelItemCount(), 3);
        // The first and second rows' names are kept. Delete-one must name the selected first row,
        // while delete-all's question is checked for the second name, a row that is not selected.
        const std::string first = list->topLevelItem(0)->text(1).toStdString();
        const std::string second = list->topLevelItem(1)->text(1).toStdString();
        const std::string port = s.port;

        struct Step {
            const char* button;
            bool answer;
            int rowsAfter;
        };
        // Each step pairs a button with the answer it gets and the rows expected after it: cancel
        // one keeps 3, OK one leaves 2, cancel all keeps 2, OK all leaves 0.
        const Step steps[] = {{one, false, 3}, {one, true, 2}, {all, false, 2}, {all, true, 0}};
        for (const Step& step : steps) {
            const std::string label = std::string(step.button) + (step.answer ? " OK" : " Cancel");
            if (list->topLevelItemCount() > 0)
                list->setCurrentItem(list->topLevelItem(0));
            s.f.ui.boxes.clear();
            s.f.ui.answers = {step.answer};
            // The connection count is taken before the click, so a cancelled delete can be shown
            // to have opened no connection.
            const int connections = s.sim.connectionCount();
            child(w.get(), step.button)->click();
            QVERIFY2(!s.f.ui.boxes.empty() && s.f.ui.boxes[0].kind == "ask", label.c_str());
            const std::string& question = s.f.ui.boxes[0].text;
            // The printer, and what goes by name.
            QVERIFY2(question.find("KD-200") != std::string::npos &&
                         question.find(port) != std::string::npos,
                     (label + ": " + question).c_str());
            const bool deletesAll = step.button == all;
            QVERIFY2(question.find(deletesAll ? second : first) != std::string::npos,
                     (label + ": " + question).c_str());
            if (step.answer) {
                QVERIFY(waitActions(*w, ++done));
            } else {
                // Gives a wrongly started action 50 ms to show up as working or as a new
                // connection.
                QTest::qWait(50);
                QVERIFY2(!w->working(), label.c_str());
                QVERIFY2(s.sim.connectionCount() == connections, "Cancel opens no connection");
            }
            QVERIFY2(list->topLevelItemCount() == step.rowsAfter, label.c_str());
            if (step.answer && step.button == one) {
                // The next row is not chosen for the user: a second click
                // deletes nothing.
                QVERIFY2(list->selectedItems().isEmpty(), label.c_str());
                s.f.ui.boxes.clear();
                child(w.get(), one)->click();
                // The second click asks nothing in either window, but the pictures window still
                // finishes one action while the font library window finishes none, so done grows
                // only for pictures.
                QVERIFY(waitActions(*w, pictures ? ++done : done));
                for (const auto& box : s.f.ui.boxes)
                    QVERIFY2(box.kind != "ask", box.text.c_str());
                QVERIFY2(list->topLevelItemCount() == step.rowsAfter, label.c_str());
            }
        }
        QCOMPARE(s.sim.value(pictures ? "bitmaps" : "fonts").value_or("?"), std::string());
        QVERIFY(s.quiet());
    }

    // Closing a download window mid-transfer asks whether to stop it and
    // says what is left on the printer; Cancel lets the transfer go on.
    void closingMidTransferAsksFirst() {
        Setup s("KD-200", sim::Profile::keyValueLabel());
        s.checkPrinter(functions::DeviceAction::FileManagement);
        const std::string logo = s.picture("big.png", 800, 240);  // 24 packets
        gui::StoredPicturesWindow w(s.ctx(), s.transport(), s.worker());
        w.show();
        QVERIFY(waitActions(w, 1));
        w.chooseFile(QString::fromStdString(logo));
        auto* bar = child<QProgressBar>(&w, "ProgressBar2");
        child(&w, "btnDLFile")->click();
        QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible() && bar->value() >= 1, kWait);
        s.f.ui.boxes.clear();
        // false answers the close question with Cancel: the window must stay open with the
        // transfer still running.
        s.f.ui.answers = {false};
        w.close();
        QCOMPARE(s.f.ui.boxes.size(), size_t(1));
        QCOMPARE(s.f.ui.boxes[0].kind, std::string("ask"));
        const std::string question = s.f.ui.boxes[0].text;
        // The question names the picture file, the printer's port and the number 24, set off by
        // spaces; this picture takes 24 packets.
        QVERIFY2(question.find("big.png") != std::string::npos &&
                     question.find(s.port) != std::string::npos &&
                     question.find(" 24 ") != std::string::npos,
                 question.c_str());
        QVERIFY(w.isVisible());
        QVERIFY(w.downloadCaptionIsCancel());
        const int sent = bar->value();
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() > sent, kWait);  // it goes on

        s.f.ui.answers = {true};
        // This time the answer is OK. The window hides at once and the transfer is stopped, which
        // counts as the window's second action; nothing is left stored.
        w.close();
        QVERIFY(!w.isVisible());
        QVERIFY(waitActions(w, 2));
        QTRY_VERIFY_WITH_TIMEOUT(s.quiet(), kWait);
        QCOMPARE(s.sim.value("bitmaps").value_or("?"), std::string());
        // Closing when nothing runs asks nothing.
        w.show();
        QVERIFY(waitActions(w, 3));
        s.f.ui.boxes.clear();
        w.close();
        QVERIFY(s.f.ui.boxes.empty());
    }

    // An empty file box says that no file was chosen, in every download window.
    void anEmptyFileBoxSaysNoFileWasChosen() {
        Setup s("KD-200", sim::Profile::keyValueLabel());
        s.checkPrinter(functions::DeviceAction::FileManagement);
        gui::FontDownloadWindow font(s.ctx(), s.transport(), s.worker());
        gui::StoredPicturesWindow pictures(s.ctx(), s.transport(), s.worker());
        gui::FontLibraryWindow libraries(s.ctx(), s.transport(), s.worker());
        // Each download window is paired with its download button, and the same empty-box check
        // runs on each in turn.
        const std::pair<QWidget*, const char*> cases[] = {
            {&font, "btnDownload"}, {&pictures, "btnDLFile"}, {&libraries, "btnDLFont"}};
        for (const auto& [w, button] : cases) {
            w->show();
            s.f.settle();
            s.f.ui.boxes.clear();
            child(w, button)->click();
            s.f.settle();
            QVERIFY2(s.f.ui.boxes.size() == 1, button);
            QCOMPARE(s.f.ui.boxes[0].kind, std::string("error"));
            QCOMPARE(s.f.ui.boxes[0].text, text(s.f, "_Err_NoFileChosen"));
            // The caption is still set after the error, so the failed click left the button
            // usable.
            QVERIFY2(!child(w, button)->text().isEmpty(), button);
            w->hide();
        }
        QVERIFY(s.quiet());
    }
};

QTEST_MAIN(DownloadsTest)
#include "tst_downloads.moc"
