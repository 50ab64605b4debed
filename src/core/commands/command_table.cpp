/*
 * Converts between command texts and byte buffers. forEachItem walks a spaced hexadecimal text in
 * fixed three-character steps, and both the counting and the writing function ride on that walk,
 * so they agree on item positions. The one-shot hexTextToBytes counts first, sizes a zeroed
 * buffer, then fills it. parseCommandTestBytes uses a looser reading that splits at blanks and
 * stops at the first bad item.
 */
#include "commands/command_table.h"

#include <algorithm>
#include <cstdio>

#include "app/numbers.h"

namespace vexa::commands {

namespace {

template <typename F>
void forEachItem(std::string_view hexText, F&& f) {
    // The walk is positional, not a split at blanks: the trimmed "5A  5A" (two spaces) yields
    // "5A", then " 5" from its fourth character, and the final A is skipped as a separator.
    const std::string text = app::trimBlanks(hexText);
    std::string_view rest = text;
    while (!rest.empty()) {
        if (rest.size() < 3) {
            f(rest);
            break;
        }
        f(rest.substr(0, 2));
        rest.remove_prefix(3);
    }
}

}  // namespace

int hexTextCount(std::string_view hexText) {
    int n = 0;
    forEachItem(hexText, [&](std::string_view) { ++n; });
    return n;
}

void hexTextToBytes(std::string_view hexText, int count, Bytes& buffer, std::size_t start) {
    int index = 0;
    forEachItem(hexText, [&](std::string_view item) {
        if (index >= count)
            return;
        // The position advances even for items that write nothing, so a malformed item leaves its
        // slot as it was (zero in a fresh buffer) and later bytes do not shift.
        const std::size_t pos = start + static_cast<std::size_t>(index++);
        if (item.size() != 2)
            return;
        const int hi = app::hexDigitValue(item[0]), lo = app::hexDigitValue(item[1]);
        if (hi < 0 || lo < 0)
            return;
        if (buffer.size() <= pos)
            buffer.resize(pos + 1, 0);
        buffer[pos] = static_cast<std::uint8_t>(hi * 16 + lo);
    });
}

Bytes hexTextToBytes(std::string_view hexText) {
    const int n = hexTextCount(hexText);
    Bytes out(static_cast<std::size_t>(n), 0);
    hexTextToBytes(hexText, n, out, 0);
    return out;
}

std::string bytesToHexText(const Bytes& bytes, std::size_t first, std::size_t end) {
    std::string out;
    char buf[4];
    // Stops at the buffer's end, so an end past size() is clamped, and first >= end gives an empty
    // string.
    for (std::size_t i = first; i < end && i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, " %02X", bytes[i]);
        out += buf;
    }
    return out;
}

std::string bytesToText(const Bytes& bytes, std::size_t start, std::size_t count) {
    std::string out;
    for (std::size_t i = start; i < start + count && i < bytes.size(); ++i)
        if (bytes[i] != 0)
            out.push_back(static_cast<char>(bytes[i]));
    return out;
}

std::string SendBytes::errorText() const {
    return "Command Error!" + std::to_string(badIndex) + "|" + badItem;
}

SendBytes parseCommandTestBytes(std::string_view hexText) {
    std::string text;
    for (std::size_t i = 0; i < hexText.size(); ++i) {
        // Each "0x" drops both characters: the ++ here skips the x, and the loop's own increment
        // moves past it. Only lower-case 0x is matched.
        if (hexText.substr(i, 2) == "0x") {
            ++i;
            continue;
        }
        const char c = hexText[i];
        text.push_back(c == ',' || c == '\r' || c == '\n' ? ' ' : c);
    }
    SendBytes out;
    int index = 0;
    for (const std::string& item : app::splitNonEmpty(app::trimBlanks(text), " ")) {
        // One byte per item: one or two hexadecimal digits. A longer item
        // is refused rather than cut to its low byte, which would send
        // other bytes than the user typed.
        const bool ok = item.size() <= 2 && std::all_of(item.begin(), item.end(), [](char c) {
                            return app::hexDigitValue(c) >= 0;
                        });
        if (!ok) {
            out.ok = false;
            out.badIndex = index;
            out.badItem = item;
            return out;
        }
        // Digits shift into one byte: "7f" gives 7 << 4 | 15 = 127, and "5" alone gives 5.
        unsigned value = 0;
        for (char c : item)
            value = value << 4 | static_cast<unsigned>(app::hexDigitValue(c));
        out.bytes.push_back(static_cast<std::uint8_t>(value));
        ++index;
    }
    return out;
}

}  // namespace vexa::commands
