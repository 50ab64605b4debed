// Names shared by the parts of the language layer.
#pragma once

#include <string>

#include "app/context.h"
#include "app/text_utils.h"

namespace vexa::lang::detail {

// The three file names the language layer matches against; the two language files are the only
// ones whose lookups the language patch changes.
inline constexpr const char* kLabelLanguageFile = "UtilityForLabelLanguage.ini";
inline constexpr const char* kMobileLanguageFile = "UtilityForMobileLanguage.ini";
inline constexpr const char* kSysPmFileName = "PrtConfig_SysPm.ini";

// Both names are compared without letter case, so a lookup that spells either file name in other
// capitals is still patched.
inline bool isLanguageFile(const std::string& fileName) {
    return app::equalsNoCase(fileName, kLabelLanguageFile) ||
           app::equalsNoCase(fileName, kMobileLanguageFile);
}

// Both option strings must match exactly, with case, for the edition's extra key prefix and
// language list to apply.
inline bool isTagsmith(const app::Context& ctx) {
    return ctx.options.toolType == "Label" && ctx.options.oemCo == "Label_TAGSMITH";
}

}  // namespace vexa::lang::detail
