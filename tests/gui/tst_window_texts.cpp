// Every window of the desktop program shows every text whole, in each of
// the eleven languages of the language file: no label, button, title or
// value needs more room than it has, sticks out of its control or hides
// under another; no caption is empty where the English window has one; no
// language key shows instead of its text. The windows are shown with real
// values read from emulated printers: the main window, the printer dialog,
// information and status, each parameter window, the download windows, the
// dialogs and message boxes.
//
// A new window is covered by one more line in windowCases().
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "app/device_worker.h"
#include "app/gui_ui.h"
#include "app/profile.h"
#include "app/text_fit.h"
#include "device/printer_dialog.h"
#include "device/selection.h"
#include "downloads/firmware_method_dialog.h"
#include "downloads/firmware_package_window.h"
#include "downloads/font_download_window.h"
#include "downloads/font_library_window.h"
#include "downloads/ota_firmware_window.h"
#include "downloads/stored_pictures_position_window.h"
#include "downloads/stored_pictures_window.h"
#include "functions/command_test_window.h"
#include "functions/device_actions.h"
#include "functions/print_text_label_window.h"
#include "functions/print_text_window.h"
#include "functions/printer_information_window.h"
#include "functions/printer_status_window.h"
#include "functions/rfid_settings_window.h"
#include "functions/scan_test_window.h"
#include "gui_fixture.h"
#include "lang/language.h"
#include "lang/text_message_window.h"
#include "main/main_window.h"
#include "parameters/advanced_settings_dialog.h"
#include "parameters/form_spec.h"
#include "parameters/parameter_actions.h"
#include "parameters/parameter_window.h"
#include "sim/simulator.h"

using namespace vexa;
using vexa::gui::test::GuiFixture;

