// Result codes of the printer library calls. 0, 5 and -6 keep the meaning
// every caller relies on; the other failure codes are ours and are shown to
// the user as numbers (with describeResult in logs and on the command line).
#pragma once

#include <string>

namespace vexa::device {

enum LibResult : int {
    kOk = 0,
    kAlreadyOpen = 5,       // openPort: the object's port is open already
    kNotCreated = -6,       // the printer object does not exist
    kInvalidArgument = -2,  // empty model name, negative count, bad buffer
    kNotOpen = -3,          // write or read on an object without an open port
    kOpenFailed = -4,       // the port could not be opened (see the library's last error)
    kWriteFailed = -5,      // the device refused the bytes or went away while writing
    kReadFailed = -7,       // the device reported an error while reading
    kTimeout = -8,          // nothing arrived (read) or was taken (write) in time
    kBadPortString = -9,    // the port string names no port we know
    kNoDevice = -10,        // no matching device (USB: no printer-class interface)
    kUnsupported = -11,     // the call does not exist in this library
    kInvalidHandle = -12,   // a handle that this library never gave out or already freed
    kDisconnected = -13,    // the peer closed the connection
    kCancelled = -14,       // the work was stopped (the program is ending or the user cancelled)
};

// A short English description of a result code, e.g. "timeout: no reply".
std::string describeResult(int code);

}  // namespace vexa::device
