// The main window: start-up, the function grid, the printer list and the
// interface language.
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

#include <filesystem>

#include "app/profile.h"
#include "catalogue/catalogue.h"
#include "device/printer_dialog.h"
#include "gui_fixture.h"
#include "lang/language.h"
#include "main/main_window.h"

using namespace vexa;
using vexa::gui::test::GuiFixture;
using vexa::gui::test::placedButtons;

namespace {

// Shorthand for the application's main window. Every test calls it only after f.start(), once the
// fixture's app has built the window.
gui::MainWindow* mainOf(GuiFixture& f) {
    return f.app().mainWindow();
}

// Finds the printer list by object name and type. findChild returns null when nothing matches, so
// a renamed widget fails at the first use of the result.
QTreeWidget* listOf(GuiFixture& f) {
    return mainOf(f)->findChild<QTreeWidget*>("lvPrinterList");
}

// Looks up a push button by object name anywhere under w, since findChild searches recursively by
// default.
QPushButton* button(QWidget* w, const char* name) {
    return w->findChild<QPushButton*>(name);
}

}  // namespace

// Qt Test runs each private slot as one test case. A slot ending in _data supplies the rows for
// the slot of the same name without that suffix. Every test makes its own GuiFixture, writes data
// files through it, calls start(), then inspects widgets and the app context.
class MainWindowTest : public QObject {
    Q_OBJECT
  private slots:
    // Two rows, so the start-up test runs once without the optional libraries and once with them
    // installed.
    void startsWithAndWithoutTheOptionalLibraries_data() {
        QTest::addColumn<bool>("libraries");
        QTest::newRow("without") << false;
        QTest::newRow("with") << true;
    }
    // The loaded() flags of the command and language libraries must match whether
    // installOptionalLibraries() ran. The other checks must hold either way: one list row, the
    // current model taken from that single line, and no message box.
    void startsWithAndWithoutTheOptionalLibraries() {
        QFETCH(bool, libraries);
        GuiFixture f;
        if (libraries)
            f.installOptionalLibraries();
        // The printer list holds one line per printer, with fields model|port type|port|notes and
        // CRLF line ends. This line's notes field is "desk".
        f.writePrinterList("ZR-B400|USB|USB|desk\r\n");
        f.start();
        QCOMPARE(f.app().context().cmds.loaded(), libraries);
        QCOMPARE(f.app().context().lang.loaded(), libraries);
        QVERIFY(mainOf(f)->windowTitle().contains("Vexa"));
        // Both rows expect the English caption, so the absence of the language library does not
        // change this button's text.
        QCOMPARE(button(mainOf(f), "btnQuit")->text(), QString("Exit"));
        QCOMPARE(listOf(f)->topLevelItemCount(), 1);
        QCOMPARE(f.app().context().printer.currentModel, std::string("ZR-B400"));
        // f.ui.boxes records every message box the fixture intercepted, so an empty vector means
        // start-up raised none.
        QVERIFY(f.ui.boxes.empty());
        QVERIFY(!mainOf(f)->windowIcon().availableSizes().isEmpty());  // icons/icon.ico
    }

    // The capability line names the grid's model between commas, and this gives the grid seven
    // buttons. With two buttons per row, seven make four rows, and the seventh sits alone in the
    // left column.
    void sevenButtonsMakeFourRowsWithTheLastOnTheLeft() {
        GuiFixture f;
        f.setCapabilities("IsbtnModel=,GRIDSEVEN,\r\n");
        f.writePrinterList("GRIDSEVEN|USB|USB|\r\n");
        f.start();
        const auto names = placedButtons(mainOf(f));
        QCOMPARE(int(names.size()), 7);
        QCOMPARE(mainOf(f)->visibleButtonCount(), 7);
        QPushButton* last = button(mainOf(f), names.back().c_str());
        QCOMPARE(last->objectName(), QString("btnModelTest"));
        // The left column starts at x = 33, and the second column at 33*2 + width, as the next
        // test shows.
        QCOMPARE(last->x(), 33);
        // Rows are spaced by the button height plus 19, starting at 25. With a 40 px button, row 3
        // is at 3*59+25 = 202.
        QCOMPARE(last->y(), 3 * (last->height() + 19) + 25);
        auto* grid = mainOf(f)->findChild<QGroupBox*>("gpbFunction");
        // The grid box holds four rows plus 30 px of frame. With 40 px buttons that is 4*59+30 =
        // 266.
        QCOMPARE(grid->height(), 4 * (last->height() + 19) + 30);
    }

