/*
 * Provides libusb-backed USB discovery and the USB printer port. LibusbBackend lists devices by
 * reading their descriptors, interfaces and string texts, with sysfs filling in texts it could not
 * read, and later reopens a listed device by its ids and port path. LibusbHandle wraps one opened
 * device and keeps the shared libusb context alive. UsbPort::open first claims a printer interface
 * through the backend; if that fails it opens a kernel printer file instead, and from then on
 * write and read go through bulk transfers or through that descriptor. Bulk waits are cut into 100
 * ms slices while a stop flag is set, and bulk replies are buffered between reads.
 */
#include <libusb.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "device/ports/fd_io.h"
#include "device/ports/lazy_libs.h"
#include "device/ports/ports.h"
#include "device/ports/usb.h"

namespace vexa::device {

namespace {

// ---- libusb backend -------------------------------------------------------

class LibusbContext {
  public:
    // A failed libusb_init leaves ok_ false, and the destructor then skips libusb_exit.
    LibusbContext() { ok_ = lazy::libusb_init(&ctx_) == 0; }
    ~LibusbContext() {
        if (ok_)
            lazy::libusb_exit(ctx_);
    }
    // Copying is forbidden: each copy's destructor would exit the same context.
    LibusbContext(const LibusbContext&) = delete;
    LibusbContext& operator=(const LibusbContext&) = delete;
    bool ok() const { return ok_; }
    libusb_context* get() const { return ctx_; }

