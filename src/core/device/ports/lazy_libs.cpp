// libusb-1.0 and libserialport are loaded when a USB or serial port is first
// used, not when a program starts. Linked in the ordinary way they (and the
// libudev that libusb needs) are mapped and relocated on every start, which
// costs a command line run on a network printer about as much as all of its
// own work. The forwarders below live in namespace vexa::device::lazy: they
// keep the libraries' function names (so the libraries' manuals describe
// them) but are symbols of their own, so a program that also links the real
// library cannot collide with them. Each forwards to the library once it is
// loaded. When a library cannot be loaded they fail the way the library
// reports an unsupported operation, and its error text says which file is
// missing.
#include <dlfcn.h>
#include <libserialport.h>
#include <libusb.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "device/ports/lazy_libs.h"

namespace {

struct LazyLibrary {
    explicit LazyLibrary(const char* file) {
        handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = ::dlerror();
            error = why ? why : std::string(file) + ": cannot be loaded";
        }
    }
    void* handle = nullptr;
    std::string error;
};

const LazyLibrary& usbLibrary() {
    static const LazyLibrary lib("libusb-1.0.so.0");
    return lib;
}

const LazyLibrary& serialLibrary() {
    static const LazyLibrary lib("libserialport.so.0");
    return lib;
}

template <typename F>
F* symbolOf(const LazyLibrary& lib, const char* name) {
    return lib.handle ? reinterpret_cast<F*>(::dlsym(lib.handle, name)) : nullptr;
}

}  // namespace

