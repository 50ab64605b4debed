#include "device/transport.h"

#include "device/port_string.h"

namespace vexa::device {

Transport::Transport(app::Context& ctx, PortFactory factory)
    : ctx_(&ctx),
      tspl_("TSPL", factory, ctx.clock()),
      esc_("ESC", factory, ctx.clock()),
      cpcl_("CPCL", factory, ctx.clock()) {
    tspl_.setTsplCalls(true);
    for (PrinterLibrary* lib : {&tspl_, &esc_, &cpcl_})
        lib->setTrace([this](const std::string& line) { trace(line); },
                      [this] { return ctx_->wireTrace || ctx_->developer.on(); });
}

Transport::~Transport() {
    // Ports are closed with their objects; kernel drivers are given back.
    TsplDestroyPrinter();
    EscDestroyPrinter();
    CpclDestroyPrinter();
}

void Transport::setTiming(const LibraryTiming& timing) {
    for (PrinterLibrary* lib : {&tspl_, &esc_, &cpcl_})
        lib->setTiming(timing);
}

// The wire trace goes to the front end's trace (command line --verbose) and,
// in developer mode, to the developer log.
void Transport::trace(const std::string& line) {
    if (ctx_->wireTrace)
        ctx_->wireTrace(line);
    if (ctx_->developer.on())
        ctx_->WriteLog(line);
}

bool Transport::serial(const std::string& portString) const {
    const auto& s = ctx_->printer;
    const std::string type =
        portString == s.CurrentPort ? s.portTypeText : portTypeOfString(portString);
    return isSerialPort(type, portString);
}

std::string Transport::lastErrorText(const PrinterLibrary& library) const {
    return library.lastError();
}

Transport::HiddenTrace::HiddenTrace(Transport& t) : t_(t), was_(t.hidden_) {
    t_.hidden_ = true;
    for (PrinterLibrary* lib : {&t_.tspl_, &t_.esc_, &t_.cpcl_})
        lib->setTraceHidden(true);
}

Transport::HiddenTrace::~HiddenTrace() {
    t_.hidden_ = was_;
    for (PrinterLibrary* lib : {&t_.tspl_, &t_.esc_, &t_.cpcl_})
        lib->setTraceHidden(was_);
}

// ---- TSPL ---------------------------------------------------------------------

int Transport::TsplCreatePrinter(const std::string& sdkModelName) {
    TsplDestroyPrinter();
    return tspl_.PrinterCreator(&TsplHandle, sdkModelName);
}

int Transport::TsplDestroyPrinter() {
    if (!TsplHandle)
        return kNotCreated;
    // The object takes its port with it; a serial port is no longer held open.
    ctx_->printer.ComPortOpen = false;
    return tspl_.PrinterDestroy(&TsplHandle);
}

int Transport::TsplOpenPort(const std::string& portString) {
    auto& s = ctx_->printer;
    const bool isSerial = serial(portString);
    if (isSerial && s.ComPortOpen)
        return kOk;
    if (!TsplHandle)
        return kNotCreated;
    int r = tspl_.PortOpen(TsplHandle, portString);
    if (r == kAlreadyOpen) {
        TsplClosePort();
        r = tspl_.PortOpen(TsplHandle, portString);
    }
    if (isSerial)
        s.ComPortOpen = (r == kOk);
    return r;
}

int Transport::TsplClosePort() {
    return TsplClosePortOf(ctx_->printer.CurrentPort);
}

int Transport::TsplClosePortOf(const std::string& portString) {
    const int r = tspl_.PortClose(TsplHandle);
    if (serial(portString))
        ctx_->printer.ComPortOpen = false;
    return r;
}

int Transport::TsplWrite(const std::uint8_t* data, int count) {
    return tspl_.WriteData(TsplHandle, data, count);
}

int Transport::TsplRead(std::uint8_t* buffer, int size, int& count) {
    return tspl_.ReadData(TsplHandle, buffer, size, &count);
}

int Transport::TsplReadEof(std::uint8_t* buffer, int start, int size, std::uint8_t optionA,
                           std::uint8_t optionB, int& count) {
    return tspl_.ReadDataEOF(TsplHandle, buffer, start, size, optionA, optionB, &count);
}

int Transport::TsplReadRetry(std::uint8_t* buffer, int wanted, int& count, int pauseMs, int tries) {
    return readRetry(tspl_, TsplHandle, buffer, wanted, count, pauseMs, tries);
}

int Transport::TsplSelfTest() {
    return tspl_.SelfTest(TsplHandle);
}

int Transport::TsplGetSerial(std::uint8_t* buffer, int size, int& count) {
    return tspl_.GetSN(TsplHandle, buffer, size, &count);
}

// The accumulating read: up to `tries` reads for the bytes still missing,
// appended to the buffer, with a pause of pauseMs between them; it stops as
// soon as `wanted` bytes are there. The result is that of the last read,
// count the total. Once a reply has started, the pause is what gives the
// printer time to send the rest, so the later reads then wait only the
// port's reply gap for their first byte instead of the full reply wait.
int Transport::readRetry(PrinterLibrary& lib, PrinterHandle h, std::uint8_t* buffer, int wanted,
                         int& count, int pauseMs, int tries) {
    count = 0;
    if (wanted <= 0 || !buffer)
        return wanted == 0 ? kOk : kInvalidArgument;
    int result = kOk;
    for (int i = 0; i < tries; ++i) {
        int got = 0;
        result = count == 0
                     ? lib.ReadData(h, buffer + count, wanted - count, &got)
                     : lib.ReadDataWithin(h, buffer + count, wanted - count, &got, kWaitReplyGap);
        if (got > 0)
            count += got;
        if (count >= wanted)
            break;
        if (result == kNotCreated || result == kInvalidHandle || result == kNotOpen)
            break;
        if (i + 1 < tries)
            ctx_->clock().sleepMs(pauseMs);
    }
    return result;
}

// ---- ESC ----------------------------------------------------------------------

int Transport::EscCreatePrinter(const std::string& modelName) {
    EscDestroyPrinter();
    return esc_.PrinterCreator(&EscHandle, modelName);
}

int Transport::EscDestroyPrinter() {
    if (!EscHandle)
        return kNotCreated;
    return esc_.PrinterDestroy(&EscHandle);
}

int Transport::EscOpenPort(const std::string& portString) {
    if (!EscHandle)
        return kNotCreated;
    return esc_.PortOpen(EscHandle, portString);
}

int Transport::EscClosePort() {
    return esc_.PortClose(EscHandle);
}

int Transport::EscWrite(const std::uint8_t* data, int count) {
    return esc_.WriteData(EscHandle, data, count);
}

int Transport::EscRead(std::uint8_t* buffer, int size, int& count) {
    return esc_.ReadData(EscHandle, buffer, size, &count);
}

int Transport::EscReadRetry(std::uint8_t* buffer, int wanted, int& count, int pauseMs, int tries) {
    return readRetry(esc_, EscHandle, buffer, wanted, count, pauseMs, tries);
}

int Transport::EscReadEof(std::uint8_t* buffer, int start, int size, std::uint8_t optionA,
                          std::uint8_t optionB, int& count) {
    return esc_.ReadDataEOF(EscHandle, buffer, start, size, optionA, optionB, &count);
}

// ---- CPCL ---------------------------------------------------------------------

int Transport::CpclCreatePrinter(const std::string& modelName) {
    CpclDestroyPrinter();
    return cpcl_.PrinterCreator(&CpclHandle, modelName);
}

int Transport::CpclDestroyPrinter() {
    if (!CpclHandle)
        return kNotCreated;
    return cpcl_.PrinterDestroy(&CpclHandle);
}

int Transport::CpclOpenPort(const std::string& portString) {
    if (!CpclHandle)
        return kNotCreated;
    return cpcl_.PortOpen(CpclHandle, portString);
}

int Transport::CpclClosePort() {
    return cpcl_.PortClose(CpclHandle);
}

int Transport::CpclWrite(const std::uint8_t* data, int count) {
    return cpcl_.WriteData(CpclHandle, data, count);
}

int Transport::CpclRead(std::uint8_t* buffer, int size, int& count) {
    return cpcl_.ReadData(CpclHandle, buffer, size, &count);
}

int Transport::CpclReadEof(std::uint8_t* buffer, int start, int size, std::uint8_t optionA,
                           std::uint8_t optionB, int& count) {
    return cpcl_.ReadDataEOF(CpclHandle, buffer, start, size, optionA, optionB, &count);
}

// ---- Dispatcher ---------------------------------------------------------------

PrinterLibrary& Transport::prtLibrary() {
    switch (ctx_->printer.CurrentSdk) {
        case 0:
            return esc_;
        case 3:
            return cpcl_;
        default:
            return tspl_;
    }
}

int Transport::PrtCreatePrinter(const std::string& modelName) {
    switch (ctx_->printer.CurrentSdk) {
        case 0:
            return EscCreatePrinter(modelName);
        case 3:
            return CpclCreatePrinter(modelName);
        default:
            return TsplCreatePrinter(modelName);
    }
}

PrinterHandle Transport::PrtHandle() const {
    switch (ctx_->printer.CurrentSdk) {
        case 0:
            return EscHandle;
        case 3:
            return CpclHandle;
        default:
            return TsplHandle;
    }
}

int Transport::PrtDestroyPrinter() {
    switch (ctx_->printer.CurrentSdk) {
        case 0:
            return EscDestroyPrinter();
        case 3:
            return CpclDestroyPrinter();
        default:
            return TsplDestroyPrinter();
    }
}

int Transport::PrtOpenPort(const std::string& portString) {
    switch (ctx_->printer.CurrentSdk) {
        case 0:
            return EscOpenPort(portString);
        case 3:
            return CpclOpenPort(portString);
        default:
            return TsplOpenPort(portString);
    }
}

int Transport::PrtClosePort() {
    switch (ctx_->printer.CurrentSdk) {
        case 0:
            return EscClosePort();
        case 3:
            return CpclClosePort();
        default:
            return TsplClosePort();
    }
}

int Transport::PrtWrite(const std::uint8_t* data, int count) {
    return prtLibrary().WriteData(PrtHandle(), data, count);
}

int Transport::PrtRead(std::uint8_t* buffer, int size, int& count) {
    return prtLibrary().ReadData(PrtHandle(), buffer, size, &count);
}

int Transport::PrtReadEof(std::uint8_t* buffer, int start, int size, std::uint8_t optionA,
                          std::uint8_t optionB, int& count) {
    return prtLibrary().ReadDataEOF(PrtHandle(), buffer, start, size, optionA, optionB, &count);
}

}  // namespace vexa::device
