// The folder of the optional library that contains this code (with '/'),
// found with dladdr; the library's data files lie there.
#pragma once

#include <string>

namespace vexa::plugin {

std::string ownFolder();

}  // namespace vexa::plugin
