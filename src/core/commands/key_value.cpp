#include "commands/key_value.h"

#include <optional>

#include "commands/kv_frames.h"
#include "device/open_error.h"

namespace vexa::commands {

namespace {

using device::kAlreadyOpen;
using device::kInvalidArgument;
using device::kOk;

int codePage(Transport& t) {
    return t.ctx().options.printerCodePage;
}

void openFailed(Transport& t, int code) {
    t.ctx().ui().showError(device::openErrorText(t, code));
}

// Sends one frame; a refused frame is shown and never sent. True when sent.
bool send(Transport& t, const Frame& f, bool secret = false) {
    auto& s = t.state();
    if (!f.ok) {
        s.lastIoResult = kInvalidArgument;
        t.ctx().ui().showError(f.error);
        return false;
    }
    std::optional<Transport::HiddenTrace> hide;
    if (secret)
        hide.emplace(t);
    s.lastIoResult = t.prtWrite(f.bytes);
    return s.lastIoResult == kOk;
}

std::string readText(Transport& t, bool secret) {
    std::uint8_t buffer[512] = {};
    int count = 0;
    std::optional<Transport::HiddenTrace> hide;
    if (secret)
        hide.emplace(t);
    const int r = t.prtReadEof(buffer, 0, sizeof buffer, 0, 0, count);
    if (r != kOk || count < 0)
        return {};
    return replyText(buffer, static_cast<std::size_t>(count));
}

int readBytes(Transport& t, std::uint8_t* buffer, int size, bool secret = false) {
    int count = 0;
    std::optional<Transport::HiddenTrace> hide;
    if (secret)
        hide.emplace(t);
    const int r = t.prtRead(buffer, size, count);
    t.state().lastIoResult = r;
    if (r != kOk)
        return -1;
    return count;
}

// The port of one key/value routine that ends its connection. A port that
// is open already belongs to the caller's scope: the routine sends on it and
// leaves it open; the scope destroys the printer object after closing the
// port. Otherwise the routine opens the port, and when it ends closes it and
// destroys the printer object.
class KvConnection {
  public:
    explicit KvConnection(Transport& t) : t_(t) {
        borrowed_ = t.prtLibrary().isOpen(t.prtHandle());
        open_ = borrowed_ || kvOpen(t);
    }
    ~KvConnection() {
        if (open_ && !borrowed_)
            kvCloseDestroy(t_);
        else if (open_)
            t_.destroyAfterClose = t_.prtLibraryKind();
    }
    KvConnection(const KvConnection&) = delete;
    KvConnection& operator=(const KvConnection&) = delete;
    bool open() const { return open_; }