  private:
    libusb_context* ctx_ = nullptr;
    bool ok_ = false;
};

// Casts back to libusb_error, so the negative code returned by any libusb call can be passed in.
std::string usbError(int code) {
    return lazy::libusb_strerror(static_cast<libusb_error>(code));
}

// NO_DEVICE and NOT_FOUND both become NoUsbPrinter; every other code, 0 included, becomes Other.
FailureCause usbCause(int code) {
    switch (code) {
        case LIBUSB_ERROR_ACCESS:
            return FailureCause::PermissionDenied;
        case LIBUSB_ERROR_BUSY:
            return FailureCause::DeviceBusy;
        case LIBUSB_ERROR_NO_DEVICE:
        case LIBUSB_ERROR_NOT_FOUND:
            return FailureCause::NoUsbPrinter;
        default:
            return FailureCause::Other;
    }
}

// Builds "bus-port.port…": bus 1 with port numbers 4 and 2 gives "1-4.2". A root hub, or a failed
// lookup returning a negative count, gives only the bus number, such as "1". At most 8 port levels
// are read.
std::string portPathOf(libusb_device* dev) {
    std::uint8_t numbers[8];
    const int n = lazy::libusb_get_port_numbers(dev, numbers, sizeof numbers);
    std::string path = std::to_string(lazy::libusb_get_bus_number(dev));
    for (int i = 0; i < n; ++i)
        path += (i == 0 ? "-" : ".") + std::to_string(numbers[i]);
    return path;
}

// Index 0 means the device has no such text, so nothing is requested; a failed or empty read also
// gives "". The text is at most 256 bytes.
std::string stringDescriptor(libusb_device_handle* h, std::uint8_t index) {
    if (!h || index == 0)
        return {};
    unsigned char buf[256];
    const int n = lazy::libusb_get_string_descriptor_ascii(h, index, buf, sizeof buf);
    return n > 0 ? std::string(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n))
                 : std::string();
}

// When the device descriptor cannot be read, info keeps its defaults (zero ids, empty port path),
// and devices() still lists it. Each alternate setting becomes its own UsbInterfaceInfo, so one
// interface number can appear several times.
void describe(libusb_device* dev, UsbDeviceInfo& info) {
    libusb_device_descriptor dd{};
    if (lazy::libusb_get_device_descriptor(dev, &dd) != 0)
        return;
    info.vendorId = dd.idVendor;
    info.productId = dd.idProduct;
    info.bus = lazy::libusb_get_bus_number(dev);
    info.address = lazy::libusb_get_device_address(dev);
    info.portPath = portPathOf(dev);
    libusb_config_descriptor* cfg = nullptr;
    if (lazy::libusb_get_active_config_descriptor(dev, &cfg) == 0 && cfg) {
        for (int i = 0; i < cfg->bNumInterfaces; ++i) {
            const libusb_interface& itf = cfg->interface[i];
            for (int a = 0; a < itf.num_altsetting; ++a) {
                const libusb_interface_descriptor& d = itf.altsetting[a];
                UsbInterfaceInfo ii;
                ii.number = d.bInterfaceNumber;
                ii.altSetting = d.bAlternateSetting;
                ii.interfaceClass = d.bInterfaceClass;
                for (int e = 0; e < d.bNumEndpoints; ++e) {
                    const libusb_endpoint_descriptor& ed = d.endpoint[e];
                    // Stores the endpoint address (bit 7 marks IN), whether its transfer type is
                    // bulk, and its maximum packet size.
                    ii.endpoints.push_back(
                        {ed.bEndpointAddress,
                         (ed.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) == LIBUSB_TRANSFER_TYPE_BULK,
                         ed.wMaxPacketSize});
                }
                info.interfaces.push_back(std::move(ii));
            }
        }
        lazy::libusb_free_config_descriptor(cfg);
    }
    // The device is opened only to read its three texts and is closed right away; a failed open
    // leaves them empty and allTexts false.
    libusb_device_handle* h = nullptr;
    bool allTexts = false;
    if (lazy::libusb_open(dev, &h) == 0) {
        info.manufacturer = stringDescriptor(h, dd.iManufacturer);
        info.product = stringDescriptor(h, dd.iProduct);
        info.serial = stringDescriptor(h, dd.iSerialNumber);
        lazy::libusb_close(h);
        // A text the device does not have (index 0) is no text missing.
        allTexts = (dd.iManufacturer == 0 || !info.manufacturer.empty()) &&
                   (dd.iProduct == 0 || !info.product.empty()) &&
                   (dd.iSerialNumber == 0 || !info.serial.empty());
    }
    // Without access to the device (or while another program holds it) the
    // kernel still tells its texts; a listing that read them all needs no
    // file reads (it runs on every USB open).
    if (!allTexts)
        fillUsbStringsFromSysfs(info);
}

// Destroys h_ in the destructor body before the members, so ctx_ releases the context only after
// libusb_close has run, even when the backend has already dropped its own reference.
class LibusbHandle final : public UsbDeviceHandle {
  public:
    LibusbHandle(std::shared_ptr<LibusbContext> ctx, libusb_device_handle* h)
        : ctx_(std::move(ctx)), h_(h) {}
    ~LibusbHandle() override { lazy::libusb_close(h_); }

    // libusb answers 1 for an active driver, 0 for none and a negative code on error; both 0 and
    // an error read as not active.
    bool kernelDriverActive(int iface) override {
        return lazy::libusb_kernel_driver_active(h_, iface) == 1;
    }
    bool detachKernelDriver(int iface) override {
        return check(lazy::libusb_detach_kernel_driver(h_, iface));
    }
    bool attachKernelDriver(int iface) override {
        return check(lazy::libusb_attach_kernel_driver(h_, iface));
    }
    bool claimInterface(int iface) override {
        return check(lazy::libusb_claim_interface(h_, iface));
    }
    void releaseInterface(int iface) override { lazy::libusb_release_interface(h_, iface); }
    bool setAltSetting(int iface, int alt) override {
        return check(lazy::libusb_set_interface_alt_setting(h_, iface, alt));
    }
    // libusb treats a timeout of 0 as waiting forever, so zero or negative timeoutMs becomes 1 ms.
    // A timeout that still moved bytes counts as Ok with the partial count, and NO_DEVICE or PIPE
    // become Disconnected.
    IoResult bulkTransfer(std::uint8_t endpoint, std::uint8_t* data, std::size_t length,
                          int timeoutMs) override {
        int done = 0;
        const int r =
            lazy::libusb_bulk_transfer(h_, endpoint, data, static_cast<int>(length), &done,
                                       static_cast<unsigned>(timeoutMs > 0 ? timeoutMs : 1));
        const auto count = static_cast<std::size_t>(done < 0 ? 0 : done);
        if (r == 0)
            return {IoStatus::Ok, count};
        if (r == LIBUSB_ERROR_TIMEOUT)
            return {count > 0 ? IoStatus::Ok : IoStatus::Timeout, count};
        error_ = usbError(r);
        if (r == LIBUSB_ERROR_NO_DEVICE || r == LIBUSB_ERROR_PIPE)
            return {IoStatus::Disconnected, count};
        return {IoStatus::Error, count};
    }
    std::string lastError() const override { return error_; }
    FailureCause lastCause() const override { return usbCause(code_); }

