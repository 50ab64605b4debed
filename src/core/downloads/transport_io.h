// The download actions over the program's transport: every call the
// downloads make into the printer libraries is in transport_io.cpp.
//
// The whole download conversation — key/value requests, packets and their
// acknowledgements, printer commands — goes over one port session of the
// TSPL library's printer object of the selected printer, whatever command
// language it speaks: the packets must go down the connection that
// announced them. The TransportIo owns that session while it is open.
#pragma once

#include <optional>

#include "device/port_session.h"
#include "downloads/printer_io.h"

namespace vexa::downloads {

class TransportIo final : public PrinterIo {
  public:
    explicit TransportIo(device::Transport& transport) : t_(transport) {}

    int createPrinter() override;
    int openPort() override;
    device::PortFailure openFailure() const override { return failure_; }
    void closePort() override;
    int openConnection(bool acceptAlreadyOpen) override;
    void closeConnection() override;
    void releaseConnection() override;
    int sendRequest(const Bytes& request) override;
    ValueReply askValue(const std::string& key) override;
    int writeData(const std::uint8_t* data, int count) override;
    using PrinterIo::writeData;
    ReadResult readRetry(std::uint8_t* buffer, int wanted, int pauseMs, int tries) override;

  private:
    // Opens the session; the open's result (the session is kept only when open).
    int open();

    device::Transport& t_;
    std::optional<device::PortSession> port_;
    device::PortFailure failure_;
};

}  // namespace vexa::downloads