namespace {

// The eleven languages: the program's switch where it has one, else the
// language is set after start as the interface-language list sets it.
struct Language {
    const char* name;
    const char* id;
    const char* programSwitch;
};
const Language kLanguages[] = {
    {"English", "1033", "-EN"},
    {"Simplified Chinese", "2052", "-CN"},
    {"Traditional Chinese", "1028", "-TW"},
    {"Japanese", "1041", "-JP"},
    {"Russian", "1049", "-RU"},
    {"Spanish", "1034", "-ES"},
    {"Portuguese (Brazil)", "1046", "-PT"},
    {"Korean", "1042", nullptr},
    {"German", "7", nullptr},
    {"Italian", "1040", nullptr},
    {"French", "1036", nullptr},
};

// A model of each parameter-block window (the window is opened for its
// selected row directly, so that the firmware variants need no other printer).
const std::map<std::string, std::string> kParameterWindowModels = {
    {"T_frmParaSet_207_KTR209M", "DQ-209M"},
    {"T_frmParaSet_P47", "P47"},
    {"T_frmParaSet_S9", "S9"},
    {"T_frmParaSet_J63S", "QTN-318"},
    {"T_frmParaSet_XBZ", "XB-80"},
    {"T_frmParaSet_F27", "F27"},
    {"T_frmParaSet_F58", "F58"},
    {"T_frmParaSet_T25", "T25"},
    {"T_frmParaSet_J63D", "LN-J63D"},
    {"T_frmParaSet_U52", "U52"},
    {"T_frmParaSet_U52_Alto", "U52"},
    {"T_frmParaSet_MRW", "WQ336"},
    {"T_frmParaSet_MRW219", "MRW219"},
    {"T_frmParaSet_T48", "ZR-B400"},
    {"T_frmParaSet_207", "DQ-207B"},
    {"T_frmParaSet_207_Alto", "DQ-207B"},
    {"T_frmParaSet_MRV7", "MRV7"},
    {"T_frmParaSet_MRV7_Alto", "MRV7"},
    {"T_frmParaSet_KT", "KT-550"},
    {"T_frmParaSet_KD", "KD-200"},
    {"T_frmParaSet_P36", "P36B"},
    {"T_frmParaSet_U52P", "U52P"},
};

// The emulator sample that answers a window: its block arrangement, or its
// named values and keys.
const char* sampleOf(const parameters::FormSpec& form) {
    if (form.name == "T_frmParaSet_KT")
        return "kt-label";
    if (form.name == "T_frmParaSet_KD")
        return "kv-label";
    if (form.name == "T_frmParaSet_P36")
        return "p36";
    if (form.name == "T_frmParaSet_U52P")
        return "u52p";
    switch (form.layout) {
        case parameters::Layout::Model207:
            return "dq207b";
        case parameters::Layout::Default:
            return "mobile-escpos";
        case parameters::Layout::T25:
            return "t25";
        case parameters::Layout::Receipt:
            return "p47";
        default:
            break;
    }
    return "tspl-label";
}

constexpr int kFirstParameterRow = 3;

// Emulated printers of the printer list: three rows for the main window and
// the information and status windows, then one row per parameter window.
struct Printers {
    Printers()
        : tspl(sim::Profile::tsplLabel()),
          kv(sim::Profile::keyValueLabel()),
          silent(sim::Profile::keyValueLabel()) {
        for (sim::Simulator* s : {&tspl, &kv, &silent}) {
            ports.push_back("NET,127.0.0.1:" + std::to_string(s->listenTcp("127.0.0.1", 0)));
            s->start();
        }
        kv.setStatusBits(0x20, 0x12);  // three conditions listed
        // The values the information window asks for do not come (the
        // printer hangs up instead of answering, which fails at once): it
        // shows its read error in each line.
        for (const char* key : {"factory_produce_time", "mileage", "printer_version"})
            silent.injectFault(sim::Fault::parse(std::string("drop@getval:") + key));
        for (const char* sample : {"tspl-label", "dq207b", "mobile-escpos", "t25", "p47",
                                   "kt-label", "kv-label", "p36", "u52p"}) {
            blockPrinters.push_back(std::make_unique<sim::Simulator>(sim::Profile::sample(sample)));
            blockPorts[sample] =
                "NET,127.0.0.1:" + std::to_string(blockPrinters.back()->listenTcp("127.0.0.1", 0));
            blockPrinters.back()->start();
        }
    }
    std::string list() const {
        std::string rows = "ZR-B400|NET|" + ports[0] + "|Packing line 1\r\nKD-200|NET|" + ports[1] +
                           "|Shipping desk\r\nKD-200|NET|" + ports[2] + "|No answers\r\n";
        for (const auto& form : parameters::parameterForms())
            rows += kParameterWindowModels.at(form.name) + "|NET|" + blockPorts.at(sampleOf(form)) +
                    "|\r\n";
        return rows;
    }
    sim::Simulator tspl, kv, silent;
    std::vector<std::string> ports;
    std::vector<std::unique_ptr<sim::Simulator>> blockPrinters;
    std::map<std::string, std::string> blockPorts;  // by sample name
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

// A parameter window for its row, once it shows what the printer holds;
// each of its pages is checked.
void parameterWindow(GuiFixture& f, const Check& check, std::size_t form) {
    const parameters::FormSpec& table = parameters::parameterForms()[form];
    selectRow(f, kFirstParameterRow + static_cast<int>(form));
    parameters::Dispatch dispatch;
    dispatch.outcome = parameters::DispatchOutcome::Window;
    dispatch.form = table.name;
    dispatch.table = &table;
    dispatch.context = parameters::frozenFormContext(f.app().context(), table);
    const std::size_t boxes = f.ui.boxes.size();
    gui::ParameterWindow w(f.app().context(), f.app().transport(), f.app().worker(), dispatch,
                           mainOf(f));
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(!w.reading() && w.readsDone() == 1, 15000);
    QCOMPARE(f.ui.boxes.size(), boxes);  // everything was read: no error box
    auto* tabs = w.findChild<QTabWidget*>("pgcParaSet");
    if (!tabs) {
        check(&w, table.name);
        return;
    }
    for (int page = 0; page < tabs->count(); ++page) {
        if (!tabs->isTabVisible(page))
            continue;
        tabs->setCurrentIndex(page);
        QApplication::processEvents();
        check(&w, table.name + ", " + tabs->widget(page)->objectName().toStdString());
    }
}

// A download window as its button opens it: the printer check first, then
// the window with what it reads on opening (the free space) shown.
template <typename W>
void downloadWindow(GuiFixture& f, const Check& check, functions::DeviceAction action) {
    selectRow(f, 1);
    device::Transport* t = &f.app().transport();
    const device::PrinterRow row = device::rowOf(mainOf(f)->printerList().rows()[1]);
    f.app().worker().post([t, row, action] { functions::runDeviceAction(*t, row, action); });
    f.settle();
    const std::size_t boxes = f.ui.boxes.size();
    W w(f.app().context(), f.app().transport(), f.app().worker(), mainOf(f));
    w.show();
    if constexpr (requires { w.actionsDone(); })
        QTRY_VERIFY_WITH_TIMEOUT(w.actionsDone() >= 1 && !w.working(), 15000);
    f.settle();
    QCOMPARE(f.ui.boxes.size(), boxes);  // the printer answered: no error box
    check(&w, "");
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
             const Check readErrors = [&](QWidget* w, const std::string& what) {
                 for (const char* value : {"lblProduceDateV", "lblPrintLengthV", "lblFirmwareVerV"})
                     QCOMPARE(w->findChild<QLabel*>(value)->text().toStdString(),
                              f.app().context().text("_Err_ReadData"));
                 check(w, what);
             };
             readWindow<gui::PrinterInformationWindow>(f, readErrors, "silent", 2);
         }},
        {"printer status", false,
         [](GuiFixture& f, const Check& check) {
             readWindow<gui::PrinterStatusWindow>(f, check, "KD-200", 1);
         }},
        {"test text, label printer", false,
         [](GuiFixture& f, const Check& check) {
             selectRow(f, 0);
             gui::PrintTextLabelWindow w(f.app().context(), f.app().transport(), f.app().worker(),
                                         functions::TestTextWindow::Label, mainOf(f));
             w.show();
             check(&w, "");
         }},
        {"test text, other languages", false,
         [](GuiFixture& f, const Check& check) {
             selectRow(f, 0);
             gui::PrintTextWindow w(f.app().context(), f.app().transport(), f.app().worker(),
                                    mainOf(f));
             w.show();
             check(&w, "");
         }},
        {"scan test", false,
         [](GuiFixture& f, const Check& check) {
             gui::ScanTestWindow w(f.app().context(), f.app().transport(), f.app().worker(),
                                   mainOf(f));
             w.show();
             check(&w, "");
         }},
        {"command test", false,
         [](GuiFixture& f, const Check& check) {
             gui::CommandTestWindow w(f.app().context(), f.app().transport(), f.app().worker(),
                                      mainOf(f));
             w.show();
             f.settle();
             check(&w, "");
         }},
        {"RFID settings", false,
         [](GuiFixture& f, const Check& check) {
             gui::RfidSettingsWindow w(f.app().context(), f.app().transport(), f.app().worker(),
                                       mainOf(f));
             w.show();
             f.settle();  // the fit to the texts is laid out
             check(&w, "");
         }},
        {"RFID settings with the support note", true,
         [](GuiFixture& f, const Check& check) {
             gui::RfidSettingsWindow w(f.app().context(), f.app().transport(), f.app().worker(),
                                       mainOf(f));
             w.show();
             f.settle();  // the fit to the texts is laid out
             check(&w, "");
         }},
        {"parameter windows", false,
         [](GuiFixture& f, const Check& check) {
             for (std::size_t i = 0; i < parameters::parameterForms().size(); ++i) {
                 parameterWindow(f, check, i);
                 f.settle();
             }
         }},
        {"font download", false,
         [](GuiFixture& f, const Check& check) {
             downloadWindow<gui::FontDownloadWindow>(f, check,
                                                     functions::DeviceAction::FontDownload);
         }},
        {"stored pictures", false,
         [](GuiFixture& f, const Check& check) {
             downloadWindow<gui::StoredPicturesWindow>(f, check,
                                                       functions::DeviceAction::FileManagement);
         }},
        {"stored pictures with position", false,
         [](GuiFixture& f, const Check& check) {
             downloadWindow<gui::StoredPicturesPositionWindow>(
                 f, check, functions::DeviceAction::FileManagement);
         }},
        {"font libraries", false,
         [](GuiFixture& f, const Check& check) {
             downloadWindow<gui::FontLibraryWindow>(f, check,
                                                    functions::DeviceAction::FontManagement);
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
        {"firmware update method", false,
         [](GuiFixture& f, const Check& check) {
             gui::FirmwareMethodDialog dialog(f.app().context(), mainOf(f));
             dialog.preset(downloads::UpdateMethod::Dfu, true);
             dialog.show();
             check(&dialog, "");
         }},
        {"OTA firmware", false,
         [](GuiFixture& f, const Check& check) {
             gui::OtaFirmwareWindow w(f.app().context(), f.app().transport(), f.app().worker(),
                                      mainOf(f));
             w.show();
             check(&w, "");
         }},
        {"firmware package", false,
         [](GuiFixture& f, const Check& check) {
             // A package of two sections: the details list shows both.
             vexa::test::TempDir dir;
             std::string bytes;
             for (const char* name : {"bootloader-v2.bin", "application.bin"}) {
                 std::string header(76, ' ');
                 header.replace(4, 4, std::string("\x10\0\0\0", 4));
                 header.replace(8, 4, std::string("\x01\0\0\0", 4));
                 header.replace(12, std::strlen(name), name);
                 header.replace(44, 10, "2024.03.01");
                 bytes += header + std::string(16, 'x');
             }
             gui::FirmwarePackageWindow w(f.app().context(), f.app().transport(), f.app().worker(),
                                          mainOf(f));
             w.show();
             w.chooseFile(QString::fromStdString(dir.write("firmware.pkg", bytes)));
             check(&w, "");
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
                 const char* what[] = {"information", "error", "question"};
                 whileModal<QMessageBox>([&, kind](QMessageBox* box) { check(box, what[kind]); });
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

// ---- captions ----

// Where a control sits: the object names from the window down to it (a
// control without a name is named by its class and its place among its
// siblings of that class).
std::string placeOf(QObject* o, QWidget* window) {
    std::string place;
    for (; o && o != window; o = o->parent()) {
        std::string name = o->objectName().toStdString();
        if (name.empty() && o->parent()) {
            int n = 0;
            for (QObject* sibling : o->parent()->children()) {
                if (sibling == o)
                    break;
                if (sibling->metaObject() == o->metaObject() && sibling->objectName().isEmpty())
                    ++n;
            }
            name = std::string(o->metaObject()->className()) + "#" + std::to_string(n);
        }
        place = "/" + name + place;
    }
    return place;
}

// Controls whose text tells what the program is doing at the moment; they
// may be empty in one language and busy in another.
bool transient(QWidget* w, QWidget* window) {
    for (QWidget* p = w; p && p != window; p = p->parentWidget())
        if (p->objectName() == "pnlWorkStatus" || p->objectName() == "lblStatus")
            return true;
    return false;
}

// Every caption a window shows, by place: its title, labels, buttons, group
// titles, tab texts, list items and column headers.
using Captions = std::map<std::string, QString>;
Captions captionsOf(QWidget* window) {
    Captions c;
    c["title"] = window->windowTitle();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->isWindow() || transient(w, window))
            continue;
        const std::string at = placeOf(w, window);
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->pixmap().isNull())
                c[at] = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (button->icon().isNull() || !button->text().isEmpty())
                c[at] = button->text();
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            c[at] = group->title();
        } else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                c[at + ":tab" + std::to_string(i)] = tabs->tabText(i);
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < combo->count(); ++i)
                c[at + ":item" + std::to_string(i)] = combo->itemText(i);
        } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            if (!tree->isHeaderHidden())
                for (int i = 0; i < tree->columnCount(); ++i)
                    c[at + ":column" + std::to_string(i)] = tree->headerItem()->text(i);
        }
    }
    return c;
}

