// Every window of the desktop program shows every text whole, in English
// and in Simplified Chinese: no label, button, title or value needs more
// room than it has, sticks out of its control or hides under another. The
// windows are shown with real values read from emulated printers.
//
// A new window is covered by one more line in windowCases().
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include "app/device_worker.h"
#include "app/gui_ui.h"
#include "app/text_fit.h"
#include "device/printer_dialog.h"
#include "functions/printer_information_window.h"
#include "functions/printer_status_window.h"
#include "gui_fixture.h"
#include "lang/text_message_window.h"
#include "main/main_window.h"
#include "parameters/advanced_settings_dialog.h"
#include "parameters/parameter_actions.h"
#include "parameters/parameter_window.h"
#include "sim/simulator.h"

using namespace vexa;
using vexa::gui::test::GuiFixture;

namespace {

// Emulated printers of the printer list, one per row.
struct Printers {
    Printers()
        : tspl(sim::Profile::tsplLabel()),
          kv(sim::Profile::keyValueLabel()),
          silent(sim::Profile::keyValueLabel()),
          kt(sim::Profile::sample("kt-label")),
          p36(sim::Profile::sample("p36")),
          u52p(sim::Profile::sample("u52p")) {
        for (sim::Simulator* s : {&tspl, &kv, &silent, &kt, &p36, &u52p}) {
            ports.push_back("NET,127.0.0.1:" + std::to_string(s->listenTcp("127.0.0.1", 0)));
            s->start();
        }
        kv.setStatusBits(0x20, 0x12);  // three conditions listed
        // The values the information window asks for are not answered: it
        // shows its read error in each line.
        for (const char* key : {"factory_produce_time", "mileage", "printer_version"})
            silent.injectFault(sim::Fault::parse(std::string("no-reply@getval:") + key));
    }
    std::string list() const {
        return "ZR-B400|NET|" + ports[0] + "|Packing line 1\r\nKD-200|NET|" + ports[1] +
               "|Shipping desk\r\nKD-200|NET|" + ports[2] + "|No answers\r\nKT-550|NET|" +
               ports[3] + "|\r\nP36B|NET|" + ports[4] + "|\r\nU52P|NET|" + ports[5] + "|\r\n";
    }
    sim::Simulator tspl, kv, silent, kt, p36, u52p;
    std::vector<std::string> ports;
};

using Check = std::function<void(QWidget* window, const std::string& what)>;

// One window in the state it is checked in; it calls check while the
// window is on the screen, then closes it.
struct WindowCase {
    const char* name;
    bool developer;  // shown only in developer mode
    std::function<void(GuiFixture&, const Check&)> show;
};

gui::MainWindow* mainOf(GuiFixture& f) {
    return f.app().mainWindow();
}

void selectRow(GuiFixture& f, int row) {
    mainOf(f)->loadPrinterList(row);
    f.settle();
}

// Runs `then` once a modal window of type W is on the screen, then closes it.
template <typename W>
void whileModal(std::function<void(W*)> then) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, then] {
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        then(w);
        w->close();
    });
    timer->start(10);
}

template <typename W>
void readWindow(GuiFixture& f, const Check& check, const std::string& what, int row) {
    selectRow(f, row);
    W w(f.app().context(), f.app().transport(), f.app().worker(), mainOf(f));
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(w.readsDone() == 1, 15000);
    check(&w, what);
}

// A parameter window of the printer of a row once it shows what it read,
// each of its pages in turn.
void parameterWindow(GuiFixture& f, const Check& check, int row, const char* form) {
    selectRow(f, row);
    auto& ctx = f.app().context();
    parameters::Dispatch d;
    d.outcome = parameters::DispatchOutcome::Window;
    d.form = form;
    d.table = parameters::findParameterForm(form);
    d.context = parameters::frozenFormContext(ctx, *d.table);
    gui::ParameterWindow w(ctx, f.app().transport(), f.app().worker(), d, mainOf(f));
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(w.readsDone() == 1 && !w.reading(), 30000);
    auto* tabs = w.findChild<QTabWidget*>("pgcParaSet");
    if (!tabs) {
        check(&w, form);
        return;
    }
    for (int page = 0; page < tabs->count(); ++page) {
        if (!tabs->isTabVisible(page))
            continue;
        tabs->setCurrentIndex(page);
        check(&w, std::string(form) + ", " + tabs->widget(page)->objectName().toStdString());
    }
}

