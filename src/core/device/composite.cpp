#include "device/composite.h"

#include <algorithm>
#include <cstring>

#include "app/checksums.h"
#include "app/profile.h"
#include "app/text_utils.h"
#include "catalogue/catalogue.h"
#include "device/open_error.h"
#include "device/port_session.h"

namespace vexa::device {

std::uint16_t paramBlockSum(const std::uint8_t* block) {
    return app::byteSum16(block, kParamBlockSize - 2);
}

void sealParamBlock(ParamBlock& block) {
    const std::uint16_t sum = paramBlockSum(block.data());
    block[254] = static_cast<std::uint8_t>(sum & 0xFF);
    block[255] = static_cast<std::uint8_t>(sum >> 8);
}

Bytes paramBlockReadRequest(app::Protocol currentSdk) {
    if (currentSdk == app::kTspl)
        return {0x5A, 0x5A, 0x5A, 0x43, 0x52, 0x0A};
    return {0x12, 0x62};
}

Bytes paramBlockWriteHeader(app::Protocol currentSdk) {
    if (currentSdk == app::kTspl)
        return {0x5A, 0x5A, 0x5A, 0x43, 0x57, 0x20};
    return {0x12, 0x63};
}

const char* messageKeyOf(BlockStatus status) {
    switch (status) {
        case BlockStatus::Ok:
            return "";
        case BlockStatus::OpenFailed:
            return "_Err_OpenPort";
        case BlockStatus::WriteFailed:
            return "_Err_WriteData";
        case BlockStatus::ReadFailed:
            return "_Err_ReadData";
        case BlockStatus::ChecksumFailed:
            return "_Err_CheckSum";
    }
    return "";
}

std::string blockErrorText(const app::Context& ctx, BlockStatus status, int code,
                           const PortFailure& failure) {
    if (status == BlockStatus::OpenFailed)
        return openErrorText(ctx, code, failure, CodePlacement::Before);
    if (status == BlockStatus::ReadFailed && code == kTimeout)
        return ctx.text(messageKeyOf(status)) + "\n" + ctx.text("_Err_Cause_NoAnswer");
    return ctx.text(messageKeyOf(status));
}

ParamBlockRead readParamBlock(Transport& t) {
    app::Context& ctx = t.ctx();
    const auto& s = t.state();
    ParamBlockRead out;
    PortSession port(t);
    if (!port.opened()) {
        out.status = BlockStatus::OpenFailed;
        out.code = port.result();
        out.failure = port.failure();
        return out;
    }
    const int written = port.write(paramBlockReadRequest(s.currentSdk));
    if (written != kOk) {
        out.status = BlockStatus::WriteFailed;
        out.code = written;
        return out;
    }
    ctx.clock().sleepMs(200);
    ParamBlock got{};
    int count = 0;
    const int readResult =
        port.readRetry(got.data(), static_cast<int>(kParamBlockSize), count, 100, 2);
    ctx.clock().sleepMs(50);
    // A block that came in two parts: the checksum bytes are still missing,
    // so the rest is read and appended before anything is tested.
    if (got[254] == 0 && got[255] == 0 && count < static_cast<int>(kParamBlockSize)) {
        int more = 0;
        port.readRetry(got.data() + count, static_cast<int>(kParamBlockSize) - count, more, 100, 2);
        count += more;
    }
    // A block that did not arrive whole is not a block: its missing bytes
    // would be taken as zeros and later written back to the printer.
    if (count < static_cast<int>(kParamBlockSize) || got[0] != kParamBlockMarker) {
        out.status = BlockStatus::ReadFailed;
        // Nothing at all: a silent or busy printer, said as such.
        if (count == 0)
            out.code = readResult == kOk ? kTimeout : readResult;
        return out;
    }
    const std::uint16_t sum = paramBlockSum(got.data());
    if (got[254] != (sum & 0xFF) || got[255] != (sum >> 8)) {
        out.status = BlockStatus::ChecksumFailed;
        return out;
    }
    out.status = BlockStatus::Ok;
    out.block = got;
    return out;
}

ParamBlockWrite writeParamBlock(Transport& t, const ParamBlock& block) {
    app::Context& ctx = t.ctx();
    const auto& s = t.state();
    ParamBlockWrite out;
    PortSession port(t);
    if (!port.opened()) {
        out.status = BlockStatus::OpenFailed;
        out.code = port.result();
        out.failure = port.failure();
        return out;
    }
    ParamBlock copy = block;
    sealParamBlock(copy);
    int result = port.write(paramBlockWriteHeader(s.currentSdk));
    if (result == kOk) {
        ctx.clock().sleepMs(20);
        result = port.write(copy.data(), static_cast<int>(copy.size()));
    }
    out.code = result;
    out.status = result == kOk ? BlockStatus::Ok : BlockStatus::WriteFailed;
    return out;
}

LibraryProbe probeTsplLibrary(Transport& t) {
    app::Context& ctx = t.ctx();
    LibraryProbe out;
    try {
        const std::string path = ctx.printerMapPath();
        bool found = false;
        if (app::loadProfile(path)) {
            for (const auto& key : app::iniKeys(path, "Map"))
                if (app::iniRead(path, "Map", key) == "MRV7") {
                    found = true;
                    break;
                }
        }
        if (!found)
            return out;
        std::string name = "MRV7";
        if (const auto mapped = ctx.cmds.transformPrtMapModel(name))
            name = *mapped;
        // A printer object of its own: the probe runs after the first
        // selection, whose object must survive it (destroying the shared one
        // would leave the selected printer without an object until the next
        // selection, and its first action would fail with -6).
        PrinterHandle probe = nullptr;
        out.ok = t.tsplLibrary().createPrinter(&probe, name) == kOk;
        if (!out.ok)
            out.failureText = "TSPL ERR(CRT ERR)";
        if (probe)
            t.tsplLibrary().destroyPrinter(&probe);
        return out;
    } catch (const std::exception&) {
        out.ok = false;
        if (ctx.developer.on())
            out.notices.push_back(app::infoNotice({}, "ERRNO:20200628_090601"));
        return out;
    }
}

// The printer answers "ZZZGETVERSION" with its version bytes: major, minor,
// patch, and on models of `VersionLength4` a fourth (beta) byte. The whole
// reply is read, so that none of it is left for the next operation to take
// as the start of its own reply, and all three parts are compared with the
// numbers of the minimum (the beta byte is not part of the comparison).
// Our choice: true when the printer shows a version of at least the minimum
// (the ordinary form); false when the version is lower, and also when the
// port does not open or the reply is not whole — a version we could not
// confirm chooses the variant form, the same outcome as a failed open.
FirmwareCheck firmwareAtLeast(Transport& t, const std::string& minimumVersion) {
    app::Context& ctx = t.ctx();
    FirmwareCheck out;
    PortSession port(t);
    if (!port.opened()) {
        out.notices.push_back(port.openErrorNotice(CodePlacement::Before));
        return out;
    }
    port.write(std::string_view("ZZZGETVERSION\r\n"));
    ctx.clock().sleepMs(100);
    const auto& cat = catalogue::catalogueOf(ctx);
    const int wanted = cat.listedLoose("VersionLength4", ctx.printer.currentModel) ? 4 : 3;
    std::uint8_t version[4] = {0, 0, 0, 0};
    int count = 0;
    port.readRetry(version, wanted, count, 20, 2);
    // Whatever follows the reply (a longer reply than the model list says)
    // is read now, while the port is still ours.
    port.drainInput();
    if (count < 3)
        return out;
    out.version = {version[0], version[1], version[2]};
    const auto parts = app::splitText(minimumVersion, '.');
    out.atLeast = true;  // equal versions meet the minimum
    for (std::size_t i = 0; i < 3; ++i) {
        long long want = 0;
        if (i < parts.size() && !app::parseInt(parts[i], want))
            want = 0;
        if (version[i] != want) {
            out.atLeast = version[i] > want;
            break;
        }
    }
    return out;
}

}  // namespace vexa::device
