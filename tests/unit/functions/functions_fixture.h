// A printer behind a scripted line for the device functions: a private copy
// of the shipped data set (so that a test can list a model under one more
// capability key), optionally our commands library beside the program (for
// its permission numbers), and every text set to its own key so that the
// boxes read "_Err_OpenPort:-4".
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/clock.h"
#include "app/context.h"
#include "app/profile.h"
#include "app/ui.h"
#include "commands/kv_frames.h"
#include "device/selection.h"
#include "device/transport.h"
#include "functions/device_actions.h"
#include "scripted_port.h"
#include "test_support.h"

namespace vexa::functions::test {

using vexa::test::ByteVec;

inline ByteVec bytesOf(std::string_view text) {
    return ByteVec(text.begin(), text.end());
}

// The key/value request bytes: prefix, then "do "/"getval " and the quoted name.
inline ByteVec kvRequest(std::string_view verb, std::string_view name) {
    ByteVec b(commands::kKvPrefix.begin(), commands::kKvPrefix.end());
    const std::string rest = std::string(verb) + " \"" + std::string(name) + "\"\r\n";
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

class FunctionsFixture : public ::testing::Test {
  protected:
    FunctionsFixture()
        : files_(copyDataFiles(dir)),
          ctx(dir.path(), files_, ui, clock),
          line(std::make_shared<vexa::test::ScriptedLine>()),
          t(ctx, vexa::test::scriptedFactory(line)) {
        app::clearProfileCache();
        ctx.languageId = "1033";
        for (const char* key : {"_Err_OpenPort", "_Err_ReadData", "_Err_WriteData",
                                "_Err_ProtocolFunction", "_Err_CreatePrinter", "SendOkTip",
                                "FormMain_Label_MSGRestore", "Lang_All_00210272_11"})
            ctx.texts[key] = key;
        ctx.texts["Lang_All_00210090_11"] = "feeds paper.{0}Continue?";
    }

    // Lists a model under one more capability key (section ParameterSet).
    void addToCapability(const std::string& key, const std::string& model) {
        const std::string path = files_ + "PrinterTypeList_Label.ini";
        std::string text = vexa::test::readFile(path);
        const auto at = text.find("\n" + key + "=,");
        ASSERT_NE(at, std::string::npos) << key;
        text.insert(at + key.size() + 3, model + ",");
        dir.write("files/PrinterTypeList_Label.ini", text);
        app::clearProfileCache();
    }

    // Our commands library beside the program, with extra permission lines
    // ("[Permission:WQ336]\n0301000001=2\n").
    void useCommandsLibrary(const std::string& extraPermissions = {}) {
        namespace fs = std::filesystem;
        fs::copy(vexa::test::binDir() + "PrtDll", dir.path() + "PrtDll",
                 fs::copy_options::recursive);
        if (!extraPermissions.empty()) {
            std::ofstream(dir.path() + "PrtDll/PrtCommands.ini", std::ios::app)
                << "\n"
                << extraPermissions << "\n";
        }
        ASSERT_TRUE(ctx.cmds.load(dir.path()));
        ctx.cmds.init();
    }

    // The row of a printer on the network (no USB identification applies).
    static device::PrinterRow netRow(const std::string& model) {
        return {model, "NET", "NET,10.0.0.1"};
    }

    // Selects a row as the main window does; no USB devices are present
    // unless a test gives their texts.
    void select(const device::PrinterRow& row) {
        device::selectPrinter(t, row, usb());
        line->opens = 0;
    }
    device::UsbTextLister usb() {
        return [this] { return usbDevices; };
    }

    // A click on an action's button as the front ends run it: the question
    // first (answered by the scripted Ui) with no port open, then the action,
    // then its notices shown as boxes.
    ActionResult click(const device::PrinterRow& row, DeviceAction action) {
        ActionAnswers answers;
        ActionResult r = runDeviceAction(t, row, action, answers, usb());
        if (r.outcome == ActionOutcome::NeedsAnswer) {
            EXPECT_FALSE(t.portOpen(device::LibraryKind::Tspl)) << "a question with a port open";
            answers.confirmed = ui.askOkCancel(r.question);
            if (*answers.confirmed)
                r = runDeviceAction(t, row, action, answers, usb());
            else
                r.outcome = ActionOutcome::Cancelled;
        }
        app::showNotices(ui, r.notices);
        return r;
    }

    vexa::test::TempDir dir;

  private:
    static std::string copyDataFiles(const vexa::test::TempDir& d) {
        namespace fs = std::filesystem;
        fs::copy(vexa::test::sourceDir() + "data/files", d.path() + "files",
                 fs::copy_options::recursive);
        return d.path() + "files/";
    }
    std::string files_;

  protected:
    app::RecordingUi ui;
    app::FakeClock clock;
    app::Context ctx;
    std::shared_ptr<vexa::test::ScriptedLine> line;
    device::Transport t;
    std::vector<std::string> usbDevices;
};

}  // namespace vexa::functions::test
