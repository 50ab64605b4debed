// What the kernel tells of USB devices in sysfs. Every file read here is
// readable by any user, so the program can name a printer, its serial number
// and its driver even when it may not open the device.
#include <algorithm>
#include <filesystem>

#include "app/fs_utils.h"
#include "app/numbers.h"
#include "app/text_utils.h"
#include "device/ports/usb.h"

namespace vexa::device {

namespace fs = std::filesystem;

namespace {

// Reads one sysfs attribute and strips its line end. A file that cannot be read gives an empty
// string, so a missing attribute and an empty one look the same to callers.
std::string attribute(const fs::path& dir, const char* name) {
    std::string text;
    if (!app::readWholeFile(dir / name, text))
        return {};
    // Strips every trailing newline and carriage return, so "04b8\n" becomes "04b8" before it is
    // parsed or compared.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// An unreadable attribute reaches the hex parser as an empty string.
std::optional<std::uint16_t> hexAttribute(const fs::path& dir, const char* name) {
    return app::parseHex16(attribute(dir, name));
}

fs::path devicesDir(const fs::path& sysfsRoot) {
    return sysfsRoot / "bus" / "usb" / "devices";
}

}  // namespace

// A port path with a dash, such as "1-4.2", is already the sysfs directory name. Otherwise the
// root hub entry is used: bus 3 gives "usb3".
std::string usbSysfsName(const UsbDeviceInfo& device) {
    if (device.portPath.find('-') != std::string::npos)
        return device.portPath;
    return "usb" + std::to_string(device.bus);
}

// Fills only the strings the listing left empty. It does nothing when all three are set, when the
// directory is gone, or when its vendor and product IDs differ.
void fillUsbStringsFromSysfs(UsbDeviceInfo& device, const fs::path& sysfsRoot) {
    if (!device.manufacturer.empty() && !device.product.empty() && !device.serial.empty())
        return;
    const fs::path dir = devicesDir(sysfsRoot) / usbSysfsName(device);
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return;
    // Only when sysfs shows the same device (the bus may have changed since the listing).
    if (hexAttribute(dir, "idVendor") != device.vendorId ||
        hexAttribute(dir, "idProduct") != device.productId)
        return;
    // Pairs each field with its attribute name so one loop reads just the empty fields and keeps
    // values already known.
    for (auto [field, name] :
         {std::pair{&device.manufacturer, "manufacturer"}, std::pair{&device.product, "product"},
          std::pair{&device.serial, "serial"}})
        if (field->empty())
            *field = attribute(dir, name);
}

// Maps the interface number to the bound driver's name, such as "1-4:1.0" to key 0. If the
// directory cannot be listed, the error code is set and the map stays empty.
std::map<int, std::string> usbInterfaceDrivers(const UsbDeviceInfo& device,
                                               const fs::path& sysfsRoot) {
    std::map<int, std::string> drivers;
    // The colon keeps "1-4" from matching a child device's interfaces, such as "1-4.2:1.0".
    const std::string prefix = usbSysfsName(device) + ":";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(devicesDir(sysfsRoot), ec)) {
        const std::string name = entry.path().filename().string();
        // A reverse search anchored at position 0 is a starts-with test.
        if (name.rfind(prefix, 0) != 0)
            continue;
        // "<device>:<configuration>.<interface>"
        const auto dot = name.rfind('.');
        const auto number =
            dot == std::string::npos ? std::nullopt : app::parseDecimal(name.substr(dot + 1));
        if (!number)
            continue;
        std::error_code linkError;
        // An interface with no driver link fails here and is left out of the map.
        const fs::path driver = fs::read_symlink(entry.path() / "driver", linkError);
        if (!linkError)
            drivers[static_cast<int>(*number)] = driver.filename().string();
    }
    return drivers;
}

// Turns a printer device file such as "/dev/usb/lp0" into the USB device behind it. It returns
// nothing on an empty file name, an unresolvable link or unreadable IDs.
std::optional<UsbDeviceInfo> usbDeviceOfPrinterFile(const std::string& file,
                                                    const fs::path& sysfsRoot) {
    const std::string lp = fs::path(file).filename().string();
    if (lp.empty())
        return std::nullopt;
    std::error_code ec;
    // /sys/class/usbmisc/lpN/device is the printer interface; its parent the device.
    const fs::path itf = fs::canonical(sysfsRoot / "class" / "usbmisc" / lp / "device", ec);
    if (ec)
        return std::nullopt;
    const fs::path dir = itf.parent_path();
    const auto vendor = hexAttribute(dir, "idVendor");
    const auto product = hexAttribute(dir, "idProduct");
    if (!vendor || !product)
        return std::nullopt;
    UsbDeviceInfo info;
    info.vendorId = *vendor;
    info.productId = *product;
    info.portPath = dir.filename().string();
    // The bus keeps its default when busnum is missing or not decimal.
    if (const auto bus = app::parseDecimal(attribute(dir, "busnum")))
        info.bus = static_cast<int>(*bus);
    info.manufacturer = attribute(dir, "manufacturer");
    info.product = attribute(dir, "product");
    info.serial = attribute(dir, "serial");
    return info;
}

}  // namespace vexa::device
