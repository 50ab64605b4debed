// The shared value tables and routines of the parameter windows.
#include "parameters/value_tables.h"

#include <gtest/gtest.h>

#include <set>

using namespace vexa::parameters;

// The combo list has 46 items and the table has 50 rows, so a few table rows never appear in the
// combo.
TEST(CodePages, ListAndTableKeepTheirOrderAndDuplicates) {
    ASSERT_EQ(codePageList().size(), 46u);
    EXPECT_EQ(codePageList().front(), "Default");
    EXPECT_EQ(codePageList().back(), "ABICOMP");
    ASSERT_EQ(codePageTable().size(), 50u);
    // Every list item has a row; "CP790", "MONGOLIAN", "VISCII" and "PC775" are rows only.
    for (const auto& item : codePageList()) {
        bool found = false;
        for (const auto& row : codePageTable())
            found = found || row.name == item;
        EXPECT_TRUE(found) << item;
    }
}

// Unknown numbers such as 6 and 255 give the text "0", not an empty string. Name lookup is exact
// and case-sensitive, and both "Default" and the PC437 entry map to 0.
TEST(CodePages, LookupsTakeTheFirstRow) {
    struct Case {
        int number;
        const char* name;
    };
    // By number: the first row wins, so 0 is "Default", 33 "WPC775", 67 "CP790".
    for (const Case& c : {Case{0, "Default"}, Case{33, "WPC775"}, Case{67, "CP790"},
                          Case{55, "CP755(East Europe,Latvian 2)"}, Case{69, "VISCII"},
                          Case{6, "0"}, Case{255, "0"}})
        EXPECT_EQ(codePageNameOf(c.number), c.name) << c.number;
    // By name, exact.
    for (const Case& c : {Case{0, "Default"}, Case{0, "PC437(USA:Standard Europe)"},
                          Case{67, "ABICOMP"}, Case{33, "PC775"}, Case{13, "PC857(Turkish)"},
                          Case{0, "pc857(turkish)"}, Case{0, "nothing"}})
        EXPECT_EQ(codePageNumberOf(c.name), c.number) << c.name;
}

TEST(CodePages, StoredSixtySevenShowsDefault) {
    // 67 names "CP790", which the combo does not offer: item 0.
    EXPECT_EQ(selectItemByText(codePageList(), codePageNameOf(67)), 0);
    EXPECT_EQ(selectItemByText(codePageList(), codePageNameOf(0)), 0);
    // 33 is named "WPC775", which is in the list, so the selection lands on that item rather than
    // on item 0.
    EXPECT_EQ(codePageList()[static_cast<std::size_t>(
                  selectItemByText(codePageList(), codePageNameOf(33)))],
              "WPC775");
}

// The plain "I"/"II" spellings and the Unicode Roman numerals U+2160 and U+2161 map to the same
// numbers. An unknown name or a wrong case gives 0.
TEST(Charsets, BothNumeralStylesGiveTheSameNumbers) {
    ASSERT_EQ(charsetList().size(), 16u);
    ASSERT_EQ(charsetListRomanNumerals().size(), 16u);
    struct Case {
        const char* name;
        int number;
    };
    for (const Case& c :
         {Case{"U.S.A.", 0}, Case{"Denmark I", 4}, Case{"Spain I", 7}, Case{"Denmark II", 10},
          Case{"Spain II", 11}, Case{"China", 15}, Case{"Denmark \u2160", 4},
          Case{"Spain \u2160", 7}, Case{"Denmark \u2161", 10}, Case{"Spain \u2161", 11},
          Case{"Atlantis", 0}, Case{"spain i", 0}})
        EXPECT_EQ(charsetNumberOf(c.name), c.number) << c.name;
}

