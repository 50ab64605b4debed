#include "functions/printer_information.h"

#include <cstdio>

#include "app/codepage.h"
#include "catalogue/catalogue.h"
#include "commands/command_table.h"
#include "commands/key_value.h"
#include "commands/kv_frames.h"
#include "device/open_error.h"
#include "device/port_session.h"
#include "device/result_codes.h"
#include "lang/language.h"

namespace vexa::functions {

namespace {

using device::kAlreadyOpen;
using device::kOk;

InformationValue shown(const app::Context& ctx, const std::string& reply) {
    return {true, true, app::printerTextToUtf8(reply, ctx.options.printerCodePage)};
}

InformationValue failed(const app::Context& ctx) {
    return {true, false, ctx.text("_Err_ReadData")};
}

InformationValue produceDate(device::PortSession& port) {
    app::Context& ctx = port.ctx();
    const auto& s = ctx.printer;
    const auto& cat = catalogue::catalogueOf(ctx);
    const std::string& model = s.currentModel;
    if (!cat.listed("GetProduceDateByGDS", model))
        return {false, false, {}};
    const std::string key = commands::kvName("factory_produce_time");
    if (cat.inBuiltinList(catalogue::lists::ProduceDate8Byte, model)) {
        // This model answers with exactly eight bytes; read them raw.
        const commands::Frame request = commands::buildKvGetVal(key, ctx.options.printerCodePage);
        port.write(request.bytes);
        ctx.clock().sleepMs(50);
        std::uint8_t buffer[8] = {};
        int count = 0;
        const int r = port.read(buffer, sizeof buffer, count);
        if (r != kOk || count < 1)
            return {true, false, {}};
        return shown(ctx, commands::replyText(buffer, static_cast<std::size_t>(count)));
    }
    const std::string reply = commands::kvGetVal(port, key);
    if (reply.size() != 8)
        return failed(ctx);
    return shown(ctx, reply);
}

InformationValue printLength(device::PortSession& port) {
    app::Context& ctx = port.ctx();
    const auto& s = ctx.printer;
    const auto& cat = catalogue::catalogueOf(ctx);
    const std::string& model = s.currentModel;
    if (cat.listed("P36_Mileage", model) || cat.listed("GDS", model)) {
        const std::string reply = commands::kvGetVal(port, commands::kvName("mileage"));
        long long count = 0;
        // A reply that is not a whole number cannot be converted: a read failure.
        constexpr long long kLimit = 1'000'000'000'000'000LL;
        if (!app::parseInt(app::trimBlanks(reply), count) || count > kLimit || count < -kLimit)
            return failed(ctx);
        return {true, true, mileageText(count)};
    }
    port.write(commands::cmd::kGetJourney);
    ctx.clock().sleepMs(600);
    std::uint8_t b[4] = {};
    int count = 0;
    port.read(b, sizeof b, count);
    // Four bytes make the counter; a shorter reply would give a wrong number.
    if (count < 4)
        return failed(ctx);
    const auto counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) << 24 |
                                                   static_cast<std::uint32_t>(b[1]) << 16 |
                                                   static_cast<std::uint32_t>(b[2]) << 8 | b[3]);
    return {true, true, journeyText(counter, cat.listed("JourneyMM", model))};
}

// A printer sends a reply in one go: a version reply is whole only when
// nothing follows it. Bytes that come after it (a reply sent in parts) or a
// connection closed behind it (a reply cut short) would show a version the
// printer does not have, so either is a failed read. One more read tells:
// it must find the line quiet for a read's whole first-byte wait.
bool nothingFollows(device::PortSession& port) {
    std::uint8_t rest[64];
    int count = 0;
    const int r = port.read(rest, sizeof rest, count);
    return r == device::kTimeout && count == 0;
}

InformationValue firmwareVersion(device::PortSession& port) {
    app::Context& ctx = port.ctx();
    const auto& s = ctx.printer;
    const auto& cat = catalogue::catalogueOf(ctx);
    const std::string& model = s.currentModel;
    std::string reply;
    if (cat.labelFtnCheck("FTNNo_GetFirmwareVer_Type1", model)) {
        reply = commands::kvGetVal(port, commands::kvName("printer_version"), 200);
    } else if (cat.listedLoose("GDS", model)) {
        reply = commands::kvGetVal(port, commands::kvName("version"));
    } else {
        port.write(commands::cmd::kGetVersion);
        ctx.clock().sleepMs(100);
        const int wanted = cat.listedLoose("VersionLength4", model) ? 4 : 3;
        std::uint8_t b[4] = {};
        int count = 0;
        port.read(b, wanted, count);
        if (count != 3 && count != 4)
            return failed(ctx);
        // Three bytes of a four-byte version: the fourth may be on its way.
        if (count < wanted && !nothingFollows(port))
            return failed(ctx);
        std::string text =
            "V " + std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]);
        if (count == 4 && b[3] != 0)
            text += ".Beta" + std::to_string(b[3]);
        return {true, true, text};
    }
    // A printer that did not answer is a failed read, as for the other values.
    if (reply.empty() || !nothingFollows(port))
        return failed(ctx);
    return shown(ctx, reply);
}

}  // namespace

std::string firmwareVersionCaption(app::Context& ctx) {
    // The caption names a value: a language without it shows English.
    return lang::dataText(ctx, "Lang_All_00210351_11") +
           lang::dataText(ctx, "Lang_All_00010002_11");
}

std::string mileageText(long long count) {
    // count x 2.54 / 100 metres, in hundredths, rounded half away from zero.
    const bool negative = count < 0;
    const long long magnitude = negative ? -count : count;
    const long long hundredths = (magnitude * 254 + 50) / 100;
    std::string text = (negative && hundredths != 0 ? "-" : "") + std::to_string(hundredths / 100);
    const long long fraction = hundredths % 100;
    if (fraction != 0) {
        text += "." + std::to_string(fraction / 10);
        if (fraction % 10 != 0)
            text += std::to_string(fraction % 10);
    }
    return text + "m";
}

std::string journeyText(std::int32_t counter, bool millimetres) {
    const double metres = millimetres ? counter / 1000.0 : counter / 10.0 * 3 / 100;
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", metres);
    return std::string(buffer) + " (m)";
}

PrinterInformation readPrinterInformation(device::Transport& t) {
    PrinterInformation info;
    device::PortSession port(t);
    info.openResult = port.result();
    if (!port.opened()) {
        // A read the user cancelled is no error.
        if (port.result() != device::kCancelled)
            info.notices.push_back(port.openErrorNotice());
        return info;
    }
    info.opened = true;
    info.produceDate = produceDate(port);
    info.printLength = printLength(port);
    info.firmwareVersion = firmwareVersion(port);
    return info;
}

}  // namespace vexa::functions
