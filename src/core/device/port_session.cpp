/*
 * Carries out the session's scoped open and close, and passes each read and write to the printer
 * library of the session's kind, always with the handle taken at open. open() takes the port lock
 * before it touches the library. close() closes the port before it lets go of the lock, so another
 * program cannot lock a port that is still open here. readRetry is the one routine with logic of
 * its own: it joins partial replies across several library reads.
 */
#include "device/port_session.h"

namespace vexa::device {

// The TSPL library with an empty port string, which the other constructor turns into the state's
// currentPort.
PortSession::PortSession(Transport& t) : PortSession(t, LibraryKind::Tspl) {}

PortSession::PortSession(Transport& t, LibraryKind library, std::string portString)
    : t_(t),
      library_(library),
      port_(portString.empty() ? t.state().currentPort : std::move(portString)) {
    open();
}

PortSession::~PortSession() {
    close();
}

void PortSession::open() {
    // The lock comes first: when another program keeps the port for the whole wait, the library is
    // never called and the session reports the lock's code and cause instead.
    lock_.emplace(t_, port_);
    if (!lock_->held()) {
        result_ = lock_->resultCode();
        failure_ = lock_->failure();
        lock_.reset();
        return;
    }
    if (library_ == LibraryKind::Tspl && !t_.hasPrinter(LibraryKind::Tspl))
        t_.createPrinter(LibraryKind::Tspl, t_.state().sdkModelName);
    handle_ = t_.handle(library_);
    const PrinterHandle h = handle_;
    // Without a printer object (an ESC or CPCL object the caller did not create), the result stays
    // kNotCreated. The lock is kept until close().
    if (!h) {
        result_ = kNotCreated;
        return;
    }
    result_ = lib().openPort(h, port_);
    // A TSPL object that reports its port already open is closed and opened once more; the second
    // result stands, whatever it is.
    if (result_ == kAlreadyOpen && library_ == LibraryKind::Tspl) {
        lib().closePort(h);
        result_ = lib().openPort(h, port_);
    }
    // For ESC and CPCL, the first kAlreadyOpen counts as open. For TSPL it counts only when the
    // reopen returns it again.
    open_ = result_ == kOk || result_ == kAlreadyOpen;
    if (!open_)
        failure_ = lib().lastOpenFailure();
}

void PortSession::close() {
    if (closed_)
        return;
    // Set first, so a second call (the destructor after an explicit close) returns at once.
    closed_ = true;
    // A failed open is closed too: the library then drops what it half did.
    if (const PrinterHandle h = handle())
        lib().closePort(h);
    open_ = false;
    // The port is closed before another program may have it.
    lock_.reset();
}

std::string PortSession::openErrorText(CodePlacement placement) const {
    return ::vexa::device::openErrorText(ctx(), result_, failure_, placement);
}

app::Notice PortSession::openErrorNotice(CodePlacement placement) const {
    return app::errorNotice("_Err_OpenPort", openErrorText(placement), {std::to_string(result_)});
}

int PortSession::write(const std::uint8_t* data, int count) {
    return lib().writeData(handle(), data, count);
}

int PortSession::write(std::string_view text) {
    return write(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size()));
}

int PortSession::read(std::uint8_t* buffer, int size, int& count) {
    count = 0;
    return lib().readData(handle(), buffer, size, &count);
}

int PortSession::readWithin(std::uint8_t* buffer, int size, int& count, int firstByteMs) {
    count = 0;
    return lib().readDataWithin(handle(), buffer, size, &count, firstByteMs);
}

int PortSession::readToEnd(std::uint8_t* buffer, int start, int size, int& count) {
    count = 0;
    return lib().readDataToEnd(handle(), buffer, start, size, &count);
}

int PortSession::readRetry(std::uint8_t* buffer, int wanted, int& count, int pauseMs, int tries) {
    count = 0;
    // Asking for 0 bytes gives kOk with count 0; a negative count or a null buffer gives
    // kInvalidArgument without reading.
    if (wanted <= 0 || !buffer)
        return wanted == 0 ? kOk : kInvalidArgument;
    int result = kOk;
    for (int i = 0; i < tries; ++i) {
        int got = 0;
        // Only the first read waits the full reply time. For example, with wanted 10, the first
        // read gets 4, and after the pause the second read asks for 6 bytes at buffer + 4, waiting
        // only kWaitReplyGap for its first byte.
        result = count == 0 ? lib().readData(handle(), buffer + count, wanted - count, &got)
                            : lib().readDataWithin(handle(), buffer + count, wanted - count, &got,
                                                   kWaitReplyGap);
        if (got > 0)
            count += got;
        if (count >= wanted)
            break;
        // These codes mean no later read can succeed, so the loop ends without further pauses.
        if (result == kNotCreated || result == kInvalidHandle || result == kNotOpen)
            break;
        // No pause after the last try.
        if (i + 1 < tries)
            ctx().clock().sleepMs(pauseMs);
    }
    return result;
}

int PortSession::confirmDelivered() {
    return lib().confirmDelivered(handle());
}

void PortSession::drainInput() {
    std::uint8_t rest[256];
    // At most 64 reads of 256 bytes each, so the drain ends even when the printer keeps talking; a
    // read that gets nothing within the reply gap ends it sooner.
    for (int i = 0; i < 64; ++i) {
        int got = 0;
        lib().readDataWithin(handle(), rest, sizeof rest, &got, kWaitReplyGap);
        if (got == 0)
            break;
    }
}

int PortSession::selfTest() {
    return lib().selfTest(handle());
}

}  // namespace vexa::device
