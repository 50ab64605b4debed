// Stored pictures and fonts: names, lists, space, print and delete, over
// the real transport and the scripted printer.
#include "downloads/stored_files.h"
#include "download_printer.h"

namespace vexa::downloads {
namespace {

using test::keysOf;

// Length is checked before the characters: the last case holds a non-ASCII character yet gives
// TooLong, since 20 + 1 + 12 = 33 exceeds 32.
TEST(StoredName, Checks) {
    const struct {
        std::string name;
        NameCheck check;
        std::string character = {};  // the refused character, as a message names it
    } cases[] = {
        {"logo.png", NameCheck::Ok},
        {"a-b_c(1)~!.png", NameCheck::Ok},
        {std::string(28, 'a') + ".png", NameCheck::Ok},  // exactly 32 characters
        {std::string(29, 'a') + ".png", NameCheck::TooLong},
        {"my logo.png", NameCheck::NotPlain, "\" \" (U+0020)"},
        // The printer answers ER to anything but printable ASCII: é passed
        // our check and the user read only that the transfer failed.
        {"caf\xC3\xA9.png", NameCheck::NotPlain, "\"\xC3\xA9\" (U+00E9)"},
        {"\xC4\x80.png", NameCheck::NotPlain, "(U+0100)"},
        {"\xE5\x9B\xBE.png", NameCheck::NotPlain, "(U+56FE)"},
        {"\xF0\x9F\x98\x80.png", NameCheck::NotPlain, "\"\xF0\x9F\x98\x80\" (U+1F600)"},
        {"a,b.png", NameCheck::NotPlain, "\",\" (U+002C)"},     // it separates the printer's list
        {"a\"b.png", NameCheck::NotPlain, "\"\"\" (U+0022)"},   // would end the quoted name
        {"a\nb.png", NameCheck::NotPlain, "\"\\n\" (U+000A)"},  // would end the request
        {"\xFF\xFE.png", NameCheck::NotPlain, "(U+FFFD)"},      // not UTF-8
        {std::string(20, 'a') + "\xE5\x9B\xBE" + std::string(12, 'b'), NameCheck::TooLong},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkStoredName(c.name), c.check) << c.name;
        if (c.check == NameCheck::NotPlain) {
            // The message shows the character in quotes where it can be printed, with its U+ code.
            // Bytes that are not UTF-8 are reported as U+FFFD.
            EXPECT_NE(refusedNameCharacter(c.name).find(c.character), std::string::npos)
                << refusedNameCharacter(c.name);
        }
    }
}

// Deleting needs only what the request can carry: spaces and code-page characters pass, while
// quotes, control characters and characters missing from the code page (936 or 1252 here) are
// refused.
TEST(StoredName, ANameToDeleteIsRefusedOnlyForWhatItsRequestCannotCarry) {
    const struct {
        std::string name;
        int codePage;
        std::string character;  // empty: it can be sent
    } cases[] = {
        {"logo.GRF", 936, ""},
        {"my logo.GRF", 936, ""},  // a name the printer lists is sent as listed
        {"\xE5\x9B\xBE.GRF", 936, ""},
        {"a\"b", 936, "\"\"\" (U+0022)"},
        {"a\rb", 936, "\"\\r\" (U+000D)"},
        {"a\x7F", 936, "(U+007F)"},
        {"\xF0\x9F\x98\x80", 936, "(U+1F600)"},  // no GBK character
        {"\xE5\x9B\xBE", 1252, "(U+56FE)"},      // no Western character
        {"\xFF", 936, "(U+FFFD)"},
    };
    for (const auto& c : cases) {
        const std::string found = unsendableNameCharacter(c.name, c.codePage);
        if (c.character.empty()) {
            EXPECT_EQ(found, "") << c.name;
        } else {
            EXPECT_NE(found.find(c.character), std::string::npos) << c.name << ": " << found;
        }
    }
}

TEST(StoredName, PictureNamesEndInGrf) {
    // The extension is replaced by GRF whatever its case, and non-ASCII letters before it are
    // kept.
    EXPECT_EQ(storedPictureName("logo.png"), "logo.GRF");
    EXPECT_EQ(storedPictureName("LOGO.PNG"), "LOGO.GRF");
    EXPECT_EQ(storedPictureName("caf\xC3\xA9.bmp"), "caf\xC3\xA9.GRF");
    EXPECT_EQ(storedPictureName("ab"), "GRF");
}

TEST(StoredList, PrefixesGiveTheStorage) {
    // The empty item between commas is skipped, so four items give three entries.
    const auto entries = parseStoredList("R_a.GRF,E_b.GRF,,X_c");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].storage, Storage::Ram);
    EXPECT_EQ(entries[0].name, "a.GRF");
    EXPECT_EQ(prefixedName(entries[0]), "R_a.GRF");
    EXPECT_EQ(entries[1].storage, Storage::Flash);
    EXPECT_EQ(entries[2].name, "c");  // an unknown prefix counts as the other storage
    EXPECT_EQ(prefixedName(entries[2]), "E_c");
}

