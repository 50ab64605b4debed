// TwoStateValues: the numeric values of the two-state choices (enable/disable,
// open/close …) that the parameter windows show, in their fixed order.
#pragma once

#include <array>

namespace vexa::app {

struct TwoStateValues {
    static constexpr std::array<int, 22> kValues = {1, 0, 0, 1, 2, 2, 1, 0, 1, 1, 0,
                                                    1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 2};
    // Named views of the pairs the windows use most.
    static constexpr int kEnable = kValues[0];
    static constexpr int kDisable = kValues[1];
    static constexpr int value(std::size_t index) { return kValues.at(index); }
};

}  // namespace vexa::app
