/*
 * Implements PrinterIo over one optional PortSession of the TSPL printer object: open() emplaces
 * the session, records its failure and keeps it only when it opened, and every write, read or
 * value request answers kNotOpen while no session is held.
 */
#include "downloads/transport_io.h"

#include "commands/key_value.h"
#include "device/result_codes.h"

namespace vexa::downloads {

int TransportIo::createPrinter() {
    // The old session is dropped before the printer object is created again.
    port_.reset();
    return t_.createPrinter(device::LibraryKind::Tspl, t_.state().sdkModelName);
}

int TransportIo::open() {
    port_.emplace(t_);
    const int r = port_->result();
    failure_ = port_->failure();
    if (!port_->opened())
        port_.reset();
    return r;
}

int TransportIo::openPort() {
    port_.reset();
    return open();
}

void TransportIo::closePort() {
    port_.reset();
}

int TransportIo::openConnection(bool acceptAlreadyOpen) {
    // A session already held counts as open, without reopening it.
    if (port_)
        return device::kOk;
    // A cancelled download freed the printer object; the session makes a
    // new one for the selected printer.
    const int r = open();
    if (r == device::kOk || (acceptAlreadyOpen && r == device::kAlreadyOpen))
        return device::kOk;
    // Also drops a session that opened but gave a result that is not accepted here.
    port_.reset();
    return r;
}

void TransportIo::closeConnection() {
    port_.reset();
}

void TransportIo::releaseConnection() {
    port_.reset();
    // The session is dropped first, then the TSPL printer object is destroyed.
    t_.destroyPrinter(device::LibraryKind::Tspl);
}

int TransportIo::sendRequest(const Bytes& request) {
    return writeData(request.data(), static_cast<int>(request.size()));
}

PrinterIo::ValueReply TransportIo::askValue(const std::string& key) {
    if (!port_)
        return {{}, device::kNotOpen};
    const commands::Reply r = commands::kvAsk(*port_, key);
    // A failed request gives its own code; otherwise the read's result goes with the text.
    return {r.text, r.request.ok() ? r.readResult : r.request.code};
}

int TransportIo::writeData(const std::uint8_t* data, int count) {
    return port_ ? port_->write(data, count) : device::kNotOpen;
}

ReadResult TransportIo::readRetry(std::uint8_t* buffer, int wanted, int pauseMs, int tries) {
    ReadResult r;
    if (!port_) {
        r.result = device::kNotOpen;
        return r;
    }
    r.result = port_->readRetry(buffer, wanted, r.count, pauseMs, tries);
    return r;
}

}  // namespace vexa::downloads
