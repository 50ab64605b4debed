// An open port that belongs to one scope: the constructor opens it, the
// destructor closes it. Every routine that works on the port gets the
// session and never opens or closes a port itself; results are return
// values. This is the only way the program opens a printer port.
//
// Before it opens, the session takes the port's lock (device/port_lock.h):
// at once when its program holds it already (an operation that spans
// several sessions holds it above them), else after waiting for another
// program at most the bounded time. A port another program kept for the
// whole wait does not open: kPortInUse, and the holder as the cause.
//
// The TSPL library is the usual one: its printer object is created for the
// selected printer's SDK model name when there is none, and an object whose
// port is open already (5) is closed and opened once more. The ESC and CPCL
// objects are created by their caller (an open without one gives -6), and
// "already open" counts as open for them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/notice.h"
#include "device/open_error.h"
#include "device/port_lock.h"
#include "device/transport.h"

namespace vexa::device {

class PortSession {
  public:
    // Opens the selected printer's port (currentPort) through the TSPL library.
    explicit PortSession(Transport& t);
    // Opens `portString` (empty: currentPort) through `library`.
    PortSession(Transport& t, LibraryKind library, std::string portString = {});
    ~PortSession();
    PortSession(const PortSession&) = delete;
    PortSession& operator=(const PortSession&) = delete;

    // The open's result code: 0, 5 (already open: counts as open), or the
    // failure code.
    int result() const { return result_; }
    bool opened() const { return open_; }
    // Why the open failed, when the port found out.
    const PortFailure& failure() const { return failure_; }
    // The open failure in words (the code, and the cause on a second line).
    std::string openErrorText(CodePlacement placement = CodePlacement::After) const;
    // The same as an error notice, key "_Err_OpenPort" with the code.
    app::Notice openErrorNotice(CodePlacement placement = CodePlacement::After) const;
    // Closes before the scope ends (the destructor then does nothing).
    void close();

    Transport& transport() const { return t_; }
    app::Context& ctx() const { return t_.ctx(); }
    LibraryKind library() const { return library_; }
    const std::string& portString() const { return port_; }

    // ---- on the open port (results are the library's codes)
    int write(const std::uint8_t* data, int count);
    int write(const Bytes& bytes) { return write(bytes.data(), static_cast<int>(bytes.size())); }
    int write(std::string_view text);
    int read(std::uint8_t* buffer, int size, int& count);
    // As read, waiting at most firstByteMs for the first byte (0: only what
    // has arrived already; a poll).
    int readWithin(std::uint8_t* buffer, int size, int& count, int firstByteMs);
    // As read, into buffer + start (the library's read-to-end call).
    int readToEnd(std::uint8_t* buffer, int start, int size, int& count);
    // The accumulating read: up to `tries` reads for the bytes still
    // missing, appended to the buffer, `pauseMs` apart; it stops as soon as
    // `wanted` bytes are there. The result is that of the last read, count
    // the total. Once a reply has started, the pause is what gives the
    // printer time to send the rest, so the later reads wait only the port's
    // reply gap for their first byte instead of the full reply wait.
    int readRetry(std::uint8_t* buffer, int wanted, int& count, int pauseMs, int tries);
    // After the last write of a request without a reply: kOk once the
    // printer has taken the bytes (see PrinterLibrary::confirmDelivered).
    int confirmDelivered();
    // Reads and drops what the printer still sends: ends once the line has
    // been quiet for the port's reply gap (or after 3 s of talk at most).
    void drainInput();
    // TSPL only: the printer's self-test page.
    int selfTest();

  private:
    void open();
    PrinterLibrary& lib() const { return t_.library(library_); }
    PrinterHandle handle() const { return handle_; }

    Transport& t_;
    LibraryKind library_;
    std::string port_;
    // The printer object opened: a session works on it alone, also when
    // the library's object has been replaced meanwhile.
    PrinterHandle handle_ = nullptr;
    int result_ = kNotCreated;
    bool open_ = false;
    bool closed_ = false;
    PortFailure failure_;
    std::optional<PortLock> lock_;
};

}  // namespace vexa::device
