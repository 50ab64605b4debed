// Port strings, the real ports' reply rule over TCP and a pseudo-terminal,
// the USB port over a scripted USB bus, and the USB identification.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>

#include "app/context.h"
#include "app/fs_utils.h"
#include "app/profile.h"
#include "app/serial_speeds.h"
#include "catalogue/roles.h"
#include "device/port_string.h"
#include "device/ports/port.h"
#include "device/ports/usb.h"
#include "device/printer_library.h"
#include "device/usb_ident.h"
#include "test_support.h"

namespace vexa::device {
namespace {

using ByteVec = std::vector<std::uint8_t>;

// The TCP port reads 9100 whenever none is given, even for USB and serial strings. COM3 maps to
// /dev/ttyS2 and LPT1 to /dev/lp0, so COM and LPT numbers count from one while device numbers
// count from zero.
TEST(PortStringTest, Meanings) {
    struct Case {
        const char* text;
        bool ok;
        PortKind kind;
        const char* device;
        int baud;
        const char* host;
        int port;
    };
    // NET,fe80::1 has several colons and no brackets, so the whole text is the host and the port
    // stays 9100. With brackets, the number after ]: is the port.
    const Case cases[] = {
        {"USB", true, PortKind::Usb, "", 0, "", 9100},
        {"NET,192.168.1.100", true, PortKind::Net, "", 0, "192.168.1.100", 9100},
        {"NET,printer.local:9101", true, PortKind::Net, "", 0, "printer.local", 9101},
        {"NET,[::1]:6000", true, PortKind::Net, "", 0, "::1", 6000},
        {"NET,fe80::1", true, PortKind::Net, "", 0, "fe80::1", 9100},
        {"/dev/ttyUSB0,BAUDRATE_115200", true, PortKind::Serial, "/dev/ttyUSB0", 115200, "", 9100},
        {"COM3,BAUDRATE_9600", true, PortKind::Serial, "/dev/ttyS2", 9600, "", 9100},
        {"LPT1", true, PortKind::Parallel, "/dev/lp0", 0, "", 9100},
        {"/dev/usb/lp1", true, PortKind::Parallel, "/dev/usb/lp1", 0, "", 9100},
        {"", false, PortKind::Usb, "", 0, "", 0},
        {"NET,", false, PortKind::Net, "", 0, "", 0},
        {"NET,host:", false, PortKind::Net, "", 0, "", 0},
        {"NET,host:70000", false, PortKind::Net, "", 0, "", 0},
        {"COM1,BAUDRATE_fast", false, PortKind::Serial, "", 0, "", 0},
        {",BAUDRATE_9600", false, PortKind::Serial, "", 0, "", 0},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto target = parsePortString(c.text, &error);
        // ASSERT leaves the whole test on a mismatch, so no field below is read from an empty
        // optional.
        ASSERT_EQ(target.has_value(), c.ok) << c.text << " " << error;
        if (!c.ok) {
            // A rejected string must always come with a message, as the error text is what a user
            // sees.
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(target->kind, c.kind) << c.text;
        EXPECT_EQ(target->device, c.device) << c.text;
        EXPECT_EQ(target->baud, c.baud) << c.text;
        EXPECT_EQ(target->host, c.host) << c.text;
        EXPECT_EQ(target->tcpPort, c.port) << c.text;
    }
    // A COM type decides even over a USB string. With no type, the string's own device-and-baud
    // form decides. A NET type stays non-serial even though its host text starts with COM.
    EXPECT_TRUE(isSerialPort("COM", "USB"));
    EXPECT_TRUE(isSerialPort("", "/dev/ttyACM0,BAUDRATE_9600"));
    EXPECT_FALSE(isSerialPort("NET", "NET,COM-server"));
}

// A USB port string may name one of several printers of a kind.
TEST(PortStringTest, UsbDevices) {
    struct Case {
        const char* text;
        bool ok;
        // Fields after ok have defaults, so the failing cases give only the text and false.
        bool byIds = false;
        std::uint16_t vid = 0, pid = 0;
        const char* serial = "";
        const char* path = "";
        const char* normal = "";  // usbPortString of the meaning
    };
    // VID and PID take four hex digits each in either case. A trailing serial is trimmed of outer
    // spaces, may hold commas, and must not be empty. A socket path needs a non-zero bus and at
    // most seven dot-separated ports of 1 to 255, with no leading zero or sign: 1-256, 1-01, 0-1
    // and eight levels all fail.
    const Case cases[] = {
        {"USB", true, false, 0, 0, "", "", "USB"},
        {"usb", true, false, 0, 0, "", "", "USB"},
        {"USB,VID_5E10&PID_0A01", true, true, 0x5E10, 0x0A01, "", "", "USB,VID_5E10&PID_0A01"},
        {"usb,vid_5e10&pid_0a01,AB12", true, true, 0x5E10, 0x0A01, "AB12", "",
         "USB,VID_5E10&PID_0A01,AB12"},
        {"USB,VID_5E11&PID_0C03, serial, with commas ", true, true, 0x5E11, 0x0C03,
         "serial, with commas", "", "USB,VID_5E11&PID_0C03,serial, with commas"},
        {"USB,1-4.2", true, false, 0, 0, "", "1-4.2", "USB,1-4.2"},
        {"USB,3-1.2.3.4.5.6.7", true, false, 0, 0, "", "3-1.2.3.4.5.6.7", "USB,3-1.2.3.4.5.6.7"},
        {"USB,", false},
        {"USB,VID_5E10", false},
        {"USB,VID_5E1&PID_0A01", false},
        {"USB,VID_5E10&PID_0A0G", false},
        {"USB,VID_5E10&PID_0A01,", false},
        {"USB,VID_5E10&PID_0A01X", false},
        {"USB,1", false},
        {"USB,1-", false},
        {"USB,0-1", false},
        {"USB,1-01", false},
        {"USB,1-256", false},
        {"USB,1-1.2.3.4.5.6.7.8", false},
        {"USB,1-+2", false},
        {"USB,lp0", false},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto target = parsePortString(c.text, &error);
        ASSERT_EQ(target.has_value(), c.ok) << c.text << " " << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(target->kind, PortKind::Usb) << c.text;
        EXPECT_EQ(target->usb.byIds, c.byIds) << c.text;
        EXPECT_EQ(target->usb.vendorId, c.vid) << c.text;
        EXPECT_EQ(target->usb.productId, c.pid) << c.text;
        EXPECT_EQ(target->usb.serial, c.serial) << c.text;
        EXPECT_EQ(target->usb.portPath, c.path) << c.text;
        // usbPortString writes the canonical form back, with uppercase prefix and hex digits and a
        // trimmed serial. So usb,vid_5e10&pid_0a01,AB12 round-trips to the uppercase string.
        EXPECT_EQ(usbPortString(target->usb), c.normal) << c.text;
        // Every accepted USB form, lowercase included, counts as the USB type.
        EXPECT_EQ(portTypeOfString(c.text), "USB") << c.text;
    }
    // The dialog's choice and the command line's argument.
    PortChoice usb{"USB", "", "", ""};
    // The dialog's device text is appended after USB, and it is validated. A bare VID without its
    // PID is therefore BadPort, not a string that would later fail to open.
    usb.usbDevice = "VID_5E10&PID_0A01,AB12";
    EXPECT_EQ(buildPortString(usb).portString, "USB,VID_5E10&PID_0A01,AB12");
    usb.usbDevice = "VID_5E10";
    EXPECT_EQ(buildPortString(usb).error, PortChoiceError::BadPort);
    // The command line may give a full USB string, a bare socket path or just USB. Each builds the
    // same port string the dialog would.
    EXPECT_EQ(buildPortString(portChoiceOf("USB", "USB,1-4.2")).portString, "USB,1-4.2");
    EXPECT_EQ(buildPortString(portChoiceOf("USB", "1-4.2")).portString, "USB,1-4.2");
    EXPECT_EQ(buildPortString(portChoiceOf("USB", "USB")).portString, "USB");
}

// The printer dialog and "vexa-cli printers add" build a row's port string
// with one rule.
TEST(PortStringTest, BuiltFromTheDialogsControlsOrTheCommandLine) {
    // A trailing colon on COM3: or LPT1: is dropped, a /dev path is kept as typed, an IPv6 host
    // keeps its brackets, and TCP ports 0 and 70000 are both out of range.
    const struct {
        PortChoice choice;
        PortChoiceError error;
        const char* port;
    } cases[] = {
        {{"USB", "", "", ""}, PortChoiceError::None, "USB"},
        {{"COM", "COM3:", "9600", ""}, PortChoiceError::None, "COM3,BAUDRATE_9600"},
        {{"COM", "/dev/ttyUSB0", "115200", ""},
         PortChoiceError::None,
         "/dev/ttyUSB0,BAUDRATE_115200"},
        {{"LPT", "LPT1:", "", ""}, PortChoiceError::None, "LPT1"},
        {{"NET", "", "", "192.168.1.7:9101"}, PortChoiceError::None, "NET,192.168.1.7:9101"},
        {{"NET", "", "", "[fe80::1]:9100"}, PortChoiceError::None, "NET,[fe80::1]:9100"},
        {{"NET", "", "", "printer.local"}, PortChoiceError::None, "NET,printer.local"},
        {{"NET", "", "", "10.0.0.1:70000"}, PortChoiceError::BadPort, "NET,10.0.0.1:70000"},
        {{"NET", "", "", "10.0.0.1:0"}, PortChoiceError::BadPort, "NET,10.0.0.1:0"},
        {{"NET", "", "", "  "}, PortChoiceError::MissingPort, "NET,  "},
        {{"COM", "/dev/ttyS0", "fast", ""}, PortChoiceError::BadPort, "/dev/ttyS0,BAUDRATE_fast"},
        {{"COM", ":", "9600", ""}, PortChoiceError::MissingPort, ",BAUDRATE_9600"},
        {{"SPP", "x", "", ""}, PortChoiceError::UnknownType, ""},
    };
    // The string is checked even on error. BadPort and MissingPort still carry the string that was
    // built, ",BAUDRATE_9600" for a bare colon. Only UnknownType leaves it empty.
    for (const auto& c : cases) {
        const BuiltPort b = buildPortString(c.choice);
        EXPECT_EQ(b.error, c.error) << c.port;
        EXPECT_EQ(b.portString, c.port);
    }
    // The command line's argument as the dialog's controls.
    EXPECT_EQ(buildPortString(portChoiceOf("NET", "NET,10.0.0.9")).portString, "NET,10.0.0.9");
    EXPECT_EQ(buildPortString(portChoiceOf("NET", "10.0.0.9")).portString, "NET,10.0.0.9");
    // With no baud given for COM, the string takes BAUDRATE_115200.
    EXPECT_EQ(buildPortString(portChoiceOf("COM", "COM3:")).portString, "COM3,BAUDRATE_115200");
    EXPECT_EQ(buildPortString(portChoiceOf("COM", "/dev/ttyACM0,BAUDRATE_9600")).portString,
              "/dev/ttyACM0,BAUDRATE_9600");
    // A /dev path given for LPT is kept without any suffix.
    EXPECT_EQ(buildPortString(portChoiceOf("LPT", "/dev/lp0")).portString, "/dev/lp0");
}

// A one-client TCP printer: answers each request with the scripted bytes.
class TinyTcpPrinter {
  public:
    // Listens on a kernel-chosen loopback port with a backlog of one, then a thread accepts one
    // client. For each scripted reply in turn, it waits for one read of up to 256 bytes before
    // writing that reply. An empty reply writes nothing, so the client's next read meets silence.
    explicit TinyTcpPrinter(std::vector<ByteVec> replies, bool hangUpAfter = false) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 1);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        thread_ = std::thread([this, replies, hangUpAfter] {
            const int c = ::accept(listen_, nullptr, nullptr);
            std::uint8_t buf[256];
            for (const auto& r : replies) {
                // A read of zero or less means the client closed or failed, and the remaining
                // replies are dropped.
                if (::read(c, buf, sizeof buf) <= 0)
                    break;
                if (!r.empty())
                    (void)!::write(c, r.data(), r.size());
            }
            // Without hangUpAfter, the thread blocks in one more read until the client closes,
            // keeping the connection open after the last reply. With it, the socket closes at once
            // and the client sees a hang-up.
            if (!hangUpAfter)
                (void)!::read(c, buf, sizeof buf);  // until the client closes
            ::close(c);
        });
    }
    // The thread uses listen_, so it is joined before listen_ is closed. The join blocks until
    // some client has connected, so every instance needs one connection.
    ~TinyTcpPrinter() {
        thread_.join();
        ::close(listen_);
    }
    // Set in host byte order before the thread starts, so a test may read it right after
    // construction.
    int port = 0;

