// The composite routines of the transport built on the TSPL calls: the
// parameter block, the SDK model name, the start-up library probe and the
// firmware-version query. (The protocol detection asks the key/value
// protocol and therefore lives in the command layer: commands/detect_protocol.h.)
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "device/transport.h"

namespace vexa::device {

inline constexpr std::size_t kParamBlockSize = 256;
inline constexpr std::uint8_t kParamBlockMarker = 0x78;
using ParamBlock = std::array<std::uint8_t, kParamBlockSize>;

// The 16-bit byte sum of bytes 0..253.
std::uint16_t paramBlockSum(const std::uint8_t* block);

// Request bytes: "ZZZCR" LF for TSPL (currentSdk 1), 12 62 otherwise; write
// header "ZZZCW " for TSPL, 12 63 otherwise.
Bytes paramBlockReadRequest(int currentSdk);
Bytes paramBlockWriteHeader(int currentSdk);

// Reads the printer's parameter block through currentPort. Returns "OK" and
// fills block, or the text of "_Err_OpenPort", "_Err_WriteData",
// "_Err_ReadData" or "_Err_CheckSum" (block untouched); never shows a box.
// The port is closed at the end when it was opened.
std::string readParamBlock(Transport& t, ParamBlock& block);

// Writes a block (its checksum bytes are computed on a copy). True on
// success; an open failure shows the error box "<code>:<_Err_OpenPort>".
bool writeParamBlock(Transport& t, const ParamBlock& block);

// The SDK model name of a model: the catalogue's sources, the commands
// library's map transform, and dflt when still empty (label and mobile tools).
std::string resolveSdkModelNameWithLibrary(app::Context& ctx, const std::string& model,
                                           const std::string& dflt);

// The start-up probe of the TSPL library. True when the tool may proceed;
// failureText gets "TSPL ERR(CRT ERR)" when the object cannot be created.
bool probeTsplLibrary(Transport& t, std::string& failureText);

// Whether the printer's firmware is at least the given version ("1.0.0",
// "1.03.0"); callers choose the ordinary parameter form on true.
bool firmwareAtLeast(Transport& t, const std::string& minimumVersion);

}  // namespace vexa::device
