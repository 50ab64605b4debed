#include "device/printer_library.h"

#include <algorithm>
#include <chrono>

#include "app/debug_log.h"
#include "app/text_utils.h"

namespace vexa::device {

struct PrinterObject {
    std::string model;
    std::string portString;
    std::unique_ptr<Port> port;
};

namespace {

using SteadyClock = std::chrono::steady_clock;

int elapsedMs(SteadyClock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - since).count());
}

int codeOf(IoStatus status, int ioErrorCode) {
    switch (status) {
        case IoStatus::Ok:
            return kOk;
        case IoStatus::Timeout:
            return kTimeout;
        case IoStatus::Disconnected:
            return kDisconnected;
        case IoStatus::Error:
            return ioErrorCode;
    }
    return ioErrorCode;
}

}  // namespace

PrinterLibrary::PrinterLibrary(std::string name, PortFactory factory, app::Clock& clock)
    : name_(std::move(name)), factory_(std::move(factory)), clock_(&clock) {}

PrinterLibrary::~PrinterLibrary() = default;

PrinterObject* PrinterLibrary::find(PrinterHandle handle) const {
    for (const auto& o : objects_)
        if (o.get() == handle)
            return o.get();
    return nullptr;
}

int PrinterLibrary::checkHandle(PrinterHandle handle, PrinterObject*& obj) const {
    if (!handle)
        return kNotCreated;
    obj = find(handle);
    return obj ? kOk : kInvalidHandle;
}

int PrinterLibrary::createPrinter(PrinterHandle* handle, const std::string& modelName) {
    std::lock_guard lock(mutex_);
    if (!handle)
        return kInvalidArgument;
    *handle = nullptr;
    if (app::trimBlanks(modelName).empty()) {
        lastError_ = "no model name";
        return kInvalidArgument;
    }
    auto obj = std::make_unique<PrinterObject>();
    obj->model = modelName;
    *handle = obj.get();
    objects_.push_back(std::move(obj));
    lastError_.clear();
    return kOk;
}

int PrinterLibrary::destroyPrinter(PrinterHandle* handle) {
    std::lock_guard lock(mutex_);
    if (!handle || !*handle)
        return kNotCreated;
    PrinterObject* obj = nullptr;
    if (const int r = checkHandle(*handle, obj); r != kOk)
        return r;
    if (obj->port)
        obj->port->close();
    std::erase_if(objects_, [&](const auto& o) { return o.get() == obj; });
    *handle = nullptr;
    return kOk;
}

int PrinterLibrary::openPort(PrinterHandle handle, const std::string& portString) {
    std::lock_guard lock(mutex_);
    openFailure_ = {};
    PrinterObject* obj = nullptr;
    if (const int r = checkHandle(handle, obj); r != kOk)
        return r;
    if (obj->port && obj->port->isOpen())
        return kAlreadyOpen;
    if (stopped())
        return kCancelled;
    std::string why;
    const auto target = parsePortString(portString, &why);
    if (!target) {
        lastError_ = portString + ": " + why;
        openFailure_ = {FailureCause::BadPortString, portString, why};
        return kBadPortString;
    }
    auto port = factory_ ? factory_(*target) : nullptr;
    if (!port) {
        lastError_ = portString + ": no such port";
        openFailure_ = {FailureCause::BadPortString, portString, "no such port"};
        return kBadPortString;
    }
    port->setStopFlag(stop_);
    if (!port->open()) {
        lastError_ = port->lastError();
        if (stopped())
            return kCancelled;
        openFailure_ = port->failure();
        if (openFailure_.cause == FailureCause::None)
            openFailure_ = {FailureCause::Other, portString, lastError_};
        return kOpenFailed;
    }
    obj->port = std::move(port);
    obj->portString = portString;
    lastError_.clear();
    return kOk;
}

int PrinterLibrary::closePort(PrinterHandle handle) {
    std::lock_guard lock(mutex_);
    PrinterObject* obj = nullptr;
    if (const int r = checkHandle(handle, obj); r != kOk)
        return r;
    if (obj->port) {
        // Reply bytes that no read took (a reply longer than its read, a
        // reply to a request whose answer is not used) would wait in a serial
        // line's or a USB endpoint's buffer and become the start of the next
        // operation's reply: what is there now is read and dropped.
        if (obj->port->isOpen()) {
            std::uint8_t rest[256];
            std::size_t dropped = 0;
            for (int i = 0; i < 64; ++i) {
                const IoResult r = obj->port->read(rest, sizeof rest, 1);
                if (r.status != IoStatus::Ok || r.count == 0)
                    break;
                dropped += r.count;
            }
            if (dropped > 0)
                traceBytes(*obj, '<', nullptr, 0,
                           std::to_string(dropped) + " bytes left unread, dropped on close");
        }
        obj->port->close();
    }
    obj->port.reset();
    return kOk;
}

