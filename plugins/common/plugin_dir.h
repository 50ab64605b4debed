// The folder of the optional library that contains this code (with '/'),
// found with dladdr; the library's data files lie there.
#pragma once

#include <string>

namespace vexa::plugin {

std::string ownFolder();

// A zero-terminated UTF-16 text from the program, as UTF-8 (null: empty).
std::string text(const char16_t* p);

}  // namespace vexa::plugin