    // Developer mode raises prompts, and defaultAnswer answers all of them OK so that the mode
    // turns on.
    void developerModePlacesAdvancedSettingsTwice() {
        GuiFixture f;
        f.enableDeveloperMode();
        f.ui.defaultAnswer = true;  // both developer prompts: OK
        f.setCapabilities("FTN_AdvancedSettings_0=,GRIDDEV,\r\n");
        f.writePrinterList("GRIDDEV|USB|USB|\r\n");
        f.start();
        QVERIFY(f.app().context().developer.on());
        // With developer mode on, the key bank is expected to be 0.
        QCOMPARE(f.app().context().keyBank, std::uint8_t(0));
        // Six ordinary buttons, then the advanced settings twice: the second
        // placement wins its position, and the grid counts both cells.
        QCOMPARE(mainOf(f)->visibleButtonCount(), 8);
        QPushButton* adv = button(mainOf(f), "btnAdvancedSettings");
        QVERIFY(!adv->isHidden());
        // Cell 7 of eight is row 3, right column: x = 33*2 + width and y = 3*(height+19) + 25.
        QCOMPARE(adv->x(), 33 * 2 + adv->width());
        QCOMPARE(adv->y(), 3 * (adv->height() + 19) + 25);
        // The extra button is shown only in this developer set-up. The other tests never check it.
        QVERIFY(!button(mainOf(f), "btnMore")->isHidden());
    }

    // Row 0 is USB, and rows 1 and 2 are COM ports, one given as a device path and one as a port
    // name. The firmware button must be shown for USB and hidden for both serial forms.
    void aSerialPortHidesTheFirmwareButton() {
        GuiFixture f;
        f.writePrinterList(
            "ZR-B400|USB|USB|\r\nZR-B400|COM|/dev/ttyUSB0,BAUDRATE_9600|\r\n"
            "ZR-B400|COM|COM1,BAUDRATE_9600|\r\n");
        f.start();
        QVERIFY(!button(mainOf(f), "btnDFU")->isHidden());
        for (int row : {1, 2}) {
            // loadPrinterList(row) selects that row and rebuilds the window for it. settle() lets
            // the queued work finish before the check.
            mainOf(f)->loadPrinterList(row);
            f.settle();
            QVERIFY2(button(mainOf(f), "btnDFU")->isHidden(), "serial port");
        }
    }

    // A USB port string that names one printer and the longest bottom
    // button caption (Russian) are shown whole.
    void longPortStringsAndCaptionsAreNotCut() {
        // Starting with "-RU" selects the language with the longest bottom captions. Each cell
        // must be at least its text's advance plus 4 px of padding. The column widths must also
        // sum to no more than the viewport, so nothing scrolls sideways.
        GuiFixture f;
        f.writePrinterList(
            "ZR-B400|USB|USB,VID_5E10&PID_0A01,A1B2C3|Line 1\r\n"
            "LN-J63S|COM|/dev/ttyUSB0,BAUDRATE_115200|Bench\r\n");
        f.start({"-RU"});
        auto* list = listOf(f);
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            for (int c = 0; c < 4; ++c) {
                const QString text = list->topLevelItem(row)->text(c);
                QVERIFY2(list->columnWidth(c) >= list->fontMetrics().horizontalAdvance(text) + 4,
                         qPrintable(text));
            }
        int right = 0;
        for (int c = 0; c < 4; ++c)
            right += list->columnWidth(c);
        QVERIFY(right <= list->viewport()->width());
        for (const char* name : {"btnDFU", "btnQuit"}) {
            QPushButton* b = button(mainOf(f), name);
            // A button narrower than its sizeHint would cut its caption.
            QVERIFY2(b->width() >= b->sizeHint().width(), name);
        }
    }

