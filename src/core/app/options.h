// The option file "Option.ini" (section "Option") of the data folder.
#pragma once

#include <filesystem>
#include <string>

namespace vexa::app {

inline constexpr const char* kOptionFileName = "Option.ini";
inline constexpr const char* kOptionSection = "Option";

struct Options {
    std::string toolTypeRaw;  // as written; empty when missing
    std::string toolType;     // empty becomes "Label"
    std::string oemCo;        // edition name; empty = base edition
    std::string companyType;
    // Our settings: the code page text for printers is converted to, and the
    // address the printer dialog proposes for a new network printer.
    int printerCodePage = 936;
    std::string defaultNetAddress = "192.168.1.100";
    std::string error;  // why a setting was not taken (empty when all are fine)
};

Options readOptions(const std::filesystem::path& filesDir);

}  // namespace vexa::app