  private:
    int listen_ = -1;
    std::thread thread_;
};

// Three exchanges run in turn: a three-byte reply, then silence, then one byte followed by a
// hang-up. replyWaitMs of 200 bounds how long a read waits for a reply to start.
TEST(TcpLibraryTest, ReadReturnsShortRepliesAndReportsSilenceAndHangUp) {
    TinyTcpPrinter printer({{0x41, 0x42, 0x43}, {}, {0x01}}, true);
    PrinterLibrary lib("TSPL");
    LibraryTiming timing;
    timing.replyWaitMs = 200;
    lib.setTiming(timing);
    std::vector<std::string> trace;
    lib.setTrace([&](const std::string& l) { trace.push_back(l); });
    PrinterHandle h = nullptr;
    ASSERT_EQ(lib.createPrinter(&h, "WQ330"), kOk);
    const std::string port = "NET,127.0.0.1:" + std::to_string(printer.port);
    // lastError is streamed so a failed connect shows its reason.
    ASSERT_EQ(lib.openPort(h, port), kOk) << lib.lastError();
    // An open handle is not reopened; the second open returns kAlreadyOpen and the first
    // connection stays in use.
    EXPECT_EQ(lib.openPort(h, port), kAlreadyOpen);

    std::uint8_t q = 0x10, buf[64];
    int count = -1;
    ASSERT_EQ(lib.writeData(h, &q, 1), kOk);
    EXPECT_EQ(lib.readData(h, buf, sizeof buf, &count), kOk);  // 3 of 64: ends on the gap
    EXPECT_EQ(ByteVec(buf, buf + count), (ByteVec{0x41, 0x42, 0x43}));

    ASSERT_EQ(lib.writeData(h, &q, 1), kOk);
    // The second scripted reply is empty, so after 200 ms the read gives kTimeout with count zero.
    EXPECT_EQ(lib.readData(h, buf, sizeof buf, &count), kTimeout);
    EXPECT_EQ(count, 0);

    ASSERT_EQ(lib.writeData(h, &q, 1), kOk);
    // The byte is checked at buf[2], so reading starts at offset 2 of buf. count reports only the
    // bytes read, here 1.
    EXPECT_EQ(lib.readDataToEnd(h, buf, 2, 10, &count), kOk);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(buf[2], 0x01);
    // The printer closed its side after the third reply, so the next read reports kDisconnected
    // rather than a timeout.
    EXPECT_EQ(lib.readData(h, buf, 1, &count), kDisconnected);

    EXPECT_EQ(lib.destroyPrinter(&h), kOk);
    // destroyPrinter nulls the caller's handle, and a call on that null handle returns
    // kNotCreated.
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(lib.readData(h, buf, 1, &count), kNotCreated);
    // The first write is traced with library name, port string and hex bytes after >, and the
    // reply after <. trace[3] is the timeout line that follows the second write at trace[2].
    ASSERT_GE(trace.size(), 4u);
    EXPECT_NE(trace[0].find("TSPL " + port + " > 10"), std::string::npos) << trace[0];
    EXPECT_NE(trace[1].find("< 41 42 43"), std::string::npos) << trace[1];
    EXPECT_NE(trace[3].find("nothing within 200 ms"), std::string::npos) << trace[3];
}

// The kernel's arrival stamp tells how long a reply has been waiting, so a
// read after the caller's pause need not sit out the reply gap again.
TEST(TcpLibraryTest, PortKnowsHowLongTheNewestBytesHaveWaited) {
    // The kernel turns arrival stamps on a little after the first socket
    // asks for them, so the first exchange may come without one; a few
    // exchanges on the open connection give it the time.
    TinyTcpPrinter printer({{0x41, 0x42}, {0x43, 0x44}, {0x45, 0x46}, {0x47, 0x48}});
    const auto target = parsePortString("NET,127.0.0.1:" + std::to_string(printer.port));
    ASSERT_TRUE(target);
    auto port = makePort(*target);
    ASSERT_TRUE(port->open()) << port->lastError();
    // -1 means no stamp: nothing has been read since the open.
    EXPECT_EQ(port->quietForMs(), -1);  // nothing read yet
    int quiet = -1;
    // Runs up to four exchanges until quietForMs gives a stamp. The printer holds exactly four
    // replies, so the loop never asks for a fifth.
    for (int exchange = 0; exchange < 4 && quiet < 0; ++exchange) {
        const std::uint8_t q = 0x10;
        ASSERT_EQ(port->write(&q, 1, 1000).status, IoStatus::Ok);
        // The first byte shows that the reply is there (on a busy machine the
        // printer may take a while); the second is read 30 ms later and
        // carries the same arrival stamp.
        std::uint8_t buf[8];
        ASSERT_EQ(port->read(buf, 1, 1000).status, IoStatus::Ok);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // Reads the one remaining byte of the two-byte reply, so count must be 1.
        const IoResult r = port->read(buf + 1, sizeof buf - 1, 1000);
        ASSERT_EQ(r.status, IoStatus::Ok);
        EXPECT_EQ(r.count, 1u);
        quiet = port->quietForMs();
    }
    // At least 25 of the 30 ms slept must show, leaving room for timer slack.
    EXPECT_GE(quiet, 25);
    port->close();
    // Closing forgets the stamp, back to -1.
    EXPECT_EQ(port->quietForMs(), -1);
}

// A printer that took the connection and then closed it (FIN) or reset it
// (RST): every later write is a failure, never bytes lost in our own
// buffer; what it sent before closing can still be read.
TEST(TcpLibraryTest, WritingToAPrinterThatHasClosedTheConnectionFails) {
    struct Case {
        const char* name;
        bool reset;
        ByteVec sentBeforeClosing;
    } cases[] = {
        {"closed", false, {}}, {"reset", true, {}}, {"closed after a reply", false, {0x41, 0x42}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The listener is built by hand rather than with TinyTcpPrinter because the test itself
        // must accept, read and close the connection at chosen moments.
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(::listen(listener, 1), 0);
        socklen_t len = sizeof a;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);

        PrinterLibrary lib("TSPL");
        PrinterHandle h = nullptr;
        ASSERT_EQ(lib.createPrinter(&h, "WQ330"), kOk);
        ASSERT_EQ(lib.openPort(h, "NET,127.0.0.1:" + std::to_string(ntohs(a.sin_port))), kOk);
        const std::uint8_t q[] = {'S', 'E', 'L', 'F', 'T', 'E', 'S', 'T', '\r', '\n'};
        ASSERT_EQ(lib.writeData(h, q, sizeof q), kOk);  // the printer is still there

        // The library's connect completed through the backlog, so accept returns the waiting
        // connection at once.
        const int c0 = ::accept(listener, nullptr, nullptr);
        ASSERT_GE(c0, 0);
        std::uint8_t buf[64];
        // The whole ten-byte request is read. On Linux, closing a socket with unread data sends
        // RST, which would turn the closed cases into resets.
        ASSERT_EQ(::read(c0, buf, sizeof buf), static_cast<ssize_t>(sizeof q));
        if (!c.sentBeforeClosing.empty()) {
            ASSERT_EQ(::write(c0, c.sentBeforeClosing.data(), c.sentBeforeClosing.size()),
                      static_cast<ssize_t>(c.sentBeforeClosing.size()));
        }
        if (c.reset) {
            // SO_LINGER on with a zero timeout makes close() abort the connection with RST instead
            // of FIN.
            const linger now{1, 0};
            ::setsockopt(c0, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        }
        ::close(c0);
        ::close(listener);
        // On the loopback line the FIN or RST is in before close() returns;
        // a moment more for a busy machine.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

        if (!c.sentBeforeClosing.empty()) {
            int count = 0;
            // Bytes the printer sent before closing are still buffered on our side and read
            // normally.
            EXPECT_EQ(lib.readData(h, buf, 2, &count), kOk);
            EXPECT_EQ(ByteVec(buf, buf + count), c.sentBeforeClosing);
        }
        EXPECT_EQ(lib.writeData(h, q, sizeof q), kDisconnected);
        // lastError tells a reset from an orderly close by naming which one happened.
        EXPECT_NE(lib.lastError().find(c.reset ? "reset" : "closed"), std::string::npos)
            << lib.lastError();
        EXPECT_EQ(lib.writeData(h, q, sizeof q), kDisconnected);  // and stays so
        EXPECT_EQ(lib.destroyPrinter(&h), kOk);
    }
}

TEST(TcpLibraryTest, RefusedConnectionIsAnOpenFailureWithItsReason) {
    int port = 0;
    {
        // With hangUpAfter and no replies, the thread closes the accepted socket right away. The
        // connect below exists only so accept returns and the destructor's join can finish. After
        // the block, listen_ is closed and nothing listens on port.
        TinyTcpPrinter probe({}, true);  // take a free port, then let it go
        port = probe.port;
        const int c = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::close(c);
    }
    PrinterLibrary lib("ESC");
    PrinterHandle h = nullptr;
    ASSERT_EQ(lib.createPrinter(&h, "WQ336"), kOk);
    EXPECT_EQ(lib.openPort(h, "NET,127.0.0.1:" + std::to_string(port)), kOpenFailed);
    EXPECT_NE(lib.lastError().find("refused"), std::string::npos) << lib.lastError();
    // Port 0 is rejected while parsing, so no connect is tried.
    EXPECT_EQ(lib.openPort(h, "NET,host:0"), kBadPortString);
    // A model name of a single space counts as an invalid argument.
    EXPECT_EQ(lib.createPrinter(&h, " "), kInvalidArgument);
}

TEST(ParallelPortTest, ADeviceFileWorksAndARegularFileIsRefused) {
    // A pseudo-terminal slave stands in for the parallel device: what is written to it arrives on
    // the master.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    PrinterLibrary lib("TSPL");
    PrinterHandle h = nullptr;
    ASSERT_EQ(lib.createPrinter(&h, "WQ330"), kOk);
    ASSERT_EQ(lib.openPort(h, slave), kOk) << lib.lastError();
    const std::uint8_t bytes[] = {0x1B, 0x40};
    EXPECT_EQ(lib.writeData(h, bytes, 2), kOk);
    std::uint8_t got[2] = {};
    EXPECT_EQ(::read(master, got, 2), 2);
    lib.closePort(h);
    ::close(master);

    test::TempDir dir;
    const std::string file = dir.write("notes.txt", "keep me");
    // The handle is still valid after closePort, so the same handle can try the regular file. It
    // is refused and its content stays unchanged, so the open neither truncated nor wrote to it.
    EXPECT_EQ(lib.openPort(h, file), kOpenFailed);
    EXPECT_EQ(test::readFile(file), "keep me");
}

TEST(SerialPortTest, APseudoTerminalRunsAtEverySpeedOfTheTableAndRefusesOthers) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    PrinterLibrary lib("TSPL");
    PrinterHandle h = nullptr;
    ASSERT_EQ(lib.createPrinter(&h, "WQ330"), kOk);
    // Each speed of the application's table is opened in turn. The slave is then opened a second
    // time to read its settings apart from the library's descriptor and compare the output speed
    // with the termios constant for that baud.
    for (const int baud : app::serialSpeeds()) {
        const std::string port = slave + ",BAUDRATE_" + std::to_string(baud);
        ASSERT_EQ(lib.openPort(h, port), kOk) << port << ": " << lib.lastError();
        termios tio{};
        const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::tcgetattr(fd, &tio), 0);
        EXPECT_EQ(::cfgetospeed(&tio), app::termiosSpeedOf(baud)) << port;
        ::close(fd);
        // Closed before the next speed, since opening an open handle returns kAlreadyOpen.
        lib.closePort(h);
    }
    // 12345 is not in the table, so the open fails with a message naming the rate.
    EXPECT_EQ(lib.openPort(h, slave + ",BAUDRATE_12345"), kOpenFailed);
    EXPECT_NE(lib.lastError().find("baud rate 12345 is not supported here"), std::string::npos)
        << lib.lastError();
    ::close(master);
}

