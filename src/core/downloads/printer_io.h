// What the download actions need of a printer connection. The program runs
// them over the transport (TransportIo, transport_io.h); a test may run them
// over anything that answers like a printer.
//
// Result codes are the printer library's: 0 success, anything else a failure
// that is shown as a number.
#pragma once

#include <cstdint>
#include <string>

#include "app/text_utils.h"
#include "device/result_codes.h"

namespace vexa::downloads {

struct ReadResult {
    int count = 0;   // bytes gathered
    int result = 0;  // result of the last read call (0: it reported success)
    bool readOk() const { return result == 0; }
};

class PrinterIo {
  public:
    virtual ~PrinterIo() = default;

    // ---- the printer object and port of the font download
    // A fresh printer object for the selected printer's SDK model name.
    virtual int createPrinter() = 0;
    // Opens the selected printer's port (0 success).
    virtual int openPort() = 0;
    virtual void closePort() = 0;

    // ---- the command connection of the file-management actions
    // Opens once for several requests: 0 at once when already open, else the
    // open's result. acceptAlreadyOpen also takes "already open" (5) as success.
    virtual int openConnection(bool acceptAlreadyOpen) = 0;
    // Why the last openPort or openConnection failed, when the port found out.
    virtual device::PortFailure openFailure() const { return {}; }
    // Closes the connection when this side opened it.
    virtual void closeConnection() = 0;
    // Closes it and frees the printer object (after a cancelled download);
    // the next open creates the object again.
    virtual void releaseConnection() = 0;

    // ---- requests and replies on the open connection
    // Writes a key/value request; the write's result.
    virtual int sendRequest(const Bytes& request) = 0;
    // getval of `key` (key empty: nothing is sent) and the reply text after
    // the usual 50 ms: the non-zero bytes of up to 512; empty when the read
    // failed. The read's result tells a printer that said nothing (timeout)
    // from a connection that broke down.
    struct ValueReply {
        std::string text;
        int result = 0;  // of the read; the request's own failure when it was not sent
        bool answered() const { return !text.empty(); }
    };
    virtual ValueReply askValue(const std::string& key) = 0;
    std::string getValue(const std::string& key) { return askValue(key).text; }
    // Writes bytes as they are (download packets, printer commands).
    virtual int writeData(const std::uint8_t* data, int count) = 0;
    int writeData(const Bytes& bytes) {
        return writeData(bytes.data(), static_cast<int>(bytes.size()));
    }
    // The accumulating read: up to `tries` reads for the bytes still missing,
    // `pauseMs` apart, stopping once `wanted` bytes are there.
    virtual ReadResult readRetry(std::uint8_t* buffer, int wanted, int pauseMs, int tries) = 0;
};

}  // namespace vexa::downloads
