// The parameter-setting button and the parameter windows against the
// emulated printer over real TCP: one run per arrangement of the block
// (read, change two fields in the window, Set, read back) whose written
// block is compared with the command line's for the same choice; the read
// failures, the enabling rules, the key filters and the edit check, the busy
// state and the password check, and a printer another program holds. The
// windows that keep no block: their read with its status texts, their pages
// and rows, Set's requests compared with the command line's, the range and
// refusal messages, and a silent printer.
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>

#include "../e2e/run_program.h"
#include "app/profile.h"
#include "device/port_lock.h"
#include "gui_fixture.h"
#include "main/main_window.h"
#include "parameters/parameter_window.h"
#include "sim/simulator.h"

using namespace vexa;
using vexa::gui::ParameterWindow;
using vexa::gui::test::GuiFixture;

namespace {

// Runs one emulated printer for a test: the simulator is told to listen on loopback with port 0,
// and the number listenTcp returns goes into the "NET,host:port" string that both the printer list
// and the command-line runs are given.
struct Printer {
    explicit Printer(sim::Profile profile) : sim(std::move(profile)) {
        port = "NET,127.0.0.1:" + std::to_string(sim.listenTcp("127.0.0.1", 0));
        sim.start();
    }
    // Keeps only the block writes from the printer's request log, in the order the log holds them;
    // reads and other requests are dropped.
    std::vector<sim::Request> writes() const {
        std::vector<sim::Request> w;
        for (const auto& r : sim.requests())
            if (r.name == "param_write")
                w.push_back(r);
        return w;
    }
    // The printer takes a request apart on its own thread: the client may be
    // done before it is recorded.
    std::vector<sim::Request> writesAfterWait(std::size_t n) const {
        (void)QTest::qWaitFor([&] { return writes().size() >= n; }, 5000);
        return writes();
    }
    sim::Simulator sim;
    std::string port;
};

// Looks a key up in section "1033" of the label language file in the fixture's files folder, the
// same value the command-line runs pass to --lang, so shown texts can be compared with it.
std::string english(GuiFixture& f, const std::string& key) {
    return app::iniRead(f.filesDir() + "UtilityForLabelLanguage.ini", "1033", key);
}

// Runs steps on the parameter window once it has read the block (or failed
// to); a step returns true when it is done with the window. Gives up after
// 30 s, closing whatever modal window is open.
class WindowScript {
  public:
    using Step = std::function<bool(ParameterWindow*)>;
    // A 10 ms timer polls the active modal widget; the step gets the window only when it is
    // visible, neither reading nor writing, and has finished at least one read. A step returning
    // false is called again on a later idle tick, which is how scripts click Set or Read and then
    // look at the result once that job is over.
    explicit WindowScript(Step step) : step_(std::move(step)) {
        const auto start = std::chrono::steady_clock::now();
        // start is captured by value at construction, so the 30 s limit counts from when the
        // script is built, not from the click that opens the window.
        QObject::connect(&timer_, &QTimer::timeout, [this, start] {
            auto* w = qobject_cast<ParameterWindow*>(QApplication::activeModalWidget());
            // Recorded on any tick that catches the window mid-read, before the step is allowed to
            // run.
            if (w && w->reading())
                sawReading = true;
            // readsDone() > 0 keeps a window that has just opened, before its first read has
            // ended, away from the step.
            if (w && w->isVisible() && !w->reading() && !w->writing() && w->readsDone() > 0 &&
                !done) {
                done = step_(w);
            } else if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) {
                timer_.stop();
                // Closing whatever modal widget is open lets its modal loop return, so the wait in
                // open() can see no modal widget and end.
                if (QWidget* any = QApplication::activeModalWidget())
                    any->close();
                timedOut = true;
            }
        });
        timer_.start(10);
    }
    bool done = false;
    bool sawReading = false;
    bool timedOut = false;

  private:
    Step step_;
    QTimer timer_;
};

// Finds a descendant by object name (findChild searches recursively by default); null when no
// widget of that type carries the name.
template <typename T>
T* child(QWidget* w, const std::string& name) {
    return w->findChild<T*>(QString::fromStdString(name));
}

// One change made as a user makes it, and the same as a command-line value.
struct Change {
    std::string control;
    std::string value;  // "#N" for a list item, N for a choice, else the typed text

