// The desktop program against the emulated printer over real TCP: the
// connection test of the main window and of the printer dialog.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/device_worker.h"
#include "app/ui_font.h"
#include "device/printer_dialog.h"
#include "gui_fixture.h"
#include "main/main_window.h"
#include "sim/simulator.h"

using namespace vexa;
using vexa::gui::test::GuiFixture;

namespace {

QPushButton* button(QWidget* w, const char* name) {
    return w->findChild<QPushButton*>(name);
}

// A loopback port with nothing listening.
std::uint16_t closedPort() {
    sim::Simulator probe(sim::Profile::tsplLabel());
    const std::uint16_t port = probe.listenTcp("127.0.0.1", 0);
    probe.stop();
    return port;
}

}  // namespace

class EndToEndTest : public QObject {
    Q_OBJECT
  private slots:
    void connectionTestAgainstTheEmulatedPrinter() {
        sim::Simulator printer(sim::Profile::tsplLabel());
        const std::uint16_t port = printer.listenTcp("127.0.0.1", 0);
        printer.start();
        const std::uint16_t dead = closedPort();

        GuiFixture f;
        f.writePrinterList("ZR-B400|NET|NET,127.0.0.1:" + std::to_string(port) +
                           "|sim\r\nZR-B400|NET|NET,127.0.0.1:" + std::to_string(dead) +
                           "|off\r\n");
        f.start();
        auto* main = f.app().mainWindow();
        auto& ctx = f.app().context();

        button(main, "btnConnectTest")->click();
        f.settle();
        QCOMPARE(f.ui.boxes.size(), size_t(1));
        QVERIFY2(f.ui.boxes[0].kind == "info", f.ui.boxes[0].text.c_str());
        QCOMPARE(f.ui.boxes[0].text, ctx.text("_ConnectOK"));
        // The emulator counts the connection when its thread accepts it.
        QTRY_VERIFY_WITH_TIMEOUT(printer.connectionCount() >= 1, 5000);

        main->loadPrinterList(1);
        f.settle();
        f.ui.boxes.clear();
        button(main, "btnConnectTest")->click();
        f.settle();
        QCOMPARE(f.ui.boxes.size(), size_t(1));
        QCOMPARE(f.ui.boxes[0].kind, std::string("error"));
        // The code, and on a second line why, in the language file's words.
        QCOMPARE(f.ui.boxes[0].text, ctx.text("_Err_OpenPort") + ":-4\n" +
                                         gui::textWithDetail(ctx, "_Err_Cause_Refused",
                                                             "127.0.0.1:" + std::to_string(dead)));

        // The dialog tests what it shows, without saving anything.
        const std::string before = vexa::test::readFile(f.filesDir() + "PrinterList.txt");
        auto* dialog = main->printerDialog();
        f.ui.boxes.clear();
        QTimer::singleShot(0, [&] {
            dialog->findChild<QLineEdit*>("txtIPAddress")
                ->setText(QString("127.0.0.1:%1").arg(port));
            dialog->btnConnectTestClick();
            f.app().worker().waitIdle();
            dialog->reject();
        });
        button(main, "btnModifyPrinter")->click();
        f.settle();
        QCOMPARE(f.ui.boxes.size(), size_t(1));
        QCOMPARE(f.ui.boxes[0].text, ctx.text("_ConnectOK"));
        QCOMPARE(vexa::test::readFile(f.filesDir() + "PrinterList.txt"), before);
        printer.stop();
    }

    void dialogTestSaysWhyAnAddressDoesNotOpen() {
        GuiFixture f;
        f.writePrinterList("ZR-B400|USB|USB|\r\n");
        f.start({"-CN"});
        auto& ctx = f.app().context();
        auto* dialog = f.app().mainWindow()->printerDialog();
        std::vector<std::string> texts;
        QTimer::singleShot(0, [&] {
            f.app().worker().waitIdle();  // the USB panel lists the printers first
            dialog->findChild<QComboBox*>("cmbPortType")->setCurrentText("NET");
            for (const char* address : {"300.1.1.1", "abc"}) {
                dialog->findChild<QLineEdit*>("txtIPAddress")->setText(address);
                dialog->btnConnectTestClick();
                f.app().worker().waitIdle();
            }
            dialog->reject();
        });
        dialog->showAdd();
        f.settle();
        QCOMPARE(f.ui.boxes.size(), size_t(2));
        // Digits and dots that are no address are no host; the resolver is
        // not asked.
        QCOMPARE(f.ui.boxes[0].text,
                 ctx.text("_Err_OpenPort") + ":-4\n" +
                     gui::textWithDetail(ctx, "_Err_Cause_NoHost", "300.1.1.1"));
        // A name: the resolver knows no such host, or no name server answers.
        const std::string abc = f.ui.boxes[1].text;
        QVERIFY2(abc == ctx.text("_Err_OpenPort") + ":-4\n" +
                             gui::textWithDetail(ctx, "_Err_Cause_NoHost", "abc") ||
                     abc == ctx.text("_Err_OpenPort") + ":-4\n" +
                                gui::textWithDetail(ctx, "_Err_Cause_NameLookup", "abc"),
                 abc.c_str());
    }
};

QTEST_MAIN(EndToEndTest)
#include "tst_e2e_sim.moc"