// Negative numbers keep their sign. Anything that is not a whole number, including an empty reply,
// gives empty text. The separator can be given, as the '.' case shows.
TEST(Space, ThousandsSeparators) {
    const struct {
        const char* reply;
        const char* text;
    } cases[] = {{"0", "0"},          {"999", "999"}, {"1000", "1,000"}, {"1234567", "1,234,567"},
                 {"-1234", "-1,234"}, {"12.5", ""},   {"abc", ""},       {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(groupThousands(c.reply), c.text) << c.reply;
    EXPECT_EQ(groupThousands("1048576", '.'), "1.048.576");
}

class StoredFilesTest : public test::DownloadFixture {
  protected:
    // These texts make formatted lines checkable: {0} takes the free space, {1} the used space,
    // and %d the length limit.
    StoredFilesTest() {
        ctx.texts["FormDLF_SpaceInfo"] = "free {0}, used {1}";
        ctx.texts["_Err_FileNameLength"] = "shorter than %d";
    }
};

// Flash capacities use the plain keys and Ram capacities the _ram keys. The used Flash value of
// 1000 comes from the fixture.
TEST_F(StoredFilesTest, SpaceOfEachStorage) {
    printer->values["use_capacity_ram"] = "2048";
    printer->values["remain_capacity_ram"] = "4096";
    const SpaceResult flash = showSpace(ctx, io, Storage::Flash);
    EXPECT_TRUE(flash.space.ok);
    EXPECT_EQ(flash.space.remaining, 1048576);
    EXPECT_EQ(flash.space.line, "free 1,048,576, used 1,000");
    const SpaceResult ram = showSpace(ctx, io, Storage::Ram);
    EXPECT_EQ(ram.space.line, "free 4,096, used 2,048");
    EXPECT_EQ(printer->requests,
              (std::vector<std::string>{"getval \"use_capacity\"", "getval \"remain_capacity\"",
                                        "getval \"use_capacity_ram\"",
                                        "getval \"remain_capacity_ram\""}));
    EXPECT_FALSE(portOpen());

    // Without a remaining-capacity reply the space is not ok. An open failure here reports no
    // code, unlike listing.
    printer->values.erase("remain_capacity");
    EXPECT_FALSE(showSpace(ctx, io, Storage::Flash).space.ok);
    printer->failOpen = true;
    const SpaceResult failed = showSpace(ctx, io, Storage::Flash);
    EXPECT_FALSE(failed.opened);
    EXPECT_EQ(failed.notices.at(0).text, "_Err_OpenPort\n_Err_Cause_Other");  // without a code
}

TEST_F(StoredFilesTest, NameNotices) {
    // 33 is one past the 32-character limit.
    EXPECT_EQ(nameCheckNotice(ctx, NameCheck::TooLong).text, "shorter than 33");
    EXPECT_EQ(nameCheckNotice(ctx, NameCheck::NotPlain).key, "msgASCIIFileName");
}

// The list query comes first. Only an empty reply leads to the capacity query, which tells an
// empty store from silence. A capacity reply that looks like a list counts as no answer.
TEST_F(StoredFilesTest, AnEmptyReplyIsAnEmptyListOnlyWhenThePrinterAnswersNext) {
    const struct {
        const char* name;
        std::optional<std::string> list;      // the reply to the list query (none: silence)
        std::optional<std::string> capacity;  // the reply to the capacity query
        int entries;                          // -1: not read
    } cases[] = {
        {"a list", "E_logo.GRF,R_tmp.GRF", "1000", 2},
        {"a list, capacity silent", "E_logo.GRF", std::nullopt, 1},
        {"nothing stored", std::nullopt, "1000", 0},
        {"silent printer", std::nullopt, std::nullopt, -1},
        {"a late reply to the list where the capacity should be", std::nullopt, "E_late.GRF", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        printer->values.erase("bitmaps");
        if (c.list)
            printer->values["bitmaps"] = *c.list;
        if (c.capacity)
            printer->values["use_capacity"] = *c.capacity;
        else
            printer->values.erase("use_capacity");
        printer->requests.clear();
        const StoredListResult r = listStored(ctx, io, StoredKind::Pictures);
        EXPECT_TRUE(r.opened);
        EXPECT_FALSE(portOpen());
        if (c.entries < 0) {
            EXPECT_FALSE(r.entries);
            EXPECT_EQ(keysOf(r.notices), std::vector<std::string>{"_Err_ListNoAnswer"});
            continue;
        }
        ASSERT_TRUE(r.entries);
        EXPECT_EQ(r.entries->size(), static_cast<std::size_t>(c.entries));
        EXPECT_TRUE(r.notices.empty());
        // The capacity is asked only to tell an empty list from silence.
        EXPECT_EQ(printer->requests.size(), c.list ? 1u : 2u);
    }
    printer->values["use_capacity"] = "1000";
    printer->failOpen = true;
    EXPECT_EQ(listStored(ctx, io, StoredKind::Pictures).notices.at(0).text,
              "_Err_OpenPort:-4\n_Err_Cause_Other");
}

// The entry's storage prefix goes into the delete request. A single delete reads no space, while
// deleting all waits for each OK in turn and then reads the Flash capacities.
TEST_F(StoredFilesTest, DeleteSendsThePrefixAndWaitsForOk) {
    const StoredEntry ram{Storage::Ram, "tmp.GRF"};
    const DeleteResult one = deleteStored(ctx, io, StoredKind::Pictures, &ram);
    EXPECT_EQ(one.sent, 1);
    EXPECT_EQ(one.confirmed, 1);
    EXPECT_FALSE(one.space);
    EXPECT_EQ(printer->requests,
              std::vector<std::string>{"do \"delete\" \"bitmaps\" \"R_tmp.GRF\""});
    EXPECT_FALSE(portOpen());

    // Three fonts: three deletes, each waited for, then the space.
    printer->requests.clear();
    const std::vector<StoredEntry> fonts = {
        {Storage::Flash, "a.ttf"}, {Storage::Ram, "b.ttf"}, {Storage::Flash, "c.prtf"}};
    const DeleteResult all = deleteAllStored(ctx, io, StoredKind::Fonts, fonts);
    EXPECT_EQ(all.sent, 3);
    EXPECT_EQ(all.confirmed, 3);
    ASSERT_TRUE(all.space);
    EXPECT_TRUE(all.space->ok);
    EXPECT_EQ(printer->requests,
              (std::vector<std::string>{"do \"delete\" \"fonts\" \"E_a.ttf\"",
                                        "do \"delete\" \"fonts\" \"R_b.ttf\"",
                                        "do \"delete\" \"fonts\" \"E_c.prtf\"",
                                        "getval \"use_capacity\"", "getval \"remain_capacity\""}));
}

TEST_F(StoredFilesTest, DeleteWithoutOkGivesUpAfterElevenTries) {
    printer->answerDelete = false;
    const StoredEntry e{Storage::Flash, "x.GRF"};
    const std::uint64_t before = clock.sleptMs();
    const DeleteResult r = deleteStored(ctx, io, StoredKind::Pictures, &e);
    EXPECT_EQ(r.sent, 1);
    EXPECT_EQ(r.confirmed, 0);
    // 11 times: 50 ms, then the pending reply collected (itself after 50 ms).
    EXPECT_EQ(clock.sleptMs() - before, 11u * 100);
    EXPECT_FALSE(portOpen());
}

// Only pictures remind the user to select something, and fonts return silently. Nothing is sent
// and no port is opened.
TEST_F(StoredFilesTest, NothingSelected) {
    const DeleteResult pictures = deleteStored(ctx, io, StoredKind::Pictures, nullptr);
    EXPECT_EQ(keysOf(pictures.notices), std::vector<std::string>{"msgsi"});
    EXPECT_EQ(pictures.notices[0].kind, NoticeKind::Reminder);
    EXPECT_TRUE(deleteStored(ctx, io, StoredKind::Fonts, nullptr).notices.empty());
    EXPECT_EQ(keysOf(printStoredPicture(ctx, io, "", std::nullopt).notices),
              std::vector<std::string>{"msgsi"});
    EXPECT_TRUE(printer->requests.empty());
    EXPECT_EQ(printer->opens, 0);
}

// The default model sends only the print request. KT-550 first sets the position, lower-cased from
// "Top". A position containing a quote is refused before anything is sent.
TEST_F(StoredFilesTest, PrintSetsThePositionOnlyWhereTheModelUsesIt) {
    EXPECT_TRUE(printStoredPicture(ctx, io, "logo.GRF", std::string("12")).sent);
    EXPECT_EQ(printer->requests, std::vector<std::string>{"do \"print\" \"bitmaps\" \"logo.GRF\""});

    printer->requests.clear();
    ctx.printer.currentModel = "KT-550";  // listed in DLFile_KT
    ASSERT_TRUE(usesPrintPosition(ctx));
    EXPECT_TRUE(printStoredPicture(ctx, io, "logo.GRF", std::string("Top")).sent);
    EXPECT_EQ(printer->requests,
              (std::vector<std::string>{"setval \"pic_start_pos\" \"top\"",
                                        "do \"print\" \"bitmaps\" \"logo.GRF\""}));

    // A position that would break its request is refused; nothing is printed.
    printer->requests.clear();
    const PrintResult bad = printStoredPicture(ctx, io, "logo.GRF", std::string("1\"2"));
    EXPECT_FALSE(bad.sent);
    EXPECT_EQ(bad.notices.at(0).key, "");
    EXPECT_TRUE(printer->requests.empty());
    EXPECT_FALSE(portOpen());
}

}  // namespace
}  // namespace vexa::downloads
