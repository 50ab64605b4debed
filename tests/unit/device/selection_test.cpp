// The printer selection over the shipped catalogue: model and SDK name, the
// USB identification, port and port type, and a fresh printer object.
#include <gtest/gtest.h>

#include "app/context.h"
#include "catalogue/catalogue.h"
#include "device/port_session.h"
#include "device/selection.h"
#include "scripted_port.h"
#include "test_support.h"

namespace vexa::device {
namespace {

// Each test gets a fresh context rooted in a temporary directory and a transport whose ports all
// run over the one scripted line, so the tests can count that line's opens and closes.
class SelectionTest : public ::testing::Test {
  protected:
    SelectionTest()
        : ctx(dir.path(), test::binDir() + "files", ui),
          line(std::make_shared<test::ScriptedLine>()),
          t(ctx, test::scriptedFactory(line)) {
        // The catalogue is loaded into the context before any test runs, because selectPrinter
        // resolves model names, SDK names and USB identification against it.
        catalogue::setupCatalogue(ctx);
    }
    // Members are initialised in declaration order, so dir and ui must come before ctx, and line
    // before t, for the constructor's initialiser list to hand each one a built object.
    test::TempDir dir;
    app::RecordingUi ui;
    app::Context ctx;
    std::shared_ptr<test::ScriptedLine> line;
    Transport t;
};

TEST_F(SelectionTest, SelectionFillsThePrinterStateAndReplacesTheObject) {
    // An enumerator that reports no USB devices, for selections whose names need no USB
    // identification.
    auto noUsb = [] { return std::vector<std::string>{}; };
    ASSERT_EQ(selectPrinter(t, {"KD-200", "NET", "NET,10.0.0.9"}, noUsb).code, kOk);
    const auto& s = ctx.printer;
    EXPECT_EQ(s.currentPrinterName, "KD-200");
    EXPECT_EQ(s.currentModel, "KD-200");
    EXPECT_FALSE(s.sdkModelName.empty());
    EXPECT_EQ(s.currentPort, "NET,10.0.0.9");
    EXPECT_EQ(s.portType, "NET");
    ASSERT_TRUE(t.hasPrinter(LibraryKind::Tspl));
    EXPECT_EQ(t.printerModel(LibraryKind::Tspl), s.sdkModelName);

    // A second selection with the port open: the old object goes first,
    // closing its port.
    {
        // The session opens the port of the first selection, so the test can check that replacing
        // the TSPL object closes that port exactly once.
        const PortSession port(t);
        ASSERT_TRUE(port.opened());
        const Selection second = selectPrinter(t, {"WQ336", "USB", "USB"}, noUsb);
        ASSERT_EQ(second.code, kOk);
        EXPECT_EQ(line->closes, 1);
        EXPECT_FALSE(t.portOpen(LibraryKind::Tspl));
    }
    EXPECT_EQ(ctx.printer.portType, "USB");
    EXPECT_EQ(t.printerModel(LibraryKind::Tspl), ctx.printer.sdkModelName);
    EXPECT_FALSE(t.hasPrinter(LibraryKind::Esc)) << "a selection makes the TSPL object only";
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(SelectionTest, UsbIdentificationNamesTheConnectedModel) {
    // The enumerator returns one USB device ID. The selection is expected to map the name "Orvix
    // 3" to a different current model and keep only the VID/PID part of the ID, without the
    // trailing instance path.
    const Selection first = selectPrinter(t, {"Orvix 3", "USB", "USB"}, [] {
        return std::vector<std::string>{"USB\\VID_5E11&PID_0C03\\1-3"};
    });
    ASSERT_EQ(first.code, kOk);
    EXPECT_EQ(ctx.printer.currentPrinterName, "Orvix 3");
    EXPECT_EQ(ctx.printer.currentModel, "ZR-B400Q");
    EXPECT_EQ(first.resolved.vpidText, "VID_5E11&PID_0C03");

    // The enumerator fails the test if it is ever called, which shows that selecting KD-200 never
    // enumerates USB devices.
    const Selection second = selectPrinter(t, {"KD-200", "USB", "USB"}, [] {
        ADD_FAILURE() << "only the two listed names look at the USB devices";
        return std::vector<std::string>{};
    });
    ASSERT_EQ(second.code, kOk);
    EXPECT_EQ(second.resolved.vpidText, "");
}

}  // namespace
}  // namespace vexa::device