    // Tries a combo box, a line edit, a radio button and a check box in that order and acts on the
    // first match; when none matches, nothing happens and no error is raised.
    void apply(ParameterWindow* w) const {
        if (auto* combo = child<QComboBox>(w, control)) {
            // "#3" becomes index 3 through substr(1) and stoi; a value without a number after the
            // first character makes stoi throw.
            const int k = std::stoi(value.substr(1));
            combo->setCurrentIndex(k);
            // setCurrentIndex does not emit activated, which Qt sends only for a user's pick, so
            // it is emitted here to run the window's handlers as a user's choice would.
            emit combo->activated(k);
        } else if (auto* edit = child<QLineEdit>(w, control)) {
            // The page holding the edit is brought to the front before typing, as a user would
            // have to do.
            if (auto* tabs = child<QTabWidget>(w, "pgcParaSet"))
                for (int p = 0; p < tabs->count(); ++p)
                    if (tabs->widget(p)->isAncestorOf(edit))
                        tabs->setCurrentIndex(p);
            // Selecting all first makes the typed text replace the shown value instead of being
            // added to it.
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromStdString(value));
            // Return commits the text; the window's edit check reacts to it, as the clamping
            // checks in rulesKeyFiltersAndEditCheck show.
            QTest::keyClick(edit, Qt::Key_Return);
        } else if (auto* radio = child<QRadioButton>(w, control + "_Item" + value)) {
            if (auto* tabs = child<QTabWidget>(w, "pgcParaSet"))
                for (int p = 0; p < tabs->count(); ++p)
                    if (tabs->widget(p)->isAncestorOf(radio))
                        tabs->setCurrentIndex(p);
            // click() makes the button checked and emits its signals as a mouse click does.
            radio->click();
        } else if (auto* check = child<QCheckBox>(w, control)) {
            // setChecked does not emit clicked, so clicked is emitted by hand with the same state.
            check->setChecked(value == "1");
            emit check->clicked(value == "1");
        }
    }
    // The command-line form of the change: {"cmbDensity", "#3"} becomes "cmbDensity=#3", one
    // argument after "params set".
    std::string assignment() const { return control + "=" + value; }
};

// One shown value per form field, by field index; the index lines up with the form table's fields
// when two reads are compared.
std::vector<std::string> shownValues(const ParameterWindow* w) {
    std::vector<std::string> v;
    for (std::size_t i = 0; i < w->form().fieldCount(); ++i)
        v.push_back(w->form().shownValue(i));
    return v;
}

// Collects the byte offsets of every field that is both visible and active; bytes of hidden or
// inactive fields stay out, so the test expects them written back unchanged.
std::set<int> shownBytes(const parameters::ParameterForm& form) {
    std::set<int> bytes;
    for (std::size_t i = 0; i < form.fieldCount(); ++i) {
        const auto s = form.state(i);
        if (s.visible && s.active)
            for (int at : parameters::fieldBytes(form.field(i)))
                bytes.insert(at);
    }
    return bytes;
}

}  // namespace

class ParameterWindowTest : public QObject {
    Q_OBJECT

    // Clicks the parameter-setting button and runs the script on the window.
    static bool open(GuiFixture& f, WindowScript& script) {
        // Returns false without clicking when the button is missing or disabled.
        auto* button = f.app().mainWindow()->findChild<QPushButton*>("btnParameterSetting");
        if (!button || !button->isEnabled())
            return false;
        button->click();
        // The 40 s wait outlasts the script's own 30 s limit; a timed-out script also ends the
        // wait with true, so callers rely on their later checks, not on this result alone.
        return QTest::qWaitFor(
            [&] { return (script.done || script.timedOut) && !QApplication::activeModalWidget(); },
            40000);
    }

