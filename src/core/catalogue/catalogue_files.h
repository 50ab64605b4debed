// Names shared by the parts of the catalogue.
#pragma once

#include <string>

namespace vexa::catalogue::detail {

inline constexpr const char* kParameterSet = "ParameterSet";
inline constexpr const char* kLabelModelFile = "PrinterTypeList_Label.ini";
inline constexpr const char* kMobileModelFile = "PrinterTypeList_Mobile.ini";
inline constexpr const char* kAdditionsPatch = "catalogue.additions";

// model + "," occurs in the list (the looser test of a few keys).
inline bool hasLoose(const std::string& model, const std::string& list) {
    return list.find(model + ",") != std::string::npos;
}

}  // namespace vexa::catalogue::detail