int PrinterLibrary::writeData(PrinterHandle handle, const std::uint8_t* data, int count) {
    std::lock_guard lock(mutex_);
    PrinterObject* obj = nullptr;
    if (const int r = checkHandle(handle, obj); r != kOk)
        return r;
    if (count < 0 || (count > 0 && !data))
        return kInvalidArgument;
    if (!obj->port || !obj->port->isOpen())
        return kNotOpen;
    if (stopped())
        return kCancelled;
    traceBytes(*obj, '>', data, static_cast<std::size_t>(count));
    const IoResult r =
        obj->port->write(data, static_cast<std::size_t>(count), timing_.writeTimeoutMs);
    if (r.status != IoStatus::Ok) {
        lastError_ = obj->port->lastError();
        if (lastError_.empty())
            lastError_ = describeResult(codeOf(r.status, kWriteFailed));
        traceBytes(*obj, '>', nullptr, 0,
                   "failed after " + std::to_string(r.count) + " bytes: " + lastError_);
        return codeOf(r.status, kWriteFailed);
    }
    lastError_.clear();
    return kOk;
}

int PrinterLibrary::confirmDelivered(PrinterHandle handle) {
    // A second covers a printer on a loaded network; a printer that has not
    // acknowledged the bytes by then has not taken them.
    constexpr int kDeliveryWaitMs = 1000;
    std::lock_guard lock(mutex_);
    PrinterObject* obj = nullptr;
    if (const int r = checkHandle(handle, obj); r != kOk)
        return r;
    if (!obj->port || !obj->port->isOpen())
        return kNotOpen;
    const IoResult r = obj->port->settle(kDeliveryWaitMs);
    if (r.status != IoStatus::Ok) {
        lastError_ = obj->port->lastError();
        const int code = codeOf(r.status, kWriteFailed);
        if (lastError_.empty())
            lastError_ = describeResult(code);
        traceBytes(*obj, '>', nullptr, 0, "not delivered: " + lastError_);
        return code;
    }
    return kOk;
}

int PrinterLibrary::readData(PrinterHandle handle, std::uint8_t* buffer, int size, int* count) {
    return readDataWithin(handle, buffer, size, count, -1);
}

int PrinterLibrary::readDataToEnd(PrinterHandle handle, std::uint8_t* buffer, int start, int size,
                                  int* count) {
    if (start < 0 || !buffer) {
        if (count)
            *count = 0;
        return kInvalidArgument;
    }
    return readDataWithin(handle, buffer + start, size, count, -1);
}

int PrinterLibrary::readDataWithin(PrinterHandle handle, std::uint8_t* buffer, int size, int* count,
                                   int firstByteMs) {
    std::lock_guard lock(mutex_);
    if (count)
        *count = 0;
    PrinterObject* obj = nullptr;
    if (const int r = checkHandle(handle, obj); r != kOk)
        return r;
    if (size < 0 || (size > 0 && !buffer) || !count)
        return kInvalidArgument;
    if (!obj->port || !obj->port->isOpen())
        return kNotOpen;
    if (firstByteMs == kWaitReplyGap)
        firstByteMs = obj->port->replyGapMs();
    else if (firstByteMs < 0)
        firstByteMs = timing_.replyWaitMs;
    return readInto(*obj, buffer, size, count, firstByteMs);
}

