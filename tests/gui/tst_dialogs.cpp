// The small windows: the message form and the advanced settings.
#include <QPushButton>
#include <QTest>

#include "gui_fixture.h"
#include "lang/text_message_window.h"
#include "parameters/advanced_settings_dialog.h"

using namespace vexa;
using vexa::gui::test::GuiFixture;

class DialogsTest : public QObject {
    Q_OBJECT
  private slots:
    // The two buttons sit as a pair with a 64-pixel gap, centred in the window: at 380 wide with
    // buttons of width w, the first starts at (380 - 2w - 64) / 2. The check is repeated at 600
    // wide to show that the layout follows a resize and is not fixed once when the window is first
    // built.
    void messageFormCentresItsButtons() {
        GuiFixture f;
        f.writePrinterList("ZR-B400|USB|USB|\r\n");
        f.start();
        gui::TextMessageWindow box(f.app().context(), "text");
        box.resize(380, box.height());
        box.show();
        // Lets the show and resize events run, so the buttons are laid out before their positions
        // are read.
        QApplication::processEvents();
        const int w = box.firstButton()->width();
        QCOMPARE(box.firstButton()->x(), (380 - 2 * w - 64) / 2);
        QCOMPARE(box.secondButton()->x(), box.firstButton()->x() + w + 64);
        box.resize(600, box.height());
        QApplication::processEvents();
        QCOMPARE(box.firstButton()->x(), (600 - 2 * w - 64) / 2);
        QCOMPARE(box.windowTitle().toStdString(), f.app().context().text("_MSG_Title_Message"));
    }

    // Runs the size test twice, once as an ordinary user and once in developer mode.
    void advancedSettingsSizes_data() {
        QTest::addColumn<bool>("developer");
        QTest::newRow("user") << false;
        QTest::newRow("developer") << true;
    }
    void advancedSettingsSizes() {
        QFETCH(bool, developer);
        GuiFixture f;
        if (developer) {
            f.enableDeveloperMode();
            f.ui.defaultAnswer = true;
        }
        f.writePrinterList("ZR-B400|USB|USB|\r\n");
        f.start();
        gui::AdvancedSettingsDialog form(f.app().context());
        auto* cell = form.findChild<QPushButton*>("btnSetBTFunction");
        auto* factory = form.findChild<QPushButton*>("btnFactoryParaSet");
        // In both modes the width is three button widths plus a 12-pixel margin on each side,
        // whether or not any button is actually shown.
        QCOMPARE(form.width(), 12 + 3 * cell->width() + 12);
        if (!developer) {
            // For a user the factory button stays hidden and the form keeps a height of 6.
            QCOMPARE(form.height(), 6);  // no button placed
            QVERIFY(factory->isHidden());
        } else {
            // In developer mode the form grows to one button row plus 12 pixels, and the factory
            // button sits at the top-left offset of (6, 6).
            QCOMPARE(form.height(), 12 + cell->height());
            QVERIFY(!factory->isHidden());
            QCOMPARE(factory->pos(), QPoint(6, 6));
            factory->click();  // without the library nothing happens
        }
    }
};

QTEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
