// Waits the user can see and end: while a printer is slow, the windows say
// what they are doing, keep every control that would start device work
// disabled, and offer Cancel for the requests a user may abandon (the
// connection tests, the printer information, the status). A cancelled
// request shows nothing, leaves the port closed and lets the next request
// wait as usual. These tests also run in the thread-sanitizer build.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "app/device_worker.h"
#include "app/ui_font.h"
#include "device/printer_dialog.h"
#include "functions/printer_information_window.h"
#include "functions/printer_status_window.h"
#include "gui_fixture.h"
#include "main/main_window.h"
#include "sim/simulator.h"

using namespace vexa;
using vexa::gui::test::GuiFixture;

namespace {

QPushButton* button(QWidget* w, const char* name) {
    return w->findChild<QPushButton*>(name);
}

// The status line and Cancel button of a window (the main window's are
// among its own controls, not those of its dialogs).
QLabel* statusOf(QWidget* w) {
    for (QLabel* l : w->findChildren<QLabel*>("lblBusyStatus"))
        if (l->window() == w)
            return l;
    return nullptr;
}
QPushButton* cancelOf(QWidget* w) {
    for (QPushButton* b : w->findChildren<QPushButton*>("btnCancelWork"))
        if (b->window() == w)
            return b;
    return nullptr;
}

// A network printer that never takes the connection: its accept queue is
// full, so a connect waits until the program gives up on it.
class SilentAddress {
  public:
    SilentAddress() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 0);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Connections nobody accepts fill the queue; the next one waits.
        for (int i = 0; i < 8; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            clients_.push_back(c);
            pollfd p{c, POLLOUT, 0};
            if (::poll(&p, 1, 200) == 0)
                break;  // this one waits: the queue is full
        }
    }
    ~SilentAddress() {
        for (int c : clients_)
            ::close(c);
        ::close(listener_);
    }
    std::string port() const { return "NET,127.0.0.1:" + std::to_string(port_); }

  private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::vector<int> clients_;
};

// An emulated key/value printer (KD-200) on an ephemeral loopback port.
struct Printer {
    Printer() : sim(sim::Profile::keyValueLabel()) {
        port = "NET,127.0.0.1:" + std::to_string(sim.listenTcp("127.0.0.1", 0));
        sim.start();
    }
    int count(const std::string& name, const std::string& key) const {
        int n = 0;
        for (const auto& r : sim.requests())
            n += r.name == name && r.key == key;
        return n;
    }
    sim::Simulator sim;
    std::string port;
};

// A printer library that waits long for a reply (a slow line): a request
// the printer holds back keeps the worker until it is cancelled.
void waitLong(GuiFixture& f) {
    device::LibraryTiming slow;
    slow.replyWaitMs = 60000;
    f.app().transport().setTiming(slow);
}

// The port of the selected printer is closed and the libraries wait again.
void expectPortLetGo(GuiFixture& f) {
    auto& t = f.app().transport();
    QVERIFY(!t.stopRequested());
    QVERIFY(!t.portOpen(device::LibraryKind::Tspl));
}

// Runs `then` once a modal window of type W is on the screen.
template <typename W>
void whenShown(std::function<void(W*)> then) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, then] {
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        then(w);
    });
    timer->start(10);
}

}  // namespace

class WaitsTest : public QObject {
    Q_OBJECT
  private slots:
    void mainWindowConnectionTestShowsItsWaitAndCanBeCancelled() {
        SilentAddress silent;
        Printer printer;
        GuiFixture f;
        f.writePrinterList("ZR-B400|NET|" + silent.port() + "|silent\r\nKD-200|NET|" +
                           printer.port + "|\r\n");
        f.start();
        auto* main = f.app().mainWindow();
        button(main, "btnConnectTest")->click();
        QApplication::processEvents();
        QVERIFY(main->testing());
        // What the program does, in the status line, with the busy cursor on
        // the list and every control that would start device work disabled.
        QCOMPARE(statusOf(main)->text().toStdString(),
                 gui::textWithDetail(f.app().context(), "_Busy_Connecting", silent.port()));
        auto* list = main->findChild<QTreeWidget*>("lvPrinterList");
        QCOMPARE(list->cursor().shape(), Qt::BusyCursor);
        QVERIFY(!list->isEnabled());
        for (const char* name : {"btnConnectTest", "btnAddPrinter", "btnModifyPrinter",
                                 "btnDeletePrinter", "btnPrintConfigInfo", "btnStartLearn",
                                 "btnPrinterInformation", "btnSetToolLangOrOther"})
            QVERIFY2(!button(main, name)->isEnabled(), name);
        QVERIFY(cancelOf(main)->isVisible());

        // Esc cancels: no box, the port let go, the window ready again.
        QTest::keyClick(main, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!f.app().worker().busy(), 2500);
        f.settle();
        QVERIFY(!main->testing());
        QVERIFY(f.ui.boxes.empty());
        expectPortLetGo(f);
        QVERIFY(!cancelOf(main)->isVisible());
        QVERIFY(statusOf(main)->text().isEmpty());
        QVERIFY(button(main, "btnConnectTest")->isEnabled());
        QCOMPARE(list->cursor().shape(), Qt::ArrowCursor);

        // The next test waits and answers as usual.
        main->loadPrinterList(1);
        f.settle();
        button(main, "btnConnectTest")->click();
        f.settle();
        QCOMPARE(f.ui.boxes.size(), size_t(1));
        QCOMPARE(f.ui.boxes[0].text, f.app().context().text("_ConnectOK"));
    }

