// Our commands library. It keeps what the program tells it (printer names,
// tool type, edition, debug state) and answers from its data file
// PrtCommands.ini beside it:
//
//   [PrtName]              row name = model name          (Cmds_TransformPrtName)
//   [PrtMapModel]          model = library model name     (Cmds_TransformPrtMapModel)
//   [Permission:<model>]   ten-digit number = value       (Cmds_GetPermissionByNo)
//
// A name without an entry is not transformed; a permission without an entry
// is 0. Forms are not shown by this library (Cmds_ShowForm answers 0).
#include <algorithm>
#include <cstring>
#include <string>

#include "app/profile.h"
#include "app/text_utils.h"
#include "plugin_dir.h"
#include "vexa_prtdll.h"

#define VEXA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct State {
    std::string dataFile;
    std::string defName, basName, toolType, oemCo, baseDbgPath, logFile;
    bool debug = false;
    bool ready = false;
};

State& state() {
    static State s;
    return s;
}

using vexa::plugin::text;

// Writes at most VEXA_PRTDLL_TEXT_MAX characters and a terminator.
void put(vexa_char16* out, const std::string& value) {
    if (!out)
        return;
    const std::u16string w = vexa::utf8ToUtf16(value);
    const std::size_t n = std::min<std::size_t>(w.size(), VEXA_PRTDLL_TEXT_MAX);
    std::copy_n(w.begin(), n, out);
    out[n] = 0;
}

const std::string& dataFile() {
    State& s = state();
    if (s.dataFile.empty())
        s.dataFile = vexa::plugin::ownFolder() + "PrtCommands.ini";
    return s.dataFile;
}

uint8_t transform(const char* section, const vexa_char16* name, vexa_char16* out) {
    const std::string in = text(name);
    if (in.empty() || !vexa::app::iniHasKey(dataFile(), section, in))
        return 0;
    put(out, vexa::app::iniRead(dataFile(), section, in));
    return 1;
}

}  // namespace

VEXA_EXPORT void CmdsInit(void) {
    dataFile();
}
VEXA_EXPORT void CmdsUnInit(void) {
    state() = State{};
}
VEXA_EXPORT void Cmds_SetPrinterDefName(const vexa_char16* name) {
    state().defName = text(name);
}
VEXA_EXPORT void Cmds_SetPrinterBasName(const vexa_char16* model) {
    state().basName = text(model);
}
VEXA_EXPORT void Cmds_SetToolType(const vexa_char16* t) {
    state().toolType = text(t);
}
VEXA_EXPORT void Cmds_SetOemCo(const vexa_char16* t) {
    state().oemCo = text(t);
}
VEXA_EXPORT void Cmds_SetIsDebug(int32_t flag) {
    state().debug = flag != 0;
}
VEXA_EXPORT void Cmds_SetBaseDbgPath(const vexa_char16* p) {
    state().baseDbgPath = text(p);
}
VEXA_EXPORT void Cmds_SetLogFile(const vexa_char16* p) {
    state().logFile = text(p);
}
VEXA_EXPORT void Cmds_TrySetAppToReady(void) {
    state().ready = true;
}
VEXA_EXPORT uint8_t Cmds_GetAppIsReady(void) {
    return state().ready ? 1 : 0;
}

VEXA_EXPORT uint8_t Cmds_TransformPrtName(const vexa_char16* name, vexa_char16* out) {
    return transform("PrtName", name, out);
}

VEXA_EXPORT uint8_t Cmds_TransformPrtMapModel(const vexa_char16* model, vexa_char16* out) {
    return transform("PrtMapModel", model, out);
}

VEXA_EXPORT int32_t Cmds_GetPermissionByNo(const vexa_char16* number, uint8_t* flag,
                                           vexa_char16* out) {
    if (flag)
        *flag = 0;
    put(out, "");
    const std::string value =
        vexa::app::iniRead(dataFile(), "Permission:" + state().basName, text(number));
    long long n = 0;
    if (value.empty() || !vexa::app::parseInt(value, n))
        return 0;
    if (flag)
        *flag = 1;
    return static_cast<int32_t>(n);
}

VEXA_EXPORT uint8_t Cmds_ShowForm(const vexa_char16* formName) {
    (void)formName;
    return 0;
}