// A language key shown instead of its text: a text that is a key of the
// language file, or holds a word shaped like one ("FormParaSet_T48_gpbLanguage",
// "_Err_OpenPort", "Lang_All_00210351_11", "Lang00010013").
bool showsAKey(const QString& text, const std::set<QString>& keys) {
    static const QRegularExpression shape(
        "(^|[^A-Za-z0-9_])(Form[A-Z][A-Za-z0-9]*_[A-Za-z0-9_]+|_[A-Z][A-Za-z]*_[A-Za-z0-9_]+|"
        "Lang_[A-Za-z]+_[A-Za-z0-9_]+|Lang[0-9]{8})($|[^A-Za-z0-9_])");
    const QString trimmed = text.trimmed();
    return keys.count(trimmed) || shape.match(trimmed).hasMatch();
}

// The English captions of every window, by case and place: the reference
// for "no caption empty where English has one".
std::map<std::string, Captions>& englishCaptions() {
    static std::map<std::string, Captions> captions;
    return captions;
}

}  // namespace

class WindowTextsTest : public QObject {
    Q_OBJECT

    // Shows every window of one mode in one language and returns what is
    // wrong with its texts; in English it keeps the captions as reference.
    static std::vector<std::string> checkEveryWindow(const Language& language, bool developer,
                                                     int& checked) {
        Printers printers;
        GuiFixture f;
        if (developer)
            f.enableDeveloperMode();
        f.writePrinterList(printers.list());
        f.ui.defaultAnswer = true;
        std::vector<std::string> args;
        if (language.programSwitch)
            args.push_back(language.programSwitch);
        f.start(args);
        auto& ctx = f.app().context();
        if (ctx.languageId != language.id) {
            // As the interface-language list applies a language.
            lang::forceLanguage(ctx, language.id);
            mainOf(f)->loadTexts();
            mainOf(f)->printerDialog()->loadTexts();
            f.settle();
        }
        std::set<QString> keys;
        for (const auto& key : app::iniKeys(f.filesDir() + "UtilityForLabelLanguage.ini", "1033"))
            keys.insert(QString::fromStdString(key));
        const bool english = std::string(language.id) == "1033";

        std::vector<std::string> problems;
        checked = 0;
        for (const auto& c : windowCases()) {
            if (c.developer != developer)
                continue;
            c.show(f, [&](QWidget* window, const std::string& what) {
                QApplication::processEvents();
                ++checked;
                const std::string where =
                    std::string(c.name) + (what.empty() ? "" : " (" + what + ")");
                for (const std::string& cut : gui::findCutTexts(window))
                    problems.push_back(where + ": " + cut);
                const Captions captions = captionsOf(window);
                for (const auto& [at, text] : captions)
                    if (showsAKey(text, keys))
                        problems.push_back(where + ": " + at + " shows the key \"" +
                                           text.toStdString() + "\"");
                Captions& reference = englishCaptions()[where];
                if (english) {
                    reference = captions;
                    return;
                }
                for (const auto& [at, text] : captions)
                    if (text.trimmed().isEmpty() && reference.count(at) &&
                        !reference[at].trimmed().isEmpty())
                        problems.push_back(where + ": " + at + " is empty (English: \"" +
                                           reference[at].toStdString() + "\")");
            });
            f.settle();
        }
        return problems;
    }

