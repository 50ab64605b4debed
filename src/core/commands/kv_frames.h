// The key/value configuration protocol on the wire, as pure functions that
// build request bytes (no I/O). Every request starts with the escape prefix
// 1B 1C 26 20 56 31 20 (ESC FS "& V1 ").
//
// Text requests, after the prefix (names include their own double quotes,
// e.g. the key "ppl" is the five characters "ppl" with quotes; kvName adds them):
//   do NAME CR LF
//   do NAME SP "ARG" CR LF
//   do NAME SP FIRST SP "SECOND" CR LF
//   getval KEY CR LF
//   setval KEY SP "VALUE" CR LF
// The text is converted to the printer code page as a whole.
//
// Key frames (little-endian): prefix, "getkey"/"setkey", CR LF, bank, key
// low, key high, length L, then (setkey) the L value bytes.
//
// A name, argument or value that would break the framing — a double quote
// inside a quoted part, a CR or LF anywhere, a first argument with a blank —
// is refused: the result has ok false and an error text, and no bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/text_utils.h"

namespace vexa::commands {

inline constexpr std::array<std::uint8_t, 7> kKvPrefix = {0x1B, 0x1C, 0x26, 0x20, 0x56, 0x31, 0x20};

struct Frame {
    bool ok = false;
    Bytes bytes;
    std::string error;  // why the request was refused
};

// "\"" + name + "\"".
std::string kvName(std::string_view bareName);

Frame buildKvDo(std::string_view name, int codePage);
Frame buildKvDoArg(std::string_view name, std::string_view argument, int codePage);
Frame buildKvDoArgs(std::string_view name, std::string_view first, std::string_view second,
                    int codePage);
Frame buildKvGetVal(std::string_view key, int codePage);
Frame buildKvSetVal(std::string_view key, std::string_view value, bool lower, int codePage);

Frame buildGetKey(std::uint8_t bank, std::uint16_t key, std::uint8_t length);
Frame buildSetKey(std::uint8_t bank, std::uint16_t key, const Bytes& value);
// The text left-aligned in L bytes, padded with 00, cut to L bytes when
// longer (lower-cased first when asked); the text is in the printer code page.
Frame buildSetKeyText(std::uint8_t bank, std::uint16_t key, std::string_view text,
                      std::uint8_t length, bool lower, int codePage);
Frame buildSetKeyByte(std::uint8_t bank, std::uint16_t key, std::uint8_t value);
// The two 16-bit encodings, which differ only for negative values:
// truncating: value mod 256 (two's-complement low byte), then value / 256
// truncated toward zero (-2 gives FE 00); signed: 16-bit two's complement
// (-2 gives FE FF).
Frame buildSetKeyWordTrunc(std::uint8_t bank, std::uint16_t key, int value);
Frame buildSetKeyWordSigned(std::uint8_t bank, std::uint16_t key, int value);

// A reply as text: the non-zero bytes, each the character of the same code.
std::string replyText(const std::uint8_t* data, std::size_t count);

// Names and keys whose values are secrets (passwords): the wire trace hides them.
bool isSecretName(std::string_view name);
bool isSecretKey(std::uint16_t key);

}  // namespace vexa::commands
