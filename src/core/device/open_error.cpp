/*
 * Turns a port's open failure into the text the windows show. Each cause maps to a language key,
 * and causeText fills that key's {0} with where the failure happened and {1} with the system's
 * words. openErrorText joins the _Err_OpenPort message with the library's code in the chosen
 * placement and puts the cause on a line of its own.
 */
#include "device/open_error.h"

#include "app/text_utils.h"

namespace vexa::device {

const char* causeKeyOf(FailureCause cause) {
    switch (cause) {
        case FailureCause::None:
            return "";
        case FailureCause::ConnectionRefused:
            return "_Err_Cause_Refused";
        case FailureCause::HostNotFound:
            return "_Err_Cause_NoHost";
        case FailureCause::NameLookupFailed:
            return "_Err_Cause_NameLookup";
        case FailureCause::HostUnreachable:
            return "_Err_Cause_Unreachable";
        case FailureCause::ConnectTimedOut:
            return "_Err_Cause_Timeout";
        case FailureCause::NoUsbPrinter:
            return "_Err_Cause_NoUsbPrinter";
        case FailureCause::PermissionDenied:
            return "_Err_Cause_Permission";
        case FailureCause::DeviceBusy:
            return "_Err_Cause_Busy";
        case FailureCause::InUse:
            return "_Err_Cause_InUse";
        case FailureCause::NoSuchDevice:
            return "_Err_Cause_NoDevice";
        case FailureCause::NotAPort:
            return "_Err_Cause_NotAPort";
        case FailureCause::BadPortString:
            return "_Err_Cause_BadPort";
        case FailureCause::Other:
            return "_Err_Cause_Other";
    }
    return "";
}

std::string causeText(const app::Context& ctx, const PortFailure& failure) {
    if (failure.cause == FailureCause::None)
        return {};
    std::string text = ctx.text(causeKeyOf(failure.cause));
    if (text.empty()) {
        // A language file without the line: the system's words, never nothing.
        if (failure.where.empty())
            return failure.systemText;
        // Example: where '/dev/ttyS0' with an empty systemText gives just '/dev/ttyS0'; with both
        // present it gives '/dev/ttyS0: <text>'.
        return failure.systemText.empty() ? failure.where
                                          : failure.where + ": " + failure.systemText;
    }
    // The translated line decides where the place and the system's words appear, through {0} and
    // {1}.
    return app::fillPlaceholder(app::fillPlaceholder(std::move(text), "{0}", failure.where), "{1}",
                                failure.systemText);
}

std::string openErrorText(const app::Context& ctx, int code, const PortFailure& failure,
                          CodePlacement placement) {
    const std::string message = ctx.text("_Err_OpenPort");
    std::string text;
    // With code 12, After gives '<message>:12', Before gives '12:<message>', and None gives the
    // message without the code.
    switch (placement) {
        case CodePlacement::After:
            text = message + ":" + std::to_string(code);
            break;
        case CodePlacement::Before:
            text = std::to_string(code) + ":" + message;
            break;
        case CodePlacement::None:
            text = message;
            break;
    }
    // There is no second line when the cause is None or when its text comes out empty.
    if (const std::string why = causeText(ctx, failure); !why.empty())
        text += "\n" + why;
    return text;
}

}  // namespace vexa::device