    void printerListRowsAndSelection() {
        GuiFixture f;
        // The first line has only three fields, so the test accepts a line with no notes field.
        f.writePrinterList("ZR-B400|USB|USB\r\nP47|NET|NET,127.0.0.1|front\r\n");
        f.start();
        QTreeWidget* list = listOf(f);
        // The missing fourth field shows as an empty notes cell rather than dropping the row.
        QCOMPARE(list->topLevelItem(0)->text(3), QString());  // three fields
        QCOMPARE(list->topLevelItem(1)->text(2), QString("NET,127.0.0.1"));
        // With two rows, deleting is allowed.
        QVERIFY(button(mainOf(f), "btnDeletePrinter")->isEnabled());

        // A click on a row selects it; a click below the last row keeps it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->topLevelItem(1)).center());
        f.settle();
        QCOMPARE(mainOf(f)->selectedRowIndex(), 1);
        QCOMPARE(f.app().context().printer.currentModel, std::string("P47"));
        // The spy is created after the first click, so it counts only selections made by the click
        // below the rows.
        QSignalSpy selections(mainOf(f), &gui::MainWindow::selectionDone);
        // The point is 20 px in and 4 px above the viewport's bottom. This lies below both rows as
        // long as the viewport is taller than two rows.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          QPoint(20, list->viewport()->height() - 4));
        f.settle();
        QCOMPARE(mainOf(f)->selectedRowIndex(), 1);
        QCOMPARE(list->currentItem(), list->topLevelItem(1));
        // The click below the rows leaves the selection as it was, so no new selection is reported
        // and the grid is not rebuilt.
        QCOMPARE(selections.count(), 0);  // no new selection, no grid rebuild
    }

    void deletingTheLastRowSelectsTheNewLastAndOneRowDisablesDelete() {
        GuiFixture f;
        f.writePrinterList("ZR-B400|USB|USB|\r\nP47|USB|USB|\r\nLN-J63S|USB|USB|\r\n");
        f.start();
        // Selects the last of three rows before deleting.
        mainOf(f)->loadPrinterList(2);
        f.settle();
        // answers is a queue of replies. The single false answers the delete confirmation with
        // Cancel.
        f.ui.answers = {false};  // Cancel: nothing happens
        button(mainOf(f), "btnDeletePrinter")->click();
        f.settle();
        QCOMPARE(listOf(f)->topLevelItemCount(), 3);
        // Two OK answers are queued for the questions the deletion raises.
        f.ui.answers = {true, true};
        button(mainOf(f), "btnDeletePrinter")->click();
        f.settle();
        QCOMPARE(listOf(f)->topLevelItemCount(), 2);
        // Deleting the last row (index 2) selects the new last row, index 1, and makes its model
        // current.
        QCOMPARE(mainOf(f)->selectedRowIndex(), 1);
        QCOMPARE(f.app().context().printer.currentModel, std::string("P47"));
        button(mainOf(f), "btnDeletePrinter")->click();
        f.settle();
        QCOMPARE(listOf(f)->topLevelItemCount(), 1);
        // With one row left, deleting is disabled.
        QVERIFY(!button(mainOf(f), "btnDeletePrinter")->isEnabled());
        // The saved file is expected to start with an empty CRLF line before the remaining
        // printer's line.
        QCOMPARE(QString::fromStdString(vexa::test::readFile(f.filesDir() + "PrinterList.txt")),
                 QString("\r\nZR-B400|USB|USB|\r\n"));
    }

