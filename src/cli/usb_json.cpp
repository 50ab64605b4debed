/*
 * Writes a USB device's identity into JSON fields, with its two IDs as four-digit upper-case
 * hexadecimal text.
 */
#include "usb_json.h"

#include <cstdio>

namespace vexa::cli {

std::string hex4(std::uint16_t value) {
    // Eight bytes hold the four digits and the terminator; a uint16_t never needs more than four
    // digits.
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

void addUsbIdentity(nlohmann::ordered_json& j, const device::UsbDeviceInfo& d) {
    j["vendor_id"] = hex4(d.vendorId);
    j["product_id"] = hex4(d.productId);
    j["bus_path"] = d.portPath;
    j["manufacturer"] = d.manufacturer;
    j["product"] = d.product;
    j["serial"] = d.serial;
}

}  // namespace vexa::cli
