// The download actions over the program's transport: every call the
// downloads make into the printer libraries is in transport_io.cpp.
//
// The whole download conversation — key/value requests, packets and their
// acknowledgements, printer commands — goes over the TSPL library's printer
// object of the selected printer, whatever command language it speaks:
// the packets must go down the connection that announced them.
#pragma once

#include "device/transport.h"
#include "downloads/printer_io.h"

namespace vexa::downloads {

class TransportIo final : public PrinterIo {
  public:
    explicit TransportIo(device::Transport& transport) : t_(transport) {}

    int createPrinter() override;
    int openPort() override;
    device::PortFailure openFailure() const override;
    void closePort() override;
    int openConnection(bool acceptAlreadyOpen) override;
    void closeConnection() override;
    void releaseConnection() override;
    int sendRequest(const Bytes& request) override;
    std::string getValue(const std::string& key) override;
    int writeData(const std::uint8_t* data, int count) override;
    using PrinterIo::writeData;
    ReadResult readRetry(std::uint8_t* buffer, int wanted, int pauseMs, int tries) override;

  private:
    device::Transport& t_;
};

}  // namespace vexa::downloads
