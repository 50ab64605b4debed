// Values that a message quotes back to the user.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vexa::app {

// A value as a message quotes it: escaped as escapeForTerminal does (a CR
// inside it shows as \r instead of moving the line back) and cut to at most
// maxChars characters of the escaped text, the cut marked with "…", so that
// a huge value cannot bury the message around it.
inline constexpr std::size_t kMessageValueMax = 60;
std::string valueForMessage(std::string_view value, std::size_t maxChars = kMessageValueMax);

}  // namespace vexa::app
