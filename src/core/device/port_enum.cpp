/*
 * Lists candidate printer ports. Serial names come from libserialport and are sorted; when listing
 * fails, its last error message is returned instead. Parallel ports are the paths of devices named
 * 'lp' plus digits, found in devRoot and in its usb folder.
 */
#include "device/port_enum.h"
#include "device/ports/lazy_libs.h"

#include <libserialport.h>

#include <algorithm>
#include <filesystem>

namespace vexa::device {

PortList enumerateSerialPorts() {
    PortList out;
    sp_port** ports = nullptr;
    const sp_return rc = lazy::sp_list_ports(&ports);
    if (rc != SP_OK) {
        char* message = lazy::sp_last_error_message();
        out.error = message ? message : "cannot list the serial ports";
        lazy::sp_free_error_message(message);
        return out;
    }
    // The port array ends at a null entry, and it is freed only after every name has been copied.
    for (int i = 0; ports[i]; ++i) {
        if (const char* name = lazy::sp_get_port_name(ports[i]))
            out.names.emplace_back(name);
    }
    lazy::sp_free_port_list(ports);
    std::sort(out.names.begin(), out.names.end());
    return out;
}

PortList enumerateParallelPorts(const std::filesystem::path& devRoot) {
    PortList out;
    namespace fs = std::filesystem;
    auto scan = [&](const fs::path& folder, const std::string& prefix) {
        std::error_code ec;
        // A folder that is missing or unreadable adds nothing and sets no error.
        if (!fs::is_directory(folder, ec))
            return;
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(folder, ec)) {
            const std::string name = e.path().filename().string();
            // 'lp0' and 'lp12' qualify; 'lp' and 'lpx1' do not.
            if (name.rfind(prefix, 0) == 0 && name.size() > prefix.size() &&
                std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                            [](char c) { return c >= '0' && c <= '9'; }))
                found.push_back(e.path().string());
        }
        // Sorting happens within each folder, so devRoot's devices come before the usb folder's;
        // the order is by text, so 'lp10' comes before 'lp2'.
        std::sort(found.begin(), found.end());
        out.names.insert(out.names.end(), found.begin(), found.end());
    };
    scan(devRoot, "lp");
    scan(devRoot / "usb", "lp");
    return out;
}

}  // namespace vexa::device
