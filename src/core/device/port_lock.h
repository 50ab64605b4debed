// One program at a time per printer. Our programs (the desktop program, the
// command line) take an advisory lock (flock) per port: a file named after
// the port, which says which program holds it and its process id. A second
// program waits for it a bounded time, then gives up and says who holds the
// printer. The kernel lets go of the lock when its holder ends, however it
// ends, so a crashed holder never blocks anyone.
//
// Every PortSession holds the lock of its port while it is open; an
// operation that spans several sessions (a parameter window's read … Set, a
// command line run) holds a PortLock above them for its whole length. Inside
// one program the lock of a port is shared: a scope that takes a lock its
// program holds already has it at once. Nothing of this reaches the wire.
//
// Where the files are:
//   serial ports   the system's lock folder, as other serial programs use it:
//                  /run/lock/LCK..ttyUSB0 (the device's links resolved; the
//                  file starts with the process id in ten columns); a live
//                  process named in such a file that holds no flock (another
//                  serial program) holds the port too. Without a writable
//                  lock folder, the user's folder.
//   other ports    the user's runtime folder: $XDG_RUNTIME_DIR/vexa-utility/,
//                  else /tmp/vexa-utility-UID/ (the user's own, 0700). Network
//                  ports by address and TCP port ("NET_192.168.1.100_9100-…"),
//                  parallel ports by device; every USB port string shares one
//                  lock, because "USB" (the first printer) and "USB,VID_…"
//                  may name the same printer.
// The name is made of the port's letters and digits, every other character
// replaced, and a hash of the whole port: no text of a port string can add
// a folder or leave the lock folder.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "app/notice.h"
#include "device/open_error.h"
#include "device/result_codes.h"

namespace vexa::device {

class Transport;

// How long a program waits for another that holds its printer.
inline constexpr int kPortLockWaitMs = 10000;

// Who holds a port, as its lock file says.
struct PortHolder {
    std::string program;  // "vexa-cli"; empty when the file does not say
    long pid = 0;         // 0 when not known
};

struct PortLockFolders {
    std::string user;    // the user's runtime folder for our lock files
    std::string serial;  // the system's lock folder for serial devices; empty: user
    // $XDG_RUNTIME_DIR/vexa-utility/ (else /tmp/vexa-utility-UID/), and
    // /run/lock/ (else /var/lock/) when it exists.
    static PortLockFolders forThisUser();
};

// The lock file of a port string.
std::string portLockFile(const PortLockFolders& folders, std::string_view portString);

// The port locks one program holds, and how it takes them. One per
// Transport (one per program run); thread-safe.
class PortLocks {
  public:
    PortLocks();
    ~PortLocks();
    PortLocks(const PortLocks&) = delete;
    PortLocks& operator=(const PortLocks&) = delete;

    // The program's name in the lock files (default: its file name).
    void setProgram(std::string name);
    std::string program() const;
    void setFolders(PortLockFolders folders);
    PortLockFolders folders() const;
    // How long a lock is waited for (default kPortLockWaitMs).
    void setWaitMs(int ms);
    int waitMs() const;
    // Told once per wait, on the waiting thread, before it waits: who holds
    // the port and how long the wait lasts at most.
    using WaitNotice = std::function<void(const PortHolder& holder, int waitMs)>;
    void setWaitNotice(WaitNotice notice);

    // Whether this program holds the lock of a port now.
    bool holds(std::string_view portString) const;

  private:
    friend class PortLock;
    struct Held {
        int fd = -1;
        int users = 0;
    };
    // Adds a user to a lock the program holds; false when it holds none.
    bool share(const std::string& file);
    void add(const std::string& file, int fd);
    void drop(const std::string& file);

    mutable std::mutex mutex_;
    std::string program_;
    PortLockFolders folders_;
    int waitMs_ = kPortLockWaitMs;
    WaitNotice waitNotice_;
    std::map<std::string, Held> held_;
};

enum class PortLockStatus {
    Held,       // this program has the port
    InUse,      // another program held it for the whole wait (holder())
    Cancelled,  // the transport's stop flag ended the wait
    Failed,     // the lock file cannot be made (failure())
    Released,   // held, and let go (release())
};

// The lock of one port for one scope: taken by the constructor (waiting as
// the transport's PortLocks say; the transport's stop flag ends the wait at
// once), let go by the destructor.
class PortLock {
  public:
    // portString empty: the selected printer's port.
    explicit PortLock(Transport& t, std::string portString = {});
    ~PortLock();
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

    PortLockStatus status() const { return status_; }
    bool held() const { return status_ == PortLockStatus::Held; }
    const std::string& file() const { return file_; }
    const PortHolder& holder() const { return holder_; }

    // A lock not held, as a port that did not open: kPortInUse (cause
    // InUse, the holder), kCancelled, or kOpenFailed (the lock file and the
    // system's words). kOk when held.
    int resultCode() const;
    const PortFailure& failure() const { return failure_; }
    // "_Err_OpenPort" with the code, and the reason on a second line.
    app::Notice errorNotice(const app::Context& ctx,
                            CodePlacement placement = CodePlacement::After) const;

    // Lets go before the scope ends.
    void release();

  private:
    PortLocks& locks_;
    std::string file_;
    PortLockStatus status_ = PortLockStatus::Failed;
    PortHolder holder_;
    PortFailure failure_;
};

// "The printer is in use by vexa-cli, pid 4242." in the current language.
std::string portInUseText(const app::Context& ctx, const PortHolder& holder);
// "The printer is in use by vexa-cli, pid 4242; waiting up to 10 s …".
std::string portWaitText(const app::Context& ctx, const PortHolder& holder, int waitMs);
// The failure of an open that found the port held by another program.
PortFailure portInUseFailure(const PortHolder& holder);

}  // namespace vexa::device
