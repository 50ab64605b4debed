/*
 * Turns library result codes into short English texts, and turns the errno of a failed open or
 * connect into a PortFailure holding a cause, the place and the system's message. The two
 * functions share no state. The PortFailure is what lets a failed open be explained in more words
 * than its bare code.
 */
#include "device/result_codes.h"

#include <cerrno>
#include <cstring>

namespace vexa::device {

// Each LibResult value has its own fixed text. Any other number, e.g. 42, comes back as "error
// 42", so an unknown code still shows in a log.
std::string describeResult(int code) {
    switch (code) {
        case kOk:
            return "ok";
        case kAlreadyOpen:
            return "port already open";
        case kNotCreated:
            return "no printer object";
        case kInvalidArgument:
            return "invalid argument";
        case kNotOpen:
            return "port not open";
        case kOpenFailed:
            return "port could not be opened";
        case kWriteFailed:
            return "write failed";
        case kReadFailed:
            return "read failed";
        case kTimeout:
            return "timeout: the printer did not answer in time";
        case kBadPortString:
            return "unknown port string";
        case kNoDevice:
            return "no printer found";
        case kUnsupported:
            return "not supported by this library";
        case kInvalidHandle:
            return "invalid printer object";
        case kDisconnected:
            return "connection closed by the printer";
        case kCancelled:
            return "stopped";
        case kPortInUse:
            return "the printer is in use by another program";
        default:
            return "error " + std::to_string(code);
    }
}

PortFailure failureOfErrno(int err, std::string where) {
    PortFailure f;
    f.where = std::move(where);
    // systemText is filled before the switch, so every result carries strerror's words, including
    // those whose cause is Other.
    f.systemText = std::strerror(err);
    switch (err) {
        // Related errno values share one cause: EACCES and EPERM both give PermissionDenied, and
        // ENOENT, ENODEV and ENXIO all give NoSuchDevice.
        case EACCES:
        case EPERM:
            f.cause = FailureCause::PermissionDenied;
            break;
        case EBUSY:
            f.cause = FailureCause::DeviceBusy;
            break;
        case ENOENT:
        case ENODEV:
        case ENXIO:
            f.cause = FailureCause::NoSuchDevice;
            break;
        case ECONNREFUSED:
            f.cause = FailureCause::ConnectionRefused;
            break;
        case ETIMEDOUT:
            f.cause = FailureCause::ConnectTimedOut;
            break;
        case ENETUNREACH:
        case EHOSTUNREACH:
        case EHOSTDOWN:
        case ENETDOWN:
            f.cause = FailureCause::HostUnreachable;
            break;
        case ENOTDIR:
        case EISDIR:
            f.cause = FailureCause::NotAPort;
            break;
        // Any errno not listed here, e.g. EIO, becomes Other. HostNotFound, NameLookupFailed,
        // NoUsbPrinter, InUse, BadPortString and None never come out of this function.
        default:
            f.cause = FailureCause::Other;
            break;
    }
    return f;
}

}  // namespace vexa::device
