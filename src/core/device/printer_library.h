// Our printer library: the calls and result codes of the vendor libraries
// (create a printer object for a model name, open a port string, write,
// read, read to end, close, destroy), moving real bytes over the ports of
// port.h. The program keeps three instances — TSPL, ESC and CPCL — each with
// its own printer objects, exactly as it kept three vendor libraries.
//
// Results: 0 success; 5 from openPort when the object's port is open
// already; -6 for a missing (null) printer object; the other codes are in
// result_codes.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/clock.h"
#include "device/ports/port.h"
#include "device/result_codes.h"

namespace vexa::device {

struct PrinterObject;                  // opaque, owned by its library
using PrinterHandle = PrinterObject*;  // null: no object

// One line of the wire trace: "<time> <library> <port> > 1B 40 " (write) or "<" (read).
using TraceSink = std::function<void(const std::string& line)>;

struct LibraryTiming {
    // How long a read waits for the first byte of a reply.
    int replyWaitMs = 500;
    // The longest a read may take once bytes are arriving (a printer that
    // never stops talking cannot hold the caller).
    int readCapMs = 3000;
    // How long a write may wait for the device to take the bytes.
    int writeTimeoutMs = 5000;
};

inline constexpr int kWaitReplyGap = -2;

class PrinterLibrary {
  public:
    explicit PrinterLibrary(std::string name, PortFactory factory = systemPortFactory(),
                            app::Clock& clock = app::systemClock());
    ~PrinterLibrary();
    PrinterLibrary(const PrinterLibrary&) = delete;
    PrinterLibrary& operator=(const PrinterLibrary&) = delete;

    const std::string& name() const { return name_; }

    int createPrinter(PrinterHandle* handle, const std::string& modelName);
    int destroyPrinter(PrinterHandle* handle);
    int openPort(PrinterHandle handle, const std::string& portString);
    int closePort(PrinterHandle handle);
    int writeData(PrinterHandle handle, const std::uint8_t* data, int count);
    int readData(PrinterHandle handle, std::uint8_t* buffer, int size, int* count);
    // As readData, into buffer + start (the vendor call's two option bytes
    // change nothing and are not taken).
    int readDataToEnd(PrinterHandle handle, std::uint8_t* buffer, int start, int size, int* count);
    // As readData, waiting at most firstByteMs for the first byte
    // (kWaitReplyGap: the port's reply gap; the accumulating read uses it
    // once a reply has started).
    int readDataWithin(PrinterHandle handle, std::uint8_t* buffer, int size, int* count,
                       int firstByteMs);
    // After the last write of a request without a reply: kOk once the
    // printer has taken the bytes (waits at most a second), else the
    // failure's code with lastError() in words.
    int confirmDelivered(PrinterHandle handle);
    // TSPL only: the printer's self-test page ("SELFTEST" CR LF).
    int selfTest(PrinterHandle handle);
    // TSPL only: asks "ZZZGETSN" CR LF and gives the reply bytes (up to size).
    int readSerialNumber(PrinterHandle handle, std::uint8_t* buffer, int size, int* count);

    // Why the last open, write or read failed, in words (empty after success).
    std::string lastError() const;
    // Why the last openPort failed, as a cause (None after a successful open,
    // and for failures before the port: no object, a stop).
    PortFailure lastOpenFailure() const;

    // `wanted` (optional) tells whether anybody reads the trace right now;
    // lines are only formatted when so.
    void setTrace(TraceSink sink, std::function<bool()> wanted = {}) {
        trace_ = std::move(sink);
        traceWanted_ = std::move(wanted);
    }
    // While set, the trace shows how many bytes moved but not which.
    void setTraceHidden(bool hidden) { hidden_ = hidden; }
    void setTiming(const LibraryTiming& timing) { timing_ = timing; }
    const LibraryTiming& timing() const { return timing_; }
    // While *flag is set, every open, write and read answers kCancelled at
    // once, and one that is waiting for the device gives up within 100 ms.
    void setStopFlag(const std::atomic<bool>* flag) { stop_ = flag; }
    // TSPL_SelfTest and TSPL_GetSN exist only in the TSPL library.
    void setTsplCalls(bool offered) { tsplCalls_ = offered; }

    // Model name and port string of an object (empty for an invalid handle).
    std::string modelOf(PrinterHandle handle) const;
    bool isOpen(PrinterHandle handle) const;

  private:
    PrinterObject* find(PrinterHandle handle) const;
    int readInto(PrinterObject& obj, std::uint8_t* buffer, int size, int* count, int firstByteMs);
    int checkHandle(PrinterHandle handle, PrinterObject*& obj) const;
    void traceBytes(const PrinterObject& obj, char direction, const std::uint8_t* data,
                    std::size_t count, const std::string& note = {});

    std::string name_;
    PortFactory factory_;
    app::Clock* clock_;
    LibraryTiming timing_;
    TraceSink trace_;
    std::function<bool()> traceWanted_;
    bool stopped() const { return stop_ && stop_->load(); }
    const std::atomic<bool>* stop_ = nullptr;
    bool hidden_ = false;
    bool tsplCalls_ = false;
    std::vector<std::unique_ptr<PrinterObject>> objects_;
    mutable std::mutex mutex_;
    std::string lastError_;
    PortFailure openFailure_;
};

}  // namespace vexa::device