// ---- USB ----------------------------------------------------------------------

struct FakeUsb : UsbBackend {
    // Each action is logged on the bus, so tests can check the order of detach, claim, transfers,
    // release and attach. Detach and attach flip the bus's driverBound flag.
    struct Handle : UsbDeviceHandle {
        FakeUsb& bus;
        explicit Handle(FakeUsb& b) : bus(b) {}
        bool kernelDriverActive(int) override { return bus.driverBound; }
        bool detachKernelDriver(int i) override {
            bus.log.push_back("detach " + std::to_string(i));
            bus.driverBound = false;
            return true;
        }
        bool attachKernelDriver(int i) override {
            bus.log.push_back("attach " + std::to_string(i));
            bus.driverBound = true;
            return true;
        }
        bool claimInterface(int i) override {
            bus.log.push_back("claim " + std::to_string(i));
            return !bus.claimFails;
        }
        void releaseInterface(int i) override { bus.log.push_back("release " + std::to_string(i)); }
        bool setAltSetting(int, int) override { return true; }
        // Endpoints with bit 0x80 set are IN endpoints, per the USB direction bit. An IN read
        // hands out up to n bytes from the front of bus.in, keeps the rest, and times out on an
        // empty queue. An OUT transfer appends to bus.out and logs its endpoint number.
        IoResult bulkTransfer(std::uint8_t ep, std::uint8_t* data, std::size_t n, int) override {
            if (!(ep & 0x80)) {
                bus.out.insert(bus.out.end(), data, data + n);
                bus.log.push_back("out " + std::to_string(ep));
                return {IoStatus::Ok, n};
            }
            if (bus.in.empty())
                return {IoStatus::Timeout, 0};
            const std::size_t k = std::min(n, bus.in.size());
            std::copy(bus.in.begin(), bus.in.begin() + static_cast<long>(k), data);
            bus.in.erase(bus.in.begin(), bus.in.begin() + static_cast<long>(k));
            return {IoStatus::Ok, k};
        }
        std::string lastError() const override { return "busy"; }
    };
    bool devices(std::vector<UsbDeviceInfo>& out, std::string&) override {
        out = list;
        return true;
    }
    // Records the product id of each device opened, which shows which device the port chose.
    std::unique_ptr<UsbDeviceHandle> open(const UsbDeviceInfo& d, PortFailure&) override {
        opened.push_back(d.productId);
        return std::make_unique<Handle>(*this);
    }
    std::vector<UsbDeviceInfo> list;
    std::vector<std::uint16_t> opened;
    std::vector<std::string> log;
    ByteVec out, in;
    // The kernel driver starts bound, so a port must detach it before a claim.
    bool driverBound = true;
    bool claimFails = false;
};

