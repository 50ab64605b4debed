// The main window's device actions, the printer-information window and the
// printer-status window against the emulated printer over real TCP.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <chrono>
#include <functional>

#include "../e2e/run_program.h"
#include "app/profile.h"
#include "app/text_utils.h"
#include "functions/device_actions_controller.h"
#include "functions/printer_information_window.h"
#include "functions/printer_status_window.h"
#include "gui_fixture.h"
#include "main/main_window.h"
#include "sim/simulator.h"

using namespace vexa;
using vexa::gui::test::GuiFixture;

namespace {

// Searches all descendants by object name and gives null when none matches, which the callers
// check with QVERIFY2 where a button may be missing.
QPushButton* button(QWidget* w, const char* name) {
    return w->findChild<QPushButton*>(name);
}

sim::Bytes bytesOf(std::string_view s) {
    return sim::Bytes(s.begin(), s.end());
}

// Builds one key/value request line with the name in quotes and CR LF at the end; e.g. kv("do",
// "graph_sensor") ends in: do "graph_sensor" CR LF.
sim::Bytes kv(std::string_view verb, std::string_view name) {
    return bytesOf("\x1B\x1C& V1 " + std::string(verb) + " \"" + std::string(name) + "\"\r\n");
}

// Reads the English (section 1033) text for key from the fixture's language file, so expectations
// follow the shipped wording.
std::string text(GuiFixture& f, const std::string& key) {
    return app::iniRead(f.filesDir() + "UtilityForLabelLanguage.ini", "1033", key);
}

// An emulated printer on an ephemeral loopback port.
struct Printer {
    // Port 0 lets the kernel choose; the chosen port is stored in the "NET,host:port" form the
    // printer list and vexa-cli use. The socket listens before start so nothing can connect too
    // early.
    explicit Printer(sim::Profile profile) : sim(std::move(profile)) {
        port = "NET,127.0.0.1:" + std::to_string(sim.listenTcp("127.0.0.1", 0));
        sim.start();
    }
    // The requests after the language question (if the model is asked).
    std::vector<sim::Request> actionRequests() const {
        auto all = sim.requests();
        // For KD-200 the requests [getval ppl, do calibrate_sensor] become [do calibrate_sensor],
        // leaving only what the action itself sent.
        std::erase_if(all, [](const sim::Request& r) {
            return r.name == "protocol_query" || (r.name == "getval" && r.key == "ppl");
        });
        return all;
    }
    sim::Simulator sim;
    std::string port;
};

// Drives a modal window of type W while it is shown: each step runs once the
// window has finished one more read; after the last step the window is
// closed. Gives up (closing whatever modal window is open) after 30 s, so a
// broken window fails the test instead of hanging it.
template <typename W>
class ModalScript {
  public:
    // The timer is started here, so a script must exist before the click that opens its window;
    // the click's modal loop keeps the timer running.
    explicit ModalScript(std::vector<std::function<void(W*)>> steps) : steps_(std::move(steps)) {
        const auto start = std::chrono::steady_clock::now();
        QObject::connect(&timer_, &QTimer::timeout, [this, start] {
            auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
            if (w && w->isVisible() && w->reading())
                sawReading = true;
            // Step i runs only between reads and once at least i+1 reads are done; e.g. step 0
            // needs one finished read, and after it clicks Refresh step 1 waits for the second.
            if (w && !w->reading() && w->readsDone() > static_cast<int>(done_)) {
                steps_[done_++](w);
                if (done_ == steps_.size()) {
                    timer_.stop();
                    w->reject();
                }
            } else if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) {
                timer_.stop();
                if (QWidget* any = QApplication::activeModalWidget())
                    any->close();
            }
        });
        timer_.start(10);
    }
    bool finished() const { return done_ == steps_.size(); }
    bool sawReading = false;

  private:
    std::vector<std::function<void(W*)>> steps_;
    std::size_t done_ = 0;
    QTimer timer_;
};

QString labelText(QWidget* w, const char* name) {
    return w->findChild<QLabel*>(name)->text();
}

}  // namespace

