// vexa-cli connect, protocol, param-block, send, usb: the device commands.
#include <iostream>
#include <nlohmann/json.hpp>

#include "app/codepage.h"
#include "app/fs_utils.h"
#include "app/numbers.h"
#include "catalogue/catalogue.h"
#include "commands/command_table.h"
#include "device/composite.h"
#include "device/open_error.h"
#include "device/ports/usb.h"
#include "device/usb_ident.h"
#include "device_session.h"
#include "functions/command_test.h"
#include "functions/connection_test.h"
#include "functions/protocol_query.h"
#include "usb_json.h"

namespace vexa::cli {

namespace {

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

// The connection test of the main window: open, message, close.
int runConnect(Cli& cli) {
    auto s = startDeviceSession(cli);
    if (!s)
        return kExitFailed;
    const functions::ConnectionTest r = functions::testConnection(s->t());
    app::showNotices(s->ctx->ui(), r.notices);
    if (!r.ok())
        printLibraryDetail(s->t().tsplLibrary());
    return r.ok() ? kExitOk : kExitFailed;
}

int runProtocol(Cli& cli) {
    auto s = startDeviceSession(cli);
    if (!s)
        return kExitFailed;
    const functions::ProtocolQuery q = functions::queryProtocol(s->t());
    if (!q.opened) {
        app::showNotices(s->ctx->ui(), q.notices);
        printLibraryDetail(s->t().tsplLibrary());
        return kExitFailed;
    }
    if (!q.answered) {
        // The rule gives a value for a silent printer; that is no answer.
        s->ctx->ui().showError(s->ctx->text("_Err_ReadData"));
        return kExitFailed;
    }
    const std::string desc = catalogue::descOfProtocol(q.protocol);
    if (cli.opts.json) {
        nlohmann::ordered_json j;
        j["protocol"] = q.protocol;
        j["desc"] = desc;
        std::cout << j.dump() << std::endl;
    } else {
        std::cout << q.protocol << " " << desc << std::endl;
    }
    return kExitOk;
}

int runParamRead(Cli& cli) {
    auto s = startDeviceSession(cli);
    if (!s)
        return kExitFailed;
    const device::ParamBlockRead r = device::readParamBlock(s->t());
    if (!r) {
        s->ctx->ui().showError(device::blockErrorText(*s->ctx, r.status, r.code, r.failure));
        if (r.status == device::BlockStatus::OpenFailed ||
            r.status == device::BlockStatus::WriteFailed)
            printLibraryDetail(s->t().tsplLibrary());
        return kExitFailed;
    }
    const device::ParamBlock& block = r.block;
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

// A block file is 256 bytes, or those bytes as hexadecimal text: with
// separators, "0x" and line breaks that is a few KB at most.
constexpr std::size_t kMaxBlockFileBytes = 16 * 1024;

// 256 bytes: the file as it is, or hexadecimal text (blanks, line breaks,
// commas and "0x" allowed between the bytes). Only a regular file of at
// most kMaxBlockFileBytes is read: a device or a pipe could be read forever.
// The block's first byte must be the marker every printer checks.
bool readBlockFile(const std::string& path, device::ParamBlock& block, std::string& error) {
    const app::FileRead file = app::readFileChecked(path, kMaxBlockFileBytes);
    switch (file.status) {
        case app::FileRead::Ok:
            break;
        case app::FileRead::Missing:
        case app::FileRead::Failed:
            error = path + ": " + file.error;
            return false;
        case app::FileRead::Folder:
        case app::FileRead::NotRegular:
            error =
                path + ": not a regular file; a block file holds 256 bytes, binary or as hex text";
            return false;
        case app::FileRead::TooLarge:
            error = path + ": " + std::to_string(file.size) +
                    " bytes is too large for a block file (at most " +
                    std::to_string(kMaxBlockFileBytes) + ")";
            return false;
        case app::FileRead::GrewTooLarge:
            error = path + ": grew beyond " + std::to_string(kMaxBlockFileBytes) + " bytes";
            return false;
    }
    const std::string& raw = file.bytes;
    if (raw.size() == block.size()) {
        std::copy(raw.begin(), raw.end(), block.begin());
    } else {
        const app::HexBytes hex = app::parseHexBytes(raw);
        if (!hex.ok || hex.bytes.size() != block.size()) {
            error =
                path + ": expected 256 bytes, as a binary file or as hexadecimal text (" +
                (hex.ok ? std::to_string(hex.bytes.size()) + " hex bytes found)" : hex.error + ")");
            return false;
        }
        std::copy(hex.bytes.begin(), hex.bytes.end(), block.begin());
    }
    if (block[0] != device::kParamBlockMarker) {
        error = path + ": byte 0 is " + app::trimBlanks(app::bytesToHex(block.data(), 1)) +
                ", not 78: no printer takes such a block, so nothing was sent";
        return false;
    }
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
    const device::ParamBlockWrite w = device::writeParamBlock(s->t(), block);
    if (!w) {
        s->ctx->ui().showError(w.status == device::BlockStatus::OpenFailed
                                   ? device::blockErrorText(*s->ctx, w.status, w.code, w.failure)
                                   : s->ctx->text("_Err_WriteData") + ":" + std::to_string(w.code));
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
    const functions::CommandTestResult r = functions::runCommandTest(s->t(), bytes, o.read);
    app::showNotices(s->ctx->ui(), r.notices);
    if (!r.ok()) {
        if (r.status != functions::CommandTestStatus::CreateFailed)
            printLibraryDetail(s->t().escLibrary());
        return kExitFailed;
    }
    if (o.read > 0) {
        if (cli.opts.json) {
            nlohmann::ordered_json j;
            j["read"] = compactHex(r.reply.data(), r.reply.size());
            std::cout << j.dump() << std::endl;
        } else {
            std::cout << app::trimBlanks(app::bytesToHex(r.reply)) << std::endl;
        }
    }
    return kExitOk;
}

// Every USB device with its identification text; the printers also with
// the port string that names each one (for --port and the printer list),
// the models of the USB table and the serial number.
int runUsb(Cli& cli) {
    auto backend = device::makeLibusbBackend();
    std::string error;
    std::vector<device::UsbDeviceInfo> devices;
    if (!backend->devices(devices, error)) {
        std::cerr << "USB: " << error << std::endl;
        return kExitFailed;
    }
    const std::vector<device::UsbPrinterEntry> printers = device::usbPrinters(devices);
    auto printerOf = [&](const device::UsbDeviceInfo& d) -> const device::UsbPrinterEntry* {
        for (const auto& p : printers)
            if (p.device.bus == d.bus && p.device.portPath == d.portPath)
                return &p;
        return nullptr;
    };
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& d : devices) {
        const device::UsbPrinterEntry* p = printerOf(d);
        const std::string text = device::usbDeviceText(d);
        if (cli.opts.json) {
            nlohmann::ordered_json j;
            j["text"] = text;
            j["printer"] = device::isUsbPrinter(d);
            addUsbIdentity(j, d);
            if (p) {
                j["models"] = device::modelsOfUsbIds(d.vendorId, d.productId);
                j["port"] = p->portString;
            }
            list.push_back(j);
        } else {
            std::cout << text << (device::isUsbPrinter(d) ? "  [printer]" : "") << "\n";
            if (p) {
                std::cout << "    port: " << p->portString;
                if (!p->models.empty())
                    std::cout << "    model: " << p->models;
                if (!d.serial.empty())
                    std::cout << "    serial: " << d.serial;
                std::cout << "\n";
            }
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
    addNumber(send, "--read", so->read, 1, 256,
              "Then read up to N bytes (1-256) and print them as hex");
    send->callback([&cli, so] { cli.action = [&cli, so] { return runSend(cli, *so); }; });

    auto* usb =
        cli.app().add_subcommand("usb",
                                 "List the USB devices with their identification texts; for each "
                                 "printer the port string that names it (USB,VID_xxxx&PID_yyyy"
                                 "[,SERIAL] or USB,<bus>-<port path>)");
    usb->fallthrough();
    usb->callback([&cli] { cli.action = [&cli] { return runUsb(cli); }; });
});

}  // namespace vexa::cli