  private:
    // Only calls routed through check set code_, so lastCause() describes the last failed detach,
    // attach, claim or alternate-setting call, not a transfer.
    bool check(int r) {
        if (r == 0)
            return true;
        error_ = usbError(r);
        code_ = r;
        return false;
    }
    std::shared_ptr<LibusbContext> ctx_;
    libusb_device_handle* h_;
    std::string error_;
    int code_ = 0;
};

// The context is created on first use, and after a failed init it is tried again on the next call.
class LibusbBackend final : public UsbBackend {
  public:
    // Lists every device on the bus, printers or not. Each describe() may open the device and read
    // sysfs, and unref 1 drops the list's device references.
    bool devices(std::vector<UsbDeviceInfo>& out, std::string& error) override {
        out.clear();
        if (!context(error))
            return false;
        libusb_device** list = nullptr;
        const ssize_t n = lazy::libusb_get_device_list(ctx_->get(), &list);
        if (n < 0) {
            error = usbError(static_cast<int>(n));
            return false;
        }
        for (ssize_t i = 0; i < n; ++i) {
            UsbDeviceInfo info;
            describe(list[i], info);
            out.push_back(std::move(info));
        }
        lazy::libusb_free_device_list(list, 1);
        return true;
    }

    // UsbDeviceInfo holds no libusb pointer, so the device is found again by vendor id, product id
    // and port path. A match that fails to open records its cause and the search goes on. When
    // nothing matches, failure is NoUsbPrinter "device gone". failure is also overwritten on
    // success, so it means something only when the result is null.
    std::unique_ptr<UsbDeviceHandle> open(const UsbDeviceInfo& want,
                                          PortFailure& failure) override {
        failure = {FailureCause::Other, usbDeviceNode(want), {}};
        if (!context(failure.systemText))
            return nullptr;
        libusb_device** list = nullptr;
        const ssize_t n = lazy::libusb_get_device_list(ctx_->get(), &list);
        if (n < 0) {
            failure.systemText = usbError(static_cast<int>(n));
            return nullptr;
        }
        std::unique_ptr<UsbDeviceHandle> result;
        failure = {FailureCause::NoUsbPrinter, usbDeviceNode(want), "device gone"};
        for (ssize_t i = 0; i < n && !result; ++i) {
            libusb_device_descriptor dd{};
            if (lazy::libusb_get_device_descriptor(list[i], &dd) != 0)
                continue;
            if (dd.idVendor != want.vendorId || dd.idProduct != want.productId ||
                portPathOf(list[i]) != want.portPath)
                continue;
            libusb_device_handle* h = nullptr;
            const int r = lazy::libusb_open(list[i], &h);
            if (r != 0) {
                failure = {usbCause(r), usbDeviceNode(want), usbError(r)};
                continue;
            }
            result = std::make_unique<LibusbHandle>(ctx_, h);
        }
        lazy::libusb_free_device_list(list, 1);
        return result;
    }

