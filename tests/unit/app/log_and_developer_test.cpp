/*
 * Tests the day-dated debug log, the developer mode that needs two marker files, and the marker
 * log that needs only the fixed one. A FakeClock drives DebugLog, so file names and timestamps can
 * be predicted exactly. SystemRoot points VEXA_SYSTEM_ROOT at a temporary folder for one test, so
 * systemRootDir() and every marker path resolve inside it. Each case creates marker files, builds
 * a DeveloperMode, Context or MarkerLog on top of them, and then checks which folders and log
 * files appear.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>

#include "app/context.h"
#include "app/debug_log.h"
#include "app/developer.h"
#include "app/fs_utils.h"
#include "app/marker_log.h"
#include "test_support.h"

using namespace vexa::app;
using vexa::test::TempDir;

namespace {

// Builds a local time point from calendar fields. tm_year counts from 1900, tm_mon counts from 0,
// and tm_isdst = -1 lets mktime decide on daylight saving. The milliseconds are added afterwards
// because time_t holds only whole seconds. For example, (2026, 12, 15, 9, 5, 7, 42) gives
// 09:05:07.042 local time.
std::chrono::system_clock::time_point localTimePoint(int y, int mo, int d, int h, int mi, int s,
                                                     int ms) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(ms);
}

// Points the developer markers at a private folder for one test.
class SystemRoot {
  public:
    // setenv with overwrite 1 replaces any value already set. The environment is process-wide, so
    // the variable is visible to everything running in the test until the destructor unsets it.
    SystemRoot() { ::setenv("VEXA_SYSTEM_ROOT", dir.path().c_str(), 1); }
    ~SystemRoot() { ::unsetenv("VEXA_SYSTEM_ROOT"); }
    TempDir dir;
};

}  // namespace

TEST(DebugLog, WritesOneFormattedLinePerCallIntoTheFileOfTheDay) {
    TempDir dir;
    FakeClock clock(localTimePoint(2026, 12, 15, 9, 5, 7, 42));
    DebugLog log(clock);
    // Until setFolder is called, write returns false and writes nothing.
    EXPECT_FALSE(log.write("off"));  // no folder: the log is off
    log.setFolder(dir.path() + "Log/DebugLog");
    ASSERT_TRUE(log.write("ToolType:Label"));
    // 09:05:07.042 plus 3 hours is 12:05:07.042 on the same day, so the line goes into the same
    // file.
    clock.advance(std::chrono::hours(3));
    ASSERT_TRUE(log.write("second start"));
    // 12:05 plus 13 hours is 01:05 on 16 December, so the date in the file name changes to
    // logfile20261216.log.
    clock.advance(std::chrono::hours(13));  // the next day
    ASSERT_TRUE(log.write("next day"));

    const std::string day1 = vexa::test::readFile(dir.path() + "Log/DebugLog/logfile20261215.log");
    // Each line is "YYYY-MM-DD HH:MM:SS.mmm:" followed by the text and ended by CRLF, and lines of
    // one day are appended in call order.
    EXPECT_EQ(day1,
              "2026-12-15 09:05:07.042:ToolType:Label\r\n"
              "2026-12-15 12:05:07.042:second start\r\n");
    const std::string day2 = vexa::test::readFile(dir.path() + "Log/DebugLog/logfile20261216.log");
    EXPECT_EQ(day2, "2026-12-16 01:05:07.042:next day\r\n");
}

TEST(DebugLog, AnUnwritableFolderEndsTheWriteQuietly) {
    TempDir dir;
    dir.write("blocker", "a file where the folder should be");
    DebugLog log;
    log.setFolder(dir.path() + "blocker/Log");
    EXPECT_FALSE(log.write("lost"));
    // The second failing write returns instead of blocking, which shows that the first failure did
    // not leave the log's lock held.
    EXPECT_TRUE(log.write("still not") == false);  // the lock was released
}

TEST(DeveloperMode, NeedsBothMarkers) {
    SystemRoot root;
    TempDir exe;
    struct Case {
        bool fixed, beside, on;
    } cases[] = {
        {false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
    for (const auto& c : cases) {
        // Both markers are removed before each case, so one case's files cannot switch on the
        // next.
        std::filesystem::remove_all(markerFolder(root.dir.path()));
        std::filesystem::remove(exeMarkerPath(exe.path()));
        if (c.fixed)
            root.dir.write("xx64752918361547/dfile64752918361547.txt", "");
        if (c.beside)
            exe.write("x58426173925164.txt", "");
        DeveloperMode mode(exe.path(), systemRootDir());
        EXPECT_EQ(mode.query(), c.on) << c.fixed << c.beside;
        EXPECT_EQ(fixedMarkerExists(systemRootDir()), c.fixed);
    }
}

TEST(DeveloperMode, OnceOnItStaysOnAndTheLogGoesToTheDeveloperFolder) {
    SystemRoot root;
    TempDir exe;
    RecordingUi ui;
    Context ctx(exe.path(), exe.path() + "files", ui);
    // Before switchOn, writeLog creates no marker folder at all.
    ctx.writeLog("not written");
    EXPECT_FALSE(dirExists(markerFolder(root.dir.path())));

    ctx.developer.switchOn();  // the start-up prompt was answered OK
    EXPECT_TRUE(ctx.developer.query());
    ctx.writeLog("written");
    // With developer mode on, the log goes into Log/DebugLog below a fixed base folder inside the
    // marker folder, and the file is named by the current date.
    const std::string folder =
        root.dir.path() + "xx64752918361547/Base_Label_20200117_160501/Log/DebugLog/";
    ASSERT_TRUE(dirExists(folder));
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        ++files;
        EXPECT_TRUE(
            std::regex_match(e.path().filename().string(), std::regex(R"(logfile\d{8}\.log)")));
        EXPECT_TRUE(
            std::regex_match(vexa::test::readFile(e.path()),
                             std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}:written\r\n)")));
    }
    EXPECT_EQ(files, 1);
}

TEST(GlobalVar, LogsIntoTheMobileBaseFolderWheneverTheFixedMarkerExists) {
    SystemRoot root;
    TempDir exe;
    {
        // The marker log depends on the fixed marker alone; with no marker it refuses to write and
        // reports kPlaceholderFolder as its base folder.
        MarkerLog without(exe.path(), systemRootDir());
        EXPECT_FALSE(without.markerFlag());
        EXPECT_FALSE(without.writeLog("x"));
        EXPECT_EQ(without.baseFolder(), kPlaceholderFolder);
    }
    root.dir.write("xx64752918361547/dfile64752918361547.txt", "");
    MarkerLog with(exe.path(), systemRootDir());
    EXPECT_TRUE(with.markerFlag());
    EXPECT_TRUE(with.writeLog("probe"));
    // With the marker present, a write creates the Mobile base folder, which is distinct from the
    // Label folder used by developer mode.
    EXPECT_TRUE(dirExists(root.dir.path() + "xx64752918361547/Base_Mobile_20191114_181001/"));
}
