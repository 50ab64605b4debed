/*
 * Holds the fixed item tables of the parameter windows as function-local statics built once on
 * first call, and the pure routines that map between combo positions, item texts and printer
 * numbers. The lookups by name or text scan linearly, take the first match and give 0 on a miss,
 * so a caller cannot tell a miss from a hit on the first row. UTF-8 text passes through
 * codePoints, which the block conversions, the character count and the text filter share.
 * textAllowed applies keyAllowed to whole strings. checkValue turns an edit-box text into "0" when
 * blank and clamps it to a ValueRange.
 */
#include "parameters/value_tables.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/numbers.h"

namespace vexa::parameters {

// ---- code pages ----

const ItemTexts& codePageList() {
    // Position in this list is not the printer number, because the numbers in codePageTable have
    // gaps (PC865 is 5, the next row PC857 is 13); the item text is the link between the two.
    static const ItemTexts items = {"Default",
                                    "PC437(USA:Standard Europe)",
                                    "Katakana",
                                    "PC850(Multilingual)",
                                    "PC860(Portuguese)",
                                    "PC863(Canadian-French)",
                                    "PC865(Nordic)",
                                    "PC857(Turkish)",
                                    "PC737(Greek)",
                                    "ISO8859-7(Greek)",
                                    "WPC1252",
                                    "PC866(Cyrillic #2)",
                                    "PC852(Latin 2)",
                                    "PC858(Euro)",
                                    "KU42",
                                    "TIS11(Thai)",
                                    "TIS18(Thai)",
                                    "PC720",
                                    "WPC775",
                                    "PC855(Cyrillic)",
                                    "PC862(Hebrew)",
                                    "PC864(Arabic)",
                                    "ISO8859-2(Latin2)",
                                    "ISO8859-15(Latin9)",
                                    "WPC1250",
                                    "WPC1251(Cyrillic)",
                                    "WPC1253",
                                    "WPC1254",
                                    "WPC1255",
                                    "WPC1256",
                                    "WPC1257",
                                    "WPC1258",
                                    "MIK(Cyrillic/Bulgarian)",
                                    "CP755(East Europe,Latvian 2)",
                                    "Iran",
                                    "Iran II",
                                    "Latvian",
                                    "ISO-8859-1(West Europe)",
                                    "ISO-8859-3(Latin 3)",
                                    "ISO-8859-4(Baltic)",
                                    "ISO-8859-5(Cyrillic)",
                                    "ISO-8859-6(Arabic)",
                                    "ISO-8859-8(Hebrew)",
                                    "ISO-8859-9(Turkish)",
                                    "PC856",
                                    "ABICOMP"};
    return items;
}

const std::vector<CodePageRow>& codePageTable() {
    // Both lookups return the first hit, so the order decides the repeats: number 0 maps back to
    // "Default" rather than the PC437 row, 67 to "CP790" rather than "ABICOMP", and 33 to "WPC775"
    // rather than "PC775".
    static const std::vector<CodePageRow> rows = {{"Default", 0},
                                                  {"PC437(USA:Standard Europe)", 0},
                                                  {"Katakana", 1},
                                                  {"PC850(Multilingual)", 2},
                                                  {"PC860(Portuguese)", 3},
                                                  {"PC863(Canadian-French)", 4},
                                                  {"PC865(Nordic)", 5},
                                                  {"PC857(Turkish)", 13},
                                                  {"PC737(Greek)", 14},
                                                  {"ISO8859-7(Greek)", 15},
                                                  {"WPC1252", 16},
                                                  {"PC866(Cyrillic #2)", 17},
                                                  {"PC852(Latin 2)", 18},
                                                  {"PC858(Euro)", 19},
                                                  {"KU42", 20},
                                                  {"TIS11(Thai)", 21},
                                                  {"TIS18(Thai)", 26},
                                                  {"PC720", 32},
                                                  {"WPC775", 33},
                                                  {"PC855(Cyrillic)", 34},
                                                  {"PC862(Hebrew)", 36},
                                                  {"PC864(Arabic)", 37},
                                                  {"ISO8859-2(Latin2)", 39},
                                                  {"ISO8859-15(Latin9)", 40},
                                                  {"WPC1250", 45},
                                                  {"WPC1251(Cyrillic)", 46},
                                                  {"WPC1253", 47},
                                                  {"WPC1254", 48},
                                                  {"WPC1255", 49},
                                                  {"WPC1256", 50},
                                                  {"WPC1257", 51},
                                                  {"WPC1258", 52},
                                                  {"MIK(Cyrillic/Bulgarian)", 54},
                                                  {"CP755(East Europe,Latvian 2)", 55},
                                                  {"Iran", 56},
                                                  {"Iran II", 57},
                                                  {"Latvian", 58},
                                                  {"ISO-8859-1(West Europe)", 59},
                                                  {"ISO-8859-3(Latin 3)", 60},
                                                  {"ISO-8859-4(Baltic)", 61},
                                                  {"ISO-8859-5(Cyrillic)", 62},
                                                  {"ISO-8859-6(Arabic)", 63},
                                                  {"ISO-8859-8(Hebrew)", 64},
                                                  {"ISO-8859-9(Turkish)", 65},
                                                  {"PC856", 66},
                                                  {"CP790", 67},
                                                  {"ABICOMP", 67},
                                                  {"MONGOLIAN", 68},
                                                  {"VISCII", 69},
                                                  {"PC775", 33}};
    return rows;
}

int codePageNumberOf(std::string_view name) {
    // Exact, case-sensitive comparison; an unknown name gives 0, the same number that "Default"
    // and the PC437 row carry.
    for (const auto& row : codePageTable())
        if (row.name == name)
            return row.number;
    return 0;
}

std::string codePageNameOf(int number) {
    // Linear scan for the first row with the number, e.g. 46 gives "WPC1251(Cyrillic)".
    for (const auto& row : codePageTable())
        if (row.number == number)
            return std::string(row.name);
    return "0";
}

// ---- character sets ----

const ItemTexts& charsetList() {
    // Position here is the character-set number. It must match charsetListRomanNumerals position
    // for position, because charsetNumberOf returns the position from whichever list matches.
    static const ItemTexts items = {
        "U.S.A.",           "France", "Germany", "U.K.",       "Denmark I", "Sweden", "Italy",
        "Spain I",          "Japan",  "Norway",  "Denmark II", "Spain II",  "Latin",  "Korea",
        "Slovenia/Croatia", "China"};
    return items;
}

const ItemTexts& charsetListRomanNumerals() {
    // U+2160 ROMAN NUMERAL ONE, U+2161 ROMAN NUMERAL TWO.
    static const ItemTexts items = {
        "U.S.A.",         "France",       "Germany",      "U.K.",  "Denmark \u2160",
        "Sweden",         "Italy",        "Spain \u2160", "Japan", "Norway",
        "Denmark \u2161", "Spain \u2161", "Latin",        "Korea", "Slovenia/Croatia",
        "China"};
    return items;
}

int charsetNumberOf(std::string_view name) {
    // Tries the letter spelling first, then the Roman-numeral one. Because both lists share
    // positions, "Denmark II" and its U+2161 spelling both give 10. An unknown name gives 0, the
    // same as "U.S.A.".
    for (const ItemTexts* list : {&charsetList(), &charsetListRomanNumerals()}) {
        const auto it = std::find(list->begin(), list->end(), name);
        if (it != list->end())
            return static_cast<int>(it - list->begin());
    }
    return 0;
}

// ---- print speed ----

ItemTexts printSpeedList(int maxSpeed) {
    ItemTexts items;
    // Starts at 2, so a maxSpeed of 4 yields "2", "3", "4" and any maxSpeed below 2 yields an
    // empty list; item position p stands for speed p + 2.
    for (int s = 2; s <= maxSpeed; ++s)
        items.push_back(std::to_string(s));
    return items;
}

// ---- keyword lists ----

const std::vector<ItemTexts>& settingWordLists() {
    // settingWord and settingWordIndex translate between position and word, so reordering a list
    // changes the index every caller gets for a word. Lists 2 and 6 share words at different
    // positions: "peel" is 2 in list 2 and 1 in list 6.
    static const std::vector<ItemTexts> lists = {
        {"on", "off"},
        {"gap", "black mark", "continuous"},
        {"off", "tear", "peel", "cutter"},
        {"fixed", "auto"},
        {"feed", "calibation", "length", "none"},
        {"standard", "alternate", "alternate-2"},
        {"tear", "peel", "cutter"},
        {"wpa", "wep1", "wep2"},
    };
    return lists;
}

std::string settingWord(int list, int index) {
    const auto& lists = settingWordLists();
    // Both the list number and the index are bounds-checked before indexing, so a negative or
    // too-large value yields an empty string instead of reading out of range.
    if (list < 0 || list >= static_cast<int>(lists.size()))
        return {};
    const auto& words = lists[static_cast<std::size_t>(list)];
    if (index < 0 || index >= static_cast<int>(words.size()))
        return {};
    return words[static_cast<std::size_t>(index)];
}

int settingWordIndex(int list, std::string_view word) {
    const auto& lists = settingWordLists();
    // An unknown list or a missing word gives 0, which cannot be told apart from a hit on the
    // first word, e.g. "on" in list 0.
    if (list < 0 || list >= static_cast<int>(lists.size()))
        return 0;
    const auto& words = lists[static_cast<std::size_t>(list)];
    const auto it = std::find(words.begin(), words.end(), word);
    return it == words.end() ? 0 : static_cast<int>(it - words.begin());
}

// ---- dual-protocol code pages ----

const ItemTexts& tsplCodePageList() {
    // selectItemByParenCode picks items here by the code in their last parentheses, e.g.
    // "LatinI(1252)" by "1252". Because the first match wins, "1258" always stops at position 32,
    // never at the repeat at 47.
    static const ItemTexts items = {"USA(USA)",
                                    "British(BRI)",
                                    "German(GER)",
                                    "French(FRE)",
                                    "Danish(DAN)",
                                    "Italian(ITA)",
                                    "Spanish(SPA)",
                                    "Swedish(SWE)",
                                    "Swiss(SWI)",
                                    "United States(437)",
                                    "Greek(737)",
                                    "Multilingual(850)",
                                    "Greek1(851)",
                                    "Slavic(852)",
                                    "Cyrillic(855)",
                                    "Turkish(857)",
                                    "Portuguese(860)",
                                    "Icelandic(861)",
                                    "Hebrew(862)",
                                    "Canadian/French(863)",
                                    "Arabic(864)",
                                    "Nordic(865)",
                                    "Russian(866)",
                                    "Greek2(869)",
                                    "Central Europe(1250)",
                                    "Cyrillic(1251)",
                                    "LatinI(1252)",
                                    "Greek(1253)",
                                    "Turkish(1254)",
                                    "Hebrew(1255)",
                                    "Arabic(1256)",
                                    "Baltic(1257)",
                                    "Vietnam(1258)",
                                    "Latin1(8859-1)",
                                    "Latin2(8859-2)",
                                    "Latin3(8859-3)",
                                    "Baltic(8859-4)",
                                    "Cyrillic(8859-5)",
                                    "Arabic(8859-6)",
                                    "Greek(8859-7)",
                                    "Hebrew(8859-8)",
                                    "Turkish(8859-9)",
                                    "Latin6(8859-10)",
                                    "Latin9(8859-15)",
                                    "Simplified Chinese GBK(936)",
                                    "Traditional Chinese Big5(950)",
                                    "Japanese Shift-JIS(932)",
                                    "Vietnam(1258)"};
    return items;
}

const ItemTexts& zplCodePageList() {
    // Letter codes come out lower-cased when selectItemByParenCode extracts them, e.g.
    // "German(GER)" gives "ger".
    static const ItemTexts items = {"USA(USA)",
                                    "U.K.(BRI)",
                                    "German(GER)",
                                    "French(FRE)",
                                    "Denmark/Norway(DAN)",
                                    "Italy(ITA)",
                                    "Spain(SPA)",
                                    "Sweden/Finland(SWE)",
                                    "Swiss(SWI)",
                                    "Latin(850)",
                                    "Arabic(864)",
                                    "Central and Eastern European Latin(1250)",
                                    "Cyrillic(1251)",
                                    "Latin(1252)",
                                    "Modern Greek(1253)",
                                    "Turkish(1254)",
                                    "Hebrew(1255)",
                                    "Arabic(1256)",
                                    "Vietnam(1258)",
                                    "Simplified Chinese GBK(936)",
                                    "Shift-JIS(932)"};
    return items;
}

const ItemTexts& eplCodePageList() {
    // Codes match the TSPL list position for position through 19 ("French/Canadian(863)"); from 20
    // on they differ, since this list has no 864.
    static const ItemTexts items = {"USA(USA)",        "British(BRI)",
                                    "German(GER)",     "French(FRE)",
                                    "Danish(DAN)",     "Italian(ITA)",
                                    "Spanish(SPA)",    "Swedish(SWE)",
                                    "Swiss(SWI)",      "English - US(437)",
                                    "Greek(737)",      "Latin 1(850)",
                                    "Greek 1(851)",    "Latin 2 (Cyrillic II/Slavic)(852)",
                                    "Cyrillic(855)",   "Turkish(857)",
                                    "Portuguese(860)", "Icelandic(861)",
                                    "Hebrew(862)",     "French/Canadian(863)",
                                    "Nordic(865)",     "Cyrillic CIS 1(866)",
                                    "Greek 2(869)",    "Latin 2(1250)",
                                    "Cyrillic(1251)",  "Latin 1(1252)",
                                    "Greek(1253)",     "Turkish(1254)",
                                    "Hebrew(1255)"};
    return items;
}

// ---- numbered item lists ----

ValueItems levelItems(int maxLevel, const TextLookup& text) {
    // Item 0 carries a looked-up text rather than a number and is always present, so maxLevel 127
    // gives 128 items and a maxLevel of 0 or below gives only item 0.
    ValueItems items{{0, text("Lang_All_00210026_11")}};
    for (int n = 1; n <= maxLevel; ++n)
        items.push_back({n, std::to_string(n)});
    return items;
}

ValueItems twoStateItems(const TextLookup& text) {
    // Value 1 is listed first, so combo position 0 holds value 1 and position 1 holds value 0; map
    // through ValueItem::value, not the position.
    return {{1, text("Lang_All_00210107_11")}, {0, text("Lang_All_00210108_11")}};
}

ValueItems threeStateItems(int kind, const TextLookup& text) {
    // Kind 3 drops value 1, so its position 1 holds value 2; in the other branch value equals
    // position. In both branches key _12 carries value 2.
    if (kind == 3)
        return {{0, text("Lang_All_00210094_11")}, {2, text("Lang_All_00210094_12")}};
    return {{0, text("Lang_All_00210094_11")},
            {1, text("Lang_All_00210094_13")},
            {2, text("Lang_All_00210094_12")}};
}

namespace {

// One row of a mobile code-page table: the printer number and the rest of the shown text after "N
// : ".
struct MobileCodePage {
    int number;
    const char* rest;
};

// Builds the shown text by prefixing the number, e.g. {16, "Multilingual : CP_850"} becomes "16 :
// Multilingual : CP_850" with value 16; reserve avoids regrowth since the size is known.
ValueItems mobileItems(const std::vector<MobileCodePage>& rows) {
    ValueItems items;
    items.reserve(rows.size());
    for (const auto& r : rows)
        items.push_back({r.number, std::to_string(r.number) + " : " + r.rest});
    return items;
}

}  // namespace

ValueItems mobileCodePageItems(bool listedVariant) {
    // Both tables are built once, on the first call. The numbers have gaps (0, then 16), so an
    // item must be found by ValueItem::value, not by position.
    static const std::vector<MobileCodePage> listed = {
        {0, "U.S.A, Standard Europe : CP_437"},
        {16, "Multilingual : CP_850"},
        {17, "WPC1252 : WPC1252"},
        {18, "WPC1253 : WPC1253"},
        {19, "U.S.A., Standard EuropeCP_437"},
        {21, "Portuguese : CP_860"},
        {22, "Canadian-French : CP_863"},
        {23, "Nordic : CP_865"},
        {24, "Cyrillic #2 : CP_866"},
        {25, "Latin 2 : CP_852"},
        {26, "Euro : CP_858"},
        {27, "Turkish : CP_857"},
        {28, "Greek : CP_737"},
        {29, "WPC1252 : WPC1252"},
        {30, "PC720 : CP_720"},
        {31, "WPC775 : WPC775"},
        {32, "Cyrillic : CP_855"},
        {33, "Hebrew : CP_862"},
        {34, "Arabic : CP_864"},
        {35, "WPC1250 : WPC1250"},
        {36, "Cyrillic : WPC1251"},
        {37, "WPC1253 : WPC1253"},
        {38, "WPC1254 : WPC1254"},
        {39, "WPC1255 : WPC1255"},
        {40, "WPC1256 : WPC1256"},
        {41, "WPC1257 : WPC1257"},
        {42, "WPC1258 : WPC1258"},
        {43, "East Europe，Latvian 2 : CP_755"},
        {44, "PC856 : PC856"},
        {45, "West Europe : ISO-8859-1"},
        {46, "Latin2 : ISO8859-2"},
        {47, "Latin 3 : ISO-8859-3"},
        {48, "Baltic : ISO-8859-4"},
        {49, "Cyrillic : ISO-8859-5"},
        {50, "Arabic : ISO-8859-6"},
        {51, "Hebrew : ISO-8859-8"},
        {52, "Turkish : ISO-8859-9"},
        {53, "Latin9 : ISO8859-15"},
        {54, "Korea : Korea"},
        {55, "Traditional Chinese : Traditional Chinese"},
        {56, "Japanese : Japanese"},
        {57, "Simplied Chinese : Simplied Chinese"},
        {58, "Null : Null"}};
    // Numbers here start at 1 and rise, so no item has value 0 and every item's value is above its
    // position.
    static const std::vector<MobileCodePage> others = {
        {1, "U.S.A, Standard Europe : CP_437"},
        {2, "Katakana : CP_KATAKANA"},
        {3, "Arabic : CP_720"},
        {4, "Greek : CP_737"},
        {5, "5 : P_755"},
        {8, "Baltic : CP_775"},
        {9, "Multilingual : P_850"},
        {12, "Turkish : CP_853"},
        {14, "Cyrillic : CP_855"},
        {15, "15 : CP_856"},
        {16, "Turkish : CP_857"},
        {17, "Euro : CP_858"},
        {19, "PORTUGUESE : P_860"},
        {21, "Hebrew : CP_862"},
        {22, "Canadian/French : P_863"},
        {23, "Arabic : CP_864"},
        {24, "Nordic : P_865"},
        {25, "Cyrillic #2, Russian : P_866"},
        {36, "Latin2 : CP_1250"},
        {37, "Cyrillic : P_1251"},
        {38, "Latin : CP_1252"},
        {39, "Greek : CP_1253"},
        {40, "Turkish : CP_1254"},
        {41, "Hebrew : CP_1255"},
        {42, "Arabic : CP_1256"},
        {43, "Baltic Rim : CP_1257"},
        {44, "Vietnamese : CP_1258"},
        {62, "Latin 1 : CP_ISO8859_1"},
        {63, "Latin 2 : CP_ISO8859_2"},
        {64, "Latin 3 : CP_ISO8859_3"},
        {65, "Baltic : CP_ISO8859_4"},
        {66, "Cyrillic : CP_ISO8859_5"},
        {67, "Arabic : CP_ISO8859_6"},
        {68, "Greek : CP_ISO8859_7"},
        {69, "Hebrew : CP_ISO8859_8"},
        {70, "Turkish : CP_ISO8859_9"},
        {73, "Latin 9 : CP_ISO8859_15"},
        {77, "Thai Character Code 11,  TIS11 : CP_THAI11"},
        {82, "Thai Character Code 18,  TIS18 : CP_THAI18"},
        {84, "84 : P_MIK"},
        {85, "85 : CP_IRAN"},
        {86, "86 : CP_IRANII"},
        {87, "87 : CP_LATVIAN"}};
    // Each call returns a newly built vector from the chosen static table.
    return mobileItems(listedVariant ? listed : others);
}

// ---- combo routines ----

int selectItemByText(const ItemTexts& items, std::string_view value) {
    // An empty list gives -1 so callers can tell there is nothing to select; otherwise a miss
    // falls back to 0, the first item.
    if (items.empty())
        return -1;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (app::equalsNoCase(items[i], value))
            return static_cast<int>(i);
    return 0;
}

int selectItemExact(const ItemTexts& items, std::string_view value) {
    // Case-sensitive counterpart: "default" does not find "Default" here, but it does in
    // selectItemByText.
    if (items.empty())
        return -1;
    const auto it = std::find(items.begin(), items.end(), value);
    return it == items.end() ? 0 : static_cast<int>(it - items.begin());
}

int selectItemByParenCode(const ItemTexts& items, std::string_view value) {
    if (items.empty())
        return -1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string& t = items[i];
        // Skipping empty items also keeps t.size() - 1 from wrapping around.
        if (t.empty())
            continue;
        // The last "(": "Latin 2 (Cyrillic II/Slavic)(852)" has its code in
        // the second pair of parentheses.
        const auto open = t.rfind('(');
        // With no "(" the code starts at the first character.
        const std::size_t from = open == std::string::npos ? 0 : open + 1;
        const std::size_t to = t.size() - 1;  // the last character is left out
        // from < to covers items like "X" or "(" where nothing lies between the bounds. Example:
        // "Danish(DAN)" gives from 7, to 10 and code "DAN"; "USA" gives "US".
        const std::string code = from < to ? t.substr(from, to - from) : std::string();
        // Only the item's code is lower-cased and value is compared as given, so value must
        // already be lower case for letter codes like "dan" to match.
        if (app::toLowerAscii(code) == value)
            return static_cast<int>(i);
    }
    return 0;
}