    // An empty list file is turned into one USB line at start, and a single row cannot be deleted.
    void addingAPrinterThroughTheDialogEnablesDelete() {
        GuiFixture f;
        f.writePrinterList("");
        f.start();
        // An empty list becomes one USB line for the first model.
        QCOMPARE(listOf(f)->topLevelItemCount(), 1);
        QCOMPARE(listOf(f)->topLevelItem(0)->text(1), QString("USB"));
        QVERIFY(!button(mainOf(f), "btnDeletePrinter")->isEnabled());

        auto* dialog = mainOf(f)->printerDialog();
        // The dialog runs modally once the Add button opens it. A zero timer queued before the
        // click fires inside the dialog's own event loop, where it fills the fields and presses
        // OK.
        QTimer::singleShot(0, [&] {
            dialog->findChild<QComboBox*>("cmbPortType")->setCurrentText("NET");
            dialog->findChild<QLineEdit*>("txtIPAddress")->setText("127.0.0.1:9101");
            dialog->findChild<QLineEdit*>("edtNotes")->setText("lab");
            dialog->btnOKClick();
        });
        button(mainOf(f), "btnAddPrinter")->click();
        f.settle();
        QCOMPARE(listOf(f)->topLevelItemCount(), 2);
        QCOMPARE(listOf(f)->topLevelItem(1)->text(2), QString("NET,127.0.0.1:9101"));
        // The added printer becomes row 1 and is selected, and two rows make deleting possible
        // again.
        QCOMPARE(mainOf(f)->selectedRowIndex(), 1);
        QVERIFY(button(mainOf(f), "btnDeletePrinter")->isEnabled());
    }

    // '|' separates fields in the list file, so a note containing it would split the line into
    // extra fields. OK must refuse it and show one error box. The dialog must stay open, and the
    // file must stay byte for byte as it was.
    void aNoteThatWouldBreakTheFileIsRefused() {
        GuiFixture f;
        f.writePrinterList("ZR-B400|USB|USB|\r\n");
        f.start();
        const std::string before = vexa::test::readFile(f.filesDir() + "PrinterList.txt");
        auto* dialog = mainOf(f)->printerDialog();
        bool stillOpen = false;
        QTimer::singleShot(0, [&] {
            dialog->findChild<QLineEdit*>("edtNotes")->setText("a|b");
            dialog->btnOKClick();
            // The visibility is read right after OK, before reject(). reject() closes the dialog
            // so that the Modify click returns.
            stillOpen = dialog->isVisible();
            dialog->reject();
        });
        button(mainOf(f), "btnModifyPrinter")->click();
        f.settle();
        QVERIFY(stillOpen);
        QVERIFY(!dialog->saved());
        QCOMPARE(f.ui.boxes.size(), size_t(1));
        QCOMPARE(f.ui.boxes[0].kind, std::string("error"));
        QVERIFY(!f.ui.boxes[0].text.empty());
        QCOMPARE(vexa::test::readFile(f.filesDir() + "PrinterList.txt"), before);
    }

    // A list whose lines the program cannot show is not made anew at start:
    // it stays byte for byte, and the start-up box says why no row shows.
    void aListOfLinesThatCannotBeShownSurvivesTheStart() {
        GuiFixture f;
        const std::string garbage = "Z\xFF\xFEgarbage\r\nhalf|line\r\n\x81\r\n";
        f.writePrinterList(garbage);
        f.start();
        f.settle();
        // None of the lines is shown, and with no row there is nothing to delete.
        QCOMPARE(listOf(f)->topLevelItemCount(), 0);
        QVERIFY(!button(mainOf(f), "btnDeletePrinter")->isEnabled());
        QCOMPARE(vexa::test::readFile(f.filesDir() + "PrinterList.txt"), garbage);
        QCOMPARE(f.ui.boxes.size(), size_t(1));
        const std::string& box = f.ui.boxes[0].text;
        for (const char* line : {"PrinterList.txt: line 1 is not text in code page 936",
                                 "PrinterList.txt: line 2 is not \"model|port type|port|notes\"",
                                 "PrinterList.txt: line 3 is not text"})
            QVERIFY2(box.find(line) != std::string::npos, box.c_str());
    }

