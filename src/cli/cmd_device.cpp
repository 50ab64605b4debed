// vexa-cli connect, protocol, param-block, send, usb: the device commands.
#include <cctype>
#include <iostream>
#include <nlohmann/json.hpp>

#include "app/codepage.h"
#include "app/numbers.h"
#include "catalogue/catalogue.h"
#include "commands/command_table.h"
#include "commands/detect_protocol.h"
#include "device/composite.h"
#include "device/ports/usb.h"
#include "device/usb_ident.h"
#include "device_session.h"

namespace vexa::cli {

namespace {

using device::kAlreadyOpen;
using device::kOk;

std::string compactHex(const std::uint8_t* data, std::size_t n) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

void openError(DeviceSession& s, device::PrinterLibrary& lib, int code) {
    s.ctx->ui().showError(s.ctx->text("_Err_OpenPort") + ":" + std::to_string(code));
    printLibraryDetail(lib);
}

// The connection test of the main window: open, message, close.
int runConnect(Cli& cli) {
    auto s = startDeviceSession(cli);
    if (!s)
        return kExitFailed;
    auto& st = s->t().state();
    st.lastIoResult = s->t().tsplOpenPort(st.currentPort);
    const int code = st.lastIoResult;
    if (code != kOk)
        openError(*s, s->t().tsplLibrary(), code);
    else
        s->ctx->ui().showInfo(s->ctx->text("_ConnectOK"));
    s->t().tsplClosePort();
    return code == kOk ? kExitOk : kExitFailed;
}

int runProtocol(Cli& cli) {
    auto s = startDeviceSession(cli);
    if (!s)
        return kExitFailed;
    auto& t = s->t();
    auto& st = t.state();
    st.lastIoResult = t.tsplOpenPort(st.currentPort);
    if (st.lastIoResult != kOk && st.lastIoResult != kAlreadyOpen) {
        openError(*s, t.tsplLibrary(), st.lastIoResult);
        t.tsplClosePort();
        return kExitFailed;
    }
    st.currentSdk = 1;
    bool answered = true;
    st.currentSdk = commands::detectProtocol(t, &answered);
    t.tsplClosePort();
    const std::string desc = catalogue::descOfProtocol(st.currentSdk);
    if (cli.opts.json) {
        nlohmann::ordered_json j;
        j["protocol"] = st.currentSdk;
        j["desc"] = desc;
        std::cout << j.dump() << std::endl;
    } else {
        std::cout << st.currentSdk << " " << desc << std::endl;
    }
    if (!answered) {
        // The rule gives a value for a silent printer; say that it was silent.
        s->ctx->ui().showError(s->ctx->text("_Err_ReadData"));
        return kExitFailed;
    }
    return kExitOk;
}

int runParamRead(Cli& cli) {
    auto s = startDeviceSession(cli);
    if (!s)
        return kExitFailed;
    device::ParamBlock block{};
    const std::string message = device::readParamBlock(s->t(), block);
    if (message != "OK") {
        s->ctx->ui().showError(message.empty() ? std::string("parameter block not read") : message);
        if (s->t().state().lastLibResult != kOk && s->t().state().lastLibResult != kAlreadyOpen)
            printLibraryDetail(s->t().tsplLibrary());
        return kExitFailed;
    }
    if (cli.opts.json) {
        nlohmann::ordered_json j;
        j["block"] = compactHex(block.data(), block.size());
        std::cout << j.dump() << std::endl;
    } else {
        for (std::size_t i = 0; i < block.size(); i += 16)
            std::cout << app::trimBlanks(app::bytesToHex(block.data() + i, 16)) << "\n";
        std::cout << std::flush;
    }
    return kExitOk;
}

// 256 bytes: the file as it is, or hexadecimal text (blanks, line breaks,
// commas and "0x" allowed between the bytes).
bool readBlockFile(const std::string& path, device::ParamBlock& block, std::string& error) {
    Bytes raw;
    if (!app::fileToBytes(path, raw)) {
        error = path + ": cannot be read";
        return false;
    }
    if (raw.size() == block.size()) {
        std::copy(raw.begin(), raw.end(), block.begin());
        return true;
    }
    const app::HexBytes hex =
        app::parseHexBytes(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
    if (!hex.ok || hex.bytes.size() != block.size()) {
        error = path + ": expected 256 bytes, as a binary file or as hexadecimal text (" +
                (hex.ok ? std::to_string(hex.bytes.size()) + " hex bytes found)" : hex.error + ")");
        return false;
    }
    const Bytes& bytes = hex.bytes;
    std::copy(bytes.begin(), bytes.end(), block.begin());
    return true;
}

int runParamWrite(Cli& cli, const std::string& file) {
    device::ParamBlock block{};
    std::string error;
    if (!readBlockFile(file, block, error)) {
        std::cerr << error << std::endl;
        return kExitFailed;
    }
    auto s = startDeviceSession(cli);
    if (!s)
        return kExitFailed;
    if (!device::writeParamBlock(s->t(), block)) {
        const int code = s->t().state().lastLibResult;
        if (code != kOk) {  // an open failure has shown its box already
            s->ctx->ui().showError(s->ctx->text("_Err_WriteData") + ":" + std::to_string(code));
        }
        printLibraryDetail(s->t().tsplLibrary());
        return kExitFailed;
    }
    s->ctx->ui().showInfo("OK");
    return kExitOk;
}

struct SendOptions {
    std::vector<std::string> items;
    bool text = false;
    int read = 0;
};

// The command test: one write through the ESC library, then an optional read.
int runSend(Cli& cli, const SendOptions& o) {
    std::string joined;
    for (const auto& i : o.items)
        joined += (joined.empty() ? "" : " ") + i;
    Bytes bytes;
    app::Context& ctx0 = cli.context();
    if (o.text) {
        const app::Converted c = app::utf8ToCodePage(joined, ctx0.options.printerCodePage);
        if (!c.ok) {
            std::cerr << c.error << std::endl;
            return kExitUsage;
        }
        bytes = toBytes(c.text);
    } else {
        const commands::SendBytes sb = commands::parseCommandTestBytes(joined);
        if (!sb.ok) {
            std::cerr << sb.errorText() << std::endl;
            return kExitUsage;
        }
        bytes = sb.bytes;
    }
    if (bytes.empty()) {
        std::cerr << "Nothing to send" << std::endl;
        return kExitUsage;
    }
    auto s = startDeviceSession(cli);
    if (!s)
        return kExitFailed;
    auto& t = s->t();
    auto& st = t.state();
    st.lastIoResult = t.escCreatePrinter("WQ336");
    if (st.lastIoResult != kOk) {
        s->ctx->ui().showError(s->ctx->text("_Err_CreatePrinter") + ":" +
                               std::to_string(st.lastIoResult));
        return kExitFailed;
    }
    st.lastIoResult = t.escOpenPort(st.currentPort);
    if (st.lastIoResult != kOk && st.lastIoResult != kAlreadyOpen) {
        openError(*s, t.escLibrary(), st.lastIoResult);
        return kExitFailed;
    }
    int status = kExitOk;
    st.lastIoResult = t.escWrite(bytes);
    if (st.lastIoResult != kOk) {
        s->ctx->ui().showError(s->ctx->text("_Err_WriteData") + ":" +
                               std::to_string(st.lastIoResult));
        printLibraryDetail(t.escLibrary());
        status = kExitFailed;
    } else if (o.read > 0) {
        s->ctx->clock().sleepMs(100);
        Bytes buffer(static_cast<std::size_t>(o.read), 0);
        int count = 0;
        st.lastIoResult = t.escRead(buffer.data(), o.read, count);
        if (count < 1) {
            s->ctx->ui().showError(s->ctx->text("_Err_ReadData"));
            printLibraryDetail(t.escLibrary());
            status = kExitFailed;
        } else if (cli.opts.json) {
            nlohmann::ordered_json j;
            j["read"] = compactHex(buffer.data(), static_cast<std::size_t>(count));
            std::cout << j.dump() << std::endl;
        } else {
            std::cout << app::trimBlanks(
                             app::bytesToHex(buffer.data(), static_cast<std::size_t>(count)))
                      << std::endl;
        }
    }
    t.escClosePort();
    return status;
}

int runUsb(Cli& cli) {
    app::Context& ctx = cli.context();
    (void)ctx;
    auto backend = device::makeLibusbBackend();
    std::string error;
    std::vector<device::UsbDeviceInfo> devices;
    if (!backend->devices(devices, error)) {
        std::cerr << "USB: " << error << std::endl;
        return kExitFailed;
    }
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& d : devices) {
        bool printer = false;
        for (const auto& i : d.interfaces)
            printer = printer || i.interfaceClass == 7;
        const std::string text = device::usbDeviceText(d);
        if (cli.opts.json) {
            nlohmann::ordered_json j;
            j["text"] = text;
            j["printer"] = printer;
            list.push_back(j);
        } else {
            std::cout << text << (printer ? "  [printer]" : "") << "\n";
        }
    }
    if (cli.opts.json)
        std::cout << list.dump() << std::endl;
    else if (devices.empty())
        std::cout << "No USB devices" << std::endl;
    std::cout << std::flush;
    return kExitOk;
}

}  // namespace

VEXA_CLI_COMMAND(40, [](Cli& cli) {
    auto* connect = cli.app().add_subcommand(
        "connect", "Connection test: open the printer's port, report, close");
    connect->fallthrough();
    connect->callback([&cli] { cli.action = [&cli] { return runConnect(cli); }; });

    auto* protocol = cli.app().add_subcommand(
        "protocol", "Detect the printer's command language (0 ESC, 1 TSPL, 3 CPCL, 4 ZPL, 5 EPL)");
    protocol->fallthrough();
    protocol->callback([&cli] { cli.action = [&cli] { return runProtocol(cli); }; });

    auto* pb =
        cli.app().add_subcommand("param-block", "Read or write the 256-byte parameter block");
    pb->fallthrough();
    pb->require_subcommand(1);
    auto* read = pb->add_subcommand("read", "Read the block and print it as hex");
    read->fallthrough();
    read->callback([&cli] { cli.action = [&cli] { return runParamRead(cli); }; });
    auto* write = pb->add_subcommand("write", "Write a block from a file (binary or hex text)");
    write->fallthrough();
    auto file = std::make_shared<std::string>();
    write->add_option("FILE", *file, "256 bytes, binary or hexadecimal text")->required();
    write->callback(
        [&cli, file] { cli.action = [&cli, file] { return runParamWrite(cli, *file); }; });

    auto* send = cli.app().add_subcommand(
        "send", "Command test: send bytes through the ESC library and optionally read a reply");
    send->fallthrough();
    auto so = std::make_shared<SendOptions>();
    send->add_option("ITEMS", so->items, "Hex items (1B 40, 0x1B,0x40 …), or text with --text")
        ->required();
    send->add_flag("--text", so->text, "Send the items as text (printer code page)");
    send->add_option("--read", so->read, "Then read up to N bytes (1-256) and print them as hex")
        ->check(CLI::Range(1, 256));
    send->callback([&cli, so] { cli.action = [&cli, so] { return runSend(cli, *so); }; });

    auto* usb =
        cli.app().add_subcommand("usb", "List the USB devices with their identification texts");
    usb->fallthrough();
    usb->callback([&cli] { cli.action = [&cli] { return runUsb(cli); }; });
});

}  // namespace vexa::cli