// Builds a device with one interface of the given class and number, holding one OUT and one IN
// endpoint of 64 bytes. The socket path is always 1-2.
UsbDeviceInfo device(std::uint16_t vid, std::uint16_t pid, std::uint8_t cls, std::uint8_t outEp,
                     std::uint8_t inEp, int iface = 0) {
    UsbDeviceInfo d;
    d.vendorId = vid;
    d.productId = pid;
    d.portPath = "1-2";
    UsbInterfaceInfo i;
    i.number = iface;
    i.interfaceClass = cls;
    i.endpoints = {{outEp, true, 64}, {inEp, true, 64}};
    d.interfaces.push_back(i);
    return d;
}

// The class-3 device comes first and must be passed over. The first class-7 device is the one
// opened, and its interface number 1 is the one detached, claimed and later given back.
TEST(UsbPortTest, FirstPrinterInterfaceIsClaimedWithTheKernelDriverDetachedAndGivenBack) {
    auto bus = std::make_shared<FakeUsb>();
    bus->list = {device(0x046D, 0xC077, 3, 0x01, 0x81),     // a mouse
                 device(0x5E10, 0x0A01, 7, 0x02, 0x82, 1),  // the first printer
                 device(0x5E11, 0x0C03, 7, 0x03, 0x83)};    // a second printer
    auto port = makeUsbPort(bus, {});
    ASSERT_TRUE(port->open()) << port->lastError();
    // Only the first printer was opened; the one after it was never tried.
    EXPECT_EQ(bus->opened, (std::vector<std::uint16_t>{0x0A01}));
    const std::uint8_t req[] = {0x1B, 0x1B, 0x08};
    EXPECT_EQ(port->write(req, 3, 100).status, IoStatus::Ok);
    EXPECT_EQ(bus->out, ByteVec(req, req + 3));
    bus->in = {0x01, 0x02, 0x03};
    std::uint8_t buf[2];
    // The three queued bytes arrive in one transfer. A read of 2 takes two of them, and the port
    // keeps the third for the next read.
    EXPECT_EQ(port->read(buf, 2, 10).count, 2u);
    EXPECT_EQ(port->read(buf, 2, 10).count, 1u) << "the rest of the packet is kept";
    EXPECT_EQ(buf[0], 0x03);
    port->close();
    // OUT endpoint 0x02 is logged as 2. On close, the interface is released before the kernel
    // driver is attached again.
    EXPECT_EQ(bus->log,
              (std::vector<std::string>{"detach 1", "claim 1", "out 2", "release 1", "attach 1"}));
    EXPECT_TRUE(bus->driverBound);
}

