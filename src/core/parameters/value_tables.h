// The value tables and small routines the parameter windows share: code-page
// and character-set tables, the print-speed list, the keyword lists of the
// dual-protocol windows, the numbered item lists of the mobile-series windows,
// the combo selection helpers, the block text conversions, the key filters
// and the edit-box check. Plain data and pure functions; a combo box is a
// list of item texts here and a selection is an item position (-1 = none).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/text_utils.h"

namespace vexa::parameters {

using ItemTexts = std::vector<std::string>;

// ---- code pages of the ordinary windows ----

// The 46 item texts of the code-page combo, "Default" first (CodePageList).
const ItemTexts& codePageList();

struct CodePageRow {
    std::string_view name;
    int number;
};
// The 50 rows name -> printer number in search order (CodePageTable). Names
// and numbers repeat on purpose: "Default" and "PC437(…)" are both 0, "CP790"
// and "ABICOMP" both 67, "WPC775" and "PC775" both 33.
const std::vector<CodePageRow>& codePageTable();
// The number of the first row whose name equals the text exactly; 0 when no
// row has that name.
int codePageNumberOf(std::string_view name);
// The name of the first row with that number; "0" when no row has it (a text
// that is no item of codePageList, so the combo shows item 0).
std::string codePageNameOf(int number);

// ---- international character sets ----

// The sixteen names in printer order, numerals written with the letter I
// ("Denmark I", "Spain II") as the parameter windows show them.
const ItemTexts& charsetList();
// The same written with the Roman-numeral characters U+2160/U+2161, as the
// test-text windows show them.
const ItemTexts& charsetListRomanNumerals();
// The printer number of a name in either style (its position); 0 for a name
// not in the table (CharsetTable).
int charsetNumberOf(std::string_view name);

// ---- print speed ----

// Items "2", "3", … maxSpeed, item 0 selected (PrintSpeedList). The largest
// speed of a model comes from catalogue::Catalogue::maxPrintSpeed (keys IPS3
// to IPS10 with the looser model + "," test, 3 by default, forced to 4).
ItemTexts printSpeedList(int maxSpeed);

// ---- keyword lists of the dual-protocol windows (SettingWordLists) ----

// Lists 0 to 7: on/off, paper kind, release mode, fixed/auto, power-on
// action, reference, release without "off", security.
const std::vector<ItemTexts>& settingWordLists();
// The word at an index of a list; empty for an index or list out of range.
std::string settingWord(int list, int index);
// The position of a word in a list (exact); 0 when it is not there.
int settingWordIndex(int list, std::string_view word);

// ---- code-page lists of the dual-protocol windows ----

const ItemTexts& tsplCodePageList();  // 48 items, the last repeats "Vietnam(1258)"
const ItemTexts& zplCodePageList();   // 21 items
const ItemTexts& eplCodePageList();   // 29 items

// ---- numbered item lists (value=text) ----

struct ValueItem {
    int value = 0;
    std::string text;  // what the combo shows
    // "value=text", the way these lists are written.
    std::string line() const { return std::to_string(value) + "=" + text; }
    bool operator==(const ValueItem&) const = default;
};
using ValueItems = std::vector<ValueItem>;
using TextLookup = std::function<std::string(const std::string& key)>;

// The largest level of the level list: 255 when the selected printer's name
// is in the built-in list Level255 or permission 0135000052 gives 1, else 127
// (the feature value "LevelListMax" of the selection).
inline constexpr int kLevelMaxWide = 255;
inline constexpr int kLevelMaxNarrow = 127;
// "0=" + text of Lang_All_00210026_11, then "1=1" … maxLevel.
ValueItems levelItems(int maxLevel, const TextLookup& text);
// "1=" + Lang_All_00210107_11, "0=" + Lang_All_00210108_11.
ValueItems twoStateItems(const TextLookup& text);
// Kind 3: "0=" + Lang_All_00210094_11, "2=" + Lang_All_00210094_12; kind 4 and
// every other kind: 0 (…_11), 1 (…_13), 2 (…_12).
ValueItems threeStateItems(int kind, const TextLookup& text);
// The mobile code-page list: the variant of the models in the built-in list
// MobileCodePageA, or the variant of every other model; 43 items each, the
// shown text being "N : name : code".
ValueItems mobileCodePageItems(bool listedVariant);

// ---- combo routines ----

// The first item equal to value ignoring ASCII case; no match gives 0 (-1
// for an empty list). (SelectItemByText)
int selectItemByText(const ItemTexts& items, std::string_view value);
// The same with an exact comparison. (SelectItemExact)
int selectItemExact(const ItemTexts& items, std::string_view value);
// Items that end in a code between parentheses ("Danish(DAN)"): the text
// after the last "(" up to, not including, the last character, lower-cased,
// compared with value; an item without "(" gives its text without the last
// character. No match gives 0. (SelectItemByParenCode)
int selectItemByParenCode(const ItemTexts& items, std::string_view value);
// Items "0", "1", … n (n + 1 items). (FillNumberItems)
ItemTexts fillNumberItems(int n);

// ---- text fields of the block ----

// The characters of the bytes in order up to, not including, the first byte
// of value 32 or less; each byte is the character of that code (so bytes of
// 0x80 and more become U+0080…U+00FF in the UTF-8 result). (BytesToWord)
std::string bytesToWord(const std::uint8_t* bytes, std::size_t count);
// One byte per character: the low 8 bits of its code (UTF-8 in). (TextToBytes)
Bytes textToBytes(std::string_view text);
// Number of characters (code points) of a UTF-8 text.
std::size_t characterCount(std::string_view text);

// ---- key filters of the edit boxes ----

enum class KeyFilter {
    None,               // every key
    Number,             // CheckImportNumber: Backspace, Enter, "0"-"9", Delete
    SignedNumber,       // CheckImportNumber_: the same and "-"
    BluetoothName,      // CheckImportBTN: Backspace, Enter, codes 33 to 127
    BluetoothPassword,  // CheckImportBTP: Backspace, Enter, "0"-"9", Delete
    Decimal,            // a volts box: Backspace, Enter, "0"-"9", ".", Delete
};
// Whether the filter lets a key press through (a refused key is swallowed).
bool keyAllowed(KeyFilter filter, char32_t key);
// Whether a typed text could have been entered through the filter: every
// character is let through and none is an editing key (8, 13, 127).
bool textAllowed(KeyFilter filter, std::string_view text);

// ---- CheckValue ----

struct ValueRange {
    bool clamp = false;  // false: only the empty-to-"0" rule
    double min = 0;
    double max = 0;
    bool decimal = false;  // a decimal box (volts); otherwise whole numbers
};
// On leaving an edit box: an empty or blank text becomes "0"; then a number
// above the maximum becomes the maximum, one below the minimum the minimum.
// A text that is no number is returned unchanged (the caller refuses it).
std::string checkValue(std::string_view text, const ValueRange& range);

}  // namespace vexa::parameters
