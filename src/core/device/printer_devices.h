// The device objects: PrinterDevice records the selected printer's identity and
// offers the port operations as virtual methods; one subclass per library
// family. The holder DeviceHolder owns the current one and replaces it on
// every printer selection. The device functions call the transport's
// procedural sets directly; these methods are equivalent entry points.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/protocol.h"
#include "app/text_utils.h"
#include "device/printer_library.h"

namespace vexa::device {

// A plain record: one byte and two byte strings.
struct DeviceData {
    std::uint8_t value = 0;
    Bytes first;
    Bytes second;
};

class PrinterDevice {
  public:
    explicit PrinterDevice(PrinterLibrary* library, app::Protocol protocol)
        : protocol(protocol), library_(library) {}
    virtual ~PrinterDevice() = default;

    virtual int reserved() { return 0; }                                             // slot 0
    virtual void setPrinterObject(PrinterHandle handle) { printerObject = handle; }  // slot 1
    virtual int closePort() { return 0; }                                            // slot 2
    virtual int openPort(const std::string& /*portString*/) { return 0; }            // slot 3
    virtual int write(const std::uint8_t* /*data*/, int /*count*/) { return 0; }     // slot 4
    virtual int read(std::uint8_t* /*buffer*/, int /*size*/, int& count) {           // slot 5
        count = 0;
        return 0;
    }
    virtual int readEof(std::uint8_t* /*buffer*/, int /*start*/, int /*size*/,  // slot 6
                        std::uint8_t /*optionA*/, std::uint8_t /*optionB*/, int& count) {
        count = 0;
        return 0;
    }

    app::Protocol protocol;  // ESC, TSPL or CPCL
    PrinterHandle printerObject = nullptr;
    std::string modelName;
    std::string sdkModelName;

    // Key/value framing, as the key/value layer sends it.
    static constexpr std::array<std::uint8_t, 7> kKvPrefix = {0x1B, 0x1C, 0x26, 0x20,
                                                              0x56, 0x31, 0x20};
    static constexpr const char* kLineEnd = "\r\n";
    static constexpr const char* kGetKey = "getkey";
    static constexpr const char* kSetKey = "setkey";
    // Key identifiers of the framed key requests, in declaration order.
    static constexpr std::array<std::uint16_t, 33> kKeyIds = {
        0x68, 0x69, 0x6A, 0x6B, 0x73, 0x74, 0x76, 0x77,  0x78,  0x79,  0x79,
        0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x80, 0x81, 0x82,  0x85,  0x8A,  0xCA,
        0xCE, 0xCB, 0xCF, 0xD0, 0xD7, 0xE6, 0xEA, 0x12D, 0x138, 0x190, 0x191};
    static constexpr const char* kWifiNameKey = "\"wifi_name\"";
    static constexpr std::array<const char*, 6> kCommandNames = {
        "\"reset_printer\"", "\"reset_wifi\"",      "\"bt_para_reset\"",
        "\"reset_bt\"",      "\"save_param_zone\"", "\"unlock_para\""};
    static constexpr std::array<const char*, 3> kCommandWords = {"R-SELFPRINT", "R-REST_WIFI",
                                                                 "R-REST_BT"};
    DeviceData data1;
    DeviceData data2;

  protected:
    PrinterLibrary* library_;
};

// Shared behaviour of the three library families.
class LibraryDevice : public PrinterDevice {
  public:
    using PrinterDevice::PrinterDevice;
    int closePort() override;
    int openPort(const std::string& portString) override;
    int write(const std::uint8_t* data, int count) override;
    int read(std::uint8_t* buffer, int size, int& count) override;
    int readEof(std::uint8_t* buffer, int start, int size, std::uint8_t optionA,
                std::uint8_t optionB, int& count) override;
    static constexpr int kNotCreatedCode = kNotCreated;
};

class TsplDevice final : public LibraryDevice {
  public:
    explicit TsplDevice(PrinterLibrary* library) : LibraryDevice(library, app::kTspl) {}
    // On 5 (already open) the TSPL class closes and opens once more.
    int openPort(const std::string& portString) override;
};

class EscDevice final : public LibraryDevice {
  public:
    explicit EscDevice(PrinterLibrary* library) : LibraryDevice(library, app::kEsc) {}
};

class CpclDevice final : public LibraryDevice {
  public:
    explicit CpclDevice(PrinterLibrary* library) : LibraryDevice(library, app::kCpcl) {}
};

class DeviceHolder {
  public:
    // 1 "USB", 2 "COM", 3 "LPT", 4 "NET", 0 anything else (exact match).
    static int portTypeFromText(const std::string& text);
    // Frees the current device object and creates the class for the
    // protocol: ESC for 0, CPCL for 3, TSPL for every other value.
    void selectDeviceClass(app::Protocol protocol, PrinterLibrary& tspl, PrinterLibrary& esc,
                           PrinterLibrary& cpcl);

    int portTypeCode = 1;
    std::string portType;
    std::string portString = "USB";
    PrinterDevice* device() const { return device_.get(); }

  private:
    std::unique_ptr<PrinterDevice> device_;
};

}  // namespace vexa::device
