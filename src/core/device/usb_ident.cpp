/*
 * Matches USB vendor/product pairs against one fixed table that links listed printer names to
 * models. From that table the code lists the known vendor ids, gives the models for a pair, and
 * picks out the USB printers present with a port string for each. identifyUsbPrinter searches the
 * device texts for one of the table's two listed names, may replace the model, and records the
 * outcome in that name's result file.
 */
#include "device/usb_ident.h"

#include <algorithm>

#include "app/debug_log.h"
#include "app/fs_utils.h"
#include "app/profile.h"
#include "app/text_utils.h"
#include "catalogue/roles.h"

namespace vexa::device {

namespace {

// A row holds the listed name it applies to, the pair text searched for in device texts, the model
// it stands for, and whether a match replaces the listed name as the model.
struct IdentRow {
    const char* listedName;
    const char* pair;
    const char* model;
    bool replaces;
};

// One pair appears under both listed names with different models, so a lookup by pair alone can
// yield two models. Within one listed name, row order decides which row matches first.
constexpr IdentRow kRows[] = {
    {"Orvix 3", "VID_5E10&PID_0A01", "ZR-B400", true},
    {"Orvix 3", "VID_5E11&PID_0C03", "ZR-B400Q", true},
    {"P47", "VID_5E10&PID_0A01", "P47", false},
    {"P47", "VID_5E11&PID_0B02", "P47C", true},
};

constexpr const char* kSection = "Section_PgmOrCdr__PrtName_UsbVidPidCheck_Res";
constexpr const char* kKeyStr = "Key_PgmOrCdr__PrtName_UsbVidPidCheck_Res__Str";
constexpr const char* kKeyNo = "Key_PgmOrCdr__PrtName_UsbVidPidCheck_Res__No";
constexpr const char* kKeyName = "Key_PgmOrCdr__PrtName_UsbVidPidCheck_Res__PrtName";
constexpr const char* kKeyVpid1 = "Key_PgmOrCdr__PrtName_UsbVidPidCheck_Res__Vpid1";
constexpr const char* kKeyVpid2 = "Key_PgmOrCdr__PrtName_UsbVidPidCheck_Res__Vpid2";
constexpr const char* kKeyTime = "Key_PgmOrCdr__PrtName_UsbVidPidCheck_Res__Time";
// Written as the Str value when no device text matched.
constexpr const char* kNoMatch = "ERROR:PVID does not match this Printer! ";

// A serial number that can stand in a printer-list line as it is.
bool usableSerial(const std::string& serial) {
    // Rejects an empty serial and one with blanks at either end. Every character must then lie
    // strictly between space and DEL and must not be '|'.
    if (serial.empty() || serial != app::trimBlanks(serial))
        return false;
    return std::all_of(serial.begin(), serial.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u < 0x7F && c != '|';
    });
}

}  // namespace

std::vector<std::uint16_t> knownUsbVendorIds() {
    std::vector<std::uint16_t> ids;
    for (const IdentRow& row : kRows) {
        // Each pair text is parsed as a "USB," port string to get its numeric vendor id. A pair
        // that does not parse is skipped, and a repeated id is kept once, in first-seen order.
        const auto target = parsePortString(std::string("USB,") + row.pair);
        if (target && std::find(ids.begin(), ids.end(), target->usb.vendorId) == ids.end())
            ids.push_back(target->usb.vendorId);
    }
    return ids;
}

std::vector<std::string> modelsOfUsbIds(std::uint16_t vendorId, std::uint16_t productId) {
    // usbIdPair builds the same text form the table stores, so equal ids compare equal as strings.
    // A model found in two rows is listed once.
    const std::string pair = usbIdPair(vendorId, productId);
    std::vector<std::string> models;
    for (const IdentRow& row : kRows)
        if (pair == row.pair && std::find(models.begin(), models.end(), row.model) == models.end())
            models.emplace_back(row.model);
    return models;
}

