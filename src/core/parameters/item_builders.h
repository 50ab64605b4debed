// The small builders the window tables describe their list items with:
// literal texts, language keys (with their values), a range of numbers, or
// one of the shared lists. Used by the block and the plan window tables.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "parameters/form_spec.h"

namespace vexa::parameters::items {

inline ItemsSpec literal(std::vector<std::string> texts) {
    ItemsSpec items;
    int v = 0;
    for (auto& t : texts)
        items.fixed.push_back({std::move(t), "", v++, {}});
    return items;
}
inline ItemsSpec keyed(const std::vector<std::string>& keys, std::vector<int> values = {}) {
    ItemsSpec items;
    for (std::size_t i = 0; i < keys.size(); ++i)
        items.fixed.push_back({"", keys[i], values.empty() ? static_cast<int>(i) : values[i], {}});
    return items;
}
inline ItemsSpec numbers(int from, int to) {
    ItemsSpec items;
    items.from = from;
    items.to = to;
    return items;
}
inline ItemsSpec shared(SharedItems which) {
    ItemsSpec items;
    items.shared = which;
    return items;
}

}  // namespace vexa::parameters::items