    void aListThatCannotBeReadIsNamedInABoxAndNeverWritten() {
        GuiFixture f;
        // A directory at the list's path makes reading it fail.
        std::filesystem::create_directories(f.filesDir() + "PrinterList.txt");
        f.start();
        f.settle();
        QCOMPARE(listOf(f)->topLevelItemCount(), 0);
        // The directory is still there after start, so the program wrote nothing in its place.
        QVERIFY(std::filesystem::is_directory(f.filesDir() + "PrinterList.txt"));
        QCOMPARE(f.ui.boxes.size(), size_t(1));
        QCOMPARE(f.ui.boxes[0].kind, std::string("error"));
        const std::string& box = f.ui.boxes[0].text;
        // rfind(x, 0) == 0 checks that the box text starts with the translated read-error message.
        QVERIFY2(box.rfind(lang::formText(f.app().context(), "_Err_PrinterListRead"), 0) == 0,
                 box.c_str());
        // After that message comes the full path with the system's error text.
        QVERIFY2(box.find(f.filesDir() + "PrinterList.txt: Is a directory") != std::string::npos,
                 box.c_str());
    }

    void brokenDataFilesAreListedInOneBoxOnceTheWindowIsUp() {
        GuiFixture f;
        // Two data files are broken in different ways: one is removed, and the other gets a
        // section header with no closing "]".
        std::filesystem::remove(f.filesDir() + "PrinterMap.ini");
        f.writeFile("files/ProtocolType.ini", "[Protocol\r\nTSPL=ZR-B400\r\n");
        f.writePrinterList("ZR-B400|USB|USB|\r\n");
        f.start();
        f.settle();
        QVERIFY(mainOf(f)->isVisible());
        QCOMPARE(listOf(f)->topLevelItemCount(), 1);
        // Both problems must appear together in a single error box. The window is already visible
        // and the list still loaded its row.
        QCOMPARE(f.ui.boxes.size(), size_t(1));
        QCOMPARE(f.ui.boxes[0].kind, std::string("error"));
        const std::string& box = f.ui.boxes[0].text;
        for (const std::string& line :
             {f.filesDir() + "PrinterMap.ini is missing",
              f.filesDir() + "ProtocolType.ini has a section header without \"]\" in line 1"})
            QVERIFY2(box.find(line) != std::string::npos, box.c_str());
    }

    // Two printers of one kind on USB: the dialog lists them and the chosen
    // one's port string is saved; a stored printer that is not connected
    // stays chosen.
    void usbPanelListsThePrintersAndFillsThePortString() {
        GuiFixture f;
        // Builds a USB device with the test vendor and product ids, one bus, a port path, a serial
        // and one interface of the printer class.
        auto printer = [](const char* path, const char* serial) {
            device::UsbDeviceInfo d;
            d.vendorId = 0x5E10;
            d.productId = 0x0A01;
            d.bus = 1;
            d.portPath = path;
            d.serial = serial;
            d.interfaces = {{0, 0, device::kUsbPrinterClass, {{0x01, true, 64}}}};
            return d;
        };
        // The mouse copies the printer layout but changes the vendor and gives its interface class
        // 3. The listing must leave it out.
        device::UsbDeviceInfo mouse = printer("1-1", "");
        mouse.vendorId = 0x046D;
        mouse.interfaces[0].interfaceClass = 3;
        f.usbDevices = {mouse, printer("1-2", "AAA"), printer("1-3", "BBB")};
        // The stored port names the third device by its port path only.
        f.writePrinterList("ZR-B400|USB|USB,1-3|\r\n");
        f.start();
        auto* dialog = mainOf(f)->printerDialog();
        auto* combo = dialog->findChild<QComboBox*>("cmbUSBPrinter");
        auto* port = dialog->findChild<QLineEdit*>("txtUSBPort");
        QStringList items;
        QString shown;
        QTimer::singleShot(0, [&] {
            // The USB listing is done on a worker, so settle() inside the dialog's loop waits for
            // it before the combo is read.
            f.settle();  // the listing on the worker
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
            shown = port->text();
            combo->setCurrentIndex(1);
            dialog->btnOKClick();
        });
        button(mainOf(f), "btnModifyPrinter")->click();
        f.settle();
        // Three entries: the mouse is excluded, and the two printers fill indexes 1 and 2. Index 1
        // shows the model, the serial "AAA" and the path "1-2".
        QCOMPARE(items.size(), 3);
        QVERIFY2(
            items[1].contains("ZR-B400") && items[1].contains("AAA") && items[1].contains("1-2"),
            qPrintable(items[1]));
        // The stored string is shown as it was saved, in its port-path form.
        QCOMPARE(shown, QString("USB,1-3"));  // the stored printer, in its own form
        // Choosing index 1 saves the port as vendor and product in hex plus the serial, not the
        // port path.
        QCOMPARE(listOf(f)->topLevelItem(0)->text(2), QString("USB,VID_5E10&PID_0A01,AAA"));

        // Unplugged: the stored printer is still the choice, marked as absent.
        f.usbDevices.clear();
        QTimer::singleShot(0, [&] {
            f.settle();
            items.clear();
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
            shown = port->text();
            dialog->btnOKClick();
        });
        button(mainOf(f), "btnModifyPrinter")->click();
        f.settle();
        // Only two entries are left: the first entry and the stored printer, the latter marked
        // with the translated "absent" text.
        QCOMPARE(items.size(), 2);
        QVERIFY2(items[1].contains(QString::fromStdString(
                     lang::formText(f.app().context(), "FormPrinterManage_cmbUSBPrinter_Absent"))),
                 qPrintable(items[1]));
        // The port string stays as saved, and OK writes it back unchanged.
        QCOMPARE(shown, QString("USB,VID_5E10&PID_0A01,AAA"));
        QCOMPARE(listOf(f)->topLevelItem(0)->text(2), QString("USB,VID_5E10&PID_0A01,AAA"));
    }

