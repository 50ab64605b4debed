// The words every window and the command line show when a port did not
// open: the "_Err_OpenPort" text with the library's code, and on a second
// line why, in the language file's words ("Connection refused by
// 192.0.2.50:9100."), when the port found out.
#pragma once

#include <string>

#include "app/context.h"
#include "device/result_codes.h"

namespace vexa::device {

// The language key of a cause's line (empty for None).
const char* causeKeyOf(FailureCause cause);

// The cause in the language file's words; empty for None. Without a text in
// the language file, the system's own words ("where: text").
std::string causeText(const app::Context& ctx, const PortFailure& failure);

enum class CodePlacement {
    After,   // "<_Err_OpenPort>:<code>" (most windows, the command line)
    Before,  // "<code>:<_Err_OpenPort>" (the parameter windows)
    None,    // the text alone (the download windows)
};

// The open error, with the cause on a second line when it is known.
std::string openErrorText(const app::Context& ctx, int code, const PortFailure& failure,
                          CodePlacement placement = CodePlacement::After);

}  // namespace vexa::device