TEST(UsbPortTest, PrinterDeviceFileIsUsedWhenTheInterfaceCannotBeClaimed) {
    auto bus = std::make_shared<FakeUsb>();
    bus->list = {device(0x5E10, 0x0A01, 7, 0x02, 0x82)};
    bus->claimFails = true;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ::grantpt(master);
    ::unlockpt(master);
    // The first fallback file does not exist. The second, the pseudo-terminal slave, is used once
    // the claim fails.
    auto port = makeUsbPort(bus, {"/nonexistent/lp0", ::ptsname(master)});
    ASSERT_TRUE(port->open());
    EXPECT_TRUE(bus->driverBound) << "the driver given back after the failed claim";
    const std::uint8_t b = 0x42;
    EXPECT_EQ(port->write(&b, 1, 100).status, IoStatus::Ok);
    std::uint8_t got = 0;
    EXPECT_EQ(::read(master, &got, 1), 1);
    EXPECT_EQ(got, 0x42);
    port->close();
    ::close(master);

    // With no device on the bus and only a missing file, open fails with the plain no-printer
    // message.
    bus->list.clear();
    auto none = makeUsbPort(bus, {"/nonexistent/lp0"});
    EXPECT_FALSE(none->open());
    EXPECT_EQ(none->lastError(), "no USB printer found");
}