// What one operation did, seen from outside: the bytes the printer got and
// the messages the user read.
struct Seen {
    std::vector<sim::Bytes> requests;
    std::vector<std::string> messages;
};

std::vector<sim::Bytes> rawRequests(const sim::Simulator& s) {
    std::vector<sim::Bytes> out;
    for (const auto& r : s.requests())
        out.push_back(r.raw);
    return out;
}

// The same operation through vexa-cli (questions answered OK).
Seen throughCli(GuiFixture& f, Printer& p, const std::string& model, const std::string& port,
                const std::vector<std::string>& command) {
    // Earlier requests, such as the window's, are cleared so the comparison sees only what the
    // command line sent.
    p.sim.clearRequests();
    // --files makes vexa-cli read the fixture's data folder, the same model list and texts the
    // window uses.
    std::vector<std::string> args = {"--lang",  "1033", "--yes",  "--files", f.filesDir(),
                                     "--model", model,  "--port", port};
    args.insert(args.end(), command.begin(), command.end());
    const auto r = vexa::test::runProgram(
        vexa::test::binDir() + "vexa-cli", args,
        {{"LOCALAPPDATA", f.userDir()}, {"VEXA_SYSTEM_ROOT", f.systemRoot()}}, 30000);
    // The emulator records requests on its own thread, so it is given time to serve them before
    // they are read.
    p.sim.waitUntilServed(std::chrono::seconds(3));
    Seen seen{rawRequests(p.sim), {}};
    for (const std::string& out : {r.out, r.err}) {
        std::size_t at = 0;
        // Each stream is split into lines and a last line without a newline is kept; e.g. "a\nb"
        // gives "a" and "b", while "a\n" gives only "a".
        while (at < out.size()) {
            const auto end = out.find('\n', at);
            seen.messages.push_back(out.substr(at, end - at));
            at = end == std::string::npos ? out.size() : end + 1;
        }
    }
    return seen;
}

class DeviceActionsTest : public QObject {
    Q_OBJECT
  private slots:
    // Every operation of the main window and its command: the same bytes to
    // the printer, and every message the window shows is printed by the
    // command line too.
    void windowAndCommandLineGiveTheSameOutcome_data() {
        // kind selects the row: 0 a TSPL printer, 1 a key/value printer, 2 a port nobody listens
        // on.
        QTest::addColumn<int>("kind");
        QTest::newRow("tspl") << 0;
        QTest::newRow("key-value") << 1;
        QTest::newRow("unreachable") << 2;
    }
    void windowAndCommandLineGiveTheSameOutcome() {
        QFETCH(int, kind);
        Printer p(kind == 0 ? sim::Profile::tsplLabel() : sim::Profile::keyValueLabel());
        const std::string model = kind == 0 ? "ZR-B400" : "KD-200";
        std::string port = p.port;
        if (kind == 2) {
            // The probe closes its socket when it is destroyed at the end of this block, leaving
            // its port with no listener; the window and the command line both get that port.
            sim::Simulator probe(sim::Profile::tsplLabel());
            port = "NET,127.0.0.1:" + std::to_string(probe.listenTcp("127.0.0.1", 0));
        }
        GuiFixture f;
        // A printer list line is model|NET|port|description with CR LF; here the description is
        // empty.
        f.writePrinterList(model + "|NET|" + port + "|\r\n");
        f.start();
        // Every question the window asks is answered OK, matching --yes on the command line.
        f.ui.defaultAnswer = true;
        auto* main = f.app().mainWindow();
        struct Operation {
            const char* button;
            std::vector<std::string> command;
        };
        const Operation operations[] = {
            {"btnConnectTest", {"connect"}},
            {"btnPrintConfigInfo", {"action", "config-page"}},
            {"btnStartLearn", {"action", "learn"}},
            {"btnFrontLearn", {"action", "front-learn"}},
            {"btnLabelSensorPrintImage", {"action", "sensor-graph"}},
            {"btnModelTest", {"action", "module-test"}},
            {"btnFactorySetting", {"action", "factory-reset"}},
        };
        for (const Operation& o : operations) {
            p.sim.clearRequests();
            f.ui.boxes.clear();
            QPushButton* b = button(main, o.button);
            QVERIFY2(b && b->isEnabled(), o.button);
            b->click();
            f.settle();
            p.sim.waitUntilServed(std::chrono::seconds(3));
            // Questions are left out because vexa-cli answers them through --yes instead of
            // printing them.
            Seen window{rawRequests(p.sim), {}};
            for (const auto& box : f.ui.boxes)
                if (box.kind != "ask")
                    window.messages.push_back(box.text);
            const Seen cli = throughCli(f, p, model, port, o.command);
            // The byte sequences must match request for request, in the same order.
            QVERIFY2(window.requests == cli.requests, o.button);
            for (const std::string& m : window.messages) {
                // A message of several lines is printed line by line.
                const std::string first = m.substr(0, m.find('\n'));
                QVERIFY2(std::find(cli.messages.begin(), cli.messages.end(), first) !=
                             cli.messages.end(),
                         (std::string(o.button) + ": the command line did not say: " + m).c_str());
            }
            // With no printer listening, every operation must still tell the user something.
            if (kind == 2)
                QVERIFY2(!window.messages.empty(), o.button);
        }
    }

