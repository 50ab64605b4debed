// USB identification: two names of the printer list stand for more than one
// real printer, told apart by their USB vendor/product pair. The devices
// present are listed (libusb), the pair of the name is looked up, and the
// finding is recorded per printer name below the result folder "PgmOrCdr".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/context.h"
#include "device/ports/usb.h"

namespace vexa::device {

struct UsbIdentification {
    std::string model;      // the connected model (the name when not replaced)
    bool replaced = false;  // the model replaces the name
    std::string message;    // empty, or the text of Lang_All_00210272_11
    bool confirmed = true;  // false when a listed name found no pair
    std::string vpid;       // the pair found, empty when none
};

// ---- the USB printers present, for choosing one ----

// The vendor ids of the identification table (the udev rule gives the user
// at the seat access to these devices).
std::vector<std::uint16_t> knownUsbVendorIds();
// The connected models the table gives for an id pair, in table order
// without repeats ("ZR-B400", "P47" for VID_5E10&PID_0A01); empty when unknown.
std::vector<std::string> modelsOfUsbIds(std::uint16_t vendorId, std::uint16_t productId);

struct UsbPrinterEntry {
    UsbDeviceInfo device;
    std::string models;      // modelsOfUsbIds joined by " / "; empty when unknown
    std::string portString;  // the port string that names this printer
};

// The printers among the devices (a printer-class interface, or a vendor id
// of the table), in bus order, each with the port string that names it: the
// ids and the serial number when no other device shows the same three; the
// ids alone when no other device has them; else the socket ("USB,1-4.2").
std::vector<UsbPrinterEntry> usbPrinters(const std::vector<UsbDeviceInfo>& devices);

// The identification texts of the USB devices present (usbDeviceText).
// An empty list when USB cannot be reached (error tells why).
std::vector<std::string> listUsbDeviceTexts(UsbBackend& backend, std::string* error = nullptr);

// Identifies a name ("Orvix 3", "P47"; other names return at once, writing
// nothing) against the device texts given by lister (called only for those
// names), and writes the result file.
UsbIdentification identifyUsbPrinter(app::Context& ctx, const std::string& name,
                                     const std::function<std::vector<std::string>()>& lister);

}  // namespace vexa::device
