#include "commands/key_value.h"

#include <optional>

#include "commands/kv_frames.h"

namespace vexa::commands {

namespace {

using device::kAlreadyOpen;
using device::kInvalidArgument;
using device::kOk;

int codePage(Transport& t) {
    return t.ctx().options.printerCodePage;
}

void openFailed(Transport& t, int code) {
    t.ctx().ui().showError(t.ctx().text("_Err_OpenPort") + ":" + std::to_string(code));
}

// Sends one frame; a refused frame is shown and never sent. True when sent.
bool send(Transport& t, const Frame& f, bool secret = false) {
    auto& s = t.state();
    if (!f.ok) {
        s.LastIoResult = kInvalidArgument;
        t.ctx().ui().showError(f.error);
        return false;
    }
    std::optional<Transport::HiddenTrace> hide;
    if (secret)
        hide.emplace(t);
    s.LastIoResult = t.PrtWrite(f.bytes);
    return s.LastIoResult == kOk;
}

std::string readText(Transport& t, bool secret) {
    std::uint8_t buffer[512] = {};
    int count = 0;
    std::optional<Transport::HiddenTrace> hide;
    if (secret)
        hide.emplace(t);
    const int r = t.PrtReadEof(buffer, 0, sizeof buffer, 0, 0, count);
    if (r != kOk || count < 0)
        return {};
    return replyText(buffer, static_cast<std::size_t>(count));
}

int readBytes(Transport& t, std::uint8_t* buffer, int size, bool secret = false) {
    int count = 0;
    std::optional<Transport::HiddenTrace> hide;
    if (secret)
        hide.emplace(t);
    const int r = t.PrtRead(buffer, size, count);
    t.state().LastIoResult = r;
    if (r != kOk)
        return -1;
    return count;
}

}  // namespace

// ---- open and close ---------------------------------------------------------

bool KvOpen(Transport& t) {
    auto& s = t.state();
    s.LastIoResult = t.PrtOpenPort(s.CurrentPort);
    if (s.LastIoResult == kOk || s.LastIoResult == kAlreadyOpen)
        return true;
    openFailed(t, s.LastIoResult);
    return false;
}

void KvCloseDestroy(Transport& t) {
    t.PrtClosePort();
    t.PrtDestroyPrinter();
}

bool KvOpenOnce(Transport& t) {
    if (t.KvPortOpened)
        return true;
    auto& s = t.state();
    s.LastIoResult = t.PrtOpenPort(s.CurrentPort);
    if (s.LastIoResult != kOk) {
        openFailed(t, s.LastIoResult);
        return false;
    }
    // Only a port that did open is remembered as open: the close-if-open
    // routine must not close what was never opened.
    t.KvPortOpened = true;
    return true;
}

void KvCloseIfOpen(Transport& t) {
    if (!t.KvPortOpened)
        return;
    t.PrtClosePort();
    t.KvPortOpened = false;
}

// ---- text requests ------------------------------------------------------------

bool KvDo(Transport& t, const std::string& name) {
    if (!KvOpen(t))
        return true;
    const bool sent = send(t, KvBuildDo(name, codePage(t)));
    KvCloseDestroy(t);
    return !sent;
}

bool KvDoKeepOpen(Transport& t, const std::string& name) {
    if (!KvOpen(t))
        return true;
    return !send(t, KvBuildDo(name, codePage(t)));
}

bool KvDoArg(Transport& t, const std::string& name, const std::string& argument) {
    if (!KvOpen(t))
        return true;
    return !send(t, KvBuildDoArg(name, argument, codePage(t)));
}

bool KvDoArgs(Transport& t, const std::string& name, const std::string& first,
              const std::string& second) {
    if (!KvOpen(t))
        return true;
    return !send(t, KvBuildDoArgs(name, first, second, codePage(t)));
}

bool KvDoMaybeOpen(Transport& t, const std::string& name, bool managePort) {
    if (managePort && !KvOpen(t))
        return true;
    const bool sent = send(t, KvBuildDo(name, codePage(t)));
    if (managePort)
        KvCloseDestroy(t);
    return !sent;
}

std::string KvGetVal(Transport& t, const std::string& key) {
    return KvGetValWait(t, key, 50);
}

std::string KvGetValWait(Transport& t, const std::string& key, int waitMs) {
    const bool secret = isSecretName(key);
    if (!key.empty() && !send(t, KvBuildGetVal(key, codePage(t))))
        return {};
    t.ctx().clock().sleepMs(waitMs);
    return readText(t, secret);
}

int KvGetValBytes(Transport& t, const std::string& key, std::uint8_t* buffer, int size) {
    if (!KvOpen(t))
        return 0;
    int result = -1;
    if (send(t, KvBuildGetVal(key, codePage(t)))) {
        t.ctx().clock().sleepMs(50);
        result = readBytes(t, buffer, size, isSecretName(key));
    }
    KvCloseDestroy(t);
    return result;
}

bool KvSetVal(Transport& t, const std::string& key, const std::string& value) {
    return !send(t, KvBuildSetVal(key, value, false, codePage(t)), isSecretName(key));
}

bool KvSetValLower(Transport& t, const std::string& key, const std::string& value) {
    return !send(t, KvBuildSetVal(key, value, true, codePage(t)), isSecretName(key));
}

// ---- key frames -----------------------------------------------------------------

bool KeyOpen(Transport& t) {
    return KvOpen(t);
}
void KeyCloseDestroy(Transport& t) {
    KvCloseDestroy(t);
}
bool KeyOpenOnce(Transport& t) {
    return KvOpenOnce(t);
}
void KeyCloseIfOpen(Transport& t) {
    KvCloseIfOpen(t);
}

void KeyDrain(Transport& t) {
    if (!KeyOpen(t))
        return;
    std::uint8_t buffer[512];
    int count = 0;
    t.PrtRead(buffer, sizeof buffer, count);
}

bool KeyDo(Transport& t, const std::string& name) {
    if (!KeyOpen(t))
        return true;
    const bool sent = send(t, KvBuildDo(name, codePage(t)));
    KeyCloseDestroy(t);
    return !sent;
}

bool SetKeyText(Transport& t, std::uint8_t bank, std::uint16_t key, const std::string& text,
                std::uint8_t length, bool lower) {
    return !send(t, BuildSetKeyText(bank, key, text, length, lower, codePage(t)), isSecretKey(key));
}

bool SetKeyByte(Transport& t, std::uint8_t bank, std::uint16_t key, std::uint8_t value) {
    return !send(t, BuildSetKeyByte(bank, key, value), isSecretKey(key));
}

bool SetKeyWordTrunc(Transport& t, std::uint8_t bank, std::uint16_t key, int value) {
    return !send(t, BuildSetKeyWordTrunc(bank, key, value), isSecretKey(key));
}

bool SetKeyWordSigned(Transport& t, std::uint8_t bank, std::uint16_t key, int value) {
    return !send(t, BuildSetKeyWordSigned(bank, key, value), isSecretKey(key));
}

std::string GetKeyText(Transport& t, std::uint8_t bank, std::uint16_t key, std::uint8_t length) {
    if (!send(t, BuildGetKey(bank, key, length)))
        return {};
    t.ctx().clock().sleepMs(50);
    std::uint8_t buffer[256] = {};
    int count = 0;
    std::optional<Transport::HiddenTrace> hide;
    if (isSecretKey(key))
        hide.emplace(t);
    if (t.PrtReadEof(buffer, 0, 128, 0, 0, count) != kOk)
        return {};
    return replyText(buffer, static_cast<std::size_t>(count));
}

int GetKeyByteNoOpen(Transport& t, std::uint8_t bank, std::uint16_t key, std::uint8_t& out) {
    if (!send(t, BuildGetKey(bank, key, 1)))
        return -1;
    t.ctx().clock().sleepMs(50);
    std::uint8_t b = 0;
    const int n = readBytes(t, &b, 1, isSecretKey(key));
    if (n > 0)
        out = b;
    return n;
}

int GetKeyByte(Transport& t, std::uint8_t bank, std::uint16_t key, std::uint8_t& out) {
    if (!KeyOpen(t))
        return 0;
    const int n = GetKeyByteNoOpen(t, bank, key, out);
    KeyCloseDestroy(t);
    return n;
}

int GetKeyWord(Transport& t, std::uint8_t bank, std::uint16_t key, std::uint16_t& out) {
    if (!KeyOpen(t))
        return 0;
    int n = -1;
    if (send(t, BuildGetKey(bank, key, 2))) {
        t.ctx().clock().sleepMs(50);
        std::uint8_t b[2] = {0, 0};
        n = readBytes(t, b, 2, isSecretKey(key));
        if (n > 0)
            out = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    }
    KeyCloseDestroy(t);
    return n;
}

int GetPaperModeByte(Transport& t, bool managePort, std::uint8_t& out) {
    if (managePort && !KeyOpen(t))
        return 0;
    const int n = GetKeyByteNoOpen(t, 1, 0xCE, out);
    if (managePort)
        KeyCloseDestroy(t);
    return n;
}

int GetKeyBytes(Transport& t, std::uint8_t bank, std::uint16_t key, std::uint8_t length,
                Bytes& out) {
    out.clear();
    if (!send(t, BuildGetKey(bank, key, length)))
        return -1;
    t.ctx().clock().sleepMs(50);
    Bytes buffer(length, 0);
    const int n = length == 0 ? 0 : readBytes(t, buffer.data(), length, isSecretKey(key));
    if (n > 0)
        out.assign(buffer.begin(), buffer.begin() + n);
    return n;
}

}  // namespace vexa::commands
