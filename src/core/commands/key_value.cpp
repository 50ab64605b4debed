/*
 * Sends key/value requests on a session it is handed. Each public call builds a frame with the
 * kv_frames builders and passes it to send, which returns a refusal without writing when the frame
 * failed to build. Read requests then wait on the context clock and read the reply. Requests on a
 * secret name or key run their write or read under a HiddenTrace held in an optional for the
 * call's scope. The code page is taken from the context's options on every call.
 */
#include "commands/key_value.h"

#include <optional>

#include "commands/kv_frames.h"

namespace vexa::commands {

namespace {

using device::kInvalidArgument;
using device::kOk;
using device::Transport;

int codePage(const PortSession& port) {
    return port.ctx().options.printerCodePage;
}

// Sends one frame; a refused frame is never sent.
Sent send(PortSession& port, const Frame& f, bool secret = false) {
    if (!f.ok)
        return {kInvalidArgument, f.error};
    // The optional keeps the trace hidden only while it lives, that is until this function returns
    // after the write.
    std::optional<Transport::HiddenTrace> hide;
    if (secret)
        hide.emplace(port.transport());
    return {port.write(f.bytes), {}};
}

std::string readText(PortSession& port, bool secret, int* result = nullptr) {
    std::uint8_t buffer[512] = {};
    int count = 0;
    std::optional<Transport::HiddenTrace> hide;
    if (secret)
        hide.emplace(port.transport());
    // A failing read or a negative count gives an empty text; the raw result still goes back
    // through result, so the caller can tell no reply from a failed read.
    const int r = port.readToEnd(buffer, 0, sizeof buffer, count);
    if (result)
        *result = r;
    if (r != kOk || count < 0)
        return {};
    return replyText(buffer, static_cast<std::size_t>(count));
}

int readBytes(PortSession& port, std::uint8_t* buffer, int size, bool secret) {
    int count = 0;
    std::optional<Transport::HiddenTrace> hide;
    if (secret)
        hide.emplace(port.transport());
    // The count is returned even when zero, so 0 means the read succeeded with nothing and -1
    // means it failed.
    if (port.read(buffer, size, count) != kOk)
        return -1;
    return count;
}

}  // namespace

app::Notice Sent::failureNotice(const app::Context& ctx) const {
    // A refusal carries its own text and no message key; a write failure uses the "_Err_WriteData"
    // text followed by the numeric code.
    if (!refusal.empty())
        return app::errorNotice({}, refusal);
    return app::errorNotice("_Err_WriteData",
                            ctx.text("_Err_WriteData") + ":" + std::to_string(code),
                            {std::to_string(code)});
}

// ---- text requests ------------------------------------------------------------

Sent kvDo(PortSession& port, const std::string& name) {
    return send(port, buildKvDo(name, codePage(port)));
}

Sent kvDoArg(PortSession& port, const std::string& name, const std::string& argument) {
    return send(port, buildKvDoArg(name, argument, codePage(port)));
}

Sent kvDoArgs(PortSession& port, const std::string& name, const std::string& first,
              const std::string& second) {
    return send(port, buildKvDoArgs(name, first, second, codePage(port)));
}

Reply kvAsk(PortSession& port, const std::string& key, int waitMs) {
    Reply r;
    // With an empty key nothing is sent and request keeps its default code 0, so only the wait and
    // the read happen.
    if (!key.empty()) {
        r.request = send(port, buildKvGetVal(key, codePage(port)));
        if (!r.request.ok())
            return r;
    }
    port.ctx().clock().sleepMs(waitMs);
    // Secrecy follows the key, so with an empty key the read is traced.
    r.text = readText(port, isSecretName(key), &r.readResult);
    return r;
}

std::string kvGetVal(PortSession& port, const std::string& key, int waitMs) {
    return kvAsk(port, key, waitMs).text;
}

int kvGetValBytes(PortSession& port, const std::string& key, std::uint8_t* buffer, int size) {
    if (!send(port, buildKvGetVal(key, codePage(port))).ok())
        return -1;
    // The wait is fixed at 50 ms here, unlike kvAsk's waitMs.
    port.ctx().clock().sleepMs(50);
    return readBytes(port, buffer, size, isSecretName(key));
}

Sent kvSetVal(PortSession& port, const std::string& key, const std::string& value, bool lower) {
    return send(port, buildKvSetVal(key, value, lower, codePage(port)), isSecretName(key));
}

// ---- key frames -----------------------------------------------------------------

void keyDrain(PortSession& port) {
    std::uint8_t buffer[512];
    int count = 0;
    // The read's result is ignored; whatever it returns, the bytes are discarded.
    port.read(buffer, sizeof buffer, count);
}

Sent setKeyText(PortSession& port, std::uint8_t bank, std::uint16_t key, const std::string& text,
                std::uint8_t length, bool lower) {
    return send(port, buildSetKeyText(bank, key, text, length, lower, codePage(port)),
                isSecretKey(key));
}

Sent setKeyByte(PortSession& port, std::uint8_t bank, std::uint16_t key, std::uint8_t value) {
    return send(port, buildSetKeyByte(bank, key, value), isSecretKey(key));
}

Sent setKeyWordTrunc(PortSession& port, std::uint8_t bank, std::uint16_t key, int value) {
    return send(port, buildSetKeyWordTrunc(bank, key, value), isSecretKey(key));
}

Sent setKeyWordSigned(PortSession& port, std::uint8_t bank, std::uint16_t key, int value) {
    return send(port, buildSetKeyWordSigned(bank, key, value), isSecretKey(key));
}

std::string getKeyText(PortSession& port, std::uint8_t bank, std::uint16_t key,
                       std::uint8_t length) {
    return getKeyTextReply(port, bank, key, length).text;
}

KeyText getKeyTextReply(PortSession& port, std::uint8_t bank, std::uint16_t key,
                        std::uint8_t length) {
    if (!send(port, buildGetKey(bank, key, length)).ok())
        return {};
    port.ctx().clock().sleepMs(50);
    std::uint8_t buffer[256] = {};
    int count = 0;
    std::optional<Transport::HiddenTrace> hide;
    if (isSecretKey(key))
        hide.emplace(port.transport());
    // Only 128 of the buffer's 256 bytes are offered to the read, whatever length was asked for.
    if (port.readToEnd(buffer, 0, 128, count) != kOk || count < 0)
        return {};
    // count is the number of bytes read, zeros included; the text drops the zeros, so it may be
    // shorter than count.
    return {count, replyText(buffer, static_cast<std::size_t>(count))};
}

Sent setKey(PortSession& port, std::uint8_t bank, std::uint16_t key, const Bytes& value) {
    return send(port, buildSetKey(bank, key, value), isSecretKey(key));
}

int getKeyByte(PortSession& port, std::uint8_t bank, std::uint16_t key, std::uint8_t& out) {
    if (!send(port, buildGetKey(bank, key, 1)).ok())
        return -1;
    port.ctx().clock().sleepMs(50);
    std::uint8_t b = 0;
    const int n = readBytes(port, &b, 1, isSecretKey(key));
    // out is left untouched when nothing came, so the caller's prior value survives a zero count.
    if (n > 0)
        out = b;
    return n;
}

int getKeyWord(PortSession& port, std::uint8_t bank, std::uint16_t key, std::uint16_t& out) {
    if (!send(port, buildGetKey(bank, key, 2)).ok())
        return -1;
    port.ctx().clock().sleepMs(50);
    std::uint8_t b[2] = {0, 0};
    const int n = readBytes(port, b, 2, isSecretKey(key));
    if (n > 0)
        out = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    return n;
}

int getKeyBytes(PortSession& port, std::uint8_t bank, std::uint16_t key, std::uint8_t length,
                Bytes& out) {
    out.clear();
    if (!send(port, buildGetKey(bank, key, length)).ok())
        return -1;
    port.ctx().clock().sleepMs(50);
    // The read goes into a zeroed buffer of exactly length bytes, and only the n received are
    // copied out; length 0 skips the read and returns 0 after the request has been sent.
    Bytes buffer(length, 0);
    const int n = length == 0 ? 0 : readBytes(port, buffer.data(), length, isSecretKey(key));
    if (n > 0)
        out.assign(buffer.begin(), buffer.begin() + n);
    return n;
}

}  // namespace vexa::commands
