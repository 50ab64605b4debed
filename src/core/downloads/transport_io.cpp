#include "downloads/transport_io.h"

#include "commands/key_value.h"
#include "device/result_codes.h"
#include "functions/device_actions.h"

namespace vexa::downloads {

int TransportIo::createPrinter() {
    auto& s = t_.state();
    s.lastIoResult = t_.tsplCreatePrinter(s.sdkModelName);
    return s.lastIoResult;
}

int TransportIo::openPort() {
    auto& s = t_.state();
    s.lastIoResult = t_.tsplOpenPort(s.currentPort);
    return s.lastIoResult;
}

device::PortFailure TransportIo::openFailure() const {
    return t_.lastOpenFailure();
}

void TransportIo::closePort() {
    t_.tsplClosePort();
    t_.kvPortOpened = false;
}

int TransportIo::openConnection(bool acceptAlreadyOpen) {
    if (t_.kvPortOpened)
        return device::kOk;
    auto& s = t_.state();
    // A cancelled download frees the printer object; the next action makes
    // a new one for the selected printer.
    if (!t_.tsplHandle)
        t_.tsplCreatePrinter(s.sdkModelName);
    s.lastIoResult = t_.tsplOpenPort(s.currentPort);
    const bool opened = s.lastIoResult == device::kOk ||
                        (acceptAlreadyOpen && s.lastIoResult == device::kAlreadyOpen);
    if (!opened)
        return s.lastIoResult;
    t_.kvPortOpened = true;
    return device::kOk;
}

void TransportIo::closeConnection() {
    if (!t_.kvPortOpened)
        return;
    t_.tsplClosePort();
    t_.kvPortOpened = false;
}

void TransportIo::releaseConnection() {
    t_.tsplClosePort();
    t_.tsplDestroyPrinter();
    t_.kvPortOpened = false;
}

int TransportIo::sendRequest(const Bytes& request) {
    auto& s = t_.state();
    s.lastIoResult = t_.tsplWrite(request);
    return s.lastIoResult;
}

std::string TransportIo::getValue(const std::string& key) {
    functions::TsplDispatch route(t_.state());
    return commands::kvGetVal(t_, key);
}

int TransportIo::writeData(const std::uint8_t* data, int count) {
    auto& s = t_.state();
    s.lastIoResult = t_.tsplWrite(data, count);
    return s.lastIoResult;
}

ReadResult TransportIo::readRetry(std::uint8_t* buffer, int wanted, int pauseMs, int tries) {
    ReadResult r;
    r.result = t_.tsplReadRetry(buffer, wanted, r.count, pauseMs, tries);
    return r;
}

}  // namespace vexa::downloads