// Two printers of one kind, told apart by serial number or by socket.
TEST(UsbPortTest, PortStringChoosesThePrinter) {
    auto bus = std::make_shared<FakeUsb>();
    UsbDeviceInfo first = device(0x5E10, 0x0A01, 7, 0x02, 0x82);
    first.portPath = "1-2";
    first.serial = "AAA";
    UsbDeviceInfo second = device(0x5E10, 0x0A01, 7, 0x03, 0x83);
    second.portPath = "1-3";
    second.serial = "BBB";
    // The class-3 device comes first, so a plain USB string must skip it. Both printers share VID
    // and PID and differ by serial, socket and OUT endpoint.
    bus->list = {device(0x046D, 0xC077, 3, 0x01, 0x81), first, second};
    struct Case {
        const char* port;
        std::uint8_t outEp;  // of the printer that must be claimed; 0: none
        const char* error;
    } cases[] = {
        {"USB", 0x02, ""},
        {"USB,VID_5E10&PID_0A01", 0x02, ""},
        {"USB,VID_5E10&PID_0A01,BBB", 0x03, ""},
        {"USB,1-3", 0x03, ""},
        {"USB,VID_5E10&PID_0A01,CCC", 0,
         "no USB printer VID_5E10&PID_0A01 with serial number CCC found"},
        {"USB,VID_5E11&PID_0A01", 0, "no USB printer VID_5E11&PID_0A01 found"},
        {"USB,1-1", 0, "no USB printer at 1-1 found"},
        {"USB,2-3", 0, "no USB printer at 2-3 found"},
    };
    for (const Case& c : cases) {
        bus->out.clear();
        // Each case gets a fresh port with the USB selector parsed from its string and no fallback
        // files. The printer that was claimed is read from the endpoint of the last logged OUT
        // transfer.
        auto port = makeUsbPort(bus, {}, parsePortString(c.port)->usb);
        ASSERT_EQ(port->open(), c.outEp != 0) << c.port << " " << port->lastError();
        if (c.outEp == 0) {
            // A failed choice names in its message what was asked for: the ids, the ids with
            // serial, or the socket.
            EXPECT_EQ(port->lastError(), c.error) << c.port;
            continue;
        }
        const std::uint8_t b = 0x10;
        EXPECT_EQ(port->write(&b, 1, 100).status, IoStatus::Ok);
        EXPECT_EQ(bus->log.back(), "out " + std::to_string(c.outEp)) << c.port;
    }
}

// A printer that libusb cannot claim is reached through its kernel printer
// file; a named printer only through its own file.
TEST(UsbPortTest, NamedPrinterUsesOnlyItsOwnPrinterFile) {
    auto bus = std::make_shared<FakeUsb>();
    bus->claimFails = true;
    bus->list = {device(0x5E10, 0x0A01, 7, 0x02, 0x82)};
    int masters[2];
    std::string files[2];
    for (int i = 0; i < 2; ++i) {
        masters[i] = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(masters[i], 0);
        ::grantpt(masters[i]);
        ::unlockpt(masters[i]);
        files[i] = ::ptsname(masters[i]);
    }
    // lp "0" is the printer in socket 1-2, lp "1" the one in 1-3 (serial BBB).
    auto identify = [&](const std::string& file) -> std::optional<UsbDeviceInfo> {
        UsbDeviceInfo d = device(0x5E10, 0x0A01, 7, 0x02, 0x82);
        // Any file other than files[0] reports socket 1-3 and serial BBB.
        d.portPath = file == files[0] ? "1-2" : "1-3";
        d.serial = file == files[0] ? "AAA" : "BBB";
        return d;
    };
    // Reads one byte from the given master and is true only when it is the 0x42 written through
    // the port.
    auto written = [&](int master) {
        std::uint8_t got = 0;
        return ::read(master, &got, 1) == 1 && got == 0x42;
    };
    // files[0] comes first in the list, so writing through masters[1] shows the file was chosen by
    // its identity and not by its order. Both the serial form and the socket form must pick it.
    for (const char* port : {"USB,VID_5E10&PID_0A01,BBB", "USB,1-3"}) {
        auto p = makeUsbPort(bus, {files[0], files[1]}, parsePortString(port)->usb, identify);
        ASSERT_TRUE(p->open()) << port;
        const std::uint8_t b = 0x42;
        EXPECT_EQ(p->write(&b, 1, 100).status, IoStatus::Ok);
        EXPECT_TRUE(written(masters[1])) << port;
    }
    // A file whose printer cannot be told is never taken for a named printer.
    auto unknown = makeUsbPort(bus, {files[0]}, parsePortString("USB,1-2")->usb,
                               [](const std::string&) { return std::nullopt; });
    EXPECT_FALSE(unknown->open());
    EXPECT_EQ(unknown->lastError().rfind("USB printer busy", 0), 0u) << unknown->lastError();
    for (int m : masters)
        ::close(m);
}

