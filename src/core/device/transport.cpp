/*
 * Owns the three printer libraries and one handle for each, and sends every call to one of them by
 * LibraryKind. The constructor gives all three the same stop flag and the same trace path, and
 * gives the TSPL-only calls to the TSPL library alone. createPrinter destroys a library's old
 * object before it makes the new one, and the destructor destroys all three objects. HiddenTrace
 * turns byte hiding on in all three libraries for as long as it lives, then puts back the earlier
 * setting.
 */
#include "device/transport.h"

namespace vexa::device {

// Only ESC/POS and CPCL get their own library; any other protocol value, unknown ones included,
// goes through TSPL.
LibraryKind libraryOf(app::Protocol protocol) {
    switch (protocol) {
        case app::kEsc:
            return LibraryKind::Esc;
        case app::kCpcl:
            return LibraryKind::Cpcl;
        default:
            return LibraryKind::Tspl;
    }
}

Transport::Transport(app::Context& ctx, PortFactory factory)
    : ctx_(&ctx),
      tspl_("TSPL", factory, ctx.clock()),
      esc_("ESC", factory, ctx.clock()),
      cpcl_("CPCL", factory, ctx.clock()) {
    // ESC and CPCL keep tsplCalls off, so only this library takes selfTest and readSerialNumber.
    tspl_.setTsplCalls(true);
    for (PrinterLibrary* lib : {&tspl_, &esc_, &cpcl_})
        lib->setStopFlag(&stop_);
    // The predicate reads ctx_ on each call, so switching on the front-end trace or developer mode
    // later takes effect at once. While both are off, the libraries skip formatting trace lines.
    for (PrinterLibrary* lib : {&tspl_, &esc_, &cpcl_})
        lib->setTrace([this](const std::string& line) { trace(line); },
                      [this] { return ctx_->wireTrace || ctx_->developer.on(); });
}

Transport::~Transport() {
    // Ports are closed with their objects; kernel drivers are given back.
    for (LibraryKind kind : {LibraryKind::Tspl, LibraryKind::Esc, LibraryKind::Cpcl})
        destroyPrinter(kind);
}

void Transport::setTiming(const LibraryTiming& timing) {
    for (PrinterLibrary* lib : {&tspl_, &esc_, &cpcl_})
        lib->setTiming(timing);
}

// The wire trace goes to the front end's trace (command line --verbose) and,
// in developer mode, to the developer log.
void Transport::trace(const std::string& line) {
    // The two outputs are independent, so one line can go to both of them.
    if (ctx_->wireTrace)
        ctx_->wireTrace(line);
    if (ctx_->developer.on())
        ctx_->writeLog(line);
}

// A kind outside the three cases also falls through to TSPL.
PrinterLibrary& Transport::library(LibraryKind kind) {
    switch (kind) {
        case LibraryKind::Esc:
            return esc_;
        case LibraryKind::Cpcl:
            return cpcl_;
        case LibraryKind::Tspl:
            break;
    }
    return tspl_;
}

const PrinterLibrary& Transport::library(LibraryKind kind) const {
    // The non-const lookup only picks a member, so the const version reuses it instead of
    // repeating the switch.
    return const_cast<Transport*>(this)->library(kind);
}

// The handle is returned by reference so that the library's create and destroy calls write
// straight into this Transport's own field.
PrinterHandle& Transport::handleRef(LibraryKind kind) {
    switch (kind) {
        case LibraryKind::Esc:
            return escHandle_;
        case LibraryKind::Cpcl:
            return cpclHandle_;
        case LibraryKind::Tspl:
            break;
    }
    return tsplHandle_;
}

PrinterHandle Transport::handle(LibraryKind kind) const {
    return const_cast<Transport*>(this)->handleRef(kind);
}

int Transport::createPrinter(LibraryKind kind, const std::string& modelName) {
    // The result of this destroy is ignored; when there was no object it is just kNotCreated.
    destroyPrinter(kind);
    return library(kind).createPrinter(&handleRef(kind), modelName);
}

int Transport::destroyPrinter(LibraryKind kind) {
    PrinterHandle& h = handleRef(kind);
    // With no object, the library is not called and the result is kNotCreated (-6), the same code
    // the library gives for a null handle.
    if (!h)
        return kNotCreated;
    return library(kind).destroyPrinter(&h);
}

std::string Transport::printerModel(LibraryKind kind) const {
    return library(kind).modelOf(handle(kind));
}

bool Transport::portOpen(LibraryKind kind) const {
    const PrinterHandle h = handle(kind);
    // A null handle short-circuits, so isOpen is only asked about an object that exists.
    return h && library(kind).isOpen(h);
}

// was_ saves the Transport's own flag. With nested guards, the inner one puts back true and the
// outer one puts back false.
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

}  // namespace vexa::device
