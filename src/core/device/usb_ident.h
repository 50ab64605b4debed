// USB identification: two names of the printer list stand for more than one
// real printer, told apart by their USB vendor/product pair. The devices
// present are listed (libusb), the pair of the name is looked up, and the
// finding is recorded per printer name below the result folder "PgmOrCdr".
#pragma once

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

// The identification texts of the USB devices present (usbDeviceText).
// An empty list when USB cannot be reached (error tells why).
std::vector<std::string> listUsbDeviceTexts(UsbBackend& backend, std::string* error = nullptr);

// Identifies a name ("Orvix 3", "P47"; other names return at once, writing
// nothing) against the device texts given by lister (called only for those
// names), and writes the result file.
UsbIdentification identifyUsbPrinter(app::Context& ctx, const std::string& name,
                                     const std::function<std::vector<std::string>()>& lister);

}  // namespace vexa::device
