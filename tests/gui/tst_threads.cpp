// The desktop program while its device worker is busy: nothing that starts
// more device or catalogue work can be pressed, and closing the window while
// the worker waits on a box or a slow printer ends the program promptly. And
// the worker's typed jobs, which every window uses.
// These tests also run in the thread-sanitizer build.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/device_worker.h"
#include "gui_fixture.h"
#include "main/main_window.h"
#include "sim/simulator.h"

using namespace vexa;
using vexa::gui::test::GuiFixture;

namespace {

QPushButton* button(QWidget* w, const char* name) {
    return w->findChild<QPushButton*>(name);
}

// Aborts the test program when a step hangs, so a deadlock fails at once
// instead of running into the test timeout.
class Watchdog {
  public:
    explicit Watchdog(int seconds)
        : thread_([this, seconds] {
              for (int i = 0; i < seconds * 10 && !done_; ++i)
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
              if (!done_) {
                  std::fprintf(stderr, "hang: the program did not end within %d s\n", seconds);
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        done_ = true;
        thread_.join();
    }

  private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// An emulated key/value printer (KD-200) on an ephemeral loopback port.
struct Printer {
    explicit Printer(const char* fault = nullptr) : sim(sim::Profile::keyValueLabel()) {
        if (fault)
            sim.injectFault(sim::Fault::parse(fault));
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

// Runs `then` once a message box of the program is on the screen (within 10 s).
void whenABoxShows(std::function<void(QMessageBox*)> then) {
    auto* timer = new QTimer;
    const auto start = std::chrono::steady_clock::now();
    QObject::connect(timer, &QTimer::timeout, [timer, then, start] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box->isVisible()) {
            timer->stop();
            timer->deleteLater();
            then(box);
        } else if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

}  // namespace

class ThreadTest : public QObject {
    Q_OBJECT
  private slots:
    void functionButtonsWaitWhileASlowPrinterHoldsTheWorker() {
        // The language question of the configuration page is answered late.
        Printer p("delay:1500@getval:ppl");
        GuiFixture f;
        f.writePrinterList("KD-200|NET|" + p.port + "|slow\r\n");
        f.start();
        auto* main = f.app().mainWindow();
        auto* config = button(main, "btnPrintConfigInfo");
        auto* learn = button(main, "btnStartLearn");
        QVERIFY(config->isEnabled() && learn->isEnabled());

        config->click();
        QApplication::processEvents();
        QVERIFY(f.app().worker().busy());
        QVERIFY(main->busy());
        for (const char* name : {"btnPrintConfigInfo", "btnStartLearn", "btnFactorySetting",
                                 "btnConnectTest", "btnSetToolLangOrOther", "btnAddPrinter"})
            QVERIFY2(!button(main, name)->isEnabled(), name);
        QVERIFY(!main->findChild<QTreeWidget*>("lvPrinterList")->isEnabled());
        QVERIFY(!main->findChild<QComboBox*>("cmbToolLang")->isEnabled());
        QVERIFY(!main->findChild<QLabel*>("lblBusyStatus")->text().isEmpty());
        // A click on a disabled button starts nothing, not even later.
        learn->click();
        QTest::mouseClick(learn, Qt::LeftButton);

        f.settle();
        QVERIFY(!main->busy());
        QVERIFY(config->isEnabled() && learn->isEnabled());
        QVERIFY(main->findChild<QLabel*>("lblBusyStatus")->text().isEmpty());
        QCOMPARE(p.count("do", "configguration_page"), 1);
        QCOMPARE(p.count("do", "calibrate_sensor"), 0);
    }

    void languageWaitsWhileASelectionRuns() {
        GuiFixture f;
        f.setOption("OemCo", "Label_TAGSMITH");  // an edition with a language list
        f.writePrinterList("Orvix 3|USB|USB|\r\nZR-B400|USB|USB|\r\n");
        f.start();
        auto* main = f.app().mainWindow();
        // A slow USB identification keeps the next selection on the worker.
        main->setUsbLister([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            return std::vector<std::string>{};
        });
        auto* set = button(main, "btnSetToolLangOrOther");
        auto* combo = main->findChild<QComboBox*>("cmbToolLang");
        const QString quit = button(main, "btnQuit")->text();
        main->loadPrinterList(0);
        QApplication::processEvents();
        QVERIFY(f.app().worker().busy());
        QVERIFY(!set->isEnabled());
        const int chinese = combo->findText(QString::fromUtf8("简体中文"));
        QVERIFY(chinese >= 0);
        combo->setCurrentIndex(chinese);
        set->click();  // disabled: ignored
        f.settle();
        QCOMPARE(button(main, "btnQuit")->text(), quit);
        QCOMPARE(f.app().context().languageId, std::string("1033"));

        // Once the selection is over the language changes, and the function
        // grid is the one of the selected printer.
        const auto buttons = gui::test::placedButtons(main);
        set->click();
        f.settle();
        QCOMPARE(f.app().context().languageId, std::string("2052"));
        QVERIFY(button(main, "btnQuit")->text() != quit);
        QCOMPARE(gui::test::placedButtons(main), buttons);
    }

    void closingWhileAnErrorBoxIsShownEndsTheProgram() {
        // A port where nobody listens: the connection test shows an error box.
        std::uint16_t dead = 0;
        {
            sim::Simulator probe(sim::Profile::tsplLabel());
            dead = probe.listenTcp("127.0.0.1", 0);
        }
        GuiFixture f;
        f.writePrinterList("ZR-B400|NET|NET,127.0.0.1:" + std::to_string(dead) + "|off\r\n");
        f.start({}, true);
        auto* main = f.app().mainWindow();
        bool sawBox = false;
        whenABoxShows([&](QMessageBox* box) {
            sawBox = box->icon() == QMessageBox::Critical;
            main->close();
        });
        button(main, "btnConnectTest")->click();
        QTRY_VERIFY_WITH_TIMEOUT(sawBox, 10000);
        const Watchdog watchdog(10);
        f.stop();
    }

    void closingWhileAQuestionIsAskedAnswersCancel() {
        Printer p;
        GuiFixture f;
        f.writePrinterList("KD-200|NET|" + p.port + "|\r\n");
        f.start({}, true);
        auto* main = f.app().mainWindow();
        bool asked = false;
        whenABoxShows([&](QMessageBox* box) {
            asked = box->icon() == QMessageBox::Question;
            main->close();
        });
        button(main, "btnFactorySetting")->click();
        QTRY_VERIFY_WITH_TIMEOUT(asked, 10000);
        {
            const Watchdog watchdog(10);
            f.stop();
        }
        QCOMPARE(p.count("do", "factory_default"), 0);
    }

    // A question is asked before the printer is connected: while it is on the
    // screen no port is open and the printer has not been reached; OK then
    // runs the action.
    void questionIsAskedWithNoPortOpen() {
        Printer p;
        GuiFixture f;
        f.writePrinterList("KD-200|NET|" + p.port + "|\r\n");
        f.start({}, true);
        f.settle();
        auto* main = f.app().mainWindow();
        const int connectionsBefore = p.sim.connectionCount();
        bool asked = false;
        bool portOpen = true;
        int connectionsAtQuestion = -1;
        whenABoxShows([&](QMessageBox* box) {
            asked = box->icon() == QMessageBox::Question;
            portOpen = f.app().transport().portOpen(device::LibraryKind::Tspl) ||
                       f.app().transport().portOpen(device::LibraryKind::Esc);
            connectionsAtQuestion = p.sim.connectionCount();
            box->button(QMessageBox::Ok)->click();
            // Then the action says that its request was sent.
            whenABoxShows([](QMessageBox* sent) { sent->accept(); });
        });
        button(main, "btnFactorySetting")->click();
        QTRY_VERIFY_WITH_TIMEOUT(asked, 10000);
        QVERIFY(!portOpen);
        QCOMPARE(connectionsAtQuestion, connectionsBefore);
        QTRY_COMPARE_WITH_TIMEOUT(p.count("do", "factory_default"), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() == nullptr, 10000);
        f.settle();
        QVERIFY(!f.app().transport().portOpen(device::LibraryKind::Tspl));
    }

    void closingWhileASlowPrinterIsReadEndsWithinAReplyWait() {
        // The printer never answers the language question; the program ends
        // without waiting for the whole read.
        Printer p("no-reply@getval:ppl");
        GuiFixture f;
        f.writePrinterList("KD-200|NET|" + p.port + "|\r\n");
        f.start({}, true);
        auto* main = f.app().mainWindow();
        button(main, "btnPrintConfigInfo")->click();
        QApplication::processEvents();
        QTRY_VERIFY_WITH_TIMEOUT(p.count("getval", "ppl") == 1, 5000);
        main->close();
        const Watchdog watchdog(10);
        f.stop();
        QCOMPARE(p.count("do", "configguration_page"), 0);
    }

    // Typed jobs: the result the job returns is the one the done part gets,
    // moved and on the GUI thread; the job's own captures are gone by then;
    // a receiver that went meanwhile gets nothing; a cancelled job's done
    // part is told so.
    void typedJobsHandTheirResultToALiveReceiverOnly() {
        gui::DeviceWorker worker;
        auto token = std::make_shared<int>(7);
        auto receiver = std::make_unique<QObject>();
        std::vector<int> got;
        long capturesLeft = -1;
        bool onGuiThread = false;
        worker.run(
            receiver.get(),
            [token] {
                return std::vector<int>{*token, 8, 9};
            },
            [&](std::vector<int> result) {
                got = std::move(result);
                capturesLeft = token.use_count();
                onGuiThread = QThread::currentThread() == qApp->thread();
            },
            "typed");
        worker.waitIdle();
        QCOMPARE(got, (std::vector<int>{7, 8, 9}));
        QCOMPARE(capturesLeft, 1L);
        QVERIFY(onGuiThread);

        // The receiver goes while its job runs: the done part never comes.
        std::atomic<bool> release{false};
        bool reached = false;
        worker.run(
            receiver.get(),
            [&] {
                while (!release)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return 1;
            },
            [&](int) { reached = true; });
        receiver.reset();
        release = true;
        worker.waitIdle();
        QVERIFY(!reached);

        // A cancelled job: its result comes with cancelled set; a job with
        // no result gets the flag alone.
        QObject alive;
        release = false;
        std::optional<bool> cancelledResult, cancelledPlain;
        const auto slow = worker.run(
            &alive,
            [&] {
                while (!release)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return std::string("late");
            },
            [&](const std::string&, bool cancelled) { cancelledResult = cancelled; });
        worker.run(
            &alive, [] {}, [&](bool cancelled) { cancelledPlain = cancelled; });
        QTRY_COMPARE(worker.runningJob(), slow);
        QCOMPARE(worker.cancel(slow), gui::DeviceWorker::CancelResult::Stopping);
        release = true;
        worker.waitIdle();
        QCOMPARE(cancelledResult, std::optional<bool>(true));
        QCOMPARE(cancelledPlain, std::optional<bool>(false));
    }
};

QTEST_MAIN(ThreadTest)
#include "tst_threads.moc"