  private:
    Transport& t_;
    bool borrowed_ = false;
    bool open_ = false;
};

}  // namespace

// ---- open and close ---------------------------------------------------------

bool kvOpen(Transport& t) {
    auto& s = t.state();
    s.lastIoResult = t.prtOpenPort(s.currentPort);
    if (s.lastIoResult == kOk || s.lastIoResult == kAlreadyOpen)
        return true;
    openFailed(t, s.lastIoResult);
    return false;
}

void kvCloseDestroy(Transport& t) {
    t.prtClosePort();
    t.prtDestroyPrinter();
}

bool kvOpenOnce(Transport& t) {
    if (t.kvPortOpened)
        return true;
    auto& s = t.state();
    s.lastIoResult = t.prtOpenPort(s.currentPort);
    if (s.lastIoResult != kOk) {
        openFailed(t, s.lastIoResult);
        return false;
    }
    // Only a port that did open is remembered as open: the close-if-open
    // routine must not close what was never opened.
    t.kvPortOpened = true;
    return true;
}

void kvCloseIfOpen(Transport& t) {
    if (!t.kvPortOpened)
        return;
    t.prtClosePort();
    t.kvPortOpened = false;
}

// ---- text requests ------------------------------------------------------------

bool kvDo(Transport& t, const std::string& name) {
    const KvConnection port(t);
    return port.open() && send(t, buildKvDo(name, codePage(t)));
}

bool kvDoKeepOpen(Transport& t, const std::string& name) {
    return kvOpen(t) && send(t, buildKvDo(name, codePage(t)));
}

bool kvDoArg(Transport& t, const std::string& name, const std::string& argument) {
    return kvOpen(t) && send(t, buildKvDoArg(name, argument, codePage(t)));
}

bool kvDoArgs(Transport& t, const std::string& name, const std::string& first,
              const std::string& second) {
    return kvOpen(t) && send(t, buildKvDoArgs(name, first, second, codePage(t)));
}

bool kvDoMaybeOpen(Transport& t, const std::string& name, bool managePort) {
    if (!managePort)
        return send(t, buildKvDo(name, codePage(t)));
    return kvDo(t, name);
}

std::string kvGetVal(Transport& t, const std::string& key) {
    return kvGetValWait(t, key, 50);
}

std::string kvGetValWait(Transport& t, const std::string& key, int waitMs) {
    const bool secret = isSecretName(key);
    if (!key.empty() && !send(t, buildKvGetVal(key, codePage(t))))
        return {};
    t.ctx().clock().sleepMs(waitMs);
    return readText(t, secret);
}

int kvGetValBytes(Transport& t, const std::string& key, std::uint8_t* buffer, int size) {
    const KvConnection port(t);
    if (!port.open())
        return 0;
    if (!send(t, buildKvGetVal(key, codePage(t))))
        return -1;
    t.ctx().clock().sleepMs(50);
    return readBytes(t, buffer, size, isSecretName(key));
}

bool kvSetVal(Transport& t, const std::string& key, const std::string& value) {
    return send(t, buildKvSetVal(key, value, false, codePage(t)), isSecretName(key));
}

bool kvSetValLower(Transport& t, const std::string& key, const std::string& value) {
    return send(t, buildKvSetVal(key, value, true, codePage(t)), isSecretName(key));
}

// ---- key frames -----------------------------------------------------------------

bool keyOpen(Transport& t) {
    return kvOpen(t);
}
void keyCloseDestroy(Transport& t) {
    kvCloseDestroy(t);
}
bool keyOpenOnce(Transport& t) {
    return kvOpenOnce(t);
}
void keyCloseIfOpen(Transport& t) {
    kvCloseIfOpen(t);
}

void keyDrain(Transport& t) {
    if (!keyOpen(t))
        return;
    std::uint8_t buffer[512];
    int count = 0;
    t.prtRead(buffer, sizeof buffer, count);
}

bool keyDo(Transport& t, const std::string& name) {
    return kvDo(t, name);
}

bool setKeyText(Transport& t, std::uint8_t bank, std::uint16_t key, const std::string& text,
                std::uint8_t length, bool lower) {
    return send(t, buildSetKeyText(bank, key, text, length, lower, codePage(t)), isSecretKey(key));
}

bool setKeyByte(Transport& t, std::uint8_t bank, std::uint16_t key, std::uint8_t value) {
    return send(t, buildSetKeyByte(bank, key, value), isSecretKey(key));
}

bool setKeyWordTrunc(Transport& t, std::uint8_t bank, std::uint16_t key, int value) {
    return send(t, buildSetKeyWordTrunc(bank, key, value), isSecretKey(key));
}

bool setKeyWordSigned(Transport& t, std::uint8_t bank, std::uint16_t key, int value) {
    return send(t, buildSetKeyWordSigned(bank, key, value), isSecretKey(key));
}

std::string getKeyText(Transport& t, std::uint8_t bank, std::uint16_t key, std::uint8_t length) {
    if (!send(t, buildGetKey(bank, key, length)))
        return {};
    t.ctx().clock().sleepMs(50);
    std::uint8_t buffer[256] = {};
    int count = 0;
    std::optional<Transport::HiddenTrace> hide;
    if (isSecretKey(key))
        hide.emplace(t);
    if (t.prtReadEof(buffer, 0, 128, 0, 0, count) != kOk)
        return {};
    return replyText(buffer, static_cast<std::size_t>(count));
}

int getKeyByteNoOpen(Transport& t, std::uint8_t bank, std::uint16_t key, std::uint8_t& out) {
    if (!send(t, buildGetKey(bank, key, 1)))
        return -1;
    t.ctx().clock().sleepMs(50);
    std::uint8_t b = 0;
    const int n = readBytes(t, &b, 1, isSecretKey(key));
    if (n > 0)
        out = b;
    return n;
}

int getKeyByte(Transport& t, std::uint8_t bank, std::uint16_t key, std::uint8_t& out) {
    const KvConnection port(t);
    if (!port.open())
        return 0;
    return getKeyByteNoOpen(t, bank, key, out);
}

int getKeyWord(Transport& t, std::uint8_t bank, std::uint16_t key, std::uint16_t& out) {
    const KvConnection port(t);
    if (!port.open())
        return 0;
    if (!send(t, buildGetKey(bank, key, 2)))
        return -1;
    t.ctx().clock().sleepMs(50);
    std::uint8_t b[2] = {0, 0};
    const int n = readBytes(t, b, 2, isSecretKey(key));
    if (n > 0)
        out = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    return n;
}

int getPaperModeByte(Transport& t, bool managePort, std::uint8_t& out) {
    if (!managePort)
        return getKeyByteNoOpen(t, 1, 0xCE, out);
    return getKeyByte(t, 1, 0xCE, out);
}

int getKeyBytes(Transport& t, std::uint8_t bank, std::uint16_t key, std::uint8_t length,
                Bytes& out) {
    out.clear();
    if (!send(t, buildGetKey(bank, key, length)))
        return -1;
    t.ctx().clock().sleepMs(50);
    Bytes buffer(length, 0);
    const int n = length == 0 ? 0 : readBytes(t, buffer.data(), length, isSecretKey(key));
    if (n > 0)
        out.assign(buffer.begin(), buffer.begin() + n);
    return n;
}

}  // namespace vexa::commands
