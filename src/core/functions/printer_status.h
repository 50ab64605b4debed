// The printer-status window's content: the 20-byte status block read by the
// key/value request "printer_status" and the conditions whose bits are set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/notice.h"
#include "device/transport.h"

namespace vexa::functions {

inline constexpr int kStatusBlockSize = 20;

// The language keys of the set condition bits of a 20-byte status block, in
// the window's order: byte 18 bits 0..7, then byte 17 bits 0..5.
std::vector<std::string> statusConditionKeys(const std::uint8_t* block);

struct PrinterStatus {
    bool opened = false;  // false: the port did not open (see notices)
    int openResult = 0;
    app::Notices notices;
    bool readOk = false;             // exactly 20 bytes arrived
    std::vector<std::string> keys;   // the set conditions
    std::vector<std::string> lines;  // their texts
    // What the window's list shows: every line followed by a line break, or
    // the _Err_ReadData text alone after a failed read; empty when the port
    // did not open.
    std::string text;
};

// One refresh: open currentPort through the TSPL library (a notice with the
// _Err_OpenPort text, its code and cause on failure), read the block, close.
PrinterStatus readPrinterStatus(device::Transport& t);

}  // namespace vexa::functions