  private slots:
    void everyWindowShowsItsTextsWhole_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<bool>("developer");
        // English first: its captions are the reference of the others.
        // VEXA_WINDOW_TEXT_LANGUAGES ("1033,1049") takes some languages only:
        // the build runs the languages in two halves side by side.
        const QStringList only =
            qEnvironmentVariable("VEXA_WINDOW_TEXT_LANGUAGES").split(',', Qt::SkipEmptyParts);
        for (bool developer : {false, true})
            for (int i = 0; i < static_cast<int>(std::size(kLanguages)); ++i)
                if (only.isEmpty() || only.contains(kLanguages[i].id))
                    QTest::newRow(
                        (std::string(kLanguages[i].name) + (developer ? ", developer" : ""))
                            .c_str())
                        << i << developer;
    }
    void everyWindowShowsItsTextsWhole() {
        QFETCH(int, language);
        QFETCH(bool, developer);
        const Language& lang = kLanguages[language];
        QElapsedTimer clock;
        clock.start();
        int checked = 0;
        std::vector<std::string> problems;
        static std::set<bool> referenceTaken;  // developer mode or not
        if (std::string(lang.id) != "1033" && !referenceTaken.count(developer)) {
            // Run alone: the English windows first, for their captions.
            problems = checkEveryWindow(kLanguages[0], developer, checked);
            for (const auto& p : problems)
                qWarning("English: %s", p.c_str());
            QVERIFY2(problems.empty(), "the English windows have problems of their own");
        }
        problems = checkEveryWindow(lang, developer, checked);
        referenceTaken.insert(developer);
        // A parameter window is checked once per page it shows.
        const int windows = 23 + static_cast<int>(parameters::parameterForms().size()) + 4;
        if (developer)
            QCOMPARE(checked, 3);
        else
            QVERIFY2(checked >= windows, std::to_string(checked).c_str());
        for (const auto& p : problems)
            qWarning("%s", p.c_str());
        QVERIFY2(problems.empty(),
                 (std::to_string(problems.size()) + " problems, listed above").c_str());
        qInfo("%s: %d windows in %lld ms", lang.name, checked,
              static_cast<long long>(clock.elapsed()));
    }

    void theChecksFindAnEmptyCaptionAndAKey() {
        const std::set<QString> keys = {"msgDL", "FormDLF_Caption"};
        for (const char* key : {"msgDL", "FormParaSet_T48_gpbLanguage", "_Err_OpenPort",
                                "Lang_All_00210351_11:", "Lang00010013", " FormDLF_Caption "})
            QVERIFY2(showsAKey(key, keys), key);
        for (const char* text : {"Download", "ZR-B400", "USB,VID_5E10&PID_0A01", "V 1.2.3",
                                 "PC437(USA:Standard Europe)", "_", "MRW219_ParameterSetting"})
            QVERIFY2(!showsAKey(text, keys), text);

        QWidget window;
        window.setWindowTitle("Window");
        auto* named = new QLabel("Named", &window);
        named->setObjectName("lblNamed");
        auto* box = new QGroupBox("Box", &window);
        box->setObjectName("gpbBox");
        new QLabel("First", box);
        new QLabel("", box);
        auto* combo = new QComboBox(&window);
        combo->setObjectName("cmbItems");
        combo->addItems({"One", ""});
        const Captions c = captionsOf(&window);
        QCOMPARE(c.at("title"), QString("Window"));
        QCOMPARE(c.at("/lblNamed"), QString("Named"));
        QCOMPARE(c.at("/gpbBox"), QString("Box"));
        QCOMPARE(c.at("/gpbBox/QLabel#0"), QString("First"));
        QCOMPARE(c.at("/gpbBox/QLabel#1"), QString());
        QCOMPARE(c.at("/cmbItems:item1"), QString());
    }

    // The main window in every language it is offered in, the long ones
    // (Russian, German) among them: its layouts give every text the room it
    // needs, on both pages and for both printers' grids.
    void mainWindowShowsItsTextsWholeInEveryLanguage_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("savedLanguage");  // offered by an edition with a language list
        for (const char* argument : {"-EN", "-CN", "-TW", "-JP", "-RU", "-ES", "-PT"})
            QTest::newRow(argument) << argument << QString();
        for (const char* id : {"7", "1040", "1036", "1042"})
            QTest::newRow(id) << QString() << id;
    }
    void mainWindowShowsItsTextsWholeInEveryLanguage() {
        QFETCH(QString, argument);
        QFETCH(QString, savedLanguage);
        Printers printers;
        GuiFixture f;
        if (!savedLanguage.isEmpty()) {
            f.setOption("OemCo", "Label_Nolta_QC510");
            f.writeFile("user/PL00109NQC/OcUserData/PrtConfig_SysPm.ini",
                        "[SysPm]\r\nToolLang=" + savedLanguage.toStdString() + "\r\n");
        }
        f.writePrinterList(printers.list());
        f.ui.defaultAnswer = true;
        f.start(argument.isEmpty() ? std::vector<std::string>{}
                                   : std::vector<std::string>{argument.toStdString()});
        if (!savedLanguage.isEmpty())
            QCOMPARE(f.app().context().languageId, savedLanguage.toStdString());
        std::vector<std::string> problems;
        auto check = [&](const std::string& what) {
            QApplication::processEvents();
            for (const std::string& cut : gui::findCutTexts(mainOf(f)))
                problems.push_back(what + ": " + cut);
        };
        for (int row : {0, 1}) {
            selectRow(f, row);
            check("functions of row " + std::to_string(row));
        }
        mainOf(f)->findChild<QToolButton*>("sbtnSysPara")->click();
        check("system page");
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