    void dialogTestDisablesWhatStartsDeviceWorkAndEscCancelsIt() {
        SilentAddress silent;
        GuiFixture f;
        f.writePrinterList("ZR-B400|USB|USB|\r\nKD-200|USB|USB|\r\n");
        f.start();
        auto* main = f.app().mainWindow();
        bool checked = false;
        whenShown<gui::PrinterDialog>([&](gui::PrinterDialog* dialog) {
            dialog->findChild<QComboBox*>("cmbPortType")->setCurrentText("NET");
            dialog->findChild<QLineEdit*>("txtIPAddress")
                ->setText(QString::fromStdString(silent.port().substr(4)));
            // Work the start-up posted last (the library check) may still run
            // on a loaded machine; Test is enabled once the worker is free.
            QTRY_VERIFY_WITH_TIMEOUT(button(dialog, "btnConnectTest")->isEnabled(), 10000);
            button(dialog, "btnConnectTest")->click();
            QApplication::processEvents();
            QVERIFY(dialog->testing());
            QCOMPARE(statusOf(dialog)->text().toStdString(),
                     gui::textWithDetail(f.app().context(), "_Busy_Connecting", silent.port()));
            QVERIFY(!button(dialog, "btnConnectTest")->isEnabled());
            QCOMPARE(dialog->cursor().shape(), Qt::BusyCursor);
            QVERIFY(cancelOf(dialog)->isVisible());
            // Behind the dialog, the main window's buttons look and are disabled.
            for (const char* name : {"btnDeletePrinter", "btnConnectTest", "btnPrintConfigInfo"})
                QVERIFY2(!button(main, name)->isEnabled(), name);

            // Esc while the test runs ends the test, not the dialog.
            QTest::keyClick(dialog, Qt::Key_Escape);
            QTRY_VERIFY_WITH_TIMEOUT(!dialog->testing(), 2500);
            QVERIFY(dialog->isVisible());
            QVERIFY(button(dialog, "btnConnectTest")->isEnabled());
            QVERIFY(!cancelOf(dialog)->isVisible());
            checked = true;
            dialog->reject();
        });
        button(main, "btnAddPrinter")->click();
        f.settle();
        QVERIFY(checked);
        QVERIFY(f.ui.boxes.empty());
        QVERIFY(!f.app().transport().stopRequested());
        QVERIFY(button(main, "btnDeletePrinter")->isEnabled());
    }

