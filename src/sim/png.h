// A printed picture as a PNG file: the printer bitmap a stored picture holds
// (16-bit bytes per row B, 16-bit number of 8-dot bands N, then the rows, most
// significant bit leftmost, 1 = black) turned into a two-colour PNG that a
// test or a person can look at.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "sim/simulator.h"

namespace vexa::sim {

// The PNG of a stored printer bitmap: 8 x B dots wide (the exact width is not
// stored), 8 x N rows high, one bit per dot, black where the bitmap has a 1.
// None when the header and the size do not fit together or the picture is
// empty.
std::optional<Bytes> printerBitmapPng(std::span<const std::uint8_t> bitmap);

}  // namespace vexa::sim
