// USB access behind a small interface: the libusb implementation serves the
// program, tests script their own devices. UsbPort and the device texts used
// by the USB identification are built on it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/ports/port.h"

namespace vexa::device {

inline constexpr std::uint8_t kUsbPrinterClass = 7;

struct UsbEndpointInfo {
    std::uint8_t address = 0;  // bit 7 set: IN
    bool bulk = false;
    std::uint16_t maxPacket = 64;
    bool in() const { return (address & 0x80) != 0; }
};

struct UsbInterfaceInfo {
    int number = 0;
    int altSetting = 0;
    std::uint8_t interfaceClass = 0;
    std::vector<UsbEndpointInfo> endpoints;
};

struct UsbDeviceInfo {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    int bus = 0;
    int address = 0;                            // device address on its bus (0: unknown)
    std::string portPath;                       // "1-4.2"
    std::string manufacturer, product, serial;  // empty when not readable
    std::vector<UsbInterfaceInfo> interfaces;   // of the active configuration
};

class UsbDeviceHandle {
  public:
    virtual ~UsbDeviceHandle() = default;
    virtual bool kernelDriverActive(int iface) = 0;
    virtual bool detachKernelDriver(int iface) = 0;
    virtual bool attachKernelDriver(int iface) = 0;
    virtual bool claimInterface(int iface) = 0;
    virtual void releaseInterface(int iface) = 0;
    virtual bool setAltSetting(int iface, int alt) = 0;
    // One bulk transfer; Timeout when nothing moved in time.
    virtual IoResult bulkTransfer(std::uint8_t endpoint, std::uint8_t* data, std::size_t length,
                                  int timeoutMs) = 0;
    virtual std::string lastError() const = 0;
    // Why the last call failed (permission, busy …); Other when not known.
    virtual FailureCause lastCause() const { return FailureCause::Other; }
};

class UsbBackend {
  public:
    virtual ~UsbBackend() = default;
    // Every device present, in the bus's enumeration order; false when USB
    // cannot be reached at all.
    virtual bool devices(std::vector<UsbDeviceInfo>& out, std::string& error) = 0;
    // Null with the reason (systemText in words, and its cause) when the
    // device cannot be opened.
    virtual std::unique_ptr<UsbDeviceHandle> open(const UsbDeviceInfo& device,
                                                  PortFailure& failure) = 0;
};

// Where a USB device is, for messages: its device node
// ("/dev/bus/usb/001/004") when its address is known, else "USB 1-4.2".
std::string usbDeviceNode(const UsbDeviceInfo& device);

std::unique_ptr<UsbBackend> makeLibusbBackend();

// The identification text of a device in the form other tools show:
// "USB\VID_5E10&PID_0A01\<bus>-<port path>" and, when known, " <maker> <product>".
std::string usbDeviceText(const UsbDeviceInfo& device);

// USB port over a backend: the first printer-class interface of the first
// device that has one; the kernel driver is detached while open and attached
// again at close. When no such interface can be claimed, the first of the
// given fallback devices (normally /dev/usb/lp0 … lp15) that opens is used.
std::unique_ptr<Port> makeUsbPort(std::shared_ptr<UsbBackend> backend,
                                  std::vector<std::string> fallbackDevices);
std::vector<std::string> usbPrinterDeviceFiles();

}  // namespace vexa::device