std::vector<UsbPrinterEntry> usbPrinters(const std::vector<UsbDeviceInfo>& devices) {
    const auto known = knownUsbVendorIds();
    std::vector<UsbPrinterEntry> out;
    for (const UsbDeviceInfo& d : devices) {
        // A device from a known vendor is listed even when isUsbPrinter rejects it.
        const bool ours = std::find(known.begin(), known.end(), d.vendorId) != known.end();
        if (!ours && !isUsbPrinter(d))
            continue;
        UsbPrinterEntry e;
        e.device = d;
        for (const std::string& m : modelsOfUsbIds(d.vendorId, d.productId))
            e.models += (e.models.empty() ? "" : " / ") + m;
        out.push_back(std::move(e));
    }
    for (UsbPrinterEntry& e : out) {
        const UsbDeviceInfo& d = e.device;
        auto count = [&](bool withSerial) {
            return std::count_if(devices.begin(), devices.end(), [&](const UsbDeviceInfo& o) {
                return o.vendorId == d.vendorId && o.productId == d.productId &&
                       (!withSerial || o.serial == d.serial);
            });
        };
        // Each count includes d itself, so 1 means d is unique. Example: two printers with equal
        // ids and no usable serial make both counts exceed 1, so each is named by its port path. A
        // lone device is named by its ids, plus its serial when that serial is usable.
        const bool serialNames = usableSerial(d.serial) && count(true) == 1;
        UsbSelector name;
        if (serialNames || count(false) == 1) {
            name.byIds = true;
            name.vendorId = d.vendorId;
            name.productId = d.productId;
            name.serial = serialNames ? d.serial : std::string();
        } else {
            name.portPath = d.portPath;
        }
        e.portString = usbPortString(name);
    }
    return out;
}

std::vector<std::string> listUsbDeviceTexts(UsbBackend& backend, std::string* error) {
    std::vector<UsbDeviceInfo> devices;
    std::string why;
    std::vector<std::string> texts;
    // A failed listing gives an empty list; the reason reaches the caller only when error is not
    // null.
    if (!backend.devices(devices, why)) {
        if (error)
            *error = why;
        return texts;
    }
    for (const auto& d : devices)
        texts.push_back(usbDeviceText(d));
    return texts;
}

UsbIdentification identifyUsbPrinter(app::Context& ctx, const std::string& name,
                                     const std::function<std::vector<std::string>()>& lister) {
    UsbIdentification result;
    result.model = name;
    // For any other name the model stays as given, and no device is listed and no file is written.
    if (name != "Orvix 3" && name != "P47")
        return result;

    const std::filesystem::path file = catalogue::resultFilePath(ctx, name);
    auto write = [&](const char* key, const std::string& value) {
        app::iniWrite(file, kSection, key, value);  // failures are not reported
    };

    bool found = false;
    // A null lister counts as no devices, which leads to the no-match path.
    for (const std::string& text : lister ? lister() : std::vector<std::string>{}) {
        for (const IdentRow& row : kRows) {
            // A substring search, so the pair may stand anywhere in a device text. The first text
            // that matches any row wins.
            if (name != row.listedName || text.find(row.pair) == std::string::npos)
                continue;
            // A non-replacing row still confirms the match and sets vpid, but the listed name
            // stays the model.
            if (row.replaces) {
                result.model = row.model;
                result.replaced = true;
            }
            result.vpid = row.pair;
            std::string str = row.pair;
            // Only this listed name gets the ",PrtName:" suffix in the Str value.
            if (name == "Orvix 3")
                str += std::string(" ,PrtName:") + row.model;
            write(kKeyStr, str);
            write(kKeyNo, "1");
            found = true;
            break;
        }
        if (found)
            break;
    }
    // With no match, the result is unconfirmed and carries the context's text for that key, and
    // the file records kNoMatch with No set to "0".
    if (!found) {
        result.confirmed = false;
        result.message = ctx.text("Lang_All_00210272_11");
        write(kKeyStr, kNoMatch);
        write(kKeyNo, "0");
    }
    // Name, both Vpid keys and Time are written on every run for a listed name, match or not. The
    // Vpid texts are fixed for each name and do not depend on the devices found.
    write(kKeyName, name);
    if (name == "Orvix 3") {
        write(kKeyVpid1, "VID_5E10&PID_0A01 ,PrtName:ZR-B400");
        write(kKeyVpid2, "VID_5E11&PID_0C03 ,PrtName:ZR-B400Q");
    } else {
        write(kKeyVpid1, "VID_5E10&PID_0A01 ,PrtName:P47");
        write(kKeyVpid2, "VID_5E11&PID_0B02 ,PrtName:P47");
    }
    // The time stamp comes from the context's clock.
    write(kKeyTime, app::DebugLog::formatTime(ctx.clock().now(), '-'));
    return result;
}

}  // namespace vexa::device
