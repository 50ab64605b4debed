/*
 * Forwards each port call of a device class to its printer library along with printerObject, and
 * returns the library's result unchanged. Opening without a created object returns kNotCreatedCode
 * and does not call the library. The TSPL class answers kAlreadyOpen by closing the port and
 * opening it once more. TDevNewPrt turns a port's text into a type code and holds one device
 * chosen by protocol number: 0 gives the ESC class, 3 the CPCL class, and any other number the
 * TSPL class, each bound to the matching library passed in.
 */
#include "device/dev_prt.h"

#include "device/port_string.h"

namespace vexa::device {

int TDevLibraryPrt::closePort() {
    return library_->PortClose(printerObject);
}

int TDevLibraryPrt::openPort(const std::string& portString) {
    if (!printerObject)
        return kNotCreatedCode;
    return library_->PortOpen(printerObject, portString);
}

int TDevLibraryPrt::write(const std::uint8_t* data, int count) {
    return library_->WriteData(printerObject, data, count);
}

int TDevLibraryPrt::read(std::uint8_t* buffer, int size, int& count) {
    return library_->ReadData(printerObject, buffer, size, &count);
}

int TDevLibraryPrt::readEof(std::uint8_t* buffer, int start, int size, std::uint8_t optionA,
                            std::uint8_t optionB, int& count) {
    return library_->ReadDataEOF(printerObject, buffer, start, size, optionA, optionB, &count);
}

int TDevBaseTsplTscPrt::openPort(const std::string& portString) {
    if (!printerObject)
        return kNotCreatedCode;
    int r = library_->PortOpen(printerObject, portString);
    if (r == kAlreadyOpen) {
        library_->PortClose(printerObject);
        r = library_->PortOpen(printerObject, portString);
    }
    return r;
}

int TDevNewPrt::portTypeFromText(const std::string& text) {
    return ::vexa::device::portTypeCode(text);
}

void TDevNewPrt::selectDeviceClass(int protocol, PrinterLibrary& tspl, PrinterLibrary& esc,
                                   PrinterLibrary& cpcl) {
    device_.reset();
    if (protocol == 0)
        device_ = std::make_unique<TDevBaseEscPrt>(&esc);
    else if (protocol == 3)
        device_ = std::make_unique<TDevBaseCpclPrt>(&cpcl);
    else
        device_ = std::make_unique<TDevBaseTsplTscPrt>(&tspl);
}

}  // namespace vexa::device