// The printer dialog as the Add button shows it, with one port type chosen.
void printerDialog(GuiFixture& f, const Check& check, int portType) {
    whileModal<gui::PrinterDialog>([&](gui::PrinterDialog* dialog) {
        auto* type = dialog->findChild<QComboBox*>("cmbPortType");
        type->setCurrentIndex(portType);
        QApplication::processEvents();
        check(dialog, "port type " + type->currentText().toStdString());
    });
    mainOf(f)->printerDialog()->showAdd();
}

// Every window, in the state a user meets it.
const std::vector<WindowCase>& windowCases() {
    static const std::vector<WindowCase> cases = {
        {"main window, functions of ZR-B400", false,
         [](GuiFixture& f, const Check& check) {
             selectRow(f, 0);
             check(mainOf(f), "");
         }},
        {"main window, functions of KD-200", false,
         [](GuiFixture& f, const Check& check) {
             selectRow(f, 1);
             check(mainOf(f), "");
         }},
        {"main window, system page", false,
         [](GuiFixture& f, const Check& check) {
             mainOf(f)->findChild<QToolButton*>("sbtnSysPara")->click();
             check(mainOf(f), "");
             mainOf(f)->findChild<QToolButton*>("sbtnFunction")->click();
         }},
        {"main window, developer layout", true,
         [](GuiFixture& f, const Check& check) {
             selectRow(f, 1);
             check(mainOf(f), "");
         }},
        {"printer dialog, USB", false,
         [](GuiFixture& f, const Check& c) { printerDialog(f, c, 0); }},
        {"printer dialog, COM", false,
         [](GuiFixture& f, const Check& c) { printerDialog(f, c, 1); }},
        {"printer dialog, LPT", false,
         [](GuiFixture& f, const Check& c) { printerDialog(f, c, 2); }},
        {"printer dialog, NET", false,
         [](GuiFixture& f, const Check& c) { printerDialog(f, c, 3); }},
        {"printer information, ZR-B400", false,
         [](GuiFixture& f, const Check& check) {
             readWindow<gui::PrinterInformationWindow>(f, check, "ZR-B400", 0);
         }},
        {"printer information, KD-200", false,
         [](GuiFixture& f, const Check& check) {
             readWindow<gui::PrinterInformationWindow>(f, check, "KD-200", 1);
         }},
        {"printer information, read errors", false,
         [](GuiFixture& f, const Check& check) {
             readWindow<gui::PrinterInformationWindow>(f, check, "silent", 2);
         }},
        {"printer status", false,
         [](GuiFixture& f, const Check& check) {
             readWindow<gui::PrinterStatusWindow>(f, check, "KD-200", 1);
         }},
        {"parameters, KD-200", false,
         [](GuiFixture& f, const Check& check) {
             parameterWindow(f, check, 1, "T_frmParaSet_KD");
         }},
        {"parameters, KT-550", false,
         [](GuiFixture& f, const Check& check) {
             parameterWindow(f, check, 3, "T_frmParaSet_KT");
         }},
        {"parameters, P36B", false,
         [](GuiFixture& f, const Check& check) {
             parameterWindow(f, check, 4, "T_frmParaSet_P36");
         }},
        {"parameters, U52P", false,
         [](GuiFixture& f, const Check& check) {
             parameterWindow(f, check, 5, "T_frmParaSet_U52P");
         }},
        {"advanced settings", true,
         [](GuiFixture& f, const Check& check) {
             gui::AdvancedSettingsDialog form(f.app().context(), mainOf(f));
             form.show();
             check(&form, "");
         }},
        {"message window", false,
         [](GuiFixture& f, const Check& check) {
             gui::TextMessageWindow box(
                 f.app().context(),
                 QString::fromStdString(f.app().context().text("FormMain_Label_MSGDeletePrinter")),
                 mainOf(f));
             box.show();
             check(&box, "");
         }},
        {"message boxes", false,
         [](GuiFixture& f, const Check& check) {
             // The program's own boxes: an information, an error with a
             // second line, and a question.
             auto& ui = f.app().ui();
             auto& ctx = f.app().context();
             const std::string error =
                 ctx.text("_Err_OpenPort") + ":-4\n" + ctx.text("_Err_Cause_Permission");
             for (int kind = 0; kind < 3; ++kind) {
                 whileModal<QMessageBox>(
                     [&](QMessageBox* box) { check(box, box->text().toStdString()); });
                 if (kind == 0)
                     ui.showInfo(ctx.text("_ConnectOK"));
                 else if (kind == 1)
                     ui.showError(error);
                 else
                     ui.askOkCancel(ctx.text("FormMain_Label_MSGDeletePrinter"));
             }
         }},
    };
    return cases;
}

}  // namespace