// Several printers: each gets the port string that names it.
TEST(UsbPrintersTest, EachPrinterGetsTheStringThatNamesIt) {
    auto at = [](std::uint16_t vid, std::uint16_t pid, std::uint8_t cls, const char* path,
                 const char* serial) {
        // Every device here has endpoints 0x01 and 0x81; only ids, class, socket and serial
        // differ.
        UsbDeviceInfo d = device(vid, pid, cls, 0x01, 0x81);
        d.portPath = path;
        d.serial = serial;
        return d;
    };
    const std::vector<UsbDeviceInfo> devices = {
        at(0x046D, 0xC077, 3, "1-1", ""),        // a mouse: not listed
        at(0x5E10, 0x0A01, 7, "1-2", "AAA"),     // two of a kind with serials
        at(0x5E10, 0x0A01, 7, "1-3", "BBB"),     //
        at(0x5E11, 0x0C03, 7, "1-4", ""),        // two of a kind without
        at(0x5E11, 0x0C03, 7, "1-5.1", ""),      //
        at(0x5E11, 0x0B02, 0xFF, "2-1", "X|Y"),  // ours, vendor class, unusable serial
        at(0x04B8, 0x0202, 7, "2-2", "SAME"),    // another maker's printers with
        at(0x04B8, 0x0202, 7, "2-3", "SAME"),    //   one serial for all
    };
    // A pair of one kind whose serials differ gets ids plus serial. A pair without serials, or
    // with one repeated serial, gets the socket path. A lone device whose serial contains | gets
    // the bare ids. models is empty for a vendor outside the known list.
    const auto printers = usbPrinters(devices);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& p : printers)
        got.emplace_back(p.portString, p.models);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"USB,VID_5E10&PID_0A01,AAA", "ZR-B400 / P47"},
        {"USB,VID_5E10&PID_0A01,BBB", "ZR-B400 / P47"},
        {"USB,1-4", "ZR-B400Q"},
        {"USB,1-5.1", "ZR-B400Q"},
        {"USB,VID_5E11&PID_0B02", "P47C"},
        {"USB,2-2", ""},
        {"USB,2-3", ""},
    };
    EXPECT_EQ(got, want);
    // Every string opens the printer it was made for.
    for (const auto& p : printers) {
        const auto target = parsePortString(p.portString);
        ASSERT_TRUE(target) << p.portString;
        // Each string must match exactly one listed device, which is why a repeated serial falls
        // back to the socket path.
        EXPECT_EQ(
            std::count_if(devices.begin(), devices.end(),
                          [&](const UsbDeviceInfo& d) { return usbDeviceMatches(d, target->usb); }),
            1)
            << p.portString;
    }
    // The known vendors come back as a list of their ids.
    EXPECT_EQ(knownUsbVendorIds(), (std::vector<std::uint16_t>{0x5E10, 0x5E11}));
}

// What the kernel shows in sysfs: texts without access to the device, the
// drivers of the interfaces and the device behind /dev/usb/lpN.
TEST(UsbSysfsTest, TextsDriversAndPrinterFiles) {
    namespace fs = std::filesystem;
    // A fake sysfs in a temp folder. The device directory sits under devices/ with symlinks from
    // bus/usb/devices. Interface 1.0 has a driver link to usblp, and class/usbmisc/lp0/device
    // points at that interface.
    test::TempDir sys;
    const std::string dev = "devices/pci0000:00/usb1/1-4/1-4.2/";
    sys.write(dev + "idVendor", "5e10\n");
    sys.write(dev + "idProduct", "0a01\n");
    sys.write(dev + "busnum", "1\n");
    sys.write(dev + "serial", "AB12\n");
    sys.write(dev + "product", "ZR-B400\n");
    sys.write(dev + "1-4.2:1.0/bInterfaceClass", "07\n");
    sys.write(dev + "1-4.2:1.1/bInterfaceClass", "ff\n");
    sys.write("bus/usb/drivers/usblp/bind", "");
    fs::create_directories(sys.path() + "bus/usb/devices");
    fs::create_directories(sys.path() + "class/usbmisc/lp0");
    fs::create_directory_symlink(sys.path() + dev, sys.path() + "bus/usb/devices/1-4.2");
    fs::create_directory_symlink(sys.path() + dev + "1-4.2:1.0",
                                 sys.path() + "bus/usb/devices/1-4.2:1.0");
    fs::create_directory_symlink(sys.path() + dev + "1-4.2:1.1",
                                 sys.path() + "bus/usb/devices/1-4.2:1.1");
    fs::create_directory_symlink(sys.path() + "bus/usb/drivers/usblp",
                                 sys.path() + dev + "1-4.2:1.0/driver");
    fs::create_directory_symlink(sys.path() + dev + "1-4.2:1.0",
                                 sys.path() + "class/usbmisc/lp0/device");

    UsbDeviceInfo d = device(0x5E10, 0x0A01, 7, 0x01, 0x81);
    d.bus = 1;
    d.portPath = "1-4.2";
    // Strings come from the folder found by bus and socket path. There is no manufacturer file, so
    // that field stays empty.
    fillUsbStringsFromSysfs(d, sys.path());
    EXPECT_EQ(d.serial, "AB12");
    EXPECT_EQ(d.product, "ZR-B400");
    EXPECT_EQ(d.manufacturer, "");
    UsbDeviceInfo other = d;  // another device in that socket now: nothing taken
    other.productId = 0x0C03;
    other.serial.clear();
    // The folder's idProduct is 0a01 while other's is 0C03, so the serial is left empty.
    fillUsbStringsFromSysfs(other, sys.path());
    EXPECT_EQ(other.serial, "");
    // Only interface 0 has a driver link; interface 1 has none and is left out of the map.
    EXPECT_EQ(usbInterfaceDrivers(d, sys.path()), (std::map<int, std::string>{{0, "usblp"}}));

    // lp0's device link leads to the interface, and the device directory above it gives ids,
    // socket path, bus and serial.
    const auto lp = usbDeviceOfPrinterFile("/dev/usb/lp0", sys.path());
    ASSERT_TRUE(lp);
    EXPECT_EQ(lp->vendorId, 0x5E10);
    EXPECT_EQ(lp->productId, 0x0A01);
    EXPECT_EQ(lp->portPath, "1-4.2");
    EXPECT_EQ(lp->bus, 1);
    EXPECT_EQ(lp->serial, "AB12");
    // There is no class/usbmisc/lp1, so nothing is found.
    EXPECT_FALSE(usbDeviceOfPrinterFile("/dev/usb/lp1", sys.path()));
    UsbDeviceInfo hub;
    hub.bus = 2;
    hub.portPath = "2";
    // A root hub's path is just its bus number, and its sysfs name is usb followed by that number.
    EXPECT_EQ(usbSysfsName(hub), "usb2");
}