// Each forwarder looks its target up once; `fail` is what the call answers
// when the library or the function is missing.
#define VEXA_FORWARD(lib, ret, name, params, args, fail)                      \
    ret name params {                                                         \
        static auto* const target = symbolOf<decltype(::name)>(lib(), #name); \
        if (!target)                                                          \
            return fail;                                                      \
        return target args;                                                   \
    }
#define VEXA_FORWARD_VOID(lib, name, params, args)                            \
    void name params {                                                        \
        static auto* const target = symbolOf<decltype(::name)>(lib(), #name); \
        if (target)                                                           \
            target args;                                                      \
    }

namespace vexa::device::lazy {

// ---- libusb-1.0 -----------------------------------------------------------

#define USB_FORWARD(ret, name, params, args) \
    VEXA_FORWARD(usbLibrary, ret, name, params, args, LIBUSB_ERROR_NOT_SUPPORTED)

USB_FORWARD(int, libusb_init, (libusb_context * *ctx), (ctx))
VEXA_FORWARD_VOID(usbLibrary, libusb_exit, (libusb_context * ctx), (ctx))
USB_FORWARD(ssize_t, libusb_get_device_list, (libusb_context * ctx, libusb_device*** list),
            (ctx, list))
VEXA_FORWARD_VOID(usbLibrary, libusb_free_device_list, (libusb_device * *list, int unref),
                  (list, unref))
USB_FORWARD(int, libusb_get_device_descriptor,
            (libusb_device * dev, struct libusb_device_descriptor* desc), (dev, desc))
USB_FORWARD(int, libusb_get_active_config_descriptor,
            (libusb_device * dev, struct libusb_config_descriptor** config), (dev, config))
VEXA_FORWARD_VOID(usbLibrary, libusb_free_config_descriptor,
                  (struct libusb_config_descriptor * config), (config))
VEXA_FORWARD(usbLibrary, uint8_t, libusb_get_bus_number, (libusb_device * dev), (dev), 0)
VEXA_FORWARD(usbLibrary, uint8_t, libusb_get_device_address, (libusb_device * dev), (dev), 0)
USB_FORWARD(int, libusb_get_port_numbers, (libusb_device * dev, uint8_t* numbers, int length),
            (dev, numbers, length))
USB_FORWARD(int, libusb_open, (libusb_device * dev, libusb_device_handle** handle), (dev, handle))
VEXA_FORWARD_VOID(usbLibrary, libusb_close, (libusb_device_handle * handle), (handle))
USB_FORWARD(int, libusb_claim_interface, (libusb_device_handle * handle, int iface),
            (handle, iface))
USB_FORWARD(int, libusb_release_interface, (libusb_device_handle * handle, int iface),
            (handle, iface))
USB_FORWARD(int, libusb_set_interface_alt_setting,
            (libusb_device_handle * handle, int iface, int alt), (handle, iface, alt))
USB_FORWARD(int, libusb_kernel_driver_active, (libusb_device_handle * handle, int iface),
            (handle, iface))
USB_FORWARD(int, libusb_detach_kernel_driver, (libusb_device_handle * handle, int iface),
            (handle, iface))
USB_FORWARD(int, libusb_attach_kernel_driver, (libusb_device_handle * handle, int iface),
            (handle, iface))
USB_FORWARD(int, libusb_bulk_transfer,
            (libusb_device_handle * handle, unsigned char endpoint, unsigned char* data, int length,
             int* transferred, unsigned int timeout),
            (handle, endpoint, data, length, transferred, timeout))
USB_FORWARD(int, libusb_get_string_descriptor_ascii,
            (libusb_device_handle * handle, uint8_t index, unsigned char* data, int length),
            (handle, index, data, length))
VEXA_FORWARD(usbLibrary, const char*, libusb_strerror, (int code), (code),
             usbLibrary().error.c_str())

// ---- libserialport --------------------------------------------------------

#define SP_FORWARD(name, params, args) \
    VEXA_FORWARD(serialLibrary, enum sp_return, name, params, args, SP_ERR_SUPP)

SP_FORWARD(sp_list_ports, (struct sp_port * **list), (list))
VEXA_FORWARD_VOID(serialLibrary, sp_free_port_list, (struct sp_port * *list), (list))
VEXA_FORWARD(serialLibrary, char*, sp_get_port_name, (const struct sp_port* port), (port), nullptr)
SP_FORWARD(sp_get_port_by_name, (const char* name, struct sp_port** port), (name, port))
VEXA_FORWARD_VOID(serialLibrary, sp_free_port, (struct sp_port * port), (port))
SP_FORWARD(sp_open, (struct sp_port * port, enum sp_mode mode), (port, mode))
SP_FORWARD(sp_close, (struct sp_port * port), (port))
SP_FORWARD(sp_get_port_handle, (const struct sp_port* port, void* handle), (port, handle))
SP_FORWARD(sp_set_baudrate, (struct sp_port * port, int baud), (port, baud))
SP_FORWARD(sp_set_bits, (struct sp_port * port, int bits), (port, bits))
SP_FORWARD(sp_set_parity, (struct sp_port * port, enum sp_parity parity), (port, parity))
SP_FORWARD(sp_set_stopbits, (struct sp_port * port, int stopbits), (port, stopbits))
SP_FORWARD(sp_set_flowcontrol, (struct sp_port * port, enum sp_flowcontrol flow), (port, flow))
// The system's error number behind the last SP_ERR_FAIL (0 without the library).
VEXA_FORWARD(serialLibrary, int, sp_last_error_code, (void), (), 0)

// The message is the library's own; without the library it names the file
// that could not be loaded. Both are released with sp_free_error_message.
char* sp_last_error_message(void) {
    static auto* const target =
        symbolOf<decltype(::sp_last_error_message)>(serialLibrary(), "sp_last_error_message");
    if (target)
        return target();
    return ::strdup(serialLibrary().error.empty() ? "serial port library unavailable"
                                                  : serialLibrary().error.c_str());
}

void sp_free_error_message(char* message) {
    static auto* const target =
        symbolOf<decltype(::sp_free_error_message)>(serialLibrary(), "sp_free_error_message");
    if (target)
        target(message);
    else
        std::free(message);
}

}  // namespace vexa::device::lazy
