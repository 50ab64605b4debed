/*
 * Tests the INI profile layer. iniRead, iniKeys, iniSections and iniHasKey parse files into
 * IniDocument objects and reuse them across calls. iniWrite rewrites a file in its own encoding
 * through writeFileAtomically, and ProfileReadScope limits how often a file is checked on disk.
 * IniValueReader resolves file names below a data folder, runs registered patches over each value
 * and collects the problems profileProblem finds. FileLock serialises rewrites between writers.
 * Each test builds its files in a fresh TempDir.
 */
#include "app/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "app/codepage.h"
#include "app/fs_utils.h"
#include "app/ini_value.h"
#include "test_support.h"

using namespace vexa::app;
using vexa::test::TempDir;

namespace {

// One sample holds every case the reader must handle: a comment line, padded keys and values,
// double, single and unmatched quotes, a commented-out key, a second key that differs only in
// case, and a second section that differs only in case.
const char* kSample =
    "; a comment line\r\n"
    "[Option]\r\n"
    "  ToolType =  Label  \r\n"
    "OemCo=\"Label_TAGSMITH\"\r\n"
    "Quoted='single'\r\n"
    "Half=\"open\r\n"
    ";OemCo=commented\r\n"
    "toolType=second key loses\r\n"
    "[option]\r\n"
    "CompanyType=second section loses\r\n"
    "[Other]\r\n"
    "Key=value\r\n";

}  // namespace

TEST(Profile, FollowsTheWindowsProfileRules) {
    TempDir dir;
    const std::string f = dir.write("Option.ini", kSample);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"Option", "ToolType", "Label"},        // trimmed
        {"OPTION", "tooltype", "Label"},        // no case; the first key wins
        {" Option", "ToolType ", "Label"},      // a name asked for is trimmed too
        {"Option", "OemCo", "Label_TAGSMITH"},  // matching quotes removed
        {"Option", "Quoted", "single"},         // single quotes too
        {"Option", "Half", "\"open"},           // unmatched quote kept
        {"Option", "CompanyType", ""},          // the first section of a name wins
        {"Other", "Key", "value"},
        {"Missing", "Key", ""},
        {"Option", "Missing", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(iniRead(f, c.section, c.key), c.expected) << c.section << "/" << c.key;
    // A file that does not exist reads as an empty string, the same as a missing key.
    EXPECT_EQ(iniRead(dir.file("absent.ini"), "Option", "ToolType"), "");
}

TEST(Profile, ListsSectionsAndKeysOnce) {
    TempDir dir;
    const std::string f = dir.write("a.ini", kSample);
    // Sections are listed once, in file order; the later "[option]" folds into "Option" and adds
    // no keys, which is why CompanyType is absent from the key list below.
    EXPECT_EQ(iniSections(f), (std::vector<std::string>{"Option", "Other"}));
    EXPECT_EQ(iniKeys(f, "option"),
              (std::vector<std::string>{"ToolType", "OemCo", "Quoted", "Half"}));
    EXPECT_TRUE(iniKeys(f, "nothing").empty());
    EXPECT_TRUE(iniHasKey(f, "Other", "key"));

    // Listing a section before and after it is indexed gives the same names.
    const IniDocument doc{std::string_view(kSample)};
    std::vector<std::string> before, after;
    doc.forEachKey("OPTION", [&](std::string_view k) { before.emplace_back(k); });
    // This value lookup between the two listings makes the document build its index, so the second
    // listing runs on the indexed form.
    EXPECT_EQ(doc.value("Option", "Quoted"), "single");
    doc.forEachKey("OPTION", [&](std::string_view k) { after.emplace_back(k); });
    EXPECT_EQ(before, (std::vector<std::string>{"ToolType", "OemCo", "Quoted", "Half"}));
    EXPECT_EQ(after, before);
}