    void applyingAndSavingTheInterfaceLanguage() {
        GuiFixture f;
        // The list-file line and this option are the only set-up. The test then requires the
        // language combo to be visible.
        f.setOption("OemCo", "Label_TAGSMITH");
        f.writePrinterList("ZR-B400|USB|USB|\r\n");
        f.start();
        auto* combo = mainOf(f)->findChild<QComboBox*>("cmbToolLang");
        QVERIFY(!combo->isHidden());
        // Item 0 has empty text, and the Chinese entry comes after it.
        QCOMPARE(combo->itemText(0), QString());
        QVERIFY(combo->findText("简体中文") > 0);
        const QString englishQuit = button(mainOf(f), "btnQuit")->text();
        combo->setCurrentText("简体中文");
        // Choosing in the combo changes no caption. Only the apply button switches the language.
        QCOMPARE(button(mainOf(f), "btnQuit")->text(), englishQuit);  // a choice alone: nothing
        button(mainOf(f), "btnSetToolLangOrOther")->click();
        f.settle();
        auto& ctx = f.app().context();
        QCOMPARE(ctx.languageId, std::string("2052"));
        QCOMPARE(button(mainOf(f), "btnQuit")->text(),
                 QString::fromStdString(lang::formText(ctx, "FormMain_Label_btnQuit")));
        QVERIFY(button(mainOf(f), "btnQuit")->text() != englishQuit);
        QCOMPARE(combo->currentText(), QString("简体中文"));
        // The applied id is stored under [SysPm] ToolLang in the file sysPmFile returns.
        QCOMPARE(app::iniRead(lang::sysPmFile(ctx), "SysPm", "ToolLang"), std::string("2052"));
        // Windows opened afterwards show the new language.
        auto* dialog = mainOf(f)->printerDialog();
        // loadTexts re-reads the dialog's captions, so a dialog built before the switch takes the
        // new language.
        dialog->loadTexts();
        QCOMPARE(dialog->windowTitle(),
                 QString::fromStdString(lang::formText(ctx, "FormPrinterManage_CaptionAdd")));

        // A second start applies the saved language.
        GuiFixture g;
        g.setOption("OemCo", "Label_TAGSMITH");
        g.writePrinterList("ZR-B400|USB|USB|\r\n");
        // The second fixture's file is placed under the edition's product code, so that start-up
        // finds the stored language setting.
        g.writeFile(
            "user/" + ctx.catalogue->edition().productCode + "/OcUserData/PrtConfig_SysPm.ini",
            "[SysPm]\r\nToolLang=2052\r\n");
        g.start();
        QCOMPARE(g.app().context().languageId, std::string("2052"));
    }

