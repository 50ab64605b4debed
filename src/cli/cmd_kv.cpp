// vexa-cli kv get/set/do and key get/set: the key/value configuration
// protocol by name (text requests) and by key number (key frames).
#include <unistd.h>

#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "app/codepage.h"
#include "commands/key_value.h"
#include "commands/kv_frames.h"
#include "device_session.h"

namespace vexa::cli {

namespace {

// Shared by kv get, set and do; each uses only its own fields, and hex matters only to get.
struct KvArgs {
    std::string key, value, name;
    std::vector<std::string> args;
    bool hex = false;
};

// The numbers are checked while the command line is read (addNumber).
struct KeyArgs {
    // Bank defaults to 1. A textLen of -1 marks "--len not given", which runKeySet's 1..255 check
    // refuses when --text is used. Giving byteValue and wordValue as optionals lets runKeySet
    // count which ones were supplied.
    std::uint8_t bank = 1;
    std::uint16_t key = 0;
    int len = 0;
    std::optional<int> byteValue, wordValue;
    std::string text;
    int textLen = -1;
    bool truncating = false;
};

// Shows the send's failure notice in the context's language, prints the transport library's detail
// and returns kExitFailed, for callers to return as is.
int writeFailed(DeviceSession& s, const commands::Sent& sent) {
    app::showNotices(s.ctx->ui(), {sent.failureNotice(*s.ctx)});
    printLibraryDetail(s.t().tsplLibrary());
    return kExitFailed;
}

// One command's work on the port of a new device session; the port is closed
// again when it returns. Nothing (the failure said, with its cause) when the
// session or the port does not open.
template <typename Work>
auto onPort(Cli& cli, std::unique_ptr<DeviceSession>& s, Work work)
    -> std::optional<decltype(work(std::declval<device::PortSession&>()))> {
    // The session is handed back through s even when the port fails, so callers can still reach
    // s->ctx after onPort returns. std::nullopt always means the failure was already shown.
    s = startDeviceSession(cli);
    if (!s)
        return std::nullopt;
    // The PortSession is local to onPort, so work must finish everything it needs from the port
    // before returning.
    device::PortSession port(s->t());
    if (!port.opened()) {
        app::showNotices(s->ctx->ui(), {port.openErrorNotice()});
        printLibraryDetail(s->t().tsplLibrary());
        return std::nullopt;
    }
    return work(port);
}

// A request that would break its framing is refused before any port opens.
bool framingOk(const commands::Frame& f) {
    // Only the error text goes to standard error; callers turn false into kExitUsage.
    if (f.ok)
        return true;
    std::cerr << f.error << std::endl;
    return false;
}

int runKvGet(Cli& cli, const KvArgs& a) {
    // The frame built here is only checked for framing; kvAsk builds and sends its own request for
    // the same key.
    const std::string key = commands::kvName(a.key);
    if (!framingOk(commands::buildKvGetVal(key, cli.context().options.printerCodePage)))
        return kExitUsage;
    std::unique_ptr<DeviceSession> s;
    const auto r =
        onPort(cli, s, [&](device::PortSession& port) { return commands::kvAsk(port, key); });
    if (!r)
        return kExitFailed;
    const std::string& reply = r->text;
    // An empty reply is told apart by whether the request went out: if it was sent, reading failed
    // (_Err_ReadData); if not, writing failed (_Err_WriteData).
    if (reply.empty()) {
        s->ctx->ui().showError(s->ctx->text(r->request.ok() ? "_Err_ReadData" : "_Err_WriteData"));
        printLibraryDetail(s->t().tsplLibrary());
        return kExitFailed;
    }
    // The text is converted from the printer's code page, and the hex is taken from the raw reply
    // bytes, so --hex shows exactly what arrived.
    const std::string text = app::printerTextToUtf8(reply, s->ctx->options.printerCodePage);
    const std::string hex = app::trimBlanks(app::bytesToHex(toBytes(reply)));
    if (cli.opts.json) {
        nlohmann::ordered_json j;
        j["key"] = a.key;
        if (a.hex)
            j["hex"] = hex;
        else
            j["value"] = text;
        // Bytes that are no UTF-8 cannot stand in JSON text: they become U+FFFD.
        std::cout << j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << std::endl;
    } else if (a.hex) {
        std::cout << hex << std::endl;
    } else if (::isatty(STDOUT_FILENO)) {
        std::cout << app::escapeForTerminal(text) << std::endl;
    } else {
        std::cout << text << std::endl;  // a script gets the value as it is
    }
    return kExitOk;
}

int runKvSet(Cli& cli, const KvArgs& a) {
    // The frame is checked with the same code page that the send uses, so a value the framing
    // cannot carry is a usage error and no port opens.
    const std::string key = commands::kvName(a.key);
    if (!framingOk(
            commands::buildKvSetVal(key, a.value, false, cli.context().options.printerCodePage)))
        return kExitUsage;
    std::unique_ptr<DeviceSession> s;
    const auto sent = onPort(
        cli, s, [&](device::PortSession& port) { return commands::kvSetVal(port, key, a.value); });
    if (!sent)
        return kExitFailed;
    if (!sent->ok())
        return writeFailed(*s, *sent);
    return kExitOk;
}

int runKvDo(Cli& cli, const KvArgs& a) {
    const std::string name = commands::kvName(a.name);
    const int cp = cli.context().options.printerCodePage;
    // The count is checked first, because buildKvDoArgs and kvDoArgs take exactly two arguments
    // and anything beyond would be dropped.
    if (a.args.size() > 2) {
        std::cerr << "kv do takes at most two arguments" << std::endl;
        return kExitUsage;
    }
    // The choice by argument count (0, 1 or 2) is repeated in the lambda below, so the frame
    // checked is the same kind as the one sent.
    const commands::Frame f = a.args.empty() ? commands::buildKvDo(name, cp)
                              : a.args.size() == 1
                                  ? commands::buildKvDoArg(name, a.args[0], cp)
                                  : commands::buildKvDoArgs(name, a.args[0], a.args[1], cp);
    if (!framingOk(f))
        return kExitUsage;
    std::unique_ptr<DeviceSession> s;
    const auto sent = onPort(cli, s, [&](device::PortSession& port) {
        return a.args.empty()       ? commands::kvDo(port, name)
               : a.args.size() == 1 ? commands::kvDoArg(port, name, a.args[0])
                                    : commands::kvDoArgs(port, name, a.args[0], a.args[1]);
    });
    if (!sent)
        return kExitFailed;
    if (sent->ok())
        return kExitOk;
    return writeFailed(*s, *sent);
}

// LEN is limited to 1..255 while the command line is read, so the uint8_t cast keeps its value.
int runKeyGet(Cli& cli, const KeyArgs& a) {
    const std::uint8_t bank = a.bank;
    const std::uint16_t key = a.key;
    const int len = a.len;
    std::unique_ptr<DeviceSession> s;
    Bytes value;
    const auto read = onPort(cli, s, [&](device::PortSession& port) {
        return commands::getKeyBytes(port, bank, key, static_cast<std::uint8_t>(len), value);
    });
    if (!read)
        return kExitFailed;
    // The returned count is the number of bytes that arrived. A short read is an error: with some
    // bytes, the partial count is shown; with none, the library's detail is shown.
    const int n = *read;
    if (n < static_cast<int>(len)) {
        s->ctx->ui().showError(s->ctx->text("_Err_ReadData"));
        if (n > 0)
            std::cerr << "(" << n << " of " << len << " bytes arrived)" << std::endl;
        else
            printLibraryDetail(s->t().tsplLibrary());
        return kExitFailed;
    }
    const std::string hex = app::trimBlanks(app::bytesToHex(value));
    if (cli.opts.json) {
        nlohmann::ordered_json j;
        j["bank"] = bank;
        j["key"] = key;
        j["bytes"] = hex;
        // One or two bytes are also given as a number, little-endian: bytes 0x34 0x12 give 0x1234
        // = 4660.
        if (len <= 2)
            j["value"] = len == 1 ? value[0] : value[0] | (value[1] << 8);
        std::cout << j.dump() << std::endl;
    } else {
        std::cout << hex << std::endl;
    }
    return kExitOk;
}

int runKeySet(Cli& cli, const KeyArgs& a) {
    const std::uint8_t bank = a.bank;
    const std::uint16_t key = a.key;
    // Each bool counts as 0 or 1, so "given" counts the value options supplied; --byte together
    // with --text gives 2 and is refused.
    const int given = a.byteValue.has_value() + a.wordValue.has_value() + !a.text.empty();
    if (given != 1) {
        std::cerr << "Give exactly one of --byte, --word, --text" << std::endl;
        return kExitUsage;
    }
    // textLen stays -1 when --len is absent, so --text without --len falls here.
    if (!a.text.empty() && (a.textLen < 1 || a.textLen > 255)) {
        std::cerr << "--text needs --len from 1 to 255" << std::endl;
        return kExitUsage;
    }
    std::unique_ptr<DeviceSession> s;
    const auto sent = onPort(cli, s, [&](device::PortSession& port) {
        if (a.byteValue)
            return commands::setKeyByte(port, bank, key, static_cast<std::uint8_t>(*a.byteValue));
        if (a.wordValue)
            return a.truncating ? commands::setKeyWordTrunc(port, bank, key, *a.wordValue)
                                : commands::setKeyWordSigned(port, bank, key, *a.wordValue);
        // The range check above guarantees that textLen fits the uint8_t length.
        return commands::setKeyText(port, bank, key, a.text, static_cast<std::uint8_t>(a.textLen),
                                    false);
    });
    if (!sent)
        return kExitFailed;
    if (!sent->ok()) {
        // A non-empty refusal means the value was rejected before sending, so it is a usage error,
        // not a device failure.
        if (!sent->refusal.empty()) {
            std::cerr << sent->refusal << std::endl;
            return kExitUsage;
        }
        return writeFailed(*s, *sent);
    }
    return kExitOk;
}

}  // namespace

// Registers two top-level commands: kv (by name) and key (by bank and key number). Each group
// shares one argument struct among its subcommands through a shared_ptr.
VEXA_CLI_COMMAND(45, [](Cli& cli) {
    auto* kv = cli.app().add_subcommand("kv", "Key/value requests by name (names without quotes)");
    kv->fallthrough();
    kv->require_subcommand(1);
    auto a = std::make_shared<KvArgs>();
    auto* get = kv->add_subcommand("get", "getval: print the printer's value of KEY");
    get->fallthrough();
    get->add_option("KEY", a->key, "e.g. version, ppl, dpi")->required();
    get->add_flag("--hex", a->hex, "Print the reply's bytes as hex");
    get->callback([&cli, a] { cli.action = [&cli, a] { return runKvGet(cli, *a); }; });
    auto* set = kv->add_subcommand("set", "setval: set KEY to VALUE");
    set->fallthrough();
    set->add_option("KEY", a->key)->required();
    set->add_option("VALUE", a->value)->required();
    set->callback([&cli, a] { cli.action = [&cli, a] { return runKvSet(cli, *a); }; });
    auto* d = kv->add_subcommand("do", "do: run the action NAME with up to two arguments");
    d->fallthrough();
    d->add_option("NAME", a->name)->required();
    d->add_option("ARGS", a->args, "first (a word) and second argument");
    d->callback([&cli, a] { cli.action = [&cli, a] { return runKvDo(cli, *a); }; });

    auto* key = cli.app().add_subcommand("key", "Key frames: values by bank and key number");
    key->fallthrough();
    key->require_subcommand(1);
    auto k = std::make_shared<KeyArgs>();
    auto* kget = key->add_subcommand("get", "getkey: read LEN bytes of KEY in BANK, as hex");
    kget->fallthrough();
    // addNumber enforces these ranges during parsing, which is why runKeyGet and runKeySet do not
    // check bank, key or len again.
    addNumber(kget, "BANK", k->bank, 0, 255, "key bank")->required();
    addNumber(kget, "KEY", k->key, 0, 0xFFFF, "decimal or 0x hex")->required();
    addNumber(kget, "LEN", k->len, 1, 255, "bytes to read")->required();
    kget->callback([&cli, k] { cli.action = [&cli, k] { return runKeyGet(cli, *k); }; });
    auto* kset = key->add_subcommand("set", "setkey: write a byte, a 16-bit word or a text");
    kset->fallthrough();
    addNumber(kset, "BANK", k->bank, 0, 255, "key bank")->required();
    addNumber(kset, "KEY", k->key, 0, 0xFFFF, "decimal or 0x hex")->required();
    addNumber(kset, "--byte", k->byteValue, 0, 255, "one byte, 0-255");
    // The range -32768..65535 accepts every 16-bit value, whether written signed or unsigned.
    addNumber(kset, "--word", k->wordValue, -32768, 65535,
              "16 bits, little-endian (negative: two's complement)");
    kset->add_flag("--truncating", k->truncating,
                   "negative --word as low byte and value/256 (the older encoding)");
    kset->add_option("--text", k->text, "text, padded with 00 or cut to --len bytes");
    addNumber(kset, "--len", k->textLen, 1, 255, "length of the text field (1-255)");
    kset->callback([&cli, k] { cli.action = [&cli, k] { return runKeySet(cli, *k); }; });
});

}  // namespace vexa::cli