TEST(Profile, WritingKeepsEveryOtherLine) {
    TempDir dir;
    const std::string f = dir.write("a.ini", kSample);
    // The section name matches without case, so "option" edits the existing [Option] instead of
    // adding a section.
    ASSERT_TRUE(iniWrite(f, "option", "OemCo", "Label_Other"));
    ASSERT_TRUE(iniWrite(f, "Other", "NewKey", "new"));
    ASSERT_TRUE(iniWrite(f, "SysPm", "ToolLang", ""));
    const std::string text = vexa::test::readFile(f);
    std::string expected = kSample;
    // The quoted value is 22 characters (OemCo= is 6, the two quotes 2, Label_TAGSMITH 14); only
    // that line changes, and the new value is written without quotes.
    expected.replace(expected.find("OemCo=\"Label_TAGSMITH\""), 22, "OemCo=Label_Other");
    // A new key goes right after the last line of its section, here the 11-character
    // "Key=value\r\n", in the file's CRLF style.
    expected.replace(expected.find("Key=value\r\n"), 11, "Key=value\r\nNewKey=new\r\n");
    // A missing section is appended at the end after a blank line, and an empty value is still
    // written as "Key=".
    expected += "\r\n[SysPm]\r\nToolLang=\r\n";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(iniRead(f, "Option", "OemCo"), "Label_Other");
    EXPECT_TRUE(iniHasKey(f, "SysPm", "ToolLang"));
}

TEST(Profile, WriteCreatesAMissingFileAndLeavesNoTemporaryFiles) {
    TempDir dir;
    const std::string f = dir.file("PrtConfig_SysPm.ini");
    ASSERT_TRUE(iniWrite(f, "SysPm", "ToolLang", "2052"));
    // On a missing file, iniWrite creates it with just the section and the key, each line ending
    // in CRLF.
    EXPECT_EQ(vexa::test::readFile(f), "[SysPm]\r\nToolLang=2052\r\n");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    // Only the ini file itself may remain, so the rewrite leaves no temporary file beside it.
    EXPECT_EQ(entries, 1);
    // A missing parent folder makes the write fail; no folders are created.
    EXPECT_FALSE(iniWrite(dir.file("no/such/folder/x.ini"), "S", "K", "V"));
}