  private slots:
    // Each row: the simulator's sample profile, the model name written to the printer list, the
    // object name the window must carry, and two controls with the values to give them.
    void eachArrangementReadChangeWriteReadBack_data() {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("aValue");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("bValue");
        QTest::newRow("label") << "tspl-label"
                               << "ZR-B400"
                               << "T_frmParaSet_T48"
                               << "cmbDensity"
                               << "#3"
                               << "txtLabelMaxLength"
                               << "75";
        QTest::newRow("207") << "dq207b"
                             << "DQ-207B"
                             << "T_frmParaSet_207"
                             << "txtIP4"
                             << "99"
                             << "gpbPrintType"
                             << "1";
        QTest::newRow("default") << "mobile-escpos"
                                 << "WQ336"
                                 << "T_frmParaSet_MRW"
                                 << "txtVoltageBetweenLabelGap"
                                 << "2.5"
                                 << "cmbProtocol"
                                 << "#1";
        QTest::newRow("T25") << "t25"
                             << "T25"
                             << "T_frmParaSet_T25"
                             << "txtBTName"
                             << "Shelf7"
                             << "cmbKero"
                             << "#0";
        QTest::newRow("receipt") << "p47"
                                 << "U52"
                                 << "T_frmParaSet_U52"
                                 << "cmbBackLight"
                                 << "#3"
                                 << "txtPrintToStop"
                                 << "20";
    }
    // One full cycle per row: read, two changes, Set, a second read, then the command line with
    // the same two changes against the same starting block.
    void eachArrangementReadChangeWriteReadBack() {
        QFETCH(QString, sample);
        QFETCH(QString, model);
        QFETCH(QString, form);
        QFETCH(QString, a);
        QFETCH(QString, aValue);
        QFETCH(QString, b);
        QFETCH(QString, bValue);
        const std::vector<Change> changes = {{a.toStdString(), aValue.toStdString()},
                                             {b.toStdString(), bValue.toStdString()}};
        // The block as the printer holds it before any write; it serves both for the
        // unchanged-bytes check and to reset the printer for the command-line run.
        Printer p(sim::Profile::sample(sample.toStdString()));
        const sim::Bytes before = p.sim.paramBlock();
        GuiFixture f;
        // One printer-list line, "model|NET|port|" ending in CR LF, so the main window offers that
        // single printer.
        f.writePrinterList(model.toStdString() + "|NET|" + p.port + "|\r\n");
        f.start();

        std::vector<std::string> first;
        std::set<int> shown;
        QString name;
        // Runs once: the shown values and shown bytes are taken before any change, then both
        // changes are made and Set is clicked; returning true ends the script.
        WindowScript change([&](ParameterWindow* w) {
            name = w->objectName();
            first = shownValues(w);
            shown = shownBytes(w->form());
            for (const Change& c : changes)
                c.apply(w);
            child<QPushButton>(w, "btnSet")->click();
            return true;
        });
        QVERIFY(open(f, change));
        QCOMPARE(name, form);
        QVERIFY(change.sawReading);
        // Exactly one message box, Set's success text; any other box, such as an error, fails the
        // count or the text.
        QCOMPARE(f.ui.boxes.size(), size_t(1));
        QCOMPARE(f.ui.boxes[0].text, f.app().context().text("_ParaSet_OK"));

        // Every byte the window does not show went back as read.
        const auto windowWrites = p.writesAfterWait(1);
        // Set wrote the block in exactly one request.
        QCOMPARE(windowWrites.size(), size_t(1));
        const sim::Bytes after = p.sim.paramBlock();
        // checkParamBlock yields an empty string for a block that passes its check; otherwise
        // QCOMPARE shows the returned complaint.
        QCOMPARE(sim::checkParamBlock(after), std::string());
        // Each offset below 254 that no visible, active field covers must hold the byte it held
        // before the write.
        for (int at = 0; at < 254; ++at)
            if (!shown.count(at))
                QVERIFY2(
                    after[static_cast<std::size_t>(at)] == before[static_cast<std::size_t>(at)],
                    ("byte " + std::to_string(at)).c_str());

        // Read back: the two fields changed, every other field as before.
        std::vector<std::string> second;
        // A second opening reads the block again and closes with reject(), so nothing more is
        // written.
        WindowScript readBack([&](ParameterWindow* w) {
            second = shownValues(w);
            w->reject();
            return true;
        });
        QVERIFY(open(f, readBack));
        // The form's field table; its field index i matches index i of the two shownValues
        // snapshots.
        const auto* table = parameters::findParameterForm(form.toStdString());
        QVERIFY(table);
        for (std::size_t i = 0; i < table->fields.size(); ++i) {
            const bool changed = table->fields[i].control == a.toStdString() ||
                                 table->fields[i].control == b.toStdString();
            // A field's shown value may differ between the two reads exactly when its control is
            // one of the two changed; e.g. for the "label" row only cmbDensity and
            // txtLabelMaxLength may differ.
            QVERIFY2((first[i] != second[i]) == changed, table->fields[i].control.c_str());
        }

        // The command line sends the same bytes for the same choice.
        p.sim.setParamBlock(before);
        p.sim.clearRequests();
        std::vector<std::string> args = {"--lang", "1033", "--model", model.toStdString(),
                                         "--port", p.port, "params",  "set"};
        for (const Change& c : changes)
            args.push_back(c.assignment());
        // The command line gets the fixture's user folder and system root, so it reads the same
        // settings as the window; it has 30 s to finish.
        const auto r = vexa::test::runProgram(
            vexa::test::binDir() + "vexa-cli", args,
            {{"LOCALAPPDATA", f.userDir()}, {"VEXA_SYSTEM_ROOT", f.systemRoot()}}, 30000);
        QVERIFY2(r.exitCode == 0, r.err.c_str());
        const auto cliWrites = p.writesAfterWait(1);
        QCOMPARE(cliWrites.size(), size_t(1));
        // Byte-for-byte equality of the two written requests.
        QVERIFY(cliWrites[0].raw == windowWrites[0].raw);
        f.stop();
    }