  private:
    // On a failed init the context is dropped so a later call retries libusb_init; the caller gets
    // a fixed message, not libusb's code.
    bool context(std::string& error) {
        if (!ctx_)
            ctx_ = std::make_shared<LibusbContext>();
        if (!ctx_->ok()) {
            error = "USB is not available";
            ctx_.reset();
            return false;
        }
        return true;
    }
    std::shared_ptr<LibusbContext> ctx_;
};

// ---- the USB port ----------------------------------------------------------

class UsbPort final : public Port {
  public:
    // fallback lists the printer files to try when libusb cannot be used; identify tells which
    // device is behind such a file.
    UsbPort(std::shared_ptr<UsbBackend> backend, std::vector<std::string> fallback,
            UsbSelector selector, PrinterFileIdentity identify)
        : backend_(std::move(backend)),
          fallback_(std::move(fallback)),
          selector_(std::move(selector)),
          identify_(std::move(identify)) {}
    // The qualified call runs this class's close(), which releases the USB interface and the
    // descriptor.
    ~UsbPort() override { UsbPort::close(); }

    // Tries libusb first, then each fallback file in order. When everything fails, the reported
    // failure is chosen by rank: a libusb failure other than no-printer (busy, permission) first,
    // then the first fallback file that exists but would not open, then the plain not-found
    // message built from the selector.
    bool open() override {
        close();
        failure_ = {};
        PortFailure why;
        if (openLibusb(why))
            return true;
        // A printer device file that is there but cannot be opened tells more
        // than one that is missing.
        PortFailure fileWhy;
        for (const auto& dev : fallback_) {
            // A named printer only through its own printer file.
            if (!selector_.any()) {
                // Without an identify function, or when it cannot tell the device, the file is
                // skipped for a named printer.
                const auto id = identify_ ? identify_(dev) : std::nullopt;
                if (!id || !usbDeviceMatches(*id, selector_))
                    continue;
            }
            bool readable = true;
            std::string err;
            PortFailure f;
            // openCharDevice fills fd_ itself, and readable reports whether the file could be
            // opened for reading; when it could not, read() answers Timeout.
            if (detail::openCharDevice(dev, fd_, readable, err, f)) {
                fdReadable_ = readable;
                return true;
            }
            // Keeps only the first failure that is not a missing file, so one inaccessible lp file
            // outranks fifteen absent ones.
            if (f.cause != FailureCause::NoSuchDevice && fileWhy.cause == FailureCause::None)
                fileWhy = f;
        }
        // A printer that libusb found but could not take is the one to tell about.
        if (why.cause != FailureCause::None && why.cause != FailureCause::NoUsbPrinter)
            setFailure(why, why.systemText);
        else if (fileWhy.cause != FailureCause::None)
            setFailure(fileWhy, fileWhy.where + ": " + fileWhy.systemText);
        else
            setFailure({FailureCause::NoUsbPrinter, "USB", notFound()}, notFound());
        return false;
    }

