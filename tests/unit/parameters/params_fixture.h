// A selected printer for the parameter-window tests, without a catalogue:
// the capability lists, feature values and permissions a test gives, and the
// language key itself as every text.
#pragma once

#include <map>
#include <random>
#include <string>

#include "parameters/form_engine.h"

namespace vexa::parameters::test {

struct TestPrinter {
    std::string model = "M1";
    std::string printerName = "M1";
    int maxSpeed = 10;
    std::map<std::string, std::string> lists;  // capability key -> ",a,b,"
    std::map<std::string, int> features;
    std::map<std::string, int> permissions;
    std::map<std::string, std::string> texts;  // language texts; any other text is its key

    TestPrinter& listedIn(const std::string& key) {
        lists[key] += (lists[key].empty() ? "," : "") + model + ",";
        return *this;
    }

    FormContext context() const {
        FormContext c;
        c.model = model;
        c.printerName = printerName;
        c.maxPrintSpeed = maxSpeed;
        const auto l = lists;
        const auto f = features;
        const auto p = permissions;
        c.capability = [l](const std::string& key) {
            const auto it = l.find(key);
            return it == l.end() ? std::string() : it->second;
        };
        c.feature = [f](const std::string& n) {
            const auto it = f.find(n);
            return it == f.end() ? 0 : it->second;
        };
        c.permission = [p](const std::string& n) {
            const auto it = p.find(n);
            return it == p.end() ? 0 : it->second;
        };
        const auto t = texts;
        c.text = [t](const std::string& key) {
            const auto it = t.find(key);
            return it == t.end() ? key : it->second;
        };
        return c;
    }
};

// A printer for which every window shows and enables all it can: Bluetooth,
// the T25 protocol, the F58 protocol with both of its items.
inline TestPrinter everythingShown() {
    TestPrinter p;
    p.listedIn("P47WithBT")
        .listedIn("T25_ParameterSetting_WithBT")
        .listedIn("T25_ParameterSetting_WithProtocol");
    p.permissions = {{"0142030002", 1}, {"0142031002", 1}, {"0142031006", 1}};
    return p;
}

// A block of random bytes with the marker and a right checksum.
inline ParamBlock randomBlock(unsigned seed) {
    std::mt19937 rng(seed);
    ParamBlock b{};
    for (auto& byte : b)
        byte = static_cast<std::uint8_t>(rng());
    b[0] = device::kParamBlockMarker;
    const std::uint16_t sum = device::paramBlockSum(b.data());
    b[254] = static_cast<std::uint8_t>(sum & 0xFF);
    b[255] = static_cast<std::uint8_t>(sum >> 8);
    return b;
}

inline bool checksumRight(const ParamBlock& b) {
    const std::uint16_t sum = device::paramBlockSum(b.data());
    return b[254] == (sum & 0xFF) && b[255] == (sum >> 8);
}

}  // namespace vexa::parameters::test