    void failedReadClosesTheWindowOrKeepsSetDisabled() {
        Printer p(sim::Profile::sample("p47"));
        GuiFixture f;
        // Two printer-list entries on the same simulator: index 0 is ZR-B400, index 1 is P47.
        f.writePrinterList("ZR-B400|NET|" + p.port + "|\r\nP47|NET|" + p.port + "|\r\n");
        f.start();
        // T_frmParaSet_T48: the error box, then the window closes by itself.
        p.sim.injectFault(sim::Fault::parse("bad-checksum@param_read"));
        bool closedItself = false;
        WindowScript closes([&](ParameterWindow* w) {
            // Waits inside the step, up to 2 s, for the window to hide itself after its error box.
            closedItself = QTest::qWaitFor([w] { return !w->isVisible(); }, 2000);
            return true;
        });
        QVERIFY(open(f, closes));
        QVERIFY(closedItself);
        QCOMPARE(f.ui.boxes.size(), size_t(1));
        QCOMPARE(f.ui.boxes[0].kind, std::string("error"));
        QCOMPARE(f.ui.boxes[0].text, f.app().context().text("_Err_CheckSum"));

        // T_frmParaSet_P47 stays open with Set disabled; a good read enables it.
        f.app().mainWindow()->loadPrinterList(1);
        f.settle();
        // Boxes from the first window are cleared so the count below covers only this window.
        f.ui.boxes.clear();
        // The test expects this fault to hit only the first read: the Read clicked below must
        // succeed for Set to be enabled.
        p.sim.injectFault(sim::Fault::parse("no-reply@param_read"));
        bool setDisabled = false, setEnabledAfterRead = false;
        WindowScript retry([&](ParameterWindow* w) {
            // After the failed first read, Set must be off and Read on; clicking Read and
            // returning false brings the step back once the second read has finished.
            if (w->readsDone() == 1) {
                setDisabled = !child<QPushButton>(w, "btnSet")->isEnabled() &&
                              child<QPushButton>(w, "btnRead")->isEnabled();
                child<QPushButton>(w, "btnRead")->click();
                return false;
            }
            setEnabledAfterRead = child<QPushButton>(w, "btnSet")->isEnabled();
            w->reject();
            return true;
        });
        QVERIFY(open(f, retry));
        QVERIFY(setDisabled);
        QVERIFY(setEnabledAfterRead);
        QCOMPARE(f.ui.boxes.size(), size_t(1));
        // The window says why, as the command line does: nothing came.
        QCOMPARE(f.ui.boxes[0].text, f.app().context().text("_Err_ReadData") + "\n" +
                                         f.app().context().text("_Err_Cause_NoAnswer"));
        // Neither window wrote anything.
        QVERIFY(p.writes().empty());
        f.stop();
    }

    void rulesKeyFiltersAndEditCheck() {
        Printer p(sim::Profile::sample("tspl-label"));
        sim::Profile receipt = sim::Profile::sample("p47");
        Printer q(receipt);
        GuiFixture f;
        // P47 outside ReprintDisenable: its reprint groups follow the detect mode.
        f.setCapabilities("ReprintDisenable=,\n");
        // MRW219 is served by the tspl-label simulator, P47 by the p47 one.
        f.writePrinterList("MRW219|NET|" + p.port + "|\r\nP47|NET|" + q.port + "|\r\n");
        f.start();
        bool ok = true;
        std::string failure;
        // QVERIFY returns from the function it sits in, which a step returning bool cannot do;
        // check keeps the first failure instead, so the step still reaches reject() and the window
        // closes.
        const auto check = [&](bool condition, const std::string& what) {
            if (!condition && ok) {
                ok = false;
                failure = what;
            }
        };
        WindowScript mrw219([&](ParameterWindow* w) {
            auto* dhcp = child<QComboBox>(w, "cmbDHCP");
            auto* ip1 = child<QLineEdit>(w, "txtIP1");
            // The profile starts with the automatic address; picking index 0 must switch to the
            // static address and enable the address boxes.
            check(!ip1->isEnabled(), "address boxes disabled with the automatic address");
            dhcp->setCurrentIndex(0);
            emit dhcp->activated(0);
            check(ip1->isEnabled(), "address boxes enabled with the static address");
            auto* stop = child<QLineEdit>(w, "txtStopPrint");
            stop->selectAll();
            QTest::keyClicks(stop, "1a2");  // the letter is swallowed
            check(stop->text() == "12", "key filter: " + stop->text().toStdString());
            stop->selectAll();
            // 300 typed and committed with Return is shown as 255.
            QTest::keyClicks(stop, "300");
            QTest::keyClick(stop, Qt::Key_Return);
            check(stop->text() == "255", "clamped: " + stop->text().toStdString());
            // An emptied box committed with Return shows 0.
            stop->clear();
            QTest::keyClick(stop, Qt::Key_Return);
            check(stop->text() == "0", "empty becomes 0: " + stop->text().toStdString());
            auto* length = child<QLineEdit>(w, "txtLabelMaxLength");
            length->selectAll();
            QTest::keyClicks(length, "5000");  // three characters at most
            check(length->text() == "500", "length: " + length->text().toStdString());
            w->reject();
            return true;
        });
        QVERIFY(open(f, mrw219));
        QVERIFY2(ok, failure.c_str());

        // The second entry, P47, on its own simulator.
        f.app().mainWindow()->loadPrinterList(1);
        f.settle();
        WindowScript p47([&](ParameterWindow* w) {
            auto* mode = child<QComboBox>(w, "cmbDetectMode");
            auto* reprint = child<QWidget>(w, "gpbReprintWhenError");
            // The profile's detect mode is 1, so the reprint group starts enabled; index 0 must
            // disable it.
            check(reprint->isEnabled(), "reprint enabled with detect mode 1");
            mode->setCurrentIndex(0);
            emit mode->activated(0);
            check(!reprint->isEnabled(), "reprint disabled with detect mode 0");
            auto* tabs = child<QTabWidget>(w, "pgcParaSet");
            // Tab index 1 must be hidden for this model.
            check(tabs && !tabs->isTabVisible(1), "the print-stop page is hidden");
            check(!child<QWidget>(w, "gpbBluetooth")->isEnabled(), "Bluetooth for P47WithBT only");
            w->reject();
            return true;
        });
        QVERIFY(open(f, p47));
        QVERIFY2(ok, failure.c_str());
        // Both windows were closed with reject(), so neither printer got a write.
        QVERIFY(p.writes().empty() && q.writes().empty());
        f.stop();
    }

