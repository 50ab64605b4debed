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
    ASSERT_EQ(SelectPrinter(t, {"KD-200", "NET", "NET,10.0.0.9"}, noUsb), kOk);
    const auto& s = ctx.printer;
    EXPECT_EQ(s.CurrentPrinterName, "KD-200");
    EXPECT_EQ(s.CurrentModel, "KD-200");
    EXPECT_FALSE(s.SdkModelName.empty());
    EXPECT_EQ(s.CurrentPort, "NET,10.0.0.9");
    EXPECT_EQ(t.DevNewPrt.portTypeCode, 4);
    EXPECT_EQ(t.DevNewPrt.portString, "NET,10.0.0.9");
    ASSERT_NE(t.TsplHandle, nullptr);
    EXPECT_EQ(t.tsplLibrary().modelOf(t.TsplHandle), s.SdkModelName);
    ASSERT_NE(t.DevNewPrt.device(), nullptr);
    EXPECT_EQ(t.DevNewPrt.device()->protocol, 1);
    EXPECT_EQ(t.DevNewPrt.device()->printerObject, t.TsplHandle);
    EXPECT_EQ(t.DevNewPrt.device()->modelName, "KD-200");

    // A second selection with the port open: the old object goes first,
    // closing its port.
    ASSERT_EQ(t.TsplOpenPort(s.CurrentPort), kOk);
    ctx.printer.CurrentSdk = 0;
    ASSERT_EQ(SelectPrinter(t, {"WQ336", "USB", "USB"}, noUsb), kOk);
    EXPECT_EQ(line->closes, 1);
    EXPECT_EQ(t.DevNewPrt.portTypeCode, 1);
    EXPECT_EQ(t.DevNewPrt.device()->protocol, 0);
    EXPECT_EQ(t.DevNewPrt.device()->printerObject, t.EscHandle);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(SelectionTest, UsbIdentificationNamesTheConnectedModel) {
    ASSERT_EQ(SelectPrinter(t, {"Orvix 3", "USB", "USB"},
                            [] { return std::vector<std::string>{"USB\\VID_5E11&PID_0C03\\1-3"}; }),
              kOk);
    EXPECT_EQ(ctx.printer.CurrentPrinterName, "Orvix 3");
    EXPECT_EQ(ctx.printer.CurrentModel, "ZR-B400Q");
    EXPECT_EQ(t.VpidText, "VID_5E11&PID_0C03");

    ASSERT_EQ(SelectPrinter(t, {"KD-200", "USB", "USB"},
                            [] {
                                ADD_FAILURE()
                                    << "only the two listed names look at the USB devices";
                                return std::vector<std::string>{};
                            }),
              kOk);
    EXPECT_EQ(t.VpidText, "");
}

}  // namespace
}  // namespace vexa::device