    void windowGrowsFromItsDesignSizeAndTheNotesColumnStretches() {
        GuiFixture f;
        const QString note = "Label printer at the far end of the packing line, second shelf";
        f.writePrinterList("ZR-B400|NET|NET,192.168.1.100|" + note.toStdString() +
                           "\r\nKD-200|USB|USB|\r\n");
        f.start();
        auto* main = mainOf(f);
        auto* list = listOf(f);
        // minimumSize is the design size, and the window first shows at exactly that size.
        const QSize design = main->minimumSize();
        QCOMPARE(main->size(), design);  // shown as designed
        const int notes = list->columnWidth(3);
        const QRect listAt = list->geometry();
        // Growing by 200x120 must give all of the growth to the list: width to the notes column
        // and height to the rows.
        main->resize(design + QSize(200, 120));
        QApplication::processEvents();
        // The list takes the room: its notes column the width, its rows the height.
        QCOMPARE(list->width(), listAt.width() + 200);
        QCOMPARE(list->height(), listAt.height() + 120);
        QCOMPARE(list->columnWidth(3), notes + 200);
        auto* quit = button(main, "btnQuit");
        // QRect::right() is x + width - 1, so this keeps the quit button 12 px from the central
        // widget's right edge.
        QCOMPARE(quit->geometry().right(), main->centralWidget()->width() - 12 - 1);
        // Another printer with another grid keeps the size the user gave.
        const QSize given = main->size();
        main->loadPrinterList(1);
        f.settle();
        // Switching printers keeps the size the user gave. It grows only if the new design minimum
        // is larger, which is what expandedTo does.
        QCOMPARE(main->size(), given.expandedTo(main->minimumSize()));
        // Never smaller than designed.
        main->resize(100, 100);
        QApplication::processEvents();
        // A resize below the minimum is clamped back to the design size.
        QCOMPARE(main->size(), main->minimumSize());
    }

    // Selecting printers with grids of other heights never shrinks the
    // window the user sized; a bigger grid makes it grow.
    void selectingAPrinterNeverShrinksTheWindow() {
        GuiFixture f;
        // Four capability keys name KD-200 and none name WQ336, so rows 0 and 2 get a bigger grid
        // than row 1.
        f.setCapabilities(
            "IsbtnDLF=,KD-200,\nIsbtnDLFont=,KD-200,\nx1=,KD-200,\n"
            "IsbtnModel=,KD-200,\n");
        f.writePrinterList("KD-200|USB|USB|\r\nWQ336|USB|USB|\r\nKD-200|NET|NET,10.0.0.9|\r\n");
        f.start();
        auto* main = mainOf(f);
        f.settle();
        const int bigGrid = f.app().mainWindow()->visibleButtonCount();
        main->resize(main->size() + QSize(150, 90));
        QApplication::processEvents();
        const QSize given = main->size();
        // The order switches small, big, small, big. The size must never drop below what the user
        // set, and since it already fits the big grid it must end exactly at that size.
        for (int row : {1, 2, 1, 0}) {
            main->loadPrinterList(row);
            f.settle();
            QVERIFY2(main->width() >= given.width() && main->height() >= given.height(),
                     qPrintable(
                         QString("row %1: %2x%3").arg(row).arg(main->width()).arg(main->height())));
        }
        QCOMPARE(main->size(), given);
        QVERIFY(bigGrid > 0);
    }

