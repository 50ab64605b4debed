// The fields that name a USB device in the JSON answers of `usb` and
// `diagnose`.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "device/ports/usb.h"

namespace vexa::cli {

// "04B8": four upper-case hexadecimal digits.
std::string hex4(std::uint16_t value);

// Adds vendor_id, product_id, bus_path, manufacturer, product and serial.
void addUsbIdentity(nlohmann::ordered_json& j, const device::UsbDeviceInfo& d);

}  // namespace vexa::cli