    void closingTheDialogWhileItTestsLetsThePrinterGo() {
        SilentAddress silent;
        GuiFixture f;
        f.writePrinterList("ZR-B400|USB|USB|\r\n");
        f.start();
        auto* main = f.app().mainWindow();
        whenShown<gui::PrinterDialog>([&](gui::PrinterDialog* dialog) {
            dialog->findChild<QComboBox*>("cmbPortType")->setCurrentText("NET");
            dialog->findChild<QLineEdit*>("txtIPAddress")
                ->setText(QString::fromStdString(silent.port().substr(4)));
            button(dialog, "btnConnectTest")->click();
            QApplication::processEvents();
            button(dialog, "btnClose")->click();
        });
        button(main, "btnAddPrinter")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!f.app().worker().busy(), 2500);
        f.settle();
        QVERIFY(f.ui.boxes.empty());
        QVERIFY(!main->printerDialog()->testing());
        QVERIFY(!f.app().transport().stopRequested());
    }

    void informationReadCanBeCancelled() {
        Printer p;
        // The printer holds back its first value.
        p.sim.injectFault(sim::Fault::parse("delay:120000@getval:factory_produce_time"));
        GuiFixture f;
        f.writePrinterList("KD-200|NET|" + p.port + "|\r\n");
        f.start();
        waitLong(f);
        {
            gui::PrinterInformationWindow w(f.app().context(), f.app().transport(),
                                            f.app().worker(), f.app().mainWindow());
            w.show();
            QTRY_VERIFY_WITH_TIMEOUT(p.count("getval", "factory_produce_time") == 1, 5000);
            QVERIFY(w.reading());
            QCOMPARE(statusOf(&w)->text().toStdString(),
                     f.app().context().text("_Busy_Information"));
            QVERIFY(cancelOf(&w)->isVisible());
            cancelOf(&w)->click();
            QTRY_VERIFY_WITH_TIMEOUT(w.readsDone() == 1, 5000);
            QVERIFY(!w.reading());
            QVERIFY(w.isVisible());
            // Nothing of the abandoned read is shown.
            for (const char* v : {"lblProduceDateV", "lblPrintLengthV", "lblFirmwareVerV"})
                QVERIFY2(w.findChild<QLabel*>(v)->text().isEmpty(), v);
            QVERIFY(!cancelOf(&w)->isVisible());
        }
        f.settle();
        QVERIFY(f.ui.boxes.empty());
        expectPortLetGo(f);

        // Read again: the printer answers and the values are shown.
        f.app().transport().setTiming({});
        gui::PrinterInformationWindow again(f.app().context(), f.app().transport(),
                                            f.app().worker(), f.app().mainWindow());
        again.show();
        QTRY_VERIFY_WITH_TIMEOUT(again.readsDone() == 1, 10000);
        QCOMPARE(again.findChild<QLabel*>("lblPrintLengthV")->text(), QString("25.4m"));
    }

    void statusReadCanBeCancelledAndClosingWhileReadingLetsThePrinterGo() {
        Printer p;
        GuiFixture f;
        f.writePrinterList("KD-200|NET|" + p.port + "|\r\n");
        f.start();
        gui::PrinterStatusWindow w(f.app().context(), f.app().transport(), f.app().worker(),
                                   f.app().mainWindow());
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(w.readsDone() == 1, 10000);
        auto* list = w.findChild<QTextEdit*>("RichEdit1");
        const QString before = list->toPlainText();
        QVERIFY(!before.isEmpty());

        waitLong(f);
        p.sim.injectFault(sim::Fault::parse("delay:120000@getval:printer_status"));
        p.sim.setStatusBits(0x20, 0x12);
        button(&w, "btnRefresh")->click();
        QTRY_VERIFY_WITH_TIMEOUT(p.count("getval", "printer_status") == 2, 5000);
        QVERIFY(!button(&w, "btnRefresh")->isEnabled());
        QCOMPARE(statusOf(&w)->text().toStdString(), f.app().context().text("_Busy_Status"));
        QTest::keyClick(&w, Qt::Key_Escape);  // Esc while reading: Cancel
        QTRY_VERIFY_WITH_TIMEOUT(w.readsDone() == 2, 5000);
        QVERIFY(w.isVisible());
        QCOMPARE(list->toPlainText(), before);  // the abandoned answer is dropped
        QVERIFY(button(&w, "btnRefresh")->isEnabled());
        f.settle();
        expectPortLetGo(f);

        // Closed while it reads: the printer is let go at once.
        p.sim.injectFault(sim::Fault::parse("delay:120000@getval:printer_status"));
        button(&w, "btnRefresh")->click();
        QTRY_VERIFY_WITH_TIMEOUT(p.count("getval", "printer_status") == 3, 5000);
        button(&w, "btnClose")->click();
        QVERIFY(!w.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!f.app().worker().busy(), 5000);
        f.settle();
        QVERIFY(f.ui.boxes.empty());
        expectPortLetGo(f);
    }

    void cancellingAJobThatWaitsDropsItUnrun() {
        GuiFixture f;
        f.writePrinterList("ZR-B400|USB|USB|\r\n");
        f.start();
        auto& worker = f.app().worker();
        bool ran = false, doneRan = false;
        std::atomic<bool> release{false};
        worker.post([&] {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        const auto waiting = worker.post([&] { ran = true; }, [&] { doneRan = true; }, "waits");
        QCOMPARE(worker.cancel(waiting), gui::DeviceWorker::CancelResult::Dropped);
        QCOMPARE(worker.cancel(waiting), gui::DeviceWorker::CancelResult::NotFound);
        release = true;
        f.settle();
        QVERIFY(!ran);
        QVERIFY(!doneRan);
        QVERIFY(!f.app().transport().stopRequested());
    }
};

QTEST_MAIN(WaitsTest)
#include "tst_waits.moc"
