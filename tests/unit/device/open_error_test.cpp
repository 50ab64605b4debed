// Why a port did not open: the cause each port records with its failure,
// the printer library and the transport keeping it, and the two-line text
// every window and the command line show.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "app/clock.h"
#include "app/context.h"
#include "app/ui.h"
#include "device/open_error.h"
#include "device/port_session.h"
#include "device/ports/usb.h"
#include "device/printer_library.h"
#include "device/transport.h"
#include "test_support.h"

namespace vexa::device {
namespace {

// A loopback TCP port where nobody listens.
int closedTcpPort() {
    // Binding with the zeroed sin_port lets the kernel pick a free loopback port. getsockname then
    // reads which port it chose. Closing the socket before it ever listens leaves that number with
    // nothing behind it, so a connect to it is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    // sin_port is held in network byte order; ntohs turns it back into the host number that goes
    // into the port string.
    return ntohs(a.sin_port);
}

// Creates a printer in a fresh TSPL library, expects openPort to fail for the given string, and
// returns the failure the library recorded. Each call builds its own library, so no failure
// carries over from an earlier case.
PortFailure openFailureOf(const std::string& portString) {
    PrinterLibrary lib("TSPL");
    PrinterHandle h = nullptr;
    EXPECT_EQ(lib.createPrinter(&h, "WQ330"), kOk);
    const int r = lib.openPort(h, portString);
    // The port string is streamed with the message so a case that opened unexpectedly can be told
    // apart from the others.
    EXPECT_NE(r, kOk) << portString;
    return lib.lastOpenFailure();
}

// Both permission errors share one cause, both no-such-device errors another and both unreachable
// errors a third, while EIO falls to Other. Every mapping must also keep the given location and
// carry non-empty system text.
TEST(OpenFailureTest, TheSystemsErrorsHaveTheirCauses) {
    const struct {
        int err;
        FailureCause cause;
    } cases[] = {
        {EACCES, FailureCause::PermissionDenied},
        {EPERM, FailureCause::PermissionDenied},
        {EBUSY, FailureCause::DeviceBusy},
        {ENOENT, FailureCause::NoSuchDevice},
        {ENXIO, FailureCause::NoSuchDevice},
        {ECONNREFUSED, FailureCause::ConnectionRefused},
        {ETIMEDOUT, FailureCause::ConnectTimedOut},
        {EHOSTUNREACH, FailureCause::HostUnreachable},
        {ENETUNREACH, FailureCause::HostUnreachable},
        {EISDIR, FailureCause::NotAPort},
        {EIO, FailureCause::Other},
    };
    for (const auto& c : cases) {
        // The same location is passed for every errno, so where must never depend on the error.
        const PortFailure f = failureOfErrno(c.err, "/dev/x");
        EXPECT_EQ(f.cause, c.cause) << c.err;
        EXPECT_EQ(f.where, "/dev/x");
        EXPECT_FALSE(f.systemText.empty());
    }
}

TEST(OpenFailureTest, PortsSayWhyTheyDidNotOpen) {
    const int port = closedTcpPort();
    // Nothing listens on the chosen port, so the connect is refused. where carries host and port
    // without the NET, prefix.
    PortFailure f = openFailureOf("NET,127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(f.cause, FailureCause::ConnectionRefused);
    EXPECT_EQ(f.where, "127.0.0.1:" + std::to_string(port));

    // Digits and dots that are no address: no such host, without a lookup.
    f = openFailureOf("NET,300.1.1.1");
    // 300 is outside an octet's 0 to 255 range, so the text cannot be an IPv4 address. It is
    // reported as HostNotFound rather than as a bad port string.
    EXPECT_EQ(f.cause, FailureCause::HostNotFound);
    EXPECT_EQ(f.where, "300.1.1.1");

    f = openFailureOf("/nonexistent/lp9");
    EXPECT_EQ(f.cause, FailureCause::NoSuchDevice);
    EXPECT_EQ(f.where, "/nonexistent/lp9");
    // The baud suffix after the comma is stripped, so where names only the device path.
    f = openFailureOf("/nonexistent/ttyUSB9,BAUDRATE_9600");
    EXPECT_EQ(f.cause, FailureCause::NoSuchDevice);
    EXPECT_EQ(f.where, "/nonexistent/ttyUSB9");

    test::TempDir dir;
    const std::string file = dir.write("notes.txt", "keep me");
    // A regular file exists and opens, yet it is no device, so the cause must be NotAPort rather
    // than NoSuchDevice.
    f = openFailureOf(file);
    EXPECT_EQ(f.cause, FailureCause::NotAPort);
    EXPECT_EQ(f.where, file);

    // An empty host after NET, cannot be parsed, and where keeps the whole string as given.
    f = openFailureOf("NET,");
    EXPECT_EQ(f.cause, FailureCause::BadPortString);
    EXPECT_EQ(f.where, "NET,");
}

// ---- USB over a scripted bus ----

struct Bus : UsbBackend {
    // Every call succeeds except claimInterface, which follows the bus's claimFails switch.
    // Transfers always time out, and lastCause hands back the bus's claimCause so the port can say
    // why a claim failed.
    struct Handle : UsbDeviceHandle {
        explicit Handle(Bus& b) : bus(b) {}
        bool kernelDriverActive(int) override { return false; }
        bool detachKernelDriver(int) override { return true; }
        bool attachKernelDriver(int) override { return true; }
        bool claimInterface(int) override { return !bus.claimFails; }
        void releaseInterface(int) override {}
        bool setAltSetting(int, int) override { return true; }
        IoResult bulkTransfer(std::uint8_t, std::uint8_t*, std::size_t, int) override {
            return {IoStatus::Timeout, 0};
        }
        std::string lastError() const override { return "Resource busy"; }
        FailureCause lastCause() const override { return bus.claimCause; }
        Bus& bus;
    };
    bool devices(std::vector<UsbDeviceInfo>& out, std::string&) override {
        out = list;
        return true;
    }
    // When openCause is set, fails with that cause and the device node of d before any claim is
    // tried. Otherwise it returns a handle bound to this bus.
    std::unique_ptr<UsbDeviceHandle> open(const UsbDeviceInfo& d, PortFailure& failure) override {
        if (openCause != FailureCause::None) {
            failure = {openCause, usbDeviceNode(d), "Access denied (insufficient permissions)"};
            return nullptr;
        }
        return std::make_unique<Handle>(*this);
    }
    std::vector<UsbDeviceInfo> list;
    bool claimFails = false;
    // Defaults to DeviceBusy, so a failed claim reads as busy unless a test changes it.
    FailureCause claimCause = FailureCause::DeviceBusy;
    FailureCause openCause = FailureCause::None;
};

// One printer-class interface with an OUT and an IN endpoint. Bus 1, address 4 gives the node
// /dev/bus/usb/001/004 that where is checked against below.
UsbDeviceInfo printerOnBus() {
    UsbDeviceInfo d;
    d.vendorId = 0x5E10;
    d.productId = 0x0A01;
    d.bus = 1;
    d.address = 4;
    d.portPath = "1-2";
    UsbInterfaceInfo i;
    i.interfaceClass = kUsbPrinterClass;
    i.endpoints = {{0x02, true, 64}, {0x82, true, 64}};
    d.interfaces.push_back(i);
    return d;
}

// One port object is opened four times while the bus changes between tries. An empty bus gives
// NoUsbPrinter, a failed claim DeviceBusy, a refused open PermissionDenied, and a clean open
// leaves the cause None.
TEST(OpenFailureTest, UsbSaysWhetherThePrinterIsMissingHeldOrForbidden) {
    auto bus = std::make_shared<Bus>();
    // The only fallback printer file does not exist, so with an empty bus there is nothing to
    // open.
    auto port = makeUsbPort(bus, {"/nonexistent/lp0"});
    EXPECT_FALSE(port->open());
    EXPECT_EQ(port->failure().cause, FailureCause::NoUsbPrinter);

    bus->list = {printerOnBus()};
    bus->claimFails = true;  // another program (ipp-usb, a spooler) holds it
    EXPECT_FALSE(port->open());
    EXPECT_EQ(port->failure().cause, FailureCause::DeviceBusy);
    EXPECT_EQ(port->failure().where, "/dev/bus/usb/001/004");

    bus->claimFails = false;
    bus->openCause = FailureCause::PermissionDenied;
    EXPECT_FALSE(port->open());
    EXPECT_EQ(port->failure().cause, FailureCause::PermissionDenied);
    EXPECT_EQ(port->failure().where, "/dev/bus/usb/001/004");

    bus->openCause = FailureCause::None;
    EXPECT_TRUE(port->open());
    // A successful open must clear the failure recorded by the attempt before it.
    EXPECT_EQ(port->failure().cause, FailureCause::None);
}

// ---- the text ----

class OpenErrorTextTest : public ::testing::Test {
  protected:
    // Only three texts are given. A cause without its own text, such as DeviceBusy, falls back to
    // the system's words.
    OpenErrorTextTest() : ctx(dir.path(), dir.path(), ui, clock) {
        ctx.texts = {{"_Err_OpenPort", "Failed to open the port"},
                     {"_Err_Cause_Refused", "Connection refused by {0}."},
                     {"_Err_Cause_Other", "{0}: {1}"}};
    }
    test::TempDir dir;
    app::RecordingUi ui;
    app::FakeClock clock;
    app::Context ctx;
};

TEST_F(OpenErrorTextTest, CodeThenCauseOnASecondLine) {
    const PortFailure refused{FailureCause::ConnectionRefused, "192.0.2.50:9100", "refused"};
    // By default the code follows the heading after a colon, and the cause text, with {0} filled
    // from where, goes on a second line.
    EXPECT_EQ(openErrorText(ctx, -4, refused),
              "Failed to open the port:-4\nConnection refused by 192.0.2.50:9100.");
    EXPECT_EQ(openErrorText(ctx, -4, refused, CodePlacement::Before),
              "-4:Failed to open the port\nConnection refused by 192.0.2.50:9100.");
    EXPECT_EQ(openErrorText(ctx, -4, refused, CodePlacement::None),
              "Failed to open the port\nConnection refused by 192.0.2.50:9100.");
    // No cause known (no printer object): the one line as before.
    EXPECT_EQ(openErrorText(ctx, -6, PortFailure{}), "Failed to open the port:-6");
    // For Other, {0} takes where and {1} the system text.
    EXPECT_EQ(openErrorText(ctx, -4, {FailureCause::Other, "/dev/lp0", "Input/output error"}),
              "Failed to open the port:-4\n/dev/lp0: Input/output error");
    // A language file without the cause's line: the system's own words.
    EXPECT_EQ(causeText(ctx, {FailureCause::DeviceBusy, "/dev/usb/lp0", "Device or resource busy"}),
              "/dev/usb/lp0: Device or resource busy");
}

TEST_F(OpenErrorTextTest, TheSessionKeepsTheCauseOfItsOpen) {
    Transport t(ctx);
    ASSERT_EQ(t.createPrinter(LibraryKind::Tspl, "WQ330"), kOk);
    const int port = closedTcpPort();
    {
        // The session opens on construction. The inner block destroys it, closing the port before
        // the printer is destroyed below.
        const PortSession session(t, LibraryKind::Tspl, "NET,127.0.0.1:" + std::to_string(port));
        EXPECT_EQ(session.result(), kOpenFailed);
        EXPECT_EQ(session.openErrorText(),
                  "Failed to open the port:-4\nConnection refused by 127.0.0.1:" +
                      std::to_string(port) + ".");
    }
    // A failure before the port (no printer object) has no cause.
    t.destroyPrinter(LibraryKind::Tspl);
    // No Esc printer was created and the Tspl one has just been destroyed, so the session stops at
    // kNotCreated without reaching a port.
    const PortSession session(t, LibraryKind::Esc, "NET,127.0.0.1:1");
    EXPECT_EQ(session.result(), kNotCreated);
    EXPECT_EQ(session.failure().cause, FailureCause::None);
    // Every cause has its line in the language file.
    for (int c = static_cast<int>(FailureCause::ConnectionRefused);
         c <= static_cast<int>(FailureCause::Other); ++c)
        EXPECT_STRNE(causeKeyOf(static_cast<FailureCause>(c)), "") << c;
}

}  // namespace
}  // namespace vexa::device
