// The transport: the three printer libraries (TSPL, ESC, CPCL) with one
// printer object each. A port is opened, used and closed only through a
// PortSession (device/port_session.h): the scope that opens a port owns it,
// every routine working on it gets the session, and results are return
// values.
//
// One Transport per program run, next to the app::Context whose selected
// printer (currentPort, currentSdk, sdkModelName …) it reads. It is not
// locked: one caller at a time (the GUI's device worker, the command line).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "app/context.h"
#include "app/text_utils.h"
#include "device/port_lock.h"
#include "device/printer_library.h"

namespace vexa::device {

enum class LibraryKind { Tspl, Esc, Cpcl };

// The library a command language is spoken through: ESC for ESC/POS (0),
// CPCL for 3, TSPL for every other value.
LibraryKind libraryOf(app::Protocol protocol);

class PortSession;

class Transport {
  public:
    explicit Transport(app::Context& ctx, PortFactory factory = systemPortFactory());
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    app::Context& ctx() const { return *ctx_; }
    app::PrinterState& state() const { return ctx_->printer; }

    PrinterLibrary& library(LibraryKind kind);
    const PrinterLibrary& library(LibraryKind kind) const;
    PrinterLibrary& tsplLibrary() { return tspl_; }
    PrinterLibrary& escLibrary() { return esc_; }
    PrinterLibrary& cpclLibrary() { return cpcl_; }
    // Reply wait and write timeout of all three libraries.
    void setTiming(const LibraryTiming& timing);
    // From any thread: while set, every open, write and read of the three
    // libraries answers kCancelled at once (a waiting read gives up within
    // 100 ms). The program sets it when it ends; a window that lets the user
    // abandon a request sets it for that request.
    void setStopRequested(bool stop) { stop_.store(stop); }
    bool stopRequested() const { return stop_.load(); }

    // The printers this program holds (device/port_lock.h): its name in the
    // lock files, the wait and what it tells while it waits.
    PortLocks& portLocks() { return locks_; }

    // ---- printer objects, one per library. Creating one destroys the
    // previous one of that library first (its port is closed with it).
    int createPrinter(LibraryKind kind, const std::string& modelName);
    int destroyPrinter(LibraryKind kind);
    bool hasPrinter(LibraryKind kind) const { return handle(kind) != nullptr; }
    // The model name the object was created for (empty: no object).
    std::string printerModel(LibraryKind kind) const;
    // Whether a session has the library's port open now.
    bool portOpen(LibraryKind kind) const;

    // While one lives, the wire trace shows byte counts instead of bytes
    // (passwords and other secrets on the wire).
    class HiddenTrace {
      public:
        explicit HiddenTrace(Transport& t);
        ~HiddenTrace();
        HiddenTrace(const HiddenTrace&) = delete;
        HiddenTrace& operator=(const HiddenTrace&) = delete;

      private:
        Transport& t_;
        bool was_;
    };

  private:
    friend class PortSession;

    PrinterHandle handle(LibraryKind kind) const;
    PrinterHandle& handleRef(LibraryKind kind);
    void trace(const std::string& line);

    app::Context* ctx_;
    PrinterLibrary tspl_;
    PrinterLibrary esc_;
    PrinterLibrary cpcl_;
    PrinterHandle tsplHandle_ = nullptr;
    PrinterHandle escHandle_ = nullptr;
    PrinterHandle cpclHandle_ = nullptr;
    bool hidden_ = false;
    std::atomic<bool> stop_{false};
    PortLocks locks_;
};

}  // namespace vexa::device
