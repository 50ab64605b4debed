// The serial speeds the programs run a port at, with their termios
// constants: the printer's serial ports and the emulated printer's
// pseudo-terminal take the same ones.
#pragma once

#include <termios.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vexa::app {

// Every speed, slowest first.
std::span<const int> serialSpeeds();

// The termios constant of a speed; nullopt for a speed not in the table.
std::optional<speed_t> termiosSpeedOf(int baud);

// The speeds as words: "1200, 2400, …, 460800" + lastSeparator + "921600".
std::string serialSpeedList(std::string_view lastSeparator = ", ");

}  // namespace vexa::app
