// vexa-cli printers: the printer list from the command line, as the main
// window and the printer dialog keep it.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "run_program.h"
#include "test_support.h"

namespace {

using vexa::test::runProgram;

// Works on a copy of the shipped data folder, so list edits never touch the files next to the
// binary. Each test starts from one row, ZR-B400 on USB with the note "desk".
class PrintersCli : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::copy(vexa::test::binDir() + "files", files(),
                              std::filesystem::copy_options::recursive);
        dir.write("files/PrinterList.txt", "ZR-B400|USB|USB|desk\r\n");
    }
    std::string files() const { return dir.path() + "files"; }
    vexa::test::ProgramResult cli(std::vector<std::string> args) {
        // --files and --lang are put in front, so each call reads the copied folder with English
        // texts.
        args.insert(args.begin(), {"--files", files(), "--lang", "1033"});
        return runProgram(vexa::test::binDir() + "vexa-cli", args,
                          {{"LOCALAPPDATA", dir.path() + "user"}});
    }
    std::string listFile() const { return vexa::test::readFile(files() + "/PrinterList.txt"); }
    vexa::test::TempDir dir;
};

// Rows are stored as "model|type|port|note" with CRLF endings. A NET port is saved with a "NET,"
// prefix, and a COM port gets ",BAUDRATE_115200" appended. Modifying row 1 replaces the whole row,
// so its note "desk" is dropped.
TEST_F(PrintersCli, AddsModifiesListsAndRemoves) {
    ASSERT_EQ(cli({"printers", "add", "P47", "NET", "127.0.0.1:9101", "lab"}).exitCode, 0);
    ASSERT_EQ(cli({"printers", "add", "LN-J63S", "COM", "/dev/ttyUSB0"}).exitCode, 0);
    ASSERT_EQ(cli({"printers", "modify", "1", "ZR-B400", "LPT", "/dev/usb/lp0"}).exitCode, 0);
    EXPECT_EQ(listFile(),
              "ZR-B400|LPT|/dev/usb/lp0|\r\nP47|NET|NET,127.0.0.1:9101|lab\r\n"
              "LN-J63S|COM|/dev/ttyUSB0,BAUDRATE_115200|\r\n");

    const auto listed = cli({"--json", "printers"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const auto rows = nlohmann::json::parse(listed.out);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1]["model"], "P47");
    EXPECT_EQ(rows[1]["port_type"], "NET");
    EXPECT_EQ(rows[1]["port"], "NET,127.0.0.1:9101");
    EXPECT_EQ(rows[1]["notes"], "lab");

    // Removing asks first: without --yes and without a terminal it is Cancel.
    const auto cancelled = cli({"printers", "remove", "2"});
    EXPECT_EQ(cancelled.exitCode, 1);
    EXPECT_NE(cancelled.err.find("Cancel"), std::string::npos);
    EXPECT_EQ(cli({"--yes", "printers", "remove", "2"}).exitCode, 0);
    // After row 2 is removed with --yes, the file is expected to begin with an empty CRLF line
    // ahead of the remaining two rows.
    EXPECT_EQ(listFile(),
              "\r\nZR-B400|LPT|/dev/usb/lp0|\r\nLN-J63S|COM|/dev/ttyUSB0,BAUDRATE_115200|\r\n");
}

// Exit 2 marks usage errors (an unknown port type, row 0), and exit 1 marks values that are
// refused, such as a note holding '|' or 65 characters, an unknown model, or a missing row. Only
// the exit-1 cases must print an error. After all cases the list file must be unchanged.
TEST_F(PrintersCli, RefusesWhatTheDialogWouldNotSaveAndChangesNothing) {
    const std::string before = listFile();
    struct Case {
        std::vector<std::string> args;
        int exit;
    } cases[] = {
        {{"printers", "add", "P47", "USB", "USB", "a|b"}, 1},
        {{"printers", "add", "P47", "USB", "USB", std::string(65, 'n')}, 1},
        {{"printers", "add", "NoSuchModel", "USB", "USB"}, 1},
        {{"printers", "add", "P47", "WIFI", "x"}, 2},
        {{"printers", "modify", "9", "P47", "USB", "USB"}, 1},
        {{"--yes", "printers", "remove", "0"}, 2},  // rows count from 1
    };
    for (const auto& c : cases) {
        const auto r = cli(c.args);
        EXPECT_EQ(r.exitCode, c.exit) << c.args[1] << " " << c.args.back();
        if (c.exit == 1) {
            EXPECT_FALSE(r.err.empty());
        }
    }
    EXPECT_EQ(listFile(), before);
}

}  // namespace