// printSpeedList(n) gives the texts "2" to "n", which is n - 1 items. Any n below 2 gives an empty
// list.
TEST(PrintSpeeds, ItemsRunFromTwo) {
    EXPECT_EQ(printSpeedList(3), (ItemTexts{"2", "3"}));
    EXPECT_EQ(printSpeedList(4), (ItemTexts{"2", "3", "4"}));
    EXPECT_EQ(printSpeedList(10).size(), 9u);
    EXPECT_TRUE(printSpeedList(1).empty());
}

// There are eight word lists. A list index or word index out of range gives an empty word. The
// same word, "cutter", has a different index in different lists. A word that is not found, or a
// bad list index, gives 0.
TEST(SettingWords, LookupByIndexAndByWord) {
    ASSERT_EQ(settingWordLists().size(), 8u);
    EXPECT_EQ(settingWord(1, 1), "black mark");
    EXPECT_EQ(settingWord(4, 1), "calibation");  // the printer's own spelling
    EXPECT_EQ(settingWord(7, 3), "");
    EXPECT_EQ(settingWord(8, 0), "");
    EXPECT_EQ(settingWordIndex(2, "cutter"), 3);
    EXPECT_EQ(settingWordIndex(6, "cutter"), 2);
    EXPECT_EQ(settingWordIndex(5, "ALTERNATE"), 0);  // exact; not found gives 0
    EXPECT_EQ(settingWordIndex(-1, "on"), 0);
}

TEST(DualProtocolCodePages, ListsAndParenCodes) {
    ASSERT_EQ(tsplCodePageList().size(), 48u);
    ASSERT_EQ(zplCodePageList().size(), 21u);
    ASSERT_EQ(eplCodePageList().size(), 29u);
    // The last item is also at index 32, so the list holds that text twice. The lookup of "1258"
    // below returns 32, the first occurrence.
    EXPECT_EQ(tsplCodePageList().back(), "Vietnam(1258)");
    EXPECT_EQ(tsplCodePageList()[32], "Vietnam(1258)");
    struct Case {
        const ItemTexts* list;
        const char* code;
        int item;
    };
    // The code is matched against the text in an item's last parentheses, case-sensitively. No
    // match selects item 0, and an empty list gives -1.
    for (const Case& c :
         {Case{&tsplCodePageList(), "dan", 4}, Case{&tsplCodePageList(), "1258", 32},
          Case{&tsplCodePageList(), "8859-15", 43},
          Case{&tsplCodePageList(), "DAN", 0},  // the value is not lower-cased
          Case{&zplCodePageList(), "932", 20},
          Case{&eplCodePageList(), "852", 13},  // "…(Cyrillic II/Slavic)(852)"
          Case{&eplCodePageList(), "xyz", 0}})
        EXPECT_EQ(selectItemByParenCode(*c.list, c.code), c.item) << c.code;
    // Without "(" the whole text but its last character counts.
    EXPECT_EQ(selectItemByParenCode({"abc", "xyz"}, "xy"), 1);
    EXPECT_EQ(selectItemByParenCode({}, "xy"), -1);
}

// selectItemByText ignores case and takes the first match, so "BETA" gives 1; no match gives 0.
// selectItemExact is case-sensitive. fillNumberItems(n) gives n + 1 texts, from "0" to "n".
TEST(ComboRoutines, SelectionRules) {
    const ItemTexts items = {"Alpha", "beta", "Beta"};
    EXPECT_EQ(selectItemByText(items, "BETA"), 1);
    EXPECT_EQ(selectItemByText(items, "gamma"), 0);
    EXPECT_EQ(selectItemExact(items, "Beta"), 2);
    EXPECT_EQ(selectItemExact(items, "ALPHA"), 0);
    EXPECT_EQ(selectItemByText({}, "x"), -1);
    EXPECT_EQ(fillNumberItems(3), (ItemTexts{"0", "1", "2", "3"}));
    EXPECT_EQ(fillNumberItems(0), (ItemTexts{"0"}));
}

