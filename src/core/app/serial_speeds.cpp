/*
 * Maps each supported baud rate to its termios speed constant. The rates can be read as a list,
 * looked up as one constant, or given as readable text, and all three read the one table below, so
 * a new row reaches all of them.
 */
#include "app/serial_speeds.h"

#include <array>
#include <utility>

namespace vexa::app {

namespace {

constexpr std::array<std::pair<int, speed_t>, 11> kSpeeds = {{
    {1200, B1200},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
    {230400, B230400},
    {460800, B460800},
    {921600, B921600},
}};

// Filled from the table at compile time, so serialSpeeds can return a span over static storage
// that stays valid for the whole program.
constexpr std::array<int, kSpeeds.size()> kRates = [] {
    std::array<int, kSpeeds.size()> rates{};
    for (std::size_t i = 0; i < kSpeeds.size(); ++i)
        rates[i] = kSpeeds[i].first;
    return rates;
}();

}  // namespace

std::span<const int> serialSpeeds() {
    return kRates;
}

// Only an exact match counts: 9600 gives B9600, while 14400 gives nullopt.
std::optional<speed_t> termiosSpeedOf(int baud) {
    for (const auto& [rate, constant] : kSpeeds)
        if (rate == baud)
            return constant;
    return std::nullopt;
}

std::string serialSpeedList(std::string_view lastSeparator) {
    std::string out;
    for (std::size_t i = 0; i < kRates.size(); ++i) {
        if (i > 0)
            out += i + 1 == kRates.size() ? lastSeparator : std::string_view(", ");
        out += std::to_string(kRates[i]);
    }
    return out;
}

}  // namespace vexa::app
