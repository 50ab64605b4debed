#include "device/result_codes.h"

namespace vexa::device {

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
        default:
            return "error " + std::to_string(code);
    }
}

}  // namespace vexa::device