TEST(NumberedItems, LevelTwoAndThreeStateLists) {
    // The lookup wraps each key in angle brackets, so the expected texts show which language key
    // each item asked for.
    const TextLookup text = [](const std::string& key) { return "<" + key + ">"; };
    // Value 0 takes a language text and every other value shows its own number. line() renders an
    // item as "value=text".
    const ValueItems narrow = levelItems(kLevelMaxNarrow, text);
    ASSERT_EQ(narrow.size(), 128u);
    EXPECT_EQ(narrow[0].line(), "0=<Lang_All_00210026_11>");
    EXPECT_EQ(narrow.back().line(), "127=127");
    EXPECT_EQ(levelItems(kLevelMaxWide, text).size(), 256u);

    // The two-state list puts value 1 before value 0.
    EXPECT_EQ(twoStateItems(text),
              (ValueItems{{1, "<Lang_All_00210107_11>"}, {0, "<Lang_All_00210108_11>"}}));
    const ValueItems four = {{0, "<Lang_All_00210094_11>"},
                             {1, "<Lang_All_00210094_13>"},
                             {2, "<Lang_All_00210094_12>"}};
    // 4 and 7 both give all three states. The state with value 1 uses key _13 and the state with
    // value 2 uses key _12. Passing 3 drops the middle state.
    EXPECT_EQ(threeStateItems(4, text), four);
    EXPECT_EQ(threeStateItems(7, text), four);
    EXPECT_EQ(threeStateItems(3, text),
              (ValueItems{{0, "<Lang_All_00210094_11>"}, {2, "<Lang_All_00210094_12>"}}));
}

// Both variants have 43 items. The first starts at value 0 and the second at value 1, and each
// text repeats its value before the first colon.
TEST(NumberedItems, MobileCodePagesBothVariants) {
    const ValueItems a = mobileCodePageItems(true);
    const ValueItems b = mobileCodePageItems(false);
    ASSERT_EQ(a.size(), 43u);
    ASSERT_EQ(b.size(), 43u);
    EXPECT_EQ(a[0].line(), "0=0 : U.S.A, Standard Europe : CP_437");
    EXPECT_EQ(a[4].line(), "19=19 : U.S.A., Standard EuropeCP_437");
    EXPECT_EQ(a.back().line(), "58=58 : Null : Null");
    EXPECT_EQ(b[0].line(), "1=1 : U.S.A, Standard Europe : CP_437");
    EXPECT_EQ(b.back().line(), "87=87 : 87 : CP_LATVIAN");
    // Values are unique and rising in both.
    for (const ValueItems* list : {&a, &b})
        for (std::size_t i = 1; i < list->size(); ++i)
            EXPECT_LT((*list)[i - 1].value, (*list)[i].value);
}

// bytesToWord stops at the first space or the first byte below 0x20, but keeps 0x7F. A byte above
// 0x7F becomes the code point of the same value, so 0xE9 becomes é.
TEST(BlockTexts, BytesToWordStopsAtSpaceOrControl) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* word;
    };
    for (const Case& c :
         {Case{{'A', 'B', 0, 'C'}, "AB"}, Case{{'A', ' ', 'B'}, "A"}, Case{{'A', 'B', 'C'}, "ABC"},
          Case{{0, 'A'}, ""}, Case{{'!', 0x7F}, "!\x7f"}, Case{{'x', 0xE9}, "x\u00e9"}})
        EXPECT_EQ(bytesToWord(c.bytes.data(), c.bytes.size()), c.word);
}