    // Releases the interface, and re-attaches the kernel driver only when open() detached it. On
    // an already closed port it only resets state, and unread bulk bytes in pending_ are dropped.
    void close() override {
        if (handle_) {
            handle_->releaseInterface(iface_);
            if (detached_)
                handle_->attachKernelDriver(iface_);
            handle_.reset();
        }
        detached_ = false;
        pending_.clear();
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    // At most one of the two is set, because open() closes first and returns as soon as one way
    // succeeds.
    bool isOpen() const override { return handle_ != nullptr || fd_ >= 0; }

    // With a printer file, writes go through fdWriteAll. Over libusb, bulk transfers repeat
    // against one deadline for the whole call until every byte is sent.
    IoResult write(const std::uint8_t* data, std::size_t count, int timeoutMs) override {
        if (fd_ >= 0)
            return detail::fdWriteAll(fd_, data, count, timeoutMs, false, stop_);
        if (!handle_)
            return {IoStatus::Error, 0};
        // Copies the bytes on each call because bulkTransfer takes a non-const pointer.
        std::vector<std::uint8_t> copy(data, data + count);  // libusb wants a mutable buffer
        std::size_t done = 0;
        const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
        while (done < count) {
            const IoResult r =
                handle_->bulkTransfer(outEp_, copy.data() + done, count - done, sliceMs(deadline));
            done += r.count;
            // A slice that moved nothing is retried while time is left and no stop is set; with a
            // stop flag each slice lasts at most 100 ms.
            if (r.status == IoStatus::Timeout && r.count == 0 && !stopped() && msLeft(deadline) > 0)
                continue;  // a slice ended, the wait did not
            // On an error or disconnect the caller learns how many bytes got through before it.
            if (r.status != IoStatus::Ok && r.status != IoStatus::Timeout) {
                lastError_ = handle_->lastError();
                return {r.status, done};
            }
            // A transfer that moved nothing once time ran out or a stop came ends the write as
            // Timeout, with the bytes sent so far.
            if (r.count == 0)
                return {IoStatus::Timeout, done};
        }
        return {IoStatus::Ok, done};
    }

    // A zero-size read is Ok at once. A printer file opened without read access always times out.
    // Over libusb, bytes come from pending_, which is refilled by one bulk transfer only when it
    // is empty.
    IoResult read(std::uint8_t* buffer, std::size_t size, int timeoutMs) override {
        if (size == 0)
            return {IoStatus::Ok, 0};
        if (fd_ >= 0) {
            if (!fdReadable_)
                return {IoStatus::Timeout, 0};
            return detail::fdRead(fd_, buffer, size, timeoutMs, false, nullptr, stop_);
        }
        if (!handle_)
            return {IoStatus::Error, 0};
        // The chunk is the largest whole number of packets within 4096 bytes, and at least one
        // packet: 64-byte packets give 4096, 1000-byte packets give 4000, 5000-byte packets give
        // 5000. inPacket_ is never 0, so the division is sound.
        if (pending_.empty()) {
            if (inEp_ == 0)
                return {IoStatus::Timeout, 0};  // a printer without a back channel
            // Whole packets only: a shorter buffer could overflow on the device's last packet.
            std::vector<std::uint8_t> chunk(
                std::max<std::size_t>(inPacket_, 4096 / inPacket_ * inPacket_));
            const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
            IoResult r;
            // Uses the same slicing as write(), so a stop ends the wait within about 100 ms.
            do {
                r = handle_->bulkTransfer(inEp_, chunk.data(), chunk.size(), sliceMs(deadline));
            } while (r.status == IoStatus::Timeout && r.count == 0 && !stopped() &&
                     msLeft(deadline) > 0);
            // A failure that moved nothing is returned as it is; the handle's error text is kept
            // for errors, not for timeouts.
            if (r.status != IoStatus::Ok && r.count == 0) {
                if (r.status != IoStatus::Timeout)
                    lastError_ = handle_->lastError();
                return r;
            }
            // Bytes from a transfer that ended in an error but moved some are still kept and
            // handed out.
            pending_.assign(chunk.begin(), chunk.begin() + static_cast<long>(r.count));
            // An Ok transfer of zero bytes is reported as Timeout, since Ok means bytes moved.
            if (pending_.empty())
                return {IoStatus::Timeout, 0};
        }
        // The surplus waits for the next call: a 100-byte reply read with size 30 gives 30 now and
        // 70 over later reads.
        const std::size_t n = std::min(size, pending_.size());
        std::memcpy(buffer, pending_.data(), n);
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(n));
        return {IoStatus::Ok, n};
    }

