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
#include "notice_output.h"
#include "tool_support.h"
#include "tools/command_text.h"
#include "usb_json.h"

namespace vexa::cli {

namespace {

using device::kOk;

// Implements the device subcommands connect, protocol, param-block read and write, send, and usb.
// Every one except usb opens a device session first, and param-block write checks its file
// completely before opening a port, so a bad file never reaches the printer. Results are printed
// as text or, with --json, as one JSON object or array. Byte data in JSON uses compactHex
// (uppercase, no separators), while text output uses the blank-trimmed bytesToHex form. The
// registration block at the end binds options into shared objects, which the stored closures keep
// alive until cli.action runs.
std::string compactHex(const std::uint8_t* data, std::size_t n) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        // Each byte yields two characters, high nibble first: 0x1B gives digits[1] then
        // digits[11], so "1B".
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
    NoticeOutput out(cli.ui(), cli.opts.json);
    out.print(r.notices);
    // On failure the notices carry the message and the TSPL library detail follows; the JSON
    // object is written only on success.
    if (!r.ok())
        printLibraryDetail(s->t().tsplLibrary());
    else if (cli.opts.json)
        std::cout << nlohmann::ordered_json{{"ok", true}, {"messages", out.infos}}.dump()
                  << std::endl;
    return r.ok() ? kExitOk : kExitFailed;
}

int runProtocol(Cli& cli) {
    auto s = startDeviceSession(cli);
    if (!s)
        return kExitFailed;
    const functions::ProtocolQuery q = functions::queryProtocol(s->t());
    // Notices are shown only when the port failed to open; a failed read gets the single read
    // error below.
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
    // The description comes from the catalogue for the detected protocol number.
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
    // The error text is built from status, code and failure together.
    if (!r) {
        s->ctx->ui().showError(device::blockErrorText(*s->ctx, r.status, r.code, r.failure));
        // Only open and write failures add the library detail; other statuses get the message
        // alone.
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
        // Sixteen bytes per line, so a 256-byte block prints as 16 lines.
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
    // The size limit makes oversized, growing or non-regular files fail here, before any bytes are
    // parsed.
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
    // Length alone picks the form: exactly block.size() bytes is copied as binary, and any other
    // length must parse as hex.
    if (raw.size() == block.size()) {
        std::copy(raw.begin(), raw.end(), block.begin());
    } else {
        const app::HexBytes hex = app::parseHexBytes(raw);
        // The hex text must give exactly block.size() bytes; the error then names the count found
        // or the parser's error.
        if (!hex.ok || hex.bytes.size() != block.size()) {
            error =
                path + ": expected 256 bytes, as a binary file or as hexadecimal text (" +
                (hex.ok ? std::to_string(hex.bytes.size()) + " hex bytes found)" : hex.error + ")");
            return false;
        }
        std::copy(hex.bytes.begin(), hex.bytes.end(), block.begin());
    }
    // The marker is checked after either form is loaded, so a file with the wrong first byte is
    // refused before runParamWrite opens a session.
    if (block[0] != device::kParamBlockMarker) {
        error = path + ": byte 0 is " + app::trimBlanks(app::bytesToHex(block.data(), 1)) +
                ", not 78: no printer takes such a block, so nothing was sent";
        return false;
    }
    return true;
}

int runParamWrite(Cli& cli, const std::string& file) {
    // The block is value-initialised to zeros before the file fills it.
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
        // An open failure gets the block error text; any other failure gets the write-data text
        // with the numeric code. Both kinds add the library detail.
        s->ctx->ui().showError(w.status == device::BlockStatus::OpenFailed
                                   ? device::blockErrorText(*s->ctx, w.status, w.code, w.failure)
                                   : s->ctx->text("_Err_WriteData") + ":" + std::to_string(w.code));
        printLibraryDetail(s->t().tsplLibrary());
        return kExitFailed;
    }
    s->ctx->ui().showInfo("OK");
    return kExitOk;
}

// Collects the send options bound at registration. A read of 0 means no read, an absent repeat
// means a single send, and the interval stays as raw text so its check can report corrections.
struct SendOptions {
    std::vector<std::string> items;
    bool text = false;
    int read = 0;
    std::optional<int> repeat;
    std::optional<std::string> interval;
    std::string file;
    bool strict = false;
};

// Turns each reply into its compact hex string, keeping the reply order.
std::vector<std::string> hexReplies(const std::vector<Bytes>& replies) {
    std::vector<std::string> out;
    for (const Bytes& r : replies)
        out.push_back(compactHex(r.data(), r.size()));
    return out;
}

// The command test: the bytes of a page (typed items or a file, as
// hexadecimal or text) through the ESC library, once or repeatedly, each
// send followed by a read when asked.
int runSend(Cli& cli, const SendOptions& o) {
    app::Context& ctx0 = cli.context();
    // ITEMS and --file are mutually exclusive, and one of them is required; both failures are
    // usage errors reported before a port is opened.
    if (!o.file.empty() && !o.items.empty())
        return endWithoutResult(cli, kExitUsage,
                                "send: give the bytes as ITEMS or with --file, not both");
    if (o.file.empty() && o.items.empty())
        return endWithoutResult(cli, kExitUsage, "send: nothing to send; give ITEMS or --file");
    // The page, as the window holds it.
    std::string page;
    if (!o.file.empty()) {
        const tools::CommandFile f = tools::loadCommandFile(ctx0, o.file);
        if (!f.ok)
            return endWithoutResult(cli, kExitFailed, f.error);
        // The file's bytes become page text in the form the page is parsed in below: hex unless
        // --text.
        page = tools::commandFilePage(ctx0, f.bytes, !o.text);
    } else {
        // Items are joined with single spaces, so "1B" and "40" become the page "1B 40".
        for (const auto& i : o.items)
            page += (page.empty() ? "" : " ") + i;
    }
    const tools::PageBytes built =
        o.text ? tools::textPageBytes(ctx0, page) : tools::hexPageBytes(ctx0, page);
    if (!built.ok)
        return endWithoutResult(cli, kExitUsage, built.refusal.text);
    // A page that parses to zero bytes is refused rather than sent as an empty write.
    if (built.bytes.empty())
        return endWithoutResult(cli, kExitUsage, "send: the page holds no bytes; nothing was sent");

    Adjustments adjusted;
    // 1000 ms is the interval when --interval is absent.
    int interval = 1000;
    if (o.interval) {
        const tools::CheckedField f = tools::checkSendInterval(*o.interval);
        if (f.adjusted)
            adjusted.add("--interval", *o.interval, f.text, f.why);
        interval = f.value;
        // An interval without --repeat is recorded as an unused adjustment, so --strict can refuse
        // it as well.
        if (!o.repeat)
            adjusted.add("--interval", *o.interval, "unused", "only repeated sending waits");
    }
    // The adjustments are reported before the strict check, so a refusal still shows what was
    // corrected.
    adjusted.report();
    if (adjusted.refuse(o.strict))
        return endWithoutResult(cli, kExitUsage, "send: nothing was sent");

    auto s = startDeviceSession(cli);
    // No extra message is added when the session fails to start.
    if (!s)
        return endWithoutResult(cli, kExitFailed, {});
    nlohmann::ordered_json j;
    if (!o.repeat) {
        const functions::CommandTestResult r =
            functions::runCommandTest(s->t(), built.bytes, o.read);
        if (!r.ok()) {
            // The message first, then the port's detail under it.
            std::string message;
            for (const auto& n : r.notices)
                message += (message.empty() ? "" : "\n") + n.text;
            const int rc = endWithoutResult(cli, kExitFailed, message);
            if (r.status != functions::CommandTestStatus::CreateFailed)
                printLibraryDetail(s->t().escLibrary());
            return rc;
        }
        if (cli.opts.json) {
            j["sends"] = 1;
            // replies holds one hex string when --read was given, otherwise an empty array.
            j["replies"] = o.read > 0 ? nlohmann::ordered_json(hexReplies({r.reply}))
                                      : nlohmann::ordered_json::array();
            j["adjusted"] = adjusted.json();
            std::cout << j.dump() << std::endl;
        } else if (o.read > 0) {
            // Text mode prints only a read reply; a send without --read succeeds silently.
            std::cout << app::trimBlanks(app::bytesToHex(r.reply)) << std::endl;
        }
        return kExitOk;
    }

    // Repeated sending: the interval before each send, as the window's timer.
    functions::CommandTestSession session(s->t());
    if (!session.created())
        return endWithoutResult(cli, kExitFailed, session.creation().notices.at(0).text);
    // The interrupt guard and the wait reporter are held for the whole repeated run.
    StopOnInterrupt interrupt(s->t());
    device::JobWaits waits(s->t(), waitReporter());
    const functions::RepeatedSending r = functions::sendRepeatedly(
        session, waits, built.bytes, interval, o.read, *o.repeat, [&](int, const Bytes& reply) {
            if (!cli.opts.json && o.read > 0)
                std::cout << app::trimBlanks(app::bytesToHex(reply)) << std::endl;
        });
    // The session is closed before the result is examined, so every failure path below already has
    // the port closed.
    session.close();
    if (!r.opened) {
        const int rc =
            endWithoutResult(cli, kExitFailed, r.notices.empty() ? "" : r.notices[0].text);
        printLibraryDetail(s->t().escLibrary());
        return rc;
    }
    // A stopped run is a failure that names how many sends completed.
    if (r.stopped)
        return endWithoutResult(cli, kExitFailed,
                                "send: stopped after " + std::to_string(r.sent) + " sends");
    if (r.failedWrites > 0) {
        // For example, 3 failed writes out of 10 sends read "…:<lastCode> (3 of 10 sends)",
        // followed by the ESC library detail.
        const int rc = endWithoutResult(
            cli, kExitFailed,
            ctx0.text("_Err_WriteData") + ":" + std::to_string(r.lastCode) + " (" +
                std::to_string(r.failedWrites) + " of " + std::to_string(r.sent) + " sends)");
        printLibraryDetail(s->t().escLibrary());
        return rc;
    }
    if (cli.opts.json) {
        j["sends"] = r.sent;
        j["replies"] = hexReplies(r.replies);
        j["adjusted"] = adjusted.json();
        std::cout << j.dump() << std::endl;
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
    // The libusb backend lists the devices itself, with no device session.
    if (!backend->devices(devices, error)) {
        std::cerr << "USB: " << error << std::endl;
        return kExitFailed;
    }
    const std::vector<device::UsbPrinterEntry> printers = device::usbPrinters(devices);
    // Matches a device to its printer entry by bus and port path; non-printers get nullptr.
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
                // JSON takes the models from the USB id table, while text output uses the printer
                // entry's model text.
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
    // Exactly one of read or write must follow param-block.
    pb->require_subcommand(1);
    auto* read = pb->add_subcommand("read", "Read the block and print it as hex");
    read->fallthrough();
    read->callback([&cli] { cli.action = [&cli] { return runParamRead(cli); }; });
    auto* write = pb->add_subcommand("write", "Write a block from a file (binary or hex text)");
    write->fallthrough();
    // Shared so that the FILE value outlives this registration lambda and stays readable when the
    // stored closure runs.
    auto file = std::make_shared<std::string>();
    write->add_option("FILE", *file, "256 bytes, binary or hexadecimal text")->required();
    write->callback(
        [&cli, file] { cli.action = [&cli, file] { return runParamWrite(cli, *file); }; });

    auto* send = cli.app().add_subcommand(
        "send", "Command test: send bytes through the ESC library and optionally read a reply");
    send->fallthrough();
    auto so = std::make_shared<SendOptions>();
    send->add_option("ITEMS", so->items, "Hex items (1B 40, 0x1B,0x40 …), or text with --text");
    send->add_flag("--text", so->text, "Send the items (or the file) as text (printer code page)");
    // The range 1 to 256 applies only when --read is given; without it, read stays 0.
    addNumber(send, "--read", so->read, 1, 256,
              "Then read up to N bytes (1-256) and print them as hex");
    send->add_option("--file", so->file,
                     "Send a file instead of ITEMS: its bytes, or with --text its lines (a "
                     "regular file of at most 1 MiB)");
    addNumber(send, "--repeat", so->repeat, 1, 1000000,
              "Send N times, waiting the interval before each send (the window's repeated "
              "sending)");
    // Stored through a function so that interval is set only when the option appears, leaving it
    // empty otherwise.
    send->add_option_function<std::string>(
        "--interval", [so](const std::string& v) { so->interval = v; },
        "Milliseconds before each repeated send (default 1000; below 100 becomes 100)");
    send->add_flag("--strict", so->strict, "Refuse an interval the window would correct");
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
