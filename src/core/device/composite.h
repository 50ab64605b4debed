// The composite routines of the transport built on the TSPL calls: the
// parameter block, the SDK model name, the start-up library probe and the
// firmware-version query. (The protocol detection asks the key/value
// protocol and therefore lives in the command layer: commands/detect_protocol.h.)
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/notice.h"
#include "device/transport.h"

namespace vexa::device {

inline constexpr std::size_t kParamBlockSize = 256;
inline constexpr std::uint8_t kParamBlockMarker = 0x78;
using ParamBlock = std::array<std::uint8_t, kParamBlockSize>;

// The 16-bit byte sum of bytes 0..253.
std::uint16_t paramBlockSum(const std::uint8_t* block);
// Stores that sum in bytes 254 (low) and 255 (high), as every block is sent.
void sealParamBlock(ParamBlock& block);

// Request bytes: "ZZZCR" LF for TSPL (currentSdk 1), 12 62 otherwise; write
// header "ZZZCW " for TSPL, 12 63 otherwise.
Bytes paramBlockReadRequest(app::Protocol currentSdk);
Bytes paramBlockWriteHeader(app::Protocol currentSdk);

enum class BlockStatus {
    Ok,
    OpenFailed,      // the port did not open (code in `code`)
    WriteFailed,     // the request or the block could not be written
    ReadFailed,      // no whole block arrived, or byte 0 is not the marker
    ChecksumFailed,  // a whole block whose sum bytes do not match
};
// The language key of a failure's message ("_Err_OpenPort", "_Err_WriteData",
// "_Err_ReadData", "_Err_CheckSum"); empty for Ok.
const char* messageKeyOf(BlockStatus status);

struct ParamBlockRead {
    BlockStatus status = BlockStatus::ReadFailed;
    int code = 0;         // the library's result of the failed step
    PortFailure failure;  // OpenFailed: why the port did not open
    ParamBlock block{};   // the block when status is Ok
    explicit operator bool() const { return status == BlockStatus::Ok; }
};

// Reads the printer's parameter block through currentPort (the port is
// opened and closed here).
ParamBlockRead readParamBlock(Transport& t);

struct ParamBlockWrite {
    BlockStatus status = BlockStatus::WriteFailed;
    int code = 0;
    PortFailure failure;  // OpenFailed: why the port did not open
    explicit operator bool() const { return status == BlockStatus::Ok; }
};

// Writes a block (its checksum bytes are computed on a copy) through
// currentPort (the port is opened and closed here).
ParamBlockWrite writeParamBlock(Transport& t, const ParamBlock& block);

// The text a window shows for a failed block read or write: an open failure
// as "<code>:<_Err_OpenPort>" with its cause on a second line, the others as
// their message.
std::string blockErrorText(const app::Context& ctx, BlockStatus status, int code,
                           const PortFailure& failure = {});

// The start-up probe of the TSPL library: ok when the tool may proceed;
// failureText is "TSPL ERR(CRT ERR)" when the object cannot be created.
struct LibraryProbe {
    bool ok = true;
    std::string failureText;
    app::Notices notices;  // developer mode: a probe that broke down
};
LibraryProbe probeTsplLibrary(Transport& t);

// Whether the printer's firmware is at least the given version ("1.0.0",
// "1.03.0"); callers choose the ordinary parameter form on true. A port
// that does not open answers false, with its open error as a notice.
struct FirmwareCheck {
    bool atLeast = false;
    app::Notices notices;
};
FirmwareCheck firmwareAtLeast(Transport& t, const std::string& minimumVersion);

}  // namespace vexa::device