TEST(BlockTexts, TextToBytesKeepsTheLowEightBits) {
    // textToBytes keeps only the low eight bits of each code point, so U+4E2D becomes 0x2D.
    // characterCount counts code points, not bytes.
    EXPECT_EQ(textToBytes("AB1"), (vexa::Bytes{'A', 'B', '1'}));
    EXPECT_EQ(textToBytes("\u00e9"), (vexa::Bytes{0xE9}));
    EXPECT_EQ(textToBytes("\u4e2d"), (vexa::Bytes{0x2D}));  // U+4E2D
    EXPECT_EQ(characterCount("a\u4e2db"), 3u);
    // A byte above 0x7F survives the way there and back.
    const std::uint8_t raw[] = {'P', 0xA9, '1'};
    EXPECT_EQ(textToBytes(bytesToWord(raw, 3)), (vexa::Bytes{'P', 0xA9, '1'}));
}

// Number lets digits through, plus the editing keys 8, 13 and 127. SignedNumber adds '-'. The
// BluetoothName cases accept '!' and '~' but refuse space and 128. BluetoothPassword takes digits
// only, Decimal adds '.', and None passes everything.
TEST(KeyFilters, WhichKeysPass) {
    struct Case {
        KeyFilter filter;
        char32_t key;
        bool passes;
    };
    for (const Case& c : {
             Case{KeyFilter::Number, U'5', true},
             Case{KeyFilter::Number, 8, true},
             Case{KeyFilter::Number, 13, true},
             Case{KeyFilter::Number, 127, true},
             Case{KeyFilter::Number, U'-', false},
             Case{KeyFilter::Number, U'a', false},
             Case{KeyFilter::SignedNumber, U'-', true},
             Case{KeyFilter::SignedNumber, U'+', false},
             Case{KeyFilter::BluetoothName, U'!', true},
             Case{KeyFilter::BluetoothName, U'~', true},
             Case{KeyFilter::BluetoothName, U' ', false},
             Case{KeyFilter::BluetoothName, 128, false},
             Case{KeyFilter::BluetoothPassword, U'0', true},
             Case{KeyFilter::BluetoothPassword, U'a', false},
             Case{KeyFilter::Decimal, U'.', true},
             Case{KeyFilter::Decimal, U',', false},
             Case{KeyFilter::None, U'\u4e2d', true},
         })
        EXPECT_EQ(keyAllowed(c.filter, c.key), c.passes)
            << static_cast<int>(c.filter) << " " << static_cast<unsigned>(c.key);
    EXPECT_TRUE(textAllowed(KeyFilter::Number, "0123"));
    EXPECT_FALSE(textAllowed(KeyFilter::Number, "12\x7f"));  // an editing key is no content
    EXPECT_FALSE(textAllowed(KeyFilter::BluetoothName, "my printer"));
    EXPECT_TRUE(textAllowed(KeyFilter::None, "my printer \u4e2d"));
}

TEST(CheckValue, EmptyBecomesZeroThenClamps) {
    struct Case {
        const char* typed;
        ValueRange range;
        const char* result;
    };
    // Ranges whose first field is true clamp the value. The default range {} below leaves any
    // number as typed.
    const ValueRange byte{true, 0, 255, false};
    const ValueRange lengths{true, 38, 400, false};
    const ValueRange volts{true, 0, 3.3, true};
    // Empty or blank input becomes "0" before clamping, so an empty value in the 38 to 400 range
    // yields 38. A number too large to parse still clamps to 255. The decimal range keeps
    // fractions such as "1.25".
    for (const Case& c :
         {Case{"", byte, "0"}, Case{"   ", byte, "0"}, Case{"300", byte, "255"},
          Case{"255", byte, "255"}, Case{"12", lengths, "38"}, Case{"450", lengths, "400"},
          Case{"", lengths, "38"}, Case{"99999999999999999999999", byte, "255"}, Case{"7", {}, "7"},
          Case{"999", {}, "999"}, Case{"", {}, "0"}, Case{"4", volts, "3.3"},
          Case{"1.25", volts, "1.25"}, Case{"", volts, "0"}})
        EXPECT_EQ(checkValue(c.typed, c.range), c.result) << c.typed;
    EXPECT_EQ(checkValue("1.2.3", volts), "1.2.3");  // no number: left for the caller to refuse
}