TEST(Profile, ReadsGbkAndUtf16Files) {
    TempDir dir;
    const std::string text = "[2052]\r\n_MSG_Title_Error=错误\r\n";
    // The GBK bytes are stored without any mark, so the reader has to recognise GBK from the
    // content alone.
    const Converted gbk = utf8ToCodePage(text, 936);
    ASSERT_TRUE(gbk.ok);
    const std::string g = dir.write("gbk.ini", gbk.text);
    EXPECT_EQ(iniRead(g, "2052", "_MSG_Title_Error"), "错误");

    const Converted u16 = utf8ToCodePage(text, 1200);
    ASSERT_TRUE(u16.ok);
    // utf8ToCodePage adds no byte order mark for 1200, so the test prepends the little-endian mark
    // itself.
    const std::string u = dir.write("u16.ini", std::string("\xFF\xFE") + u16.text);
    EXPECT_EQ(iniRead(u, "2052", "_MSG_Title_Error"), "错误");

    const std::string b = dir.write("bom.ini", "\xEF\xBB\xBF" + text);
    EXPECT_EQ(iniRead(b, "2052", "_MSG_Title_Error"), "错误");

    // A rewrite keeps the file's encoding.
    ASSERT_TRUE(iniWrite(g, "2052", "_OK", "确定"));
    // The new key lands at the end of [2052], and the whole file comes back as GBK, byte for byte
    // what converting the new text gives.
    EXPECT_EQ(vexa::test::readFile(g), utf8ToCodePage(text + "_OK=确定\r\n", 936).text);
    ASSERT_TRUE(iniWrite(u, "2052", "_OK", "确定"));
    EXPECT_EQ(vexa::test::readFile(u).substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(iniRead(u, "2052", "_OK"), "确定");
}

TEST(Profile, AFileEditedBetweenTwoReadsIsReadAnew) {
    TempDir dir;
    const std::string f = dir.write("a.ini", "[S]\nK=one\n");
    EXPECT_EQ(iniRead(f, "S", "K"), "one");
    // Same size and, on coarse file systems, possibly the same second.
    dir.write("a.ini", "[S]\nK=two\n");
    EXPECT_EQ(iniRead(f, "S", "K"), "two");
    dir.write("a.ini", "[S]\nK=three\n");
    EXPECT_EQ(iniRead(f, "S", "K"), "three");
    // Once the file is gone, no earlier parse may survive; the read gives an empty string.
    std::filesystem::remove(f);
    EXPECT_EQ(iniRead(f, "S", "K"), "");
}

TEST(Profile, AReadScopeChecksAFileOnceButSeesItsOwnWrites) {
    TempDir dir;
    const std::string f = dir.write("a.ini", "[S]\nK=one\n");
    {
        // While the scope lives, a file is checked on disk only on its first read; later reads
        // reuse that parse.
        const ProfileReadScope reads;
        EXPECT_EQ(iniRead(f, "S", "K"), "one");
        dir.write("a.ini", "[S]\nK=two\n");  // edited by another program
        EXPECT_EQ(iniRead(f, "S", "K"), "one");
        ASSERT_TRUE(iniWrite(f, "S", "L", "mine"));
        EXPECT_EQ(iniRead(f, "S", "L"), "mine");
        // iniWrite works from the file as it is on disk, so after the write the outside edit to K
        // shows up along with the new key L.
        EXPECT_EQ(iniRead(f, "S", "K"), "two");
        {
            const ProfileReadScope inner;  // nested: still the outer scope
            dir.write("a.ini", "[S]\nK=three\n");
            // The inner scope starts no new round of checks, so the edit to "three" stays unseen.
            EXPECT_EQ(iniRead(f, "S", "K"), "two");
        }
        EXPECT_EQ(iniRead(f, "S", "K"), "two");
    }
    // With every scope gone, the next read checks the file again.
    EXPECT_EQ(iniRead(f, "S", "K"), "three");
}

TEST(IniValueReader, ReadsBelowTheDataFolderAndAppliesPatchesInOrder) {
    TempDir dir;
    dir.write("PrinterMap.ini", "[Map]\nP47=P47_SDK\n");
    IniValueReader reader(dir.path());
    EXPECT_EQ(reader.readIniValue("PrinterMap.ini", "Map", "P47"), "P47_SDK");
    reader.addPatch([](const IniLookup& l, std::string& v) {
        if (l.fileName == "PrinterMap.ini")
            v += "+a";
    });
    // Patches run in the order they were added, each getting the lookup and the value so far.
    reader.addPatch([](const IniLookup& l, std::string& v) { v += "+" + l.key; });
    EXPECT_EQ(reader.readIniValue("PrinterMap.ini", "Map", "P47"), "P47_SDK+a+P47");
    // Patches run even for a missing file: the value starts empty, and only the second patch adds
    // "+X".
    EXPECT_EQ(reader.readIniValue("Other.ini", "Map", "X"), "+X");
    // readPlain applies no patch.
    EXPECT_EQ(reader.readPlain("PrinterMap.ini", "Map", "P47"), "P47_SDK");
}

// ---- rewriting a file, and saying what is wrong with one ----

TEST(FileWrite, ARewriteKeepsTheRightsAndWritesThroughALink) {
    TempDir dir;
    const std::string target = dir.write("data/PrtConfig_SysPm.ini", "[SysPm]\r\nToolLang=\r\n");
    // The target is made read-only, and the checks below show that the rewrite still succeeds and
    // restores the mode 0444.
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    const std::string link = dir.file("link.ini");
    std::filesystem::create_symlink("data/PrtConfig_SysPm.ini",
                                    link);  // relative, as users make them

    // Writing through the link must change the target and leave the link a link.
    ASSERT_TRUE(iniWrite(link, "SysPm", "ToolLang", "2052"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(vexa::test::readFile(target), "[SysPm]\r\nToolLang=2052\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    // Nothing but the two names is left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 3);  // data/, the file, the link

    // A new file gets the rights every new file of the user gets.
    const mode_t mask = ::umask(027);
    EXPECT_TRUE(writeFileAtomically(dir.file("new.txt"), "x"));
    ::umask(mask);
    ASSERT_EQ(::stat(dir.file("new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // A folder is never replaced by a file.
    std::string error;
    // The call fails, leaves the folder in place and fills the optional error text, naming the
    // path.
    EXPECT_FALSE(writeFileAtomically(dir.file("data"), "x", &error));
    EXPECT_EQ(error, dir.file("data") + " is a folder, not a file");
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("data")));
}

TEST(FileWrite, ALockKeepsASecondWriterOutUntilTheFirstHasReplacedTheFile) {
    TempDir dir;
    const std::string f = dir.write("list.txt", "a");
    // The first lock is held in an optional so that reset can release it at a chosen point.
    std::optional<FileLock> first(std::in_place, f);
    ASSERT_TRUE(first->locked());
    std::atomic<bool> secondLocked{false};
    // The second thread blocks in its FileLock constructor until the first lock is released.
    std::thread second([&] {
        const FileLock lock(f);
        secondLocked = lock.locked();
        // The lock is on the file the name names now, with the first change in.
        const std::string seen = vexa::test::readFile(f);
        EXPECT_EQ(seen, "ab");
        // The second writer then appends its own change in the same way, so the final text shows
        // both writers in order.
        EXPECT_TRUE(writeFileAtomically(f, seen + "c"));
    });
    // The wait gives the second thread time to reach its lock; it must still be blocked
    // afterwards.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(secondLocked);
    // The first writes a new file over the old one, then lets go.
    ASSERT_TRUE(writeFileAtomically(f, vexa::test::readFile(f) + "b"));
    // The lock is released only after the file has been replaced, which is why the second writer
    // reads "ab".
    first.reset();
    second.join();
    EXPECT_TRUE(secondLocked);
    EXPECT_EQ(vexa::test::readFile(f), "abc");
    // With false as the second argument, a missing file yields no lock.
    EXPECT_FALSE(FileLock(dir.file("missing.txt"), false).locked());
}

TEST(Profile, SaysWhatIsWrongWithADataFile) {
    TempDir dir;
    // A folder named like an ini file must be reported as a folder, not as missing.
    std::filesystem::create_directory(dir.file("folder.ini"));
    struct Case {
        const char* name;
        std::optional<std::string> bytes;  // nullopt: no such file
        std::string problem;               // empty: reads well
    } cases[] = {
        {"fine.ini", std::string("; c\r\n[A]\r\nK=V\r\n"), ""},
        {"empty.ini", std::string(""), ""},
        {"comments.ini", std::string("; only a comment\r\n"), ""},
        {"missing.ini", std::nullopt, "is missing"},
        {"folder.ini", std::nullopt, "is a folder, not a file"},
        {"nul.ini", std::string("[A]\r\nK=\0\x01\x02\r\n", 12), "is not text (it holds NUL bytes)"},
        {"latin.ini", std::string("[A]\r\nK=\xFF\xFF\xFF\xFF\r\n"),
         "is not text (neither UTF-8 nor GBK)"},
        {"header.ini", std::string("[A]\r\nK=V\r\n[B\r\nL=W\r\n"),
         "has a section header without \"]\" in line 3"},
        {"garbage.ini", std::string("just some words\r\nand more\r\n"), "holds no [section]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases without bytes write nothing, so their path is either absent or the folder made
        // above.
        if (c.bytes)
            dir.write(c.name, *c.bytes);
        EXPECT_EQ(profileProblem(dir.file(c.name)), c.problem);
    }
    // The lenient reading stands: a header without "]" still names its section.
    EXPECT_EQ(iniRead(dir.file("header.ini"), "B", "L"), "W");

    // Each problem is kept once, naming the file.
    IniValueReader reader(dir.path());
    reader.checkDataFile("missing.ini");
    reader.checkDataFile("fine.ini");
    // Checking the same missing file a second time adds no second problem.
    reader.checkDataFile("missing.ini");
    ASSERT_EQ(reader.problems().size(), 1u);
    EXPECT_EQ(reader.problems()[0], dir.file("missing.ini") + " is missing");
}
