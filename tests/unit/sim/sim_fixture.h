// A simulator serving on an ephemeral loopback port for one test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "sim/simulator.h"
#include "sim_clients.h"
#include "test_support.h"

namespace vexa::sim::test {

class SimTest : public ::testing::Test {
  protected:
    void serve(Profile profile, Options options = {}) {
        sim = std::make_unique<Simulator>(std::move(profile), options);
        port = sim->listenTcp("127.0.0.1", 0);
        sim->start();
    }

    // The last recorded request of a name (fails the test when there is none).
    Request last(const std::string& name) {
        const auto all = sim->requests();
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (it->name == name) {
                return *it;
            }
        }
        ADD_FAILURE() << "no request named " << name;
        return {};
    }

    std::unique_ptr<Simulator> sim;
    std::uint16_t port = 0;
};

}  // namespace vexa::sim::test