ItemTexts fillNumberItems(int n) {
    ItemTexts items;
    // The upper bound is inclusive, so n = 3 gives "0" to "3"; a negative n gives an empty list.
    for (int i = 0; i <= n; ++i)
        items.push_back(std::to_string(i));
    return items;
}

// ---- text fields ----

namespace {

// The code points of a UTF-8 text (UTF-16 in between, which the shared
// helper turns invalid input into U+FFFD with).
std::u32string codePoints(std::string_view text) {
    const std::u16string u16 = utf8ToUtf16(text);
    std::u32string out;
    for (std::size_t i = 0; i < u16.size(); ++i) {
        const char16_t c = u16[i];
        // A high surrogate (D800–DBFF) followed by a low one (DC00–DFFF) is one character: D83D
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < u16.size() && u16[i + 1] >= 0xDC00 &&
            u16[i + 1] < 0xE000) {
            out.push_back(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                          (static_cast<char32_t>(u16[i + 1]) - 0xDC00));
            // Skips the low half already consumed.
            ++i;
        } else {
            // Everything else, including an unpaired surrogate, passes through as its own code
            // point.
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::string bytesToWord(const std::uint8_t* bytes, std::size_t count) {
    std::string out;
    // count bounds the read even when no ending byte occurs. Example: 'A', 'B', ' ', 'C' gives
    // "AB", and a count of 0 gives an empty string.
    for (std::size_t i = 0; i < count && bytes[i] > 32; ++i)
        appendUtf8(out, bytes[i]);
    return out;
}

Bytes textToBytes(std::string_view text) {
    Bytes out;
    for (char32_t c : codePoints(text))
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    return out;
}

std::size_t characterCount(std::string_view text) {
    // Counts code points, so a surrogate pair counts once and "é" counts as one although it is two
    // UTF-8 bytes.
    return codePoints(text).size();
}

// ---- key filters ----

bool keyAllowed(KeyFilter filter, char32_t key) {
    // 8 is Backspace and 13 is Enter; every filter except None accepts them through this flag.
    // BluetoothName gets Delete (127) from its range.
    const bool editing = key == 8 || key == 13;
    const bool digit = key >= U'0' && key <= U'9';
    switch (filter) {
        case KeyFilter::None:
            return true;
        case KeyFilter::Number:
        case KeyFilter::BluetoothPassword:
            return editing || digit || key == 127;
        case KeyFilter::SignedNumber:
            return editing || digit || key == 127 || key == U'-';
        case KeyFilter::BluetoothName:
            return editing || (key >= 33 && key <= 127);
        case KeyFilter::Decimal:
            return editing || digit || key == 127 || key == U'.';
    }
    // Reached only for a value outside the enumerators, since every case returns.
    return false;
}

bool textAllowed(KeyFilter filter, std::string_view text) {
    for (char32_t c : codePoints(text)) {
        // Editing keys pass keyAllowed as single presses but may not appear inside a stored text,
        // so they are refused first unless the filter is None. An empty text returns true.
        if (filter != KeyFilter::None && (c == 8 || c == 13 || c == 127))
            return false;
        if (!keyAllowed(filter, c))
            return false;
    }
    return true;
}

// ---- CheckValue ----

namespace {

std::string decimalText(double v) {
    char buf[32];
    // %g keeps six significant digits and drops trailing zeros: 30.0 gives "30", 12.5 gives "12.5"
    // and 1234567 gives "1.23457e+06".
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

std::string checkValue(std::string_view text, const ValueRange& range) {
    const std::string trimmed = app::trimBlanks(text);
    // A text of only blanks becomes "0". Any other text is kept as typed, surrounding blanks
    // included, and that is what comes back whenever no bound is crossed.
    const std::string value = trimmed.empty() ? std::string("0") : std::string(text);
    if (!range.clamp)
        return value;
    // Parsing uses the trimmed text, so " 12 " is read as 12 even though an in-range result
    // returns " 12 " untouched.
    const std::string number = trimmed.empty() ? std::string("0") : trimmed;
    if (range.decimal) {
        double v = 0;
        const auto r = std::from_chars(number.data(), number.data() + number.size(), v);
        // from_chars must consume the whole text, so trailing letters such as "3.3V" or a leading
        // '+' make it no number. The isfinite test turns parsed "inf" or "nan" into no number too.
        // Such text comes back unchanged.
        if (r.ec != std::errc() || r.ptr != number.data() + number.size() || !std::isfinite(v))
            return value;
        // With range 0..30, "31.5" gives decimalText(30) = "30" and "-1" gives "0", while "12.5"
        // stays as typed.
        if (v > range.max)
            return decimalText(range.max);
        if (v < range.min)
            return decimalText(range.min);
        return value;
    }
    // Whole-number path: with range 1..9999, a parsed 12000 gives "9999" and a parsed 0 gives "1".
    const auto n = app::parseDecimal(number);
    if (!n) {
        // Digits too many for a number lie above any maximum.
        const bool digits =
            std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
        // A rejected text made only of digits counts as too large and gives the maximum. A
        // rejected text with any other character, such as "-", is returned as is.
        return digits ? std::to_string(static_cast<long long>(range.max)) : value;
    }
    if (*n > range.max)
        return std::to_string(static_cast<long long>(range.max));
    if (*n < range.min)
        return std::to_string(static_cast<long long>(range.min));
    return value;
}

}  // namespace vexa::parameters