    void busyWhileReadingAndPasswordCheck() {
        sim::Profile t25 = sim::Profile::sample("t25");
        t25.paramBlock[23] = 0;  // a password of three characters
        sim::sealParamBlock(t25.paramBlock);
        Printer p(t25);
        // The reply to the block read comes split; busyShown needs the window caught mid-read on
        // at least one 5 ms tick.
        p.sim.injectFault(sim::Fault::parse("split:150@param_read"));
        GuiFixture f;
        f.writePrinterList("T25|NET|" + p.port + "|\r\n");
        f.start();
        bool busyShown = false;
        QTimer watch;
        // A separate watch is needed: WindowScript hands the window to its step only after reading
        // is over.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* w = qobject_cast<ParameterWindow*>(QApplication::activeModalWidget());
            if (w && w->reading())
                busyShown = busyShown || (!child<QPushButton>(w, "btnSet")->isEnabled() &&
                                          !child<QPushButton>(w, "btnRead")->isEnabled() &&
                                          child<QLabel>(w, "lblStatus")->text().toStdString() ==
                                              english(f, "_Busy_ReadParams"));
        });
        watch.start(5);
        bool stayedOpen = false;
        WindowScript script([&](ParameterWindow* w) {
            // The first idle pass clicks Set; the next one, after Set has finished, checks that
            // the window stayed open with the password-length outcome.
            if (w->setsDone() == 0) {
                child<QPushButton>(w, "btnSet")->click();
                return false;
            }
            stayedOpen =
                w->isVisible() && w->lastSet()->outcome == parameters::SetOutcome::PasswordLength;
            w->reject();
            return true;
        });
        QVERIFY(open(f, script));
        watch.stop();
        QVERIFY(busyShown);
        QVERIFY(stayedOpen);
        QCOMPARE(f.ui.boxes.size(), size_t(1));
        QCOMPARE(f.ui.boxes[0].text, f.app().context().text("_Err_BTPWD_Len"));
        // The password check stopped Set before anything was written.
        QVERIFY(p.writes().empty());
        f.stop();
    }

    // The key/value requests a printer received, in words.
    static std::vector<std::string> wire(const sim::Simulator& sim) {
        std::vector<std::string> out;
        for (const auto& r : sim.requests()) {
            if (r.name == "getval" || r.name == "do")
                out.push_back(r.name + " " + r.key);
            else if (r.name == "setval")
                out.push_back("setval " + r.key + "=" + r.detail);
            else if (r.name == "getkey" || r.name == "setkey")
                out.push_back(r.name + " " + r.key + " bank " + std::to_string(r.bank) + " " +
                              r.detail);
        }
        return out;
    }
    // Keeps setval, setkey and do lines, dropping reads, so two runs are compared by what they
    // changed on the printer.
    static std::vector<std::string> writesOf(const std::vector<std::string>& all) {
        std::vector<std::string> out;
        for (const auto& w : all)
            if (w.starts_with("setval") || w.starts_with("setkey") || w.starts_with("do"))
                out.push_back(w);
        return out;
    }
    // Runs the command line against one printer with the fixture's folders and a 60 s limit; more
    // holds the subcommand and its arguments.
    static vexa::test::ProgramResult cli(GuiFixture& f, const std::string& model,
                                         const std::string& port,
                                         const std::vector<std::string>& more) {
        std::vector<std::string> args = {"--lang", "1033", "--model", model, "--port", port};
        args.insert(args.end(), more.begin(), more.end());
        return vexa::test::runProgram(
            vexa::test::binDir() + "vexa-cli", args,
            {{"LOCALAPPDATA", f.userDir()}, {"VEXA_SYSTEM_ROOT", f.systemRoot()}}, 60000);
    }

    void dualProtocolWindowNamesEachValueItReadsAndSendsWhatTheCommandLineSends() {
        Printer p(sim::Profile::sample("kt-label"));
        GuiFixture f;
        f.installOptionalLibraries();  // KT-550: anti-adhesion (permission 0135000001)
        f.writePrinterList("KT-550|NET|" + p.port + "|\r\n");
        f.start();
        std::set<std::string> statusTexts;
        QTimer watch;
        // A set of status texts seen while reading, sampled every 2 ms; repeats collapse into one
        // entry.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* w = qobject_cast<ParameterWindow*>(QApplication::activeModalWidget());
            if (w && w->reading())
                statusTexts.insert(child<QLabel>(w, "StatusBarA")->text().toStdString());
        });
        watch.start(2);
        std::string afterRead, afterFiveSeconds;
        bool pages = false;
        std::chrono::steady_clock::time_point readAt;
        WindowScript script([&](ParameterWindow* w) {
            // First idle pass: notes the time, the status text and which pages show, and returns
            // false; later passes wait out the delay, then change two values and click Set.
            if (afterRead.empty()) {
                readAt = std::chrono::steady_clock::now();
                afterRead = child<QLabel>(w, "StatusBarA")->text().toStdString();
                auto* tabs = child<QTabWidget>(w, "pgcParaSet");
                const auto visible = [&](const char* page) {
                    for (int i = 0; i < tabs->count(); ++i)
                        if (tabs->widget(i)->objectName() == page)
                            return tabs->isTabVisible(i);
                    return false;
                };
                // KT-550: no Ethernet and no serial page; its anti-adhesion row.
                pages = visible("tabsPrint") && visible("tabsBT") && !visible("tabsEthernet") &&
                        !visible("tabsSerial") && visible("tabsUserParaB");
                return false;
            }
            // 5300 ms leaves a margin over the 5 s after which the status is expected to be empty.
            if (std::chrono::steady_clock::now() - readAt < std::chrono::milliseconds(5300))
                return false;
            afterFiveSeconds = child<QLabel>(w, "StatusBarA")->text().toStdString();
            Change{"cmbDensity", "#12"}.apply(w);
            Change{"cmbReleasePaper", "#3"}.apply(w);
            child<QPushButton>(w, "btnSet")->click();
            return true;
        });
        QVERIFY(open(f, script));
        watch.stop();
        QVERIFY(pages);
        // A status text naming a value, several of them, then "all read"; empty after 5 s.
        const std::string reading = english(f, "Lang_All_00210207_16");
        // The reading template up to its "{0}" placeholder; without a placeholder find gives npos
        // and the whole text becomes the prefix.
        const std::string prefix = reading.substr(0, reading.find("{0}"));
        int named = 0;
        for (const auto& t : statusTexts)
            named += t.starts_with(prefix) && t.size() > prefix.size() + 3 ? 1 : 0;
        QVERIFY2(named >= 5, std::to_string(named).c_str());
        QCOMPARE(afterRead, english(f, "Lang_All_00210099_53"));
        QCOMPARE(afterFiveSeconds, std::string());
        QVERIFY(f.ui.boxes.empty());  // Set says nothing; the window closes
        // Waits until the printer has handled every request, so the log below is complete.
        p.sim.waitUntilServed(std::chrono::seconds(5));
        const auto window = writesOf(wire(p.sim));
        QVERIFY(!window.empty());
        // The window's writes end with a printer reset.
        QCOMPARE(window.back(), std::string("do reset_printer"));
        // cmbDensity "#12" must reach the printer as "setval density=12", cmbReleasePaper "#3" as
        // "setval stickers_times=3".
        QVERIFY(std::find(window.begin(), window.end(), "setval density=12") != window.end());
        QVERIFY(std::find(window.begin(), window.end(), "setval stickers_times=3") != window.end());

        // The command line sends the same for the same choice.
        p.sim.setValue("density", "8");
        p.sim.setValue("stickers_times", "0");
        p.sim.clearRequests();
        const auto r =
            cli(f, "KT-550", p.port, {"params", "set", "cmbDensity=#12", "cmbReleasePaper=#3"});
        QVERIFY2(r.exitCode == 0, r.err.c_str());
        p.sim.waitUntilServed(std::chrono::seconds(5));
        // The whole list of writes must match the window's, in the same order.
        QCOMPARE(writesOf(wire(p.sim)), window);
        f.stop();
    }

    void keyWindowStacksItsRowsAndWritesWithItsBanks() {
        Printer p(sim::Profile::sample("p36"));
        GuiFixture f;
        f.writePrinterList("P36B|NET|" + p.port + "|\r\n");
        f.start();
        std::vector<int> tops;
        bool codePageShown = false, btPage = false;
        WindowScript script([&](ParameterWindow* w) {
            // The y position of each editor in window coordinates, in the order listed; sorted
            // with no equal neighbours means each row sits strictly below the one before.
            for (const char* row : {"cmbDensity", "cmbDetectMode", "cmbPrintSpeed",
                                    "txtPrintToStop", "cmbReleasePaper", "cmbCodepage"}) {
                QWidget* editor = child<QWidget>(w, row);
                tops.push_back(editor->mapTo(w, QPoint(0, 0)).y());
            }
            codePageShown = child<QWidget>(w, "cmbCodepage")->isVisibleTo(w);
            btPage = child<QTabWidget>(w, "pgcParaSet")->isTabVisible(1);
            // A negative value typed into txtPrintToStop; the Set below must send it as the setkey
            // checked further down.
            Change{"txtPrintToStop", "-3"}.apply(w);
            child<QPushButton>(w, "btnSet")->click();
            return true;
        });
        QVERIFY(open(f, script));
        // The rows stacked in the row manager's order; P36B: Bluetooth and its code page.
        QVERIFY(std::is_sorted(tops.begin(), tops.end()));
        QVERIFY(std::adjacent_find(tops.begin(), tops.end()) == tops.end());
        QVERIFY(codePageShown);
        QVERIFY(btPage);
        QCOMPARE(f.ui.boxes.size(), size_t(1));
        QCOMPARE(f.ui.boxes[0].text, f.app().context().text("_ParaSet_OK"));
        p.sim.waitUntilServed(std::chrono::seconds(5));
        const auto sent = writesOf(wire(p.sim));
        // Set must include a setkey for 0xd0 in bank 1 with exactly this detail.
        QVERIFY(std::find(sent.begin(), sent.end(), "setkey 0xd0 bank 1 E8 FF") != sent.end());
        // Saving the parameter zone comes second to last and the reset last, so the order of the
        // final two writes is checked.
        QCOMPARE(sent[sent.size() - 2], std::string("do save_param_zone"));
        QCOMPARE(sent.back(), std::string("do reset_printer"));
        f.stop();
    }

    void mobileWindowRangeMessageAndValuesNeverRead() {
        sim::Profile profile = sim::Profile::sample("u52p");
        profile.keys.erase({1, 0xEC});  // the reprint switch does not answer
        Printer p(profile);
        GuiFixture f;
        f.installOptionalLibraries();  // U52P: its optional rows
        f.writePrinterList("U52P|NET|" + p.port + "|\r\n");
        f.start();
        std::vector<std::string> boxesAfter;
        bool stayedOpen = false;
        WindowScript script([&](ParameterWindow* w) {
            // setsDone counts finished Sets: at 0 Set is clicked with the switch still unread; at
            // 1 two changes are made and Set is clicked again; after that the window is checked
            // and closed.
            if (w->setsDone() == 0) {
                // The unread switch first: Set names it and sends nothing.
                child<QPushButton>(w, "btnSet")->click();
                return false;
            }
            if (w->setsDone() == 1) {
                Change{"cmbReprint", "#0"}.apply(w);
                // A value that must draw the range message; the third box has to contain 999.
                Change{"txtMinLearnLength", "7"}.apply(w);
                child<QPushButton>(w, "btnSet")->click();
                return false;
            }
            stayedOpen = w->isVisible();
            w->reject();
            return true;
        });
        QVERIFY(open(f, script));
        QVERIFY(stayedOpen);
        // The read's information box, the refusal, the range message.
        QCOMPARE(f.ui.boxes.size(), size_t(3));
        QCOMPARE(f.ui.boxes[0].kind, std::string("info"));
        QVERIFY(f.ui.boxes[1].text.find(english(f, "Lang_All_00210109_11")) != std::string::npos);
        QCOMPARE(f.ui.boxes[2].kind, std::string("info"));
        QVERIFY(f.ui.boxes[2].text.find("999") != std::string::npos);
        // Neither Set reached the printer with a write.
        QVERIFY(writesOf(wire(p.sim)).empty());
        f.stop();
    }

    void silentPrinterLeavesTheWindowUsable() {
        Printer p(sim::Profile::sample("kv-label"));
        GuiFixture f;
        f.writePrinterList("KD-200|NET|" + p.port + "|\r\n");
        f.start();
        // Every value of the window goes unanswered.
        p.sim.injectFault(sim::Fault::parse("no-reply"));
        auto* button = f.app().mainWindow()->findChild<QPushButton*>("btnParameterSetting");
        QVERIFY(button && button->isEnabled());
        // The window runs modal: it is looked at from a timer, which also
        // fires inside its event loop.
        QString name;
        bool usable = false, closed = false;
        // A zero time point means the window has not yet been seen reading.
        std::chrono::steady_clock::time_point readingSince{};
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* w = qobject_cast<ParameterWindow*>(QApplication::activeModalWidget());
            // closed stops any later tick from acting once Close has been clicked.
            if (!w || !w->reading() || closed)
                return;
            const auto now = std::chrono::steady_clock::now();
            if (readingSince == std::chrono::steady_clock::time_point{})
                readingSince = now;
            // Painted and answering while it waits; Close gives the read up.
            if (now - readingSince < std::chrono::milliseconds(300))
                return;
            name = w->objectName();
            // Usable 300 ms into the read: visible, Close enabled, Set disabled.
            usable = w->isVisible() && child<QPushButton>(w, "btnClose")->isEnabled() &&
                     !child<QPushButton>(w, "btnSet")->isEnabled();
            closed = true;
            // Clicked from the timer, which fires inside the modal window's event loop.
            child<QPushButton>(w, "btnClose")->click();
        });
        watch.start(10);
        button->click();
        // open() and WindowScript cannot be used here: their steps wait for a finished read, and
        // with every value unanswered none finishes before Close.
        QVERIFY(
            QTest::qWaitFor([&] { return closed && !QApplication::activeModalWidget(); }, 30000));
        watch.stop();
        QCOMPARE(name, QString("T_frmParaSet_KD"));
        QVERIFY(usable);
        // The read given up by Close must let the worker go idle within 3 s.
        QVERIFY(QTest::qWaitFor([&] { return !f.app().worker().busy(); }, 3000));
        QVERIFY(writesOf(wire(p.sim)).empty());
        f.stop();
    }

    // One program at a time per printer: while another program (the
    // command line, here a second transport of this process) holds the
    // printer, the status line says so and the job's outcome names it; the
    // window holds the printer from its read until it closes.
    void anotherProgramsPrinterIsSaidAndTheWindowHoldsItsPrinter() {
        Printer p(sim::Profile::sample("tspl-label"));
        GuiFixture f;
        f.writePrinterList("MRW219|NET|" + p.port + "|\r\n");
        f.start();
        // The app waits up to 1500 ms for a held printer before giving up.
        device::PortLocks& mine = f.app().transport().portLocks();
        mine.setWaitMs(1500);
        app::Context& ctx = f.app().context();
        app::RecordingUi otherUi;
        // A second context with its own recording UI, pointed at the same printer port.
        app::Context otherCtx(f.exeDir(), f.filesDir(), otherUi);
        otherCtx.printer.currentPort = p.port;
        // A second transport under the name "vexa-cli", sharing the app's lock folders and waiting
        // 0 ms, so it fails at once when the printer is held.
        device::Transport cli(otherCtx);
        cli.portLocks().setProgram("vexa-cli");
        cli.portLocks().setFolders(mine.folders());
        cli.portLocks().setWaitMs(0);
        // The holder the app's texts must name: "vexa-cli" with this process's id.
        const device::PortHolder holder{"vexa-cli", static_cast<long>(::getpid())};

        // Takes the printer for the second transport; reset() below lets it go.
        auto held = std::make_unique<device::PortLock>(cli);
        QVERIFY(held->held());
        QLabel* status = f.app().mainWindow()->findChild<QLabel*>("lblBusyStatus");
        QVERIFY(status);
        bool waitShown = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // The main window's busy status must show the wait text for this holder and the 1500
            // ms wait.
            waitShown = waitShown ||
                        status->text().toStdString() == device::portWaitText(ctx, holder, 1500);
        });
        watch.start(5);
        f.app().mainWindow()->findChild<QPushButton*>("btnParameterSetting")->click();
        // Waits for the error box that ends the failed wait.
        QVERIFY(QTest::qWaitFor([&] { return !f.ui.boxes.empty(); }, 10000));
        watch.stop();
        QVERIFY(waitShown);
        QCOMPARE(f.ui.boxes[0].kind, std::string("error"));
        // The box must end with a line naming the holder, after whatever text comes before it.
        QVERIFY2(f.ui.boxes[0].text.ends_with("\n" + device::portInUseText(ctx, holder)),
                 f.ui.boxes[0].text.c_str());
        QVERIFY(!QApplication::activeModalWidget());  // no window without its printer
        // The app never connected to the printer while the lock was held.
        QCOMPARE(p.sim.connectionCount(), 0);

        // Free again: the window reads, and keeps the printer until it closes.
        held.reset();
        // Lets the main window take in the freed printer; old boxes are cleared so only this run's
        // count.
        f.settle();
        f.ui.boxes.clear();
        bool heldWhileOpen = false;
        std::string refusal;
        WindowScript script([&](ParameterWindow* w) {
            heldWhileOpen = w->holdsPrinter();
            // With the window open, the second transport tries the printer with no wait; InUse
            // yields the text naming the current holder.
            const device::PortLock other(cli);
            if (other.status() == device::PortLockStatus::InUse)
                refusal = device::portInUseText(otherCtx, other.holder());
            w->reject();
            return true;
        });
        QVERIFY(open(f, script));
        QVERIFY(heldWhileOpen);
        // The app holds the printer as "vexa-utility" with this process's id.
        QCOMPARE(refusal, device::portInUseText(otherCtx, {"vexa-utility", ::getpid()}));
        // A temporary lock taken after the window closed must be held, and it is released again at
        // the end of the statement.
        QVERIFY(device::PortLock(cli).held());  // the closed window let go
        f.stop();
    }
};

// QTEST_MAIN builds the application object and runs every private slot; the .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(ParameterWindowTest)
#include "tst_parameter_window.moc"