class WindowTextsTest : public QObject {
    Q_OBJECT
  private slots:
    void everyWindowShowsItsTextsWhole_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("developer");
        QTest::newRow("English") << "-EN" << false;
        QTest::newRow("Simplified Chinese") << "-CN" << false;
        QTest::newRow("English, developer") << "-EN" << true;
        QTest::newRow("Simplified Chinese, developer") << "-CN" << true;
    }
    void everyWindowShowsItsTextsWhole() {
        QFETCH(QString, language);
        QFETCH(bool, developer);
        Printers printers;
        GuiFixture f;
        if (developer)
            f.enableDeveloperMode();
        f.writePrinterList(printers.list());
        f.ui.defaultAnswer = true;
        f.start({language.toStdString()});
        std::vector<std::string> problems;
        int checked = 0;
        for (const auto& c : windowCases()) {
            if (c.developer != developer)
                continue;
            c.show(f, [&](QWidget* window, const std::string& what) {
                QApplication::processEvents();
                ++checked;
                for (const std::string& cut : gui::findCutTexts(window))
                    problems.push_back(std::string(c.name) +
                                       (what.empty() ? "" : " (" + what + ")") + ": " + cut);
            });
            f.settle();
        }
        QCOMPARE(checked, developer ? 2 : 24);  // a parameter window once per page
        std::string all;
        for (const auto& p : problems)
            all += "\n  " + p;
        QVERIFY2(problems.empty(), all.c_str());
    }

    void theCheckFindsACutText() {
        // The check itself: a label narrower than its text, a button whose
        // text is longer than it, a label under another control.
        QWidget window;
        auto* narrow = new QLabel("A text that needs room", &window);
        narrow->setObjectName("narrow");
        narrow->setGeometry(0, 0, 30, 20);
        auto* button = new QPushButton("Another long button text", &window);
        button->setObjectName("button");
        button->setGeometry(0, 30, 60, 30);
        auto* under = new QLabel("Hidden", &window);
        under->setObjectName("under");
        under->setGeometry(0, 80, 100, 20);
        under->adjustSize();
        auto* over = new QPushButton(&window);
        over->setObjectName("over");
        over->setGeometry(0, 75, 100, 30);
        auto* fine = new QLabel("Fine", &window);
        fine->setObjectName("fine");
        fine->move(0, 120);
        fine->adjustSize();
        window.resize(300, 200);
        window.show();
        const auto cut = gui::findCutTexts(&window);
        QCOMPARE(int(cut.size()), 3);
        QVERIFY(QString::fromStdString(cut[0]).startsWith("narrow"));
        QVERIFY(QString::fromStdString(cut[1]).startsWith("button"));
        QVERIFY(QString::fromStdString(cut[2]).contains("covered by over"));
    }
};

QTEST_MAIN(WindowTextsTest)
#include "tst_window_texts.moc"