  private:
    using SteadyClock = std::chrono::steady_clock;
    // Clamps a passed deadline to 0.
    static int msLeft(SteadyClock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    bool stopped() const { return stop_ && stop_->load(); }
    // The wait of one transfer: the time left, in slices of 100 ms while a
    // stop may come (libusb has no other way to end a waiting transfer).
    int sliceMs(SteadyClock::time_point deadline) const {
        // With a stop flag and 250 ms left this gives 100, and without one 250. It is never below
        // 1, which bulkTransfer also enforces.
        const int left = msLeft(deadline);
        return stop_ ? std::max(1, std::min(left, 100)) : std::max(1, left);
    }

    // The not-found message names the selector, for example "no USB printer at 1-4.2 found".
    std::string notFound() const {
        return selector_.any() ? "no USB printer found"
                               : "no USB printer " + describeUsbSelector(selector_) + " found";
    }

    // With no backend, or a listing failure without text, why stays None, and open() then reports
    // from the fallback files.
    bool openLibusb(PortFailure& why) {
        std::vector<UsbDeviceInfo> devices;
        std::string error;
        if (!backend_ || !backend_->devices(devices, error)) {
            if (!error.empty())
                why = {FailureCause::Other, "USB", error};
            return false;
        }
        // Devices are scanned in listing order and interfaces in descriptor order; only
        // printer-class interfaces are considered.
        for (const auto& dev : devices) {
            if (!usbDeviceMatches(dev, selector_))
                continue;
            for (const auto& itf : dev.interfaces) {
                if (itf.interfaceClass != kUsbPrinterClass)
                    continue;
                std::uint8_t out = 0, in = 0;
                std::uint16_t inPacket = 64;
                for (const auto& ep : itf.endpoints) {
                    if (!ep.bulk)
                        continue;
                    // Takes the first bulk IN and the first bulk OUT endpoint. The packet size
                    // comes from the IN endpoint, and a size of 0 becomes 64.
                    if (ep.in() && in == 0) {
                        in = ep.address;
                        inPacket = ep.maxPacket ? ep.maxPacket : 64;
                    } else if (!ep.in() && out == 0) {
                        out = ep.address;
                    }
                }
                // An interface without a bulk OUT endpoint is passed over. A missing IN endpoint
                // is allowed: inEp_ stays 0 and reads then time out.
                if (out == 0)
                    continue;
                // The first printer-class interface decides: several printers
                // on the bus give the first one.
                return claim(dev, itf, out, in, inPacket, why);
            }
        }
        why = {FailureCause::NoUsbPrinter, "USB", notFound()};
        return false;
    }

    // The interface could not be taken: another driver or program holds it,
    // or the user may not change it.
    static PortFailure claimFailure(const UsbDeviceInfo& dev, const UsbDeviceHandle& h) {
        // Any cause other than permission denied, including Other, is reported as busy.
        FailureCause cause = h.lastCause();
        if (cause != FailureCause::PermissionDenied)
            cause = FailureCause::DeviceBusy;
        return {cause, usbDeviceNode(dev), "USB printer busy: " + h.lastError()};
    }

    // Steps: open the device, detach an active kernel driver, claim the interface, select a
    // nonzero alternate setting. why carries the backend's reason when the open itself fails.
    bool claim(const UsbDeviceInfo& dev, const UsbInterfaceInfo& itf, std::uint8_t out,
               std::uint8_t in, std::uint16_t inPacket, PortFailure& why) {
        auto h = backend_->open(dev, why);
        if (!h)
            return false;
        bool detached = false;
        // A driver that cannot be detached blocks the claim, so the failure is reported at once.
        if (h->kernelDriverActive(itf.number)) {
            if (!h->detachKernelDriver(itf.number)) {
                why = claimFailure(dev, *h);
                return false;
            }
            detached = true;
        }
        if (!h->claimInterface(itf.number)) {
            why = claimFailure(dev, *h);
            // Gives the interface back to the kernel driver when the claim fails after a detach,
            // so a failed open leaves the device as it was.
            if (detached)
                h->attachKernelDriver(itf.number);
            return false;
        }
        // The result of setAltSetting does not stop the open.
        if (itf.altSetting != 0)
            h->setAltSetting(itf.number, itf.altSetting);
        // Port state is set only after every step succeeded; on any earlier return, h's destructor
        // closes the device and the port stays closed.
        handle_ = std::move(h);
        iface_ = itf.number;
        detached_ = detached;
        outEp_ = out;
        inEp_ = in;
        inPacket_ = inPacket;
        return true;
    }

    std::shared_ptr<UsbBackend> backend_;
    std::vector<std::string> fallback_;
    UsbSelector selector_;
    PrinterFileIdentity identify_;
    std::unique_ptr<UsbDeviceHandle> handle_;
    int iface_ = 0;
    // True only while this port detached the kernel driver, so close() re-attaches only what it
    // took.
    bool detached_ = false;
    // An inEp_ of 0 means the interface has no back channel.
    std::uint8_t outEp_ = 0, inEp_ = 0;
    std::size_t inPacket_ = 64;
    // Bytes of the last bulk reply not yet passed to read().
    std::vector<std::uint8_t> pending_;
    // Descriptor of the opened fallback printer file, -1 when libusb is in use or the port is
    // closed.
    int fd_ = -1;
    bool fdReadable_ = true;
};

}  // namespace

std::unique_ptr<UsbBackend> makeLibusbBackend() {
    return std::make_unique<LibusbBackend>();
}

// Bus 1, address 4 gives "/dev/bus/usb/001/004"; with an unknown address (0) the result is "USB
// 1-4.2".
std::string usbDeviceNode(const UsbDeviceInfo& device) {
    if (device.bus > 0 && device.address > 0) {
        char node[40];
        std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", device.bus, device.address);
        return node;
    }
    return "USB " + device.portPath;
}

// The port path follows the id pair after a backslash; maker and product are appended, each only
// when non-empty.
std::string usbDeviceText(const UsbDeviceInfo& device) {
    std::string text =
        "USB\\" + usbIdPair(device.vendorId, device.productId) + "\\" + device.portPath;
    if (!device.manufacturer.empty())
        text += " " + device.manufacturer;
    if (!device.product.empty())
        text += " " + device.product;
    return text;
}

// Checks every listed interface entry, alternate settings included.
bool isUsbPrinter(const UsbDeviceInfo& device) {
    return std::any_of(
        device.interfaces.begin(), device.interfaces.end(),
        [](const UsbInterfaceInfo& i) { return i.interfaceClass == kUsbPrinterClass; });
}

// Ids are compared only when byIds is set, the serial only together with ids and when non-empty,
// and the port path only when non-empty. A default selector therefore matches every device, and
// ids with serial "42" reject a device whose serial is empty.
bool usbDeviceMatches(const UsbDeviceInfo& device, const UsbSelector& usb) {
    if (usb.byIds && (device.vendorId != usb.vendorId || device.productId != usb.productId))
        return false;
    if (usb.byIds && !usb.serial.empty() && device.serial != usb.serial)
        return false;
    return usb.portPath.empty() || device.portPath == usb.portPath;
}

// Ids, with the serial when one is given, win over a port path; a selector naming neither gives
// "".
std::string describeUsbSelector(const UsbSelector& usb) {
    if (usb.byIds) {
        const std::string ids = usbIdPair(usb.vendorId, usb.productId);
        return usb.serial.empty() ? ids : ids + " with serial number " + usb.serial;
    }
    return usb.portPath.empty() ? std::string() : "at " + usb.portPath;
}

std::unique_ptr<Port> makeUsbPort(std::shared_ptr<UsbBackend> backend,
                                  std::vector<std::string> fallbackDevices, UsbSelector selector,
                                  PrinterFileIdentity identify) {
    return std::make_unique<UsbPort>(std::move(backend), std::move(fallbackDevices),
                                     std::move(selector), std::move(identify));
}

// Always the sixteen names lp0 to lp15, whether or not the files exist.
std::vector<std::string> usbPrinterDeviceFiles() {
    std::vector<std::string> files;
    for (int i = 0; i < 16; ++i)
        files.push_back("/dev/usb/lp" + std::to_string(i));
    return files;
}

namespace detail {
// Uses the libusb backend, the sixteen kernel printer files and the sysfs lookup as identify, with
// the selector taken from the port string.
std::unique_ptr<Port> makeUsbPort(const PortSpec& target) {
    return device::makeUsbPort(
        std::shared_ptr<UsbBackend>(makeLibusbBackend()), usbPrinterDeviceFiles(), target.usb,
        [](const std::string& file) { return usbDeviceOfPrinterFile(file); });
}
}  // namespace detail

}  // namespace vexa::device
