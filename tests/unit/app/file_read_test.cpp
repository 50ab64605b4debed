// One reader of whole files for every caller: the data files (no limit) and
// the files a user names (a parameter block, a backup, an emulator profile),
// which are read only when they are regular files of a bounded size.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "app/fs_utils.h"
#include "test_support.h"

namespace vexa::app {
namespace {

TEST(FileRead, EachFileIsReadOrRefusedWithItsReason) {
    test::TempDir dir;
    const std::string small = dir.write("small.bin", std::string(10, 'x'));
    const std::string full = dir.write("full.bin", std::string(16, 'y'));
    const std::string large = dir.write("large.bin", std::string(17, 'z'));
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string path;
        std::optional<std::size_t> limit;
        FileRead::Status status;
        std::size_t bytes;  // read (Ok)
        const char* error;  // says (otherwise)
    } cases[] = {
        {"a data file", small, std::nullopt, FileRead::Ok, 10, ""},
        {"a missing data file", dir.file("none.ini"), std::nullopt, FileRead::Missing, 0,
         "No such file or directory"},
        {"a folder where a data file should be", dir.path(), std::nullopt, FileRead::Failed, 0,
         "Is a directory"},
        {"a named file below its limit", small, 16, FileRead::Ok, 10, ""},
        {"a named file at its limit", full, 16, FileRead::Ok, 16, ""},
        {"a named file beyond its limit", large, 16, FileRead::TooLarge, 0, ""},
        {"a missing named file", dir.file("none.bin"), 16, FileRead::Missing, 0,
         "No such file or directory"},
        {"a named folder", dir.path(), 16, FileRead::Folder, 0, "Is a directory"},
        // Opening it waits for no writer, reading it waits for no bytes.
        {"a named pipe", fifo, 16, FileRead::NotRegular, 0, "not a regular file"},
        {"a named device", "/dev/zero", 16, FileRead::NotRegular, 0, "not a regular file"},
        // The system does not know its size before it is read.
        {"a named file that is larger than its size says", "/proc/self/status", 16,
         FileRead::GrewTooLarge, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileRead r = c.limit ? readFileChecked(c.path, *c.limit) : readFileChecked(c.path);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.bytes.size(), c.bytes);
        EXPECT_EQ(r.error, c.error);
    }
    EXPECT_EQ(readFileChecked(large, 16).size, 17u);
}

}  // namespace
}  // namespace vexa::app