    // The printer list from the keyboard: the arrows, Home and End select,
    // Delete asks to delete, Enter opens Modify with its own title.
    void thePrinterListWorksFromTheKeyboard() {
        GuiFixture f;
        f.writePrinterList("ZR-B400|USB|USB|\r\nKD-200|NET|NET,10.0.0.7|\r\nWQ336|USB|USB|\r\n");
        f.start();
        f.settle();
        auto* main = mainOf(f);
        auto* list = listOf(f);
        // The window must be active and the list focused for keyClick to reach the list's key
        // handling.
        QApplication::setActiveWindow(main);
        list->setFocus();
        struct Step {
            Qt::Key key;
            int row;
        };
        // Each step is a key and the row it must select: Down goes from 0 to 1, End to 2, Up to 1,
        // Home to 0, and Down back to 1.
        for (const Step step : {Step{Qt::Key_Down, 1}, Step{Qt::Key_End, 2}, Step{Qt::Key_Up, 1},
                                Step{Qt::Key_Home, 0}, Step{Qt::Key_Down, 1}}) {
            QTest::keyClick(list, step.key);
            f.settle();
            QCOMPARE(main->selectedRowIndex(), step.row);
            QVERIFY2(list->hasFocus(), "the list keeps the keyboard after the selection");
        }
        // After the last step row 1 is selected, so its model is the current printer.
        QCOMPARE(f.app().context().printer.currentPrinterName, std::string("KD-200"));

        f.ui.boxes.clear();
        QTest::keyClick(list, Qt::Key_Delete);  // answered Cancel
        // QTRY_COMPARE polls until the question box appears, in case it is raised after the key
        // event returns.
        QTRY_COMPARE(f.ui.boxes.size(), size_t(1));
        QCOMPARE(f.ui.boxes[0].kind, std::string("ask"));
        QCOMPARE(list->topLevelItemCount(), 3);

        QString title, mode;
        QTimer poll;
        // Enter opens a modal dialog that blocks keyClick. This timer, firing every 20 ms, finds
        // the dialog, records its title and mode once, then closes it so that keyClick returns.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog || !dialog->isVisible() || !title.isEmpty())
                return;
            title = dialog->windowTitle();
            mode = QString::fromStdString(main->printerDialog()->mode());
            dialog->close();
        });
        poll.start(20);
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(!title.isEmpty());
        poll.stop();
        QCOMPARE(mode, QString("Modify"));
        const auto& ctx = f.app().context();
        // The Modify title starts with its translated caption and names the selected printer's
        // model and port.
        QVERIFY(title.startsWith(
            QString::fromStdString(lang::formText(ctx, "FormPrinterManage_CaptionModify"))));
        QVERIFY(title.contains("KD-200") && title.contains("NET,10.0.0.7"));
        // The model list is sorted.
        auto* models = main->printerDialog()->findChild<QComboBox*>("cmbPrinterName");
        // Each adjacent pair of models must be in order, compared without regard to case.
        for (int i = 1; i < models->count(); ++i)
            QVERIFY2(QString::compare(models->itemText(i - 1), models->itemText(i),
                                      Qt::CaseInsensitive) <= 0,
                     qPrintable(models->itemText(i)));
    }

    void aCutCellShowsItsWholeTextAsATip() {
        GuiFixture f;
        const QString note = "Label printer at the far end of the packing line, second shelf";
        f.writePrinterList("ZR-B400|NET|NET,192.168.1.100|" + note.toStdString() +
                           "\r\nKD-200|USB|USB|\r\n");
        f.start();
        auto* list = listOf(f);
        // Hides any tip and waits up to 3 s for it to go, so the text of an earlier tip is not
        // read. It then sends a tooltip help event at the cell's centre and returns the shown
        // text, or an empty string if no tip appears.
        auto tipAt = [&](int row, int column) {
            QToolTip::hideText();  // hidden after a short while
            [[maybe_unused]] const bool hidden =
                QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000);
            const QRect cell = list->visualRect(list->model()->index(row, column));
            QHelpEvent help(QEvent::ToolTip, cell.center(),
                            list->viewport()->mapToGlobal(cell.center()));
            QApplication::sendEvent(list->viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        // At the design size the long note does not fit its column, so the tip shows the whole
        // note.
        QCOMPARE(tipAt(0, 3), note);       // cut
        QCOMPARE(tipAt(1, 0), QString());  // "KD-200" fits: no tip
        QCOMPARE(tipAt(1, 1), QString());  // "USB"
    }
};

// QTEST_MAIN creates the application object and runs every test slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
