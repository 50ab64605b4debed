// Faults on the way out: what becomes of a reply when injected faults match
// it. applyFaults is a pure function; the simulator sends what it returns.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/simulator.h"

namespace vexa::sim {

// Every request name a fault filter may name (see Request::name).
std::span<const std::string_view> requestNames();

// What is sent for one request.
struct Delivery {
    struct Write {
        // When, counted from the moment the reply is ready (the simulator also
        // keeps replies in order behind one still waiting).
        std::chrono::milliseconds after{0};
        Bytes bytes;
        bool hangUp = false;  // close the connection once written
    };
    // In order; empty: nothing is sent. A write may be empty (a reply cut to
    // nothing, or a hang-up without a reply).
    std::vector<Write> writes;
    Bytes sent;                        // all bytes of the writes
    std::vector<std::string> applied;  // the kinds of the faults used, in order
    std::vector<std::size_t> usedUp;   // indices of once-faults that are now used up
};

// The request (name and key, as recorded), the reply the printer would give
// (none: it answers nothing), the armed faults in the order they were armed,
// and whether the connection can be hung up (TCP) or not (a pseudo-terminal:
// a drop only cuts the reply).
// Whether an armed ignore-write fault takes this write (setval, setkey,
// param_write); the index of a once-fault it uses up is put in usedUp.
bool writeIgnored(std::string_view name, std::string_view key, std::span<const Fault> faults,
                  std::optional<std::size_t>& usedUp);

Delivery applyFaults(std::string_view name, std::string_view key, const std::optional<Bytes>& reply,
                     std::span<const Fault> faults, bool canHangUp);

}  // namespace vexa::sim
