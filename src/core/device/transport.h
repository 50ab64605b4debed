// The transport: the three printer libraries with their printer objects, the
// procedural call sets (Tspl…, Esc…, Cpcl…), the dispatcher (Prt…) that picks
// a library by currentSdk, the accumulating read, and the device holder.
//
// One Transport per program run, next to the app::Context whose printer
// state (currentPort, currentSdk, lastIoResult, comPortOpen …) it reads and
// writes. It is not locked: one caller at a time (the GUI's device worker, or
// a download thread while the window only shows progress).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/context.h"
#include "app/text_utils.h"
#include "device/printer_devices.h"
#include "device/printer_library.h"

namespace vexa::device {

class Transport {
  public:
    explicit Transport(app::Context& ctx, PortFactory factory = systemPortFactory());
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    app::Context& ctx() const { return *ctx_; }
    app::PrinterState& state() const { return ctx_->printer; }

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

    // The printer objects, one per library (null: none).
    PrinterHandle tsplHandle = nullptr;
    PrinterHandle escHandle = nullptr;
    PrinterHandle cpclHandle = nullptr;

    // ---- TSPL library. Creating an object destroys the previous one first
    // (its port is closed with it, and the serial "kept open" flag cleared).
    int tsplCreatePrinter(const std::string& sdkModelName);
    int tsplDestroyPrinter();
    // 1. a serial port string while comPortOpen is set: 0 at once (the serial
    //    port stays open between calls); 2. no object: -6; 3. openPort, and on
    //    5 one close and a second openPort, whose result counts; 4. for a
    //    serial port, comPortOpen := (result == 0).
    int tsplOpenPort(const std::string& portString);
    int tsplClosePort();  // clears comPortOpen when currentPort is a serial port
    int tsplClosePortOf(const std::string& portString);
    int tsplWrite(const std::uint8_t* data, int count);
    int tsplWrite(const Bytes& bytes) { return tsplWrite(bytes.data(), sizeOf(bytes)); }
    int tsplRead(std::uint8_t* buffer, int size, int& count);
    int tsplReadEof(std::uint8_t* buffer, int start, int size, std::uint8_t optionA,
                    std::uint8_t optionB, int& count);
    int tsplReadRetry(std::uint8_t* buffer, int wanted, int& count, int pauseMs, int tries);
    int tsplSelfTest();
    int tsplGetSerial(std::uint8_t* buffer, int size, int& count);

    // ---- ESC library: open gives -6 without an object, else the plain
    // openPort result (5 unchanged); close is a plain closePort.
    int escCreatePrinter(const std::string& modelName);
    int escDestroyPrinter();
    int escOpenPort(const std::string& portString);
    int escClosePort();
    int escWrite(const std::uint8_t* data, int count);
    int escWrite(const Bytes& bytes) { return escWrite(bytes.data(), sizeOf(bytes)); }
    int escRead(std::uint8_t* buffer, int size, int& count);
    int escReadRetry(std::uint8_t* buffer, int wanted, int& count, int pauseMs, int tries);
    int escReadEof(std::uint8_t* buffer, int start, int size, std::uint8_t optionA,
                   std::uint8_t optionB, int& count);

    // ---- CPCL library, as ESC.
    int cpclCreatePrinter(const std::string& modelName);
    int cpclDestroyPrinter();
    int cpclOpenPort(const std::string& portString);
    int cpclClosePort();
    int cpclWrite(const std::uint8_t* data, int count);
    int cpclRead(std::uint8_t* buffer, int size, int& count);
    int cpclReadEof(std::uint8_t* buffer, int start, int size, std::uint8_t optionA,
                    std::uint8_t optionB, int& count);

    // ---- Dispatcher by currentSdk: 0 ESC, 3 CPCL, anything else TSPL.
    int prtCreatePrinter(const std::string& modelName);
    PrinterHandle prtHandle() const;
    int prtDestroyPrinter();
    int prtOpenPort(const std::string& portString);
    int prtClosePort();
    int prtWrite(const std::uint8_t* data, int count);
    int prtWrite(const Bytes& bytes) { return prtWrite(bytes.data(), sizeOf(bytes)); }
    int prtRead(std::uint8_t* buffer, int size, int& count);
    int prtReadEof(std::uint8_t* buffer, int start, int size, std::uint8_t optionA,
                   std::uint8_t optionB, int& count);
    // The library the dispatcher uses now.
    PrinterLibrary& prtLibrary();

    // Why the last call of the library the dispatcher uses failed, in words.
    std::string lastErrorText(const PrinterLibrary& library) const;
    // Why the last port open of any of the three libraries failed (cause
    // None after a successful open, and when the failure came before the
    // port: no printer object, a stop). openErrorText turns it into words.
    const PortFailure& lastOpenFailure() const { return openFailure_; }

    // The device holder (owned here, as the application object owned it).
    DeviceHolder deviceHolder;

    // The key/value layer's "port opened by the open-once routine" flag.
    bool kvPortOpened = false;
    // A key/value request that ends its connection ran on a port its caller
    // opened: the caller's scope destroys this library's printer object once
    // it has closed the port (a key/value connection ends with its object).
    enum class LibraryKind { None, Tspl, Esc, Cpcl };
    LibraryKind destroyAfterClose = LibraryKind::None;
    // The library the dispatcher uses now, as a kind.
    LibraryKind prtLibraryKind() const;
    // Destroys the printer object of a library.
    int destroyPrinterOf(LibraryKind kind);

    // The identifier pair found by the last USB identification (empty before).
    std::string vpidText;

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
    static int sizeOf(const Bytes& b) { return static_cast<int>(b.size()); }
    bool serial(const std::string& portString) const;
    int readRetry(PrinterLibrary& lib, PrinterHandle h, std::uint8_t* buffer, int wanted,
                  int& count, int pauseMs, int tries);
    void trace(const std::string& line);
    // Keeps the library's cause of a failed open; the result passes through.
    int noteOpen(const PrinterLibrary& library, int result);

    app::Context* ctx_;
    PrinterLibrary tspl_;
    PrinterLibrary esc_;
    PrinterLibrary cpcl_;
    bool hidden_ = false;
    std::atomic<bool> stop_{false};
    PortFailure openFailure_;
};

}  // namespace vexa::device