    void actionButtonsSendTheirBytes_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("tspl") << 0;
        QTest::newRow("key-value") << 1;
        QTest::newRow("esc-pos") << 2;
    }
    void actionButtonsSendTheirBytes() {
        QFETCH(int, kind);
        const sim::Profile profiles[] = {sim::Profile::tsplLabel(), sim::Profile::keyValueLabel(),
                                         sim::Profile::mobileEscPos()};
        const char* models[] = {"ZR-B400", "KD-200", "WQ336"};
        struct Case {
            const char* button;
            // Indexed by kind, in the same order as profiles and models.
            sim::Bytes request[3];  // per kind
        };
        const Case cases[] = {
            {"btnPrintConfigInfo",
             {bytesOf("SELFTEST\r\n"),
              kv("do", "configguration_page"),
              {0x1D, 0x28, 0x41, 0x02, 0x00, 0x00, 0x01}}},
            {"btnStartLearn",
             {bytesOf("ZZZLEARN\r\n"), kv("do", "calibrate_sensor"), bytesOf("ZZZLEARN\r\n")}},
            {"btnFrontLearn",
             {bytesOf("ZZZFRONT\r\n"), kv("getval", "front_ad"), kv("getval", "front_ad")}},
            {"btnLabelSensorPrintImage",
             {kv("do", "graph_sensor"), kv("do", "graph_sensor"), kv("do", "graph_sensor")}},
            {"btnModelTest",
             {bytesOf("ZZZDENSITYTST\r\n"), kv("do", "tph_test_page"), {0x12, 0x56}}},
            {"btnFactorySetting",
             {{0x1B, 0x21, 0x52}, kv("do", "factory_default"), {0x1B, 0x1B, 0x20}}},
        };
        Printer p(profiles[kind]);
        GuiFixture f;
        f.writePrinterList(std::string(models[kind]) + "|NET|" + p.port + "|\r\n");
        f.start();
        f.ui.defaultAnswer = true;
        auto* main = f.app().mainWindow();
        for (const auto& c : cases) {
            p.sim.clearRequests();
            f.ui.boxes.clear();
            QPushButton* b = button(main, c.button);
            QVERIFY2(b && b->isEnabled(), c.button);
            b->click();
            f.settle();
            const std::size_t expected = kind == 1 ? 2 : 1;  // KD-200 is asked for "ppl" first
            // The click only queues the work, so the test waits until the emulator has recorded
            // the expected number of requests.
            QVERIFY2(p.sim.waitForRequests(expected, std::chrono::seconds(3)), c.button);
            const auto requests = p.actionRequests();
            // After the protocol query and the ppl read are removed, exactly one request must be
            // left.
            QVERIFY2(requests.size() == 1, c.button);
            QVERIFY2(requests[0].raw == c.request[kind], c.button);
            for (const auto& box : f.ui.boxes)
                QVERIFY2(box.kind != "error", (std::string(c.button) + ": " + box.text).c_str());
        }
    }

    void cancelledQuestionAndClosedPortSendNothing() {
        Printer p(sim::Profile::tsplLabel());
        // The probe's port is taken and then freed when the probe goes out of scope, giving a port
        // with no listener.
        std::uint16_t dead = 0;
        {
            sim::Simulator probe(sim::Profile::tsplLabel());
            dead = probe.listenTcp("127.0.0.1", 0);
        }
        GuiFixture f;
        f.writePrinterList("ZR-B400|NET|" + p.port +
                           "|\r\nZR-B400|NET|NET,127.0.0.1:" + std::to_string(dead) + "|off\r\n");
        f.start();
        auto* main = f.app().mainWindow();
        button(main, "btnFactorySetting")->click();  // the Ui answers Cancel
        f.settle();
        // Cancel on the question leaves just the question box: no error and no success message.
        QCOMPARE(f.ui.boxes.size(), size_t(1));
        QCOMPARE(f.ui.boxes[0].kind, std::string("ask"));
        QCOMPARE(f.ui.boxes[0].text, f.app().context().text("FormMain_Label_MSGRestore"));
        // A short wait lets any late connection be recorded before the emulator is checked for
        // silence.
        QTest::qWait(100);
        QVERIFY(p.sim.requests().empty());

        // The second row is selected, the dead port, so the learn action cannot open its port.
        main->loadPrinterList(1);
        f.settle();
        f.ui.boxes.clear();
        button(main, "btnStartLearn")->click();
        f.settle();
        QCOMPARE(f.ui.boxes.size(), size_t(1));
        QCOMPARE(f.ui.boxes[0].kind, std::string("error"));
        // The error starts with the open-port text and a colon; whatever follows is not checked.
        QVERIFY(
            QString::fromStdString(f.ui.boxes[0].text)
                .startsWith(QString::fromStdString(f.app().context().text("_Err_OpenPort") + ":")));
    }

    // Front learning on a model that confirms it asks "Continue?" before
    // anything connects; Cancel sends nothing; OK runs and says it was sent.
    void frontLearningAsksBeforeConnecting() {
        Printer p(sim::Profile::tsplLabel());
        GuiFixture f;
        f.installOptionalLibraries();  // our commands library confirms it for ZR-B400
        f.setCapabilities("IsbtnFrontLearn=,ZR-B400,\n");
        f.writePrinterList("ZR-B400|NET|" + p.port + "|\r\n");
        f.start();
        f.settle();
        auto* main = f.app().mainWindow();
        QPushButton* b = button(main, "btnFrontLearn");
        QVERIFY(b && b->isVisible());
        // The expected question is the language text with its "{0}" placeholder filled by a
        // newline.
        const std::string question =
            app::fillPlaceholder(f.app().context().text("Lang_All_00210090_11"), "{0}", "\n");
        // Cancel runs before OK; connections is read afresh before each click, so the OK run is
        // compared with the count left by the Cancel run.
        for (const bool ok : {false, true}) {
            const int connections = p.sim.connectionCount();
            f.ui.boxes.clear();
            // One scripted answer for the one question the click asks.
            f.ui.answers = {ok};
            b->click();
            f.settle();
            QVERIFY(!f.ui.boxes.empty());
            QCOMPARE(f.ui.boxes[0].kind, std::string("ask"));
            QCOMPARE(f.ui.boxes[0].text, question);
            if (!ok) {
                // Answered Cancel: had anything connected, it did so before asking.
                QTest::qWait(100);
                QCOMPARE(p.sim.connectionCount(), connections);
                QCOMPARE(f.ui.boxes.size(), size_t(1));
            } else {
                // OK must lead to at least one new connection and end with the sent-OK message.
                QVERIFY(p.sim.connectionCount() > connections);
                QCOMPARE(f.ui.boxes.back().kind, std::string("info"));
                QCOMPARE(f.ui.boxes.back().text, text(f, "SendOkTip"));
            }
        }
    }

    // Every action says how it went, the same kind of message: the job was
    // sent, or what failed.
    void everyActionSaysHowItWent() {
        Printer p(sim::Profile::tsplLabel());
        std::uint16_t dead = 0;
        {
            sim::Simulator probe(sim::Profile::tsplLabel());
            dead = probe.listenTcp("127.0.0.1", 0);
        }
        GuiFixture f;
        // The capability line is written before start, as setCapabilities edits the model list
        // file on disk.
        f.setCapabilities("IsbtnModel=,ZR-B400,\n");
        f.writePrinterList("ZR-B400|NET|" + p.port +
                           "|\r\nZR-B400|NET|NET,127.0.0.1:" + std::to_string(dead) + "|\r\n");
        f.start();
        f.ui.defaultAnswer = true;
        auto* main = f.app().mainWindow();
        const char* buttons[] = {"btnPrintConfigInfo", "btnStartLearn", "btnModelTest",
                                 "btnFactorySetting"};
        // Row 0 is the live printer and row 1 the dead port; each button must leave exactly one
        // box besides questions: the sent-OK info on row 0 or an error on row 1.
        for (int row : {0, 1}) {
            main->loadPrinterList(row);
            f.settle();
            for (const char* name : buttons) {
                f.ui.boxes.clear();
                QPushButton* b = button(main, name);
                QVERIFY2(b && b->isEnabled(), name);
                b->click();
                f.settle();
                // Questions are dropped so only the outcome message is counted.
                std::erase_if(f.ui.boxes, [](const auto& box) { return box.kind == "ask"; });
                QVERIFY2(f.ui.boxes.size() == 1, name);
                if (row == 0) {
                    QCOMPARE(f.ui.boxes[0].kind, std::string("info"));
                    QCOMPARE(f.ui.boxes[0].text, text(f, "SendOkTip"));
                } else {
                    QCOMPARE(f.ui.boxes[0].kind, std::string("error"));
                }
            }
        }
    }

    void informationWindowShowsTheValues() {
        Printer kvPrinter(sim::Profile::keyValueLabel());
        Printer tspl(sim::Profile::tsplLabel());
        GuiFixture f;
        f.writePrinterList("KD-200|NET|" + kvPrinter.port + "|\r\nZR-B400|NET|" + tspl.port +
                           "|\r\n");
        f.start();
        auto* main = f.app().mainWindow();

        QString date, length, version, caption;
        // The values are copied out inside the step because the window is closed right after it,
        // and they are checked once the click returns.
        ModalScript<gui::PrinterInformationWindow> kvScript({[&](gui::PrinterInformationWindow* w) {
            date = labelText(w, "lblProduceDateV");
            length = labelText(w, "lblPrintLengthV");
            version = labelText(w, "lblFirmwareVerV");
            caption = w->windowTitle();
            QVERIFY(!w->findChild<QLabel*>("lblProduceDate")->isHidden());
            QCOMPARE(labelText(w, "lblProduceDate").toStdString(),
                     text(f, "FormPrinterInformation_lblProduceDate"));
        }});
        button(main, "btnPrinterInformation")->click();
        f.settle();
        QVERIFY(kvScript.finished());
        // These values are what the key/value emulator profile reports.
        QCOMPARE(date, QString("20240301"));
        QCOMPARE(length, QString("25.4m"));
        QCOMPARE(version, QString("V1.03.000"));
        // The title names the printer the window talks to.
        QVERIFY(
            caption.startsWith(QString::fromStdString(text(f, "FormPrinterInformation_Caption"))));
        // The port is part of the title, so two printers of one model can be told apart.
        QVERIFY(caption.contains(QString::fromStdString(kvPrinter.port)));

        // The second row is the TSPL printer, whose window hides the production date and formats
        // length and version differently.
        main->loadPrinterList(1);
        f.settle();
        bool dateHidden = false;
        ModalScript<gui::PrinterInformationWindow> tsplScript(
            {[&](gui::PrinterInformationWindow* w) {
                dateHidden = w->findChild<QLabel*>("lblProduceDate")->isHidden() &&
                             w->findChild<QLabel*>("lblProduceDateV")->isHidden();
                length = labelText(w, "lblPrintLengthV");
                version = labelText(w, "lblFirmwareVerV");
            }});
        button(main, "btnPrinterInformation")->click();
        f.settle();
        QVERIFY(tsplScript.finished());
        QVERIFY(dateHidden);
        QCOMPARE(length, QString("370.368 (m)"));
        QCOMPARE(version, QString("V 2.1.7"));
        // Neither window may have raised any message box.
        QVERIFY(f.ui.boxes.empty());
    }

    void informationOnEscPosShowsTheProtocolErrorAndNoWindow() {
        Printer p(sim::Profile::mobileEscPos());
        GuiFixture f;
        // WQ336 has no information button in its grid; the handler still refuses.
        f.writePrinterList("WQ336|NET|" + p.port + "|\r\n");
        f.start();
        // The controller is called directly because no button in WQ336's grid leads to this
        // action.
        auto* controller = f.app().mainWindow()->findChild<gui::DeviceActionsController*>();
        QVERIFY(controller);
        bool windowShown = false;
        QTimer watch;
        // Any modal window that appears is recorded and closed at once, so the check below cannot
        // hang.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                windowShown = true;
                w->close();
            }
        });
        watch.start(10);
        controller->runDeviceAction(functions::DeviceAction::PrinterInformation);
        f.settle();
        // A short wait gives a late window the chance to appear before the check.
        QTest::qWait(100);
        QVERIFY(!windowShown);
        QCOMPARE(f.ui.boxes.size(), size_t(1));
        QCOMPARE(f.ui.boxes[0].kind, std::string("error"));
        QCOMPARE(f.ui.boxes[0].text, f.app().context().text("_Err_ProtocolFunction"));
    }

    void statusWindowListsAndRefreshes() {
        Printer p(sim::Profile::keyValueLabel());  // stand-by
        GuiFixture f;
        f.writePrinterList("ZR-B400Q|NET|" + p.port + "|\r\n");
        f.start();
        auto* main = f.app().mainWindow();
        const QString standBy = QString::fromStdString(text(f, "FormPrinterStatus_StandBy"));
        const QString expected =
            standBy + "\n" + QString::fromStdString(text(f, "FormPrinterStatus_LabelEnd")) + "\n" +
            QString::fromStdString(text(f, "FormPrinterStatus_CoverOpen")) + "\n";
        std::vector<QString> seen;
        auto list = [](QWidget* w) { return w->findChild<QTextEdit*>("RichEdit1"); };
        // Step one reads the first list, changes the emulator's status and refreshes; step two
        // reads the new list and refreshes again; step three reads it once more.
        ModalScript<gui::PrinterStatusWindow> script({
            [&](gui::PrinterStatusWindow* w) {
                seen.push_back(list(w)->toPlainText());
                // The emulator's status is changed before Refresh so the second read must differ
                // from the first.
                p.sim.setStatusBits(0x20, 0x12);
                button(w, "btnRefresh")->click();
            },
            [&](gui::PrinterStatusWindow* w) {
                seen.push_back(list(w)->toPlainText());
                button(w, "btnRefresh")->click();
            },
            [&](gui::PrinterStatusWindow* w) { seen.push_back(list(w)->toPlainText()); },
        });
        QPushButton* status = button(main, "Button4");
        QVERIFY(status->isVisible() && status->isEnabled());
        status->click();
        f.settle();
        QVERIFY(script.finished());
        // One entry per step, so all three steps ran before the window closed.
        QCOMPARE(seen.size(), size_t(3));
        QCOMPARE(seen[0], standBy + "\n");
        QCOMPARE(seen[1], expected);
        QCOMPARE(seen[2], expected);  // refreshed, not appended
        QVERIFY(f.ui.boxes.empty());
    }

    void slowOrSilentStatusKeepsTheWindowResponsive() {
        Printer p(sim::Profile::keyValueLabel());
        // The first status read is delayed by 300 ms, long enough for the script's timer to see
        // the window mid-read.
        p.sim.injectFault(sim::Fault::parse("delay:300@getval:printer_status"));
        GuiFixture f;
        f.writePrinterList("ZR-B400Q|NET|" + p.port + "|\r\n");
        f.start();
        QString slow, silent;
        bool refreshDisabledWhileReading = false;
        ModalScript<gui::PrinterStatusWindow> script({
            [&](gui::PrinterStatusWindow* w) {
                slow = w->findChild<QTextEdit*>("RichEdit1")->toPlainText();
                // The next status read gets no reply at all, so the refreshed list must show the
                // read error.
                p.sim.injectFault(sim::Fault::parse("no-reply@getval:printer_status"));
                button(w, "btnRefresh")->click();
                // Checked right after the click, while the second read is still in progress.
                refreshDisabledWhileReading = !button(w, "btnRefresh")->isEnabled();
            },
            [&](gui::PrinterStatusWindow* w) {
                silent = w->findChild<QTextEdit*>("RichEdit1")->toPlainText();
            },
        });
        button(f.app().mainWindow(), "Button4")->click();
        f.settle();
        QVERIFY(script.finished());
        QVERIFY2(script.sawReading, "the window was painted and polled while the printer worked");
        QVERIFY(refreshDisabledWhileReading);
        QCOMPARE(slow, QString::fromStdString(text(f, "FormPrinterStatus_StandBy")) + "\n");
        QCOMPARE(silent.toStdString(), f.app().context().text("_Err_ReadData"));
    }

    void keyValueActionsLeaveTheConnectionTestWorking() {
        // An action that ends in a key/value request closes its connection
        // with its printer object; the connection test that follows makes a
        // new one instead of failing with -6.
        Printer p(sim::Profile::keyValueLabel());
        GuiFixture f;
        f.writePrinterList("KD-200|NET|" + p.port + "|\r\n");
        f.start();
        f.ui.defaultAnswer = true;  // factory settings asks first
        auto* main = f.app().mainWindow();
        const struct {
            const char* button;
            const char* request;
        } actions[] = {{"btnPrintConfigInfo", "configguration_page"},
                       {"btnStartLearn", "calibrate_sensor"},
                       {"btnFactorySetting", "factory_default"}};
        for (const auto& a : actions) {
            f.ui.boxes.clear();
            button(main, a.button)->click();
            f.settle();
            // The emulator records a request once its thread has read it.
            auto sent = [&] {
                int n = 0;
                for (const auto& r : p.sim.requests())
                    n += r.name == "do" && r.key == a.request;
                return n;
            };
            // QTRY retries for up to 3 s, giving the emulator's thread time to record the request.
            QTRY_VERIFY2_WITH_TIMEOUT(sent() == 1, a.button, 3000);
            for (const auto& box : f.ui.boxes)
                QVERIFY2(box.kind != "error", (std::string(a.button) + ": " + box.text).c_str());
            f.ui.boxes.clear();
            button(main, "btnConnectTest")->click();
            f.settle();
            // Exactly one box, the connect-OK info, is expected from the connection test after
            // each action.
            QVERIFY2(f.ui.boxes.size() == 1, a.button);
            QVERIFY2(f.ui.boxes[0].kind == "info",
                     (std::string(a.button) + ": " + f.ui.boxes[0].text).c_str());
            QCOMPARE(f.ui.boxes[0].text, f.app().context().text("_ConnectOK"));
            // Cleared so the next action's request count starts again from zero.
            p.sim.clearRequests();
        }
    }

    void everyButtonOfTheDemoPrintersWorks() {
        // The demo's two printers (the emulator's shipped profiles, as
        // scripts/run.sh --demo starts them): every function button the
        // window offers for them answers without an error, and the
        // information and status windows show values, not read errors.
        Printer tspl(sim::Profile::tsplLabel());
        Printer kvPrinter(sim::Profile::keyValueLabel());
        GuiFixture f;
        f.writePrinterList("ZR-B400|NET|" + tspl.port +
                           "|Emulated TSPL label printer\r\nKD-200|NET|" + kvPrinter.port +
                           "|Emulated key/value label printer\r\n");
        f.start();
        f.ui.defaultAnswer = true;
        auto* main = f.app().mainWindow();
        const std::string readError = f.app().context().text("_Err_ReadData");
        for (int row = 0; row < 2; ++row) {
            main->loadPrinterList(row);
            f.settle();
            std::vector<std::string> walked;
            const auto names = gui::test::placedButtons(main);
            // Taken by value because the printer name is appended to it for the failure messages.
            for (std::string name : names) {
                QPushButton* b = button(main, name.c_str());
                if (!b->isEnabled())
                    continue;  // its window is not built yet
                name += row == 0 ? " (ZR-B400)" : " (KD-200)";
                walked.push_back(name);
                f.ui.boxes.clear();
                std::vector<QString> shown;
                // Both scripts are armed for every button, but they are checked only for the
                // information and status buttons, the ones that open those windows.
                ModalScript<gui::PrinterInformationWindow> info({[&](gui::PrinterInformationWindow*
                                                                         w) {
                    for (const char* v : {"lblProduceDateV", "lblPrintLengthV", "lblFirmwareVerV"})
                        if (!w->findChild<QLabel*>(v)->isHidden())
                            shown.push_back(labelText(w, v));
                }});
                ModalScript<gui::PrinterStatusWindow> status({[&](gui::PrinterStatusWindow* w) {
                    shown.push_back(w->findChild<QTextEdit*>("RichEdit1")->toPlainText());
                }});
                // Any other window the button opens does its first work, then
                // is closed (not left to the scripts' 30-second fallback).
                QTimer others;
                QWidget* seen = nullptr;
                auto seenAt = std::chrono::steady_clock::now();
                // A window other than the two scripted ones is closed once it has been the active
                // modal widget for over 2 s and the worker is no longer busy.
                QObject::connect(&others, &QTimer::timeout, [&] {
                    QWidget* w = QApplication::activeModalWidget();
                    if (!w || qobject_cast<gui::PrinterInformationWindow*>(w) ||
                        qobject_cast<gui::PrinterStatusWindow*>(w))
                        return;
                    // A newly seen window restarts the 2-second count.
                    if (w != seen) {
                        seen = w;
                        seenAt = std::chrono::steady_clock::now();
                    } else if (std::chrono::steady_clock::now() - seenAt >
                                   std::chrono::seconds(2) &&
                               !f.app().worker().busy()) {
                        w->close();
                    }
                });
                others.start(50);
                b->click();
                f.settle();
                // The watcher is stopped so it cannot close a window of the next button.
                others.stop();
                for (const auto& box : f.ui.boxes)
                    QVERIFY2(box.kind != "error", (name + ": " + box.text).c_str());
                for (const QString& value : shown)
                    QVERIFY2(!value.isEmpty() && value.toStdString() != readError,
                             (name + ": " + value.toStdString()).c_str());
                // rfind at 0 tests whether the name starts with the button name, now that the
                // printer name has been added.
                if (name.rfind("btnPrinterInformation", 0) == 0)
                    QVERIFY2(info.finished(), name.c_str());
                if (name.rfind("Button4", 0) == 0)
                    QVERIFY2(status.finished(), name.c_str());
            }
            // Each printer must have offered at least four enabled buttons.
            QVERIFY(walked.size() >= 4);
            f.ui.boxes.clear();
            // After all of its buttons, the connection test must still reach the printer.
            button(main, "btnConnectTest")->click();
            f.settle();
            QCOMPARE(f.ui.boxes.size(), size_t(1));
            QCOMPARE(f.ui.boxes[0].kind, std::string("info"));
        }
    }
};

// QTEST_MAIN creates the QApplication and runs each private slot; the moc include is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(DeviceActionsTest)
#include "tst_device_actions.moc"
