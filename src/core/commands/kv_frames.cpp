/*
 * Builds the request bytes of the key/value protocol without any I/O. Text requests are checked
 * part by part (checkName for quoted names, checkQuoted for values and arguments), assembled as
 * one UTF-8 line, then converted to the code page by finish, which prepends kKvPrefix. A failed
 * check or conversion returns a Frame from refused, with no bytes. Key frames are assembled byte
 * by byte in keyFrame, and the byte and word setkey builders funnel into buildSetKey, whose
 * 255-byte cap keeps the length in one byte.
 */
#include "commands/kv_frames.h"

#include "app/codepage.h"

namespace vexa::commands {

namespace {

constexpr std::string_view kCrLf = "\r\n";

bool hasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// A name as the vocabulary writes it: "…" with no quote, CR or LF inside.
bool checkName(std::string_view name, const char* what, std::string& error) {
    // Size 3 is the least a name can have: two quotes around one character. A name of two bare
    // quotes is refused, and so is one with a quote between its outer quotes; a blank inside is
    // not checked here.
    if (name.size() < 3 || name.front() != '"' || name.back() != '"' ||
        name.substr(1, name.size() - 2).find('"') != std::string_view::npos || hasLineBreak(name)) {
        error = std::string("refused: the ") + what + " " + std::string(name) +
                " must be one word in double quotes, without quotes or line breaks inside";
        return false;
    }
    return true;
}

bool checkQuoted(std::string_view part, const char* what, std::string& error) {
    if (part.find('"') != std::string_view::npos || hasLineBreak(part)) {
        error = std::string("refused: the ") + what +
                " must not contain a double quote or a line break";
        return false;
    }
    return true;
}

Frame finish(std::string_view text, int codePage) {
    Frame f;
    // Conversion runs on the finished line, so a character the code page lacks refuses the whole
    // request, not just one part.
    const app::Converted c = app::utf8ToCodePage(text, codePage);
    if (!c.ok) {
        f.error = "refused: " + c.error;
        return f;
    }
    f.bytes.assign(kKvPrefix.begin(), kKvPrefix.end());
    f.bytes.insert(f.bytes.end(), c.text.begin(), c.text.end());
    f.ok = true;
    return f;
}

Frame refused(std::string error) {
    Frame f;
    f.error = std::move(error);
    return f;
}

Frame keyFrame(const char* verb, std::uint8_t bank, std::uint16_t key, std::uint8_t length,
               const Bytes* value) {
    Frame f;
    f.bytes.assign(kKvPrefix.begin(), kKvPrefix.end());
    // The verb goes out as its raw ASCII bytes, without code-page conversion.
    for (const char* p = verb; *p; ++p)
        f.bytes.push_back(static_cast<std::uint8_t>(*p));
    f.bytes.push_back(0x0D);
    f.bytes.push_back(0x0A);
    f.bytes.push_back(bank);
    // Key 0x1234 goes out as 34 12.
    f.bytes.push_back(static_cast<std::uint8_t>(key & 0xFF));
    f.bytes.push_back(static_cast<std::uint8_t>(key >> 8));
    f.bytes.push_back(length);
    // value is null for getkey, so that frame ends at the length byte.
    if (value)
        f.bytes.insert(f.bytes.end(), value->begin(), value->end());
    f.ok = true;
    return f;
}

}  // namespace

std::string kvName(std::string_view bareName) {
    return "\"" + std::string(bareName) + "\"";
}

Frame buildKvDo(std::string_view name, int codePage) {
    std::string error;
    if (!checkName(name, "action name", error))
        return refused(error);
    return finish("do " + std::string(name) + std::string(kCrLf), codePage);
}

Frame buildKvDoArg(std::string_view name, std::string_view argument, int codePage) {
    std::string error;
    if (!checkName(name, "action name", error) || !checkQuoted(argument, "argument", error))
        return refused(error);
    return finish(
        "do " + std::string(name) + " \"" + std::string(argument) + "\"" + std::string(kCrLf),
        codePage);
}

Frame buildKvDoArgs(std::string_view name, std::string_view first, std::string_view second,
                    int codePage) {
    std::string error;
    // The first argument gets its own check rather than checkQuoted, since it may carry quotes of
    // its own.
    if (!checkName(name, "action name", error) || !checkQuoted(second, "second argument", error))
        return refused(error);
    // The first argument goes out without quotes of its own: one word, or one
    // quoted word.
    const bool quotedWord = first.size() >= 2 && first.front() == '"' && first.back() == '"' &&
                            first.substr(1, first.size() - 2).find('"') == std::string_view::npos;
    // Examples: 12 passes, and so does a quoted word even with a blank inside; a b fails for its
    // blank, and a"b fails because it has a quote without being a quoted word.
    if (first.empty() || hasLineBreak(first) ||
        (!quotedWord && first.find_first_of("\" \t") != std::string_view::npos))
        return refused("refused: the first argument must be one word without line breaks");
    return finish("do " + std::string(name) + " " + std::string(first) + " \"" +
                      std::string(second) + "\"" + std::string(kCrLf),
                  codePage);
}

Frame buildKvGetVal(std::string_view key, int codePage) {
    std::string error;
    if (!checkName(key, "key", error))
        return refused(error);
    return finish("getval " + std::string(key) + std::string(kCrLf), codePage);
}

Frame buildKvSetVal(std::string_view key, std::string_view value, bool lower, int codePage) {
    std::string error;
    if (!checkName(key, "key", error) || !checkQuoted(value, "value", error))
        return refused(error);
    // Lower-casing applies to the value only, before the frame is built; the key keeps its case.
    const std::string v = lower ? app::toLowerAscii(value) : std::string(value);
    return finish("setval " + std::string(key) + " \"" + v + "\"" + std::string(kCrLf), codePage);
}

Frame buildGetKey(std::uint8_t bank, std::uint16_t key, std::uint8_t length) {
    return keyFrame("getkey", bank, key, length, nullptr);
}

Frame buildSetKey(std::uint8_t bank, std::uint16_t key, const Bytes& value) {
    // 255 is the largest count the single length byte can hold.
    if (value.size() > 255)
        return refused("refused: a key value holds at most 255 bytes");
    return keyFrame("setkey", bank, key, static_cast<std::uint8_t>(value.size()), &value);
}

Frame buildSetKeyText(std::uint8_t bank, std::uint16_t key, std::string_view text,
                      std::uint8_t length, bool lower, int codePage) {
    const std::string t = lower ? app::toLowerAscii(text) : std::string(text);
    const app::Converted c = app::utf8ToCodePage(t, codePage);
    if (!c.ok)
        return refused("refused: " + c.error);
    // Padding and cutting: two converted bytes X Y with length 4 give X Y 00 00, and with length 1
    // only X.
    Bytes value(length, 0);
    for (std::size_t i = 0; i < length && i < c.text.size(); ++i)
        value[i] = static_cast<std::uint8_t>(c.text[i]);
    return keyFrame("setkey", bank, key, length, &value);
}

Frame buildSetKeyByte(std::uint8_t bank, std::uint16_t key, std::uint8_t value) {
    return buildSetKey(bank, key, Bytes{value});
}

Frame buildSetKeyWordTrunc(std::uint8_t bank, std::uint16_t key, int value) {
    const auto low = static_cast<std::uint8_t>(value & 0xFF);
    // 300 gives 2C 01. Values beyond 16 bits keep only the low byte of each part, so 65536 gives
    // 00 00.
    const auto high = static_cast<std::uint8_t>((value / 256) & 0xFF);
    return buildSetKey(bank, key, Bytes{low, high});
}

Frame buildSetKeyWordSigned(std::uint8_t bank, std::uint16_t key, int value) {
    // The cast wraps modulo 65536, so -1 becomes FF FF and 70000 becomes 70 11.
    const auto word = static_cast<std::uint16_t>(value);
    return buildSetKey(
        bank, key,
        Bytes{static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8)});
}

std::string replyText(const std::uint8_t* data, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        if (data[i] != 0)
            out.push_back(static_cast<char>(data[i]));
    return out;
}

bool isSecretName(std::string_view name) {
    const std::string n = app::toLowerAscii(name);
    // A substring search on the lower-cased name with its quotes, so a name such as "WLAN_KEY2"
    // also counts as secret.
    return n.find("pwd") != std::string::npos || n.find("password") != std::string::npos ||
           n.find("wlan_key") != std::string::npos;
}

bool isSecretKey(std::uint16_t key) {
    // Only this one key is treated as secret.
    return key == 0x69;
}

}  // namespace vexa::commands
