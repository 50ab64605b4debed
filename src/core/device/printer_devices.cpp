/*
 * Implements the device classes as thin wrappers: each LibraryDevice method passes the stored
 * printerObject handle to its PrinterLibrary and returns the library's code unchanged. TsplDevice
 * differs only when opening, and DeviceHolder owns whichever subclass the protocol selects.
 */
#include "device/printer_devices.h"

#include "device/port_string.h"

namespace vexa::device {

int LibraryDevice::closePort() {
    return library_->closePort(printerObject);
}

int LibraryDevice::openPort(const std::string& portString) {
    // Without a handle it returns at once and the library is not called.
    if (!printerObject)
        return kNotCreatedCode;
    return library_->openPort(printerObject, portString);
}

int LibraryDevice::write(const std::uint8_t* data, int count) {
    return library_->writeData(printerObject, data, count);
}

int LibraryDevice::read(std::uint8_t* buffer, int size, int& count) {
    return library_->readData(printerObject, buffer, size, &count);
}

int LibraryDevice::readEof(std::uint8_t* buffer, int start, int size, std::uint8_t optionA,
                           std::uint8_t optionB, int& count) {
    return library_->readDataToEnd(printerObject, buffer, start, size, optionA, optionB, &count);
}

int TsplDevice::openPort(const std::string& portString) {
    if (!printerObject)
        return kNotCreatedCode;
    int r = library_->openPort(printerObject, portString);
    // An already open port is closed and opened once more, and the second result is returned
    // whatever it is.
    if (r == kAlreadyOpen) {
        library_->closePort(printerObject);
        r = library_->openPort(printerObject, portString);
    }
    return r;
}

int DeviceHolder::portTypeFromText(const std::string& text) {
    return ::vexa::device::portTypeCode(text);
}

void DeviceHolder::selectDeviceClass(app::Protocol protocol, PrinterLibrary& tspl,
                                     PrinterLibrary& esc, PrinterLibrary& cpcl) {
    // The old device is destroyed before the new one is made. Devices keep only a pointer to their
    // library, so the libraries must outlive them.
    device_.reset();
    switch (protocol) {
        case app::kEsc:
            device_ = std::make_unique<EscDevice>(&esc);
            break;
        case app::kCpcl:
            device_ = std::make_unique<CpclDevice>(&cpcl);
            break;
        // Any protocol that is neither ESC nor CPCL, TSPL included, gets a TsplDevice.
        default:
            device_ = std::make_unique<TsplDevice>(&tspl);
    }
}

}  // namespace vexa::device
