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
        lib->setStopFlag(&stop_);
    for (PrinterLibrary* lib : {&tspl_, &esc_, &cpcl_})
        lib->setTrace([this](const std::string& line) { trace(line); },
                      [this] { return ctx_->wireTrace || ctx_->developer.on(); });
}

Transport::~Transport() {
    // Ports are closed with their objects; kernel drivers are given back.
    tsplDestroyPrinter();
    escDestroyPrinter();
    cpclDestroyPrinter();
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
        ctx_->writeLog(line);
}

bool Transport::serial(const std::string& portString) const {
    const auto& s = ctx_->printer;
    const std::string type =
        portString == s.currentPort ? s.portType : portTypeOfString(portString);
    return isSerialPort(type, portString);
}

std::string Transport::lastErrorText(const PrinterLibrary& library) const {
    return library.lastError();
}

int Transport::noteOpen(const PrinterLibrary& library, int result) {
    openFailure_ =
        result == kOk || result == kAlreadyOpen ? PortFailure{} : library.lastOpenFailure();
    return result;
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

int Transport::tsplCreatePrinter(const std::string& sdkModelName) {
    tsplDestroyPrinter();
    return tspl_.createPrinter(&tsplHandle, sdkModelName);
}

int Transport::tsplDestroyPrinter() {
    if (!tsplHandle)
        return kNotCreated;
    // The object takes its port with it; a serial port is no longer held open.
    ctx_->printer.comPortOpen = false;
    return tspl_.destroyPrinter(&tsplHandle);
}

int Transport::tsplOpenPort(const std::string& portString) {
    auto& s = ctx_->printer;
    openFailure_ = {};
    const bool isSerial = serial(portString);
    if (isSerial && s.comPortOpen)
        return kOk;
    if (!tsplHandle)
        return kNotCreated;
    int r = tspl_.openPort(tsplHandle, portString);
    if (r == kAlreadyOpen) {
        tsplClosePort();
        r = tspl_.openPort(tsplHandle, portString);
    }
    if (isSerial)
        s.comPortOpen = (r == kOk);
    return noteOpen(tspl_, r);
}

int Transport::tsplClosePort() {
    return tsplClosePortOf(ctx_->printer.currentPort);
}

int Transport::tsplClosePortOf(const std::string& portString) {
    const int r = tspl_.closePort(tsplHandle);
    if (serial(portString))
        ctx_->printer.comPortOpen = false;
    return r;
}

int Transport::tsplWrite(const std::uint8_t* data, int count) {
    return tspl_.writeData(tsplHandle, data, count);
}

int Transport::tsplRead(std::uint8_t* buffer, int size, int& count) {
    return tspl_.readData(tsplHandle, buffer, size, &count);
}

int Transport::tsplReadEof(std::uint8_t* buffer, int start, int size, std::uint8_t optionA,
                           std::uint8_t optionB, int& count) {
    return tspl_.readDataToEnd(tsplHandle, buffer, start, size, optionA, optionB, &count);
}

int Transport::tsplReadRetry(std::uint8_t* buffer, int wanted, int& count, int pauseMs, int tries) {
    return readRetry(tspl_, tsplHandle, buffer, wanted, count, pauseMs, tries);
}

int Transport::tsplSelfTest() {
    return tspl_.selfTest(tsplHandle);
}

int Transport::tsplGetSerial(std::uint8_t* buffer, int size, int& count) {
    return tspl_.readSerialNumber(tsplHandle, buffer, size, &count);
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
                     ? lib.readData(h, buffer + count, wanted - count, &got)
                     : lib.readDataWithin(h, buffer + count, wanted - count, &got, kWaitReplyGap);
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

int Transport::escCreatePrinter(const std::string& modelName) {
    escDestroyPrinter();
    return esc_.createPrinter(&escHandle, modelName);
}

int Transport::escDestroyPrinter() {
    if (!escHandle)
        return kNotCreated;
    return esc_.destroyPrinter(&escHandle);
}

int Transport::escOpenPort(const std::string& portString) {
    openFailure_ = {};
    if (!escHandle)
        return kNotCreated;
    return noteOpen(esc_, esc_.openPort(escHandle, portString));
}

int Transport::escClosePort() {
    return esc_.closePort(escHandle);
}

int Transport::escWrite(const std::uint8_t* data, int count) {
    return esc_.writeData(escHandle, data, count);
}

int Transport::escRead(std::uint8_t* buffer, int size, int& count) {
    return esc_.readData(escHandle, buffer, size, &count);
}

int Transport::escReadRetry(std::uint8_t* buffer, int wanted, int& count, int pauseMs, int tries) {
    return readRetry(esc_, escHandle, buffer, wanted, count, pauseMs, tries);
}

int Transport::escReadEof(std::uint8_t* buffer, int start, int size, std::uint8_t optionA,
                          std::uint8_t optionB, int& count) {
    return esc_.readDataToEnd(escHandle, buffer, start, size, optionA, optionB, &count);
}

// ---- CPCL ---------------------------------------------------------------------

int Transport::cpclCreatePrinter(const std::string& modelName) {
    cpclDestroyPrinter();
    return cpcl_.createPrinter(&cpclHandle, modelName);
}

int Transport::cpclDestroyPrinter() {
    if (!cpclHandle)
        return kNotCreated;
    return cpcl_.destroyPrinter(&cpclHandle);
}

int Transport::cpclOpenPort(const std::string& portString) {
    openFailure_ = {};
    if (!cpclHandle)
        return kNotCreated;
    return noteOpen(cpcl_, cpcl_.openPort(cpclHandle, portString));
}

int Transport::cpclClosePort() {
    return cpcl_.closePort(cpclHandle);
}

int Transport::cpclWrite(const std::uint8_t* data, int count) {
    return cpcl_.writeData(cpclHandle, data, count);
}

int Transport::cpclRead(std::uint8_t* buffer, int size, int& count) {
    return cpcl_.readData(cpclHandle, buffer, size, &count);
}

int Transport::cpclReadEof(std::uint8_t* buffer, int start, int size, std::uint8_t optionA,
                           std::uint8_t optionB, int& count) {
    return cpcl_.readDataToEnd(cpclHandle, buffer, start, size, optionA, optionB, &count);
}

// ---- Dispatcher ---------------------------------------------------------------

Transport::LibraryKind Transport::prtLibraryKind() const {
    switch (ctx_->printer.currentSdk) {
        case app::kEsc:
            return LibraryKind::Esc;
        case app::kCpcl:
            return LibraryKind::Cpcl;
        default:
            return LibraryKind::Tspl;
    }
}

int Transport::destroyPrinterOf(LibraryKind kind) {
    switch (kind) {
        case LibraryKind::Tspl:
            return tsplDestroyPrinter();
        case LibraryKind::Esc:
            return escDestroyPrinter();
        case LibraryKind::Cpcl:
            return cpclDestroyPrinter();
        case LibraryKind::None:
            break;
    }
    return kOk;
}

PrinterLibrary& Transport::prtLibrary() {
    switch (ctx_->printer.currentSdk) {
        case app::kEsc:
            return esc_;
        case app::kCpcl:
            return cpcl_;
        default:
            return tspl_;
    }
}

int Transport::prtCreatePrinter(const std::string& modelName) {
    switch (ctx_->printer.currentSdk) {
        case app::kEsc:
            return escCreatePrinter(modelName);
        case app::kCpcl:
            return cpclCreatePrinter(modelName);
        default:
            return tsplCreatePrinter(modelName);
    }
}

PrinterHandle Transport::prtHandle() const {
    switch (ctx_->printer.currentSdk) {
        case app::kEsc:
            return escHandle;
        case app::kCpcl:
            return cpclHandle;
        default:
            return tsplHandle;
    }
}

int Transport::prtDestroyPrinter() {
    switch (ctx_->printer.currentSdk) {
        case app::kEsc:
            return escDestroyPrinter();
        case app::kCpcl:
            return cpclDestroyPrinter();
        default:
            return tsplDestroyPrinter();
    }
}

int Transport::prtOpenPort(const std::string& portString) {
    switch (ctx_->printer.currentSdk) {
        case app::kEsc:
            return escOpenPort(portString);
        case app::kCpcl:
            return cpclOpenPort(portString);
        default:
            return tsplOpenPort(portString);
    }
}

int Transport::prtClosePort() {
    switch (ctx_->printer.currentSdk) {
        case app::kEsc:
            return escClosePort();
        case app::kCpcl:
            return cpclClosePort();
        default:
            return tsplClosePort();
    }
}

int Transport::prtWrite(const std::uint8_t* data, int count) {
    return prtLibrary().writeData(prtHandle(), data, count);
}

int Transport::prtRead(std::uint8_t* buffer, int size, int& count) {
    return prtLibrary().readData(prtHandle(), buffer, size, &count);
}

int Transport::prtReadEof(std::uint8_t* buffer, int start, int size, std::uint8_t optionA,
                          std::uint8_t optionB, int& count) {
    return prtLibrary().readDataToEnd(prtHandle(), buffer, start, size, optionA, optionB, &count);
}

}  // namespace vexa::device
