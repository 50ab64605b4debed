// The transport: the three printer libraries with their printer objects, the
// procedural call sets (Tspl…, Esc…, Cpcl…), the dispatcher (Prt…) that picks
// a library by CurrentSdk, the accumulating read, and the device holder.
//
// One Transport per program run, next to the app::Context whose printer
// state (CurrentPort, CurrentSdk, LastIoResult, ComPortOpen …) it reads and
// writes. It is not locked: one caller at a time (the GUI's device worker, or
// a download thread while the window only shows progress).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/context.h"
#include "app/text_utils.h"
#include "device/dev_prt.h"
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

    // The printer objects, one per library (null: none).
    PrinterHandle TsplHandle = nullptr;
    PrinterHandle EscHandle = nullptr;
    PrinterHandle CpclHandle = nullptr;

    // ---- TSPL library. Creating an object destroys the previous one first
    // (its port is closed with it, and the serial "kept open" flag cleared).
    int TsplCreatePrinter(const std::string& sdkModelName);
    int TsplDestroyPrinter();
    // 1. a serial port string while ComPortOpen is set: 0 at once (the serial
    //    port stays open between calls); 2. no object: -6; 3. PortOpen, and on
    //    5 one close and a second PortOpen, whose result counts; 4. for a
    //    serial port, ComPortOpen := (result == 0).
    int TsplOpenPort(const std::string& portString);
    int TsplClosePort();  // clears ComPortOpen when CurrentPort is a serial port
    int TsplClosePortOf(const std::string& portString);
    int TsplWrite(const std::uint8_t* data, int count);
    int TsplWrite(const Bytes& bytes) { return TsplWrite(bytes.data(), sizeOf(bytes)); }
    int TsplRead(std::uint8_t* buffer, int size, int& count);
    int TsplReadEof(std::uint8_t* buffer, int start, int size, std::uint8_t optionA,
                    std::uint8_t optionB, int& count);
    int TsplReadRetry(std::uint8_t* buffer, int wanted, int& count, int pauseMs, int tries);
    int TsplSelfTest();
    int TsplGetSerial(std::uint8_t* buffer, int size, int& count);

    // ---- ESC library: open gives -6 without an object, else the plain
    // PortOpen result (5 unchanged); close is a plain PortClose.
    int EscCreatePrinter(const std::string& modelName);
    int EscDestroyPrinter();
    int EscOpenPort(const std::string& portString);
    int EscClosePort();
    int EscWrite(const std::uint8_t* data, int count);
    int EscWrite(const Bytes& bytes) { return EscWrite(bytes.data(), sizeOf(bytes)); }
    int EscRead(std::uint8_t* buffer, int size, int& count);
    int EscReadRetry(std::uint8_t* buffer, int wanted, int& count, int pauseMs, int tries);
    int EscReadEof(std::uint8_t* buffer, int start, int size, std::uint8_t optionA,
                   std::uint8_t optionB, int& count);

    // ---- CPCL library, as ESC.
    int CpclCreatePrinter(const std::string& modelName);
    int CpclDestroyPrinter();
    int CpclOpenPort(const std::string& portString);
    int CpclClosePort();
    int CpclWrite(const std::uint8_t* data, int count);
    int CpclRead(std::uint8_t* buffer, int size, int& count);
    int CpclReadEof(std::uint8_t* buffer, int start, int size, std::uint8_t optionA,
                    std::uint8_t optionB, int& count);

    // ---- Dispatcher by CurrentSdk: 0 ESC, 3 CPCL, anything else TSPL.
    int PrtCreatePrinter(const std::string& modelName);
    PrinterHandle PrtHandle() const;
    int PrtDestroyPrinter();
    int PrtOpenPort(const std::string& portString);
    int PrtClosePort();
    int PrtWrite(const std::uint8_t* data, int count);
    int PrtWrite(const Bytes& bytes) { return PrtWrite(bytes.data(), sizeOf(bytes)); }
    int PrtRead(std::uint8_t* buffer, int size, int& count);
    int PrtReadEof(std::uint8_t* buffer, int start, int size, std::uint8_t optionA,
                   std::uint8_t optionB, int& count);
    // The library the dispatcher uses now.
    PrinterLibrary& prtLibrary();

    // Why the last call of the library the dispatcher uses failed, in words.
    std::string lastErrorText(const PrinterLibrary& library) const;

    // The device holder (owned here, as the application object owned it).
    TDevNewPrt DevNewPrt;

    // The key/value layer's "port opened by the open-once routine" flag.
    bool KvPortOpened = false;

    // The identifier pair found by the last USB identification (empty before).
    std::string VpidText;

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

    app::Context* ctx_;
    PrinterLibrary tspl_;
    PrinterLibrary esc_;
    PrinterLibrary cpcl_;
    bool hidden_ = false;
};

}  // namespace vexa::device
