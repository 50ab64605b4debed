// The operations both programs share: the connection tests, the selection
// without a printer object, the language question, the command test and
// what a port session owns.
#include <gtest/gtest.h>

#include "commands/key_value.h"
#include "device/port_session.h"
#include "device/result_codes.h"
#include "functions/command_test.h"
#include "functions/connection_test.h"
#include "functions/protocol_query.h"
#include "functions/selection_view.h"
#include "functions_fixture.h"

namespace vexa::functions {
namespace {

using test::bytesOf;
using vexa::test::ByteVec;

// Every test starts with a network ZR-B400 selected and the connection-success text mapped to its
// own key.
class OperationsTest : public test::FunctionsFixture {
  protected:
    OperationsTest() {
        ctx.texts["_ConnectOK"] = "_ConnectOK";
        select(netRow("ZR-B400"));
    }
    // Flattens each shown box to "kind:text", so one comparison checks kinds, texts and their
    // order.
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : ui.boxes)
            out.push_back(b.kind + ":" + b.text);
        return out;
    }
};

TEST_F(OperationsTest, ConnectionTestOpensReportsAndCloses) {
    ConnectionTest r = testConnection(t);
    EXPECT_EQ(r.code, device::kOk);
    app::showNotices(ui, r.notices);
    // After the success, a failed open gives the error box with its code and cause.
    line->failOpen = true;
    r = testConnection(t);
    EXPECT_EQ(r.code, device::kOpenFailed);
    app::showNotices(ui, r.notices);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{
                              "info:_ConnectOK",
                              "error:_Err_OpenPort:-4\nNET,10.0.0.1: scripted open failure"}));
    // Two opens were tried and only one was closed: a failed open has nothing to close.
    EXPECT_EQ(line->opens, 2);
    EXPECT_EQ(line->closes, 1) << "the port that opened is closed again";
}

TEST_F(OperationsTest, ConnectionTestMakesAPrinterObjectWhenThereIsNone) {
    // With no TSPL printer object, testConnection makes one before it opens. It still only returns
    // its success notice.
    t.destroyPrinter(device::LibraryKind::Tspl);
    const ConnectionTest r = testConnection(t);
    EXPECT_EQ(r.code, device::kOk);
    ASSERT_EQ(r.notices.size(), 1u);
    EXPECT_EQ(r.notices[0].kind, app::NoticeKind::Success);
    EXPECT_EQ(r.notices[0].key, "_ConnectOK");
    EXPECT_TRUE(ui.boxes.empty()) << "the caller shows it";
}

TEST_F(OperationsTest, DialogTestUsesTheDialogsModelAndPort) {
    // The dialog's model is trimmed, and its port string gives the host and TCP port. The
    // transport's model becomes KT-550, the SDK model the data set gives KD-200, as
    // resolveSelection shows below.
    EXPECT_EQ(testDialogConnection(t, " KD-200 ", "NET,10.0.0.9:9101").code, device::kOk);
    ASSERT_EQ(line->specs.size(), 1u);
    EXPECT_EQ(line->specs[0].host, "10.0.0.9");
    EXPECT_EQ(line->specs[0].tcpPort, 9101);
    EXPECT_EQ(t.printerModel(device::LibraryKind::Tspl), "KT-550");
    EXPECT_EQ(line->opens, line->closes);
}

TEST_F(OperationsTest, SelectionWithoutAPrinterObject) {
    t.destroyPrinter(device::LibraryKind::Tspl);
    // Resolves a serial row into the context without making a printer object or opening a port.
    const device::ResolvedSelection r =
        device::resolveSelection(ctx, {"KD-200", "COM", "/dev/ttyS1,BAUDRATE_9600"}, usb());
    EXPECT_EQ(r.model, "KD-200");
    EXPECT_EQ(r.sdkModel, "KT-550");
    EXPECT_EQ(ctx.printer.currentPort, "/dev/ttyS1,BAUDRATE_9600");
    EXPECT_EQ(ctx.printer.portType, "COM");
    EXPECT_FALSE(t.hasPrinter(device::LibraryKind::Tspl));
    EXPECT_EQ(line->opens, 0);
    // What the main window shows of it: no firmware button on a serial port.
    const SelectionView v = viewOfSelection(ctx, "");
    // A serial port shows no firmware button.
    EXPECT_FALSE(v.firmwareButtonVisible);
    EXPECT_EQ(v.vpidLine, "VPID:");
    EXPECT_FALSE(v.functionButtons.empty());
}

TEST_F(OperationsTest, LanguageQueryTellsASilentPrinterFromAnAnswer) {
    select(netRow("XB-80"));  // a model whose language is asked with 1B 1B 08
    // The one answer byte 0x03 maps to CPCL.
    line->reply({0x03});
    ProtocolQuery q = queryProtocol(t);
    EXPECT_TRUE(q.opened && q.answered);
    EXPECT_EQ(q.protocol, app::kCpcl);
    // Silence leaves answered false even though the port opened.
    line->silent();
    q = queryProtocol(t);
    EXPECT_TRUE(q.opened);
    EXPECT_FALSE(q.answered);
    EXPECT_EQ(line->opens, line->closes);
}

TEST_F(OperationsTest, CommandTestSendsThroughItsOwnEscObjectAndReadsTheReply) {
    line->reply({0x01, 0x02});
    // The command test uses its own ESC printer object, of kCommandTestModel. It writes the bytes
    // as given and pauses 100 ms before it reads.
    CommandTestResult r = runCommandTest(t, {0x1B, 0x1B, 0x08}, 16);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.reply, (ByteVec{0x01, 0x02}));
    EXPECT_EQ(t.printerModel(device::LibraryKind::Esc), kCommandTestModel);
    EXPECT_EQ(line->writes.back(), (ByteVec{0x1B, 0x1B, 0x08}));
    EXPECT_EQ(clock.sleptMs(), 100u);

    // A silent printer gives NoReply and the read-error box.
    line->silent();
    r = runCommandTest(t, {0x10}, 4);
    EXPECT_EQ(r.status, CommandTestStatus::NoReply);
    app::showNotices(ui, r.notices);
    // A failed write gives the write-error key followed by the result code.
    line->failWrite = true;
    r = runCommandTest(t, {0x10}, 0);
    EXPECT_EQ(r.status, CommandTestStatus::WriteFailed);
    app::showNotices(ui, r.notices);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{
                              "error:_Err_ReadData",
                              "error:_Err_WriteData:" + std::to_string(device::kWriteFailed)}));
    EXPECT_EQ(line->opens, line->closes);
}

}  // namespace
}  // namespace vexa::functions