// The end of a reply. The printers' replies carry no common terminator or
// length (a parameter block, one protocol byte, a text value, raw key bytes),
// so a read ends on the first of:
//   1. `size` bytes have arrived: return at once, never wait for more;
//   2. bytes have arrived and the line has then been quiet for the port's
//      reply gap (Port::replyGapMs: 5 ms on TCP, USB and parallel ports,
//      eight character times but at least 5 ms on serial lines). A printer
//      sends a reply in one go, and every caller has already paused 50-200 ms
//      after its request, so the reply is normally complete when the read
//      starts; the gap only catches its tail in flight. Where the port knows
//      when the newest byte arrived (Port::quietForMs: kernel stamps on TCP),
//      the quiet time before the read counts, so a reply that came in during
//      the caller's pause ends the read after one look for more bytes;
//   3. nothing arrived within the first-byte wait (replyWaitMs, 500 ms): the
//      result is kTimeout with count 0 — a silent printer, reported as such;
//   4. readCapMs (3 s) after the start, whatever has arrived is returned.
// The port failing or closing ends the read: with the bytes that came before
// it (result 0), or with its own code when none did.
int PrinterLibrary::readInto(PrinterObject& obj, std::uint8_t* buffer, int size, int* count,
                             int firstByteMs) {
    Port& port = *obj.port;
    const auto start = SteadyClock::now();
    std::size_t total = 0;
    const auto wanted = static_cast<std::size_t>(size);
    int result = kOk;
    while (total < wanted) {
        const int spent = elapsedMs(start);
        int wait = firstByteMs - spent;
        if (total > 0) {
            const int quiet = port.quietForMs();
            wait = port.replyGapMs() - (quiet > 0 ? quiet : 0);
        }
        if (total > 0)
            wait = std::min(wait, timing_.readCapMs - spent);
        if (wait < 0)
            wait = 0;
        if (stopped()) {
            result = kCancelled;
            break;
        }
        // A stop ends the port's wait early, as a timeout.
        const IoResult r = port.read(buffer + total, wanted - total, wait);
        total += r.count;
        if (r.status == IoStatus::Timeout) {
            if (stopped())
                result = kCancelled;
            else if (total == 0)
                result = kTimeout;
            break;
        }
        if (r.status != IoStatus::Ok) {
            // The reply that did arrive counts; the failure shows on the next call.
            if (total > 0)
                break;
            result = codeOf(r.status, kReadFailed);
            lastError_ = port.lastError();
            if (lastError_.empty())
                lastError_ = describeResult(result);
            break;
        }
        if (total > 0 && elapsedMs(start) >= timing_.readCapMs)
            break;
    }
    *count = static_cast<int>(total);
    if (result == kTimeout) {
        lastError_ = describeResult(kTimeout);
        traceBytes(obj, '<', nullptr, 0, "nothing within " + std::to_string(firstByteMs) + " ms");
    } else {
        if (result == kOk)
            lastError_.clear();
        traceBytes(obj, '<', buffer, total, result == kOk ? std::string() : lastError_);
    }
    return result;
}

int PrinterLibrary::selfTest(PrinterHandle handle) {
    if (!tsplCalls_)
        return kUnsupported;
    static const std::uint8_t kSelfTest[] = {'S', 'E', 'L', 'F', 'T', 'E', 'S', 'T', '\r', '\n'};
    return writeData(handle, kSelfTest, sizeof kSelfTest);
}

int PrinterLibrary::readSerialNumber(PrinterHandle handle, std::uint8_t* buffer, int size,
                                     int* count) {
    if (count)
        *count = 0;
    if (!tsplCalls_)
        return kUnsupported;
    static const std::uint8_t kGetSn[] = {'Z', 'Z', 'Z', 'G', 'E', 'T', 'S', 'N', '\r', '\n'};
    if (const int r = writeData(handle, kGetSn, sizeof kGetSn); r != kOk)
        return r;
    clock_->sleepMs(100);
    return readData(handle, buffer, size, count);
}

std::string PrinterLibrary::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

PortFailure PrinterLibrary::lastOpenFailure() const {
    std::lock_guard lock(mutex_);
    return openFailure_;
}

std::string PrinterLibrary::modelOf(PrinterHandle handle) const {
    std::lock_guard lock(mutex_);
    const PrinterObject* obj = find(handle);
    return obj ? obj->model : std::string();
}

bool PrinterLibrary::isOpen(PrinterHandle handle) const {
    std::lock_guard lock(mutex_);
    const PrinterObject* obj = find(handle);
    return obj && obj->port && obj->port->isOpen();
}

void PrinterLibrary::traceBytes(const PrinterObject& obj, char direction, const std::uint8_t* data,
                                std::size_t count, const std::string& note) {
    if (!trace_ || (traceWanted_ && !traceWanted_()))
        return;
    std::string line = app::DebugLog::formatTime(clock_->now()) + " " + name_ + " " +
                       obj.portString + " " + direction + " ";
    if (data && count > 0) {
        if (hidden_)
            line += std::to_string(count) + " bytes (hidden)";
        else
            line += app::bytesToHex(data, count);
    }
    if (!note.empty())
        line += (data && count > 0 ? "; " : "") + note;
    trace_(line);
}

}  // namespace vexa::device
