// The printer selection over the shipped catalogue: model and SDK name, the
// USB identification, port and port type, a fresh printer object and the
// device object of the holder.
#include <gtest/gtest.h>

#include "app/context.h"
#include "catalogue/catalogue.h"
#include "device/selection.h"
#include "scripted_port.h"
#include "test_support.h"

namespace vexa::device {
namespace {

class SelectionTest : public ::testing::Test {
  protected:
    SelectionTest()
        : ctx(dir.path(), test::binDir() + "files", ui),
          line(std::make_shared<test::ScriptedLine>()),
          t(ctx, test::scriptedFactory(line)) {
        catalogue::setupCatalogue(ctx);
    }
    test::TempDir dir;
    app::RecordingUi ui;
    app::Context ctx;
    std::shared_ptr<test::ScriptedLine> line;
    Transport t;
};

TEST_F(SelectionTest, SelectionFillsThePrinterStateAndReplacesTheObject) {
    auto noUsb = [] { return std::vector<std::string>{}; };
    ASSERT_EQ(selectPrinter(t, {"KD-200", "NET", "NET,10.0.0.9"}, noUsb), kOk);
    const auto& s = ctx.printer;
    EXPECT_EQ(s.currentPrinterName, "KD-200");
    EXPECT_EQ(s.currentModel, "KD-200");
    EXPECT_FALSE(s.sdkModelName.empty());
    EXPECT_EQ(s.currentPort, "NET,10.0.0.9");
    EXPECT_EQ(t.deviceHolder.portTypeCode, 4);
    EXPECT_EQ(t.deviceHolder.portString, "NET,10.0.0.9");
    ASSERT_NE(t.tsplHandle, nullptr);
    EXPECT_EQ(t.tsplLibrary().modelOf(t.tsplHandle), s.sdkModelName);
    ASSERT_NE(t.deviceHolder.device(), nullptr);
    EXPECT_EQ(t.deviceHolder.device()->protocol, 1);
    EXPECT_EQ(t.deviceHolder.device()->printerObject, t.tsplHandle);
    EXPECT_EQ(t.deviceHolder.device()->modelName, "KD-200");

    // A second selection with the port open: the old object goes first,
    // closing its port.
    ASSERT_EQ(t.tsplOpenPort(s.currentPort), kOk);
    ctx.printer.currentSdk = app::kEsc;
    ASSERT_EQ(selectPrinter(t, {"WQ336", "USB", "USB"}, noUsb), kOk);
    EXPECT_EQ(line->closes, 1);
    EXPECT_EQ(t.deviceHolder.portTypeCode, 1);
    EXPECT_EQ(t.deviceHolder.device()->protocol, 0);
    EXPECT_EQ(t.deviceHolder.device()->printerObject, t.escHandle);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(SelectionTest, UsbIdentificationNamesTheConnectedModel) {
    ASSERT_EQ(selectPrinter(t, {"Orvix 3", "USB", "USB"},
                            [] { return std::vector<std::string>{"USB\\VID_5E11&PID_0C03\\1-3"}; }),
              kOk);
    EXPECT_EQ(ctx.printer.currentPrinterName, "Orvix 3");
    EXPECT_EQ(ctx.printer.currentModel, "ZR-B400Q");
    EXPECT_EQ(t.vpidText, "VID_5E11&PID_0C03");

    ASSERT_EQ(selectPrinter(t, {"KD-200", "USB", "USB"},
                            [] {
                                ADD_FAILURE()
                                    << "only the two listed names look at the USB devices";
                                return std::vector<std::string>{};
                            }),
              kOk);
    EXPECT_EQ(t.vpidText, "");
}

}  // namespace
}  // namespace vexa::device
