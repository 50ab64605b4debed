// The fixed commands, byte for byte, and the two text forms commands are
// written in (hexadecimal text and plain text) with their conversions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/text_utils.h"

namespace vexa::commands {

// ---- conversions ----

// Items of a hexadecimal command text ("5A 5A 5A 46 …"): after trimming,
// two characters are an item and the third (the separator) is skipped; a
// rest of fewer than three characters is the last item.
int hexTextCount(std::string_view hexText);
// Writes the items of exactly two hexadecimal digits as bytes from
// buffer[start] on, at most `count` items; other items take a position but
// write nothing. The buffer grows when needed.
void hexTextToBytes(std::string_view hexText, int count, Bytes& buffer, std::size_t start);
// The bytes as hexadecimal text in one go.
Bytes hexTextToBytes(std::string_view hexText);
// " XX" per byte of bytes[first, end): a space, then two upper-case digits.
std::string bytesToHexText(const Bytes& bytes, std::size_t first, std::size_t end);
// The non-zero bytes of bytes[start, start + count) as characters of the same code.
std::string bytesToText(const Bytes& bytes, std::size_t start, std::size_t count);

// The command test's hexadecimal reading: every "0x" removed, CR LF and ","
// become spaces, trimmed, split at spaces, empty items dropped; each item is
// one byte of one or two hexadecimal digits. The first item that is not
// (not hexadecimal, or longer than a byte) stops the conversion: ok is false,
// bytes holds those converted so far, badIndex/badItem name it (the error box
// reads "Command Error!" + index + "|" + item).
struct SendBytes {
    bool ok = true;
    Bytes bytes;
    int badIndex = -1;
    std::string badItem;
    std::string errorText() const;  // "Command Error!<index>|<item>"
};
SendBytes parseCommandTestBytes(std::string_view hexText);

// ---- fixed commands ----

namespace cmd {
inline const Bytes kParamReadTspl = {0x5A, 0x5A, 0x5A, 0x43, 0x52, 0x0A};
inline const Bytes kParamReadOther = {0x12, 0x62};
inline const Bytes kParamWriteTspl = {0x5A, 0x5A, 0x5A, 0x43, 0x57, 0x20};
inline const Bytes kParamWriteOther = {0x12, 0x63};
inline constexpr std::string_view kGetVersion = "ZZZGETVERSION\r\n";
inline constexpr std::string_view kGetJourney = "ZZZGETJOURNEY\r\n";
inline constexpr std::string_view kLearn = "ZZZLEARN\r\n";
inline constexpr std::string_view kFrontLearnHex = "5A 5A 5A 46 52 4F 4E 54 0d 0a";
inline constexpr std::string_view kDensityTest = "ZZZDENSITYTST\r\n";
inline constexpr std::string_view kSelfTest = "SELFTEST\r\n";
inline constexpr std::string_view kDfuMode = "ZZZDFUMODE\r\n";

inline const Bytes kLanguageQuery = {0x1B, 0x1B, 0x08};
inline const Bytes kConfigPage1 = {0x1D, 0x28, 0x41, 0x02, 0x00, 0x00, 0x01};
inline const Bytes kConfigPage2 = {0x1D, 0x28, 0x41, 0x02, 0x00, 0x00, 0x02};
inline const Bytes kModuleTest1 = {0x12, 0x56};
inline const Bytes kModuleTest2 = {0x1B, 0x1B, 0x04};
inline const Bytes kFactory1 = {0x1B, 0x21, 0x52};
inline const Bytes kFactory2 = {0x1B, 0x1B, 0x20};
inline const Bytes kFirmwareEntry = {0x1D, 0x75, 0x55, 0xAA};

// Printer-language fragments of the test programs.
inline constexpr std::string_view kTsplCls = "CLS\r\n";
inline constexpr std::string_view kTsplPrint = "PRINT\r\n";
}  // namespace cmd

}  // namespace vexa::commands