class UsbIdentTest : public ::testing::Test {
  protected:
    // The context gets the temp folder for both of its paths, so result files land inside it.
    UsbIdentTest() : ctx(dir.path(), dir.path(), ui) {
        // id.message is compared with this text whenever identification is not confirmed.
        ctx.texts["Lang_All_00210272_11"] = "not this printer";
    }
    // Clears the profile cache first so each read sees the file as identifyUsbPrinter last wrote
    // it.
    std::string key(const std::string& name, const std::string& k) {
        app::clearProfileCache();
        return app::iniRead(catalogue::resultFilePath(ctx, name),
                            "Section_PgmOrCdr__PrtName_UsbVidPidCheck_Res",
                            "Key_PgmOrCdr__PrtName_UsbVidPidCheck_Res__" + k);
    }
    test::TempDir dir;
    app::RecordingUi ui;
    app::Context ctx;
};

// In the first case the connected printer's ids belong to another model, so the model is replaced
// and Str records the ids with that model's name. In the second, the ids are the name's own. With
// no device listed, the name is not confirmed and No is 0.
TEST_F(UsbIdentTest, TableDecidesTheModelAndTheResultFileRecordsIt) {
    struct Case {
        const char* name;
        std::vector<std::string> devices;
        const char* model;
        bool replaced, confirmed;
        const char* vpid;
        const char* str;
        const char* no;
    };
    const Case cases[] = {
        {"Orvix 3",
         {"USB\\VID_046D&PID_C077\\1-1", "USB\\VID_5E11&PID_0C03\\1-2"},
         "ZR-B400Q",
         true,
         true,
         "VID_5E11&PID_0C03",
         "VID_5E11&PID_0C03 ,PrtName:ZR-B400Q",
         "1"},
        {"P47",
         {"USB\\VID_5E10&PID_0A01\\1-2"},
         "P47",
         false,
         true,
         "VID_5E10&PID_0A01",
         "VID_5E10&PID_0A01",
         "1"},
        {"P47", {}, "P47", false, false, "", "ERROR:PVID does not match this Printer!", "0"},
    };
    for (const Case& c : cases) {
        int listed = 0;
        // The device list must be asked for exactly once per identification.
        const UsbIdentification id = identifyUsbPrinter(ctx, c.name, [&] {
            ++listed;
            return c.devices;
        });
        EXPECT_EQ(listed, 1);
        EXPECT_EQ(id.model, c.model) << c.name;
        EXPECT_EQ(id.replaced, c.replaced) << c.name;
        EXPECT_EQ(id.confirmed, c.confirmed) << c.name;
        EXPECT_EQ(id.vpid, c.vpid) << c.name;
        EXPECT_EQ(id.message, c.confirmed ? "" : "not this printer");
        EXPECT_EQ(key(c.name, "Str"), c.str) << c.name;
        EXPECT_EQ(key(c.name, "No"), c.no) << c.name;
        EXPECT_EQ(key(c.name, "PrtName"), c.name);
        // Time only has to be filled; its value is not checked.
        EXPECT_FALSE(key(c.name, "Time").empty());
    }
    // Once the loop ends, the second name's result file also holds a Vpid2 entry pairing ids
    // 5E11/0B02 with that name.
    EXPECT_EQ(key("P47", "Vpid2"), "VID_5E11&PID_0B02 ,PrtName:P47");
}

TEST_F(UsbIdentTest, OtherNamesListNothingAndWriteNothing) {
    bool listed = false;
    const auto id = identifyUsbPrinter(ctx, "../KD-200", [&] {
        listed = true;
        return std::vector<std::string>{};
    });
    // For this name the device list is never asked for, the name is confirmed as given, and no
    // result folder is created.
    EXPECT_FALSE(listed);
    EXPECT_TRUE(id.confirmed);
    EXPECT_EQ(id.model, "../KD-200");
    EXPECT_FALSE(app::dirExists(catalogue::resultDir(ctx)));
    EXPECT_EQ(catalogue::safeFolderName("../a/b\\c"), ".._a_b_c");
    EXPECT_EQ(catalogue::safeFolderName(".."), "_..");
    // A printer's result file sits in a folder named after the printer inside the result folder.
    EXPECT_EQ(catalogue::resultFilePath(ctx, "Orvix 3"),
              catalogue::resultDir(ctx) / "Orvix 3/UsbVidPidCheck_Res.ini");
}

TEST(UsbTextTest, DeviceTextCarriesTheVendorAndProductPair) {
    UsbDeviceInfo d = device(0x5e10, 0x0a01, 7, 1, 0x81);
    d.manufacturer = "Vexa";
    // The ids are written as uppercase hex after USB\, followed by the socket path and, after a
    // space, the manufacturer.
    EXPECT_EQ(usbDeviceText(d), "USB\\VID_5E10&PID_0A01\\1-2 Vexa");
}

}  // namespace
}  // namespace vexa::device
