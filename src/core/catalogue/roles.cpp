/*
 * Covers three start-up jobs: role flags from the command line, the developer and factory prompts,
 * and the per-printer result file of the USB identification, plus two fixed permission tables.
 * runDeveloperStartup calls the Ui prompts first, then applyRoleSwitches, then creates the result
 * folder, so the role flags and factory state are set before any result path is built.
 * resultFilePath builds on resultDir and safeFolderName and creates folders and file as it goes.
 * The permission functions only read static tables.
 */
#include "catalogue/roles.h"

#include <algorithm>

#include "app/fs_utils.h"
#include "app/profile.h"
#include "catalogue/builtin_lists.h"

namespace vexa::catalogue {

void applyRoleSwitches(app::Roles& roles, const std::vector<std::string>& args) {
    // Every switch is tested against every argument with no else, so one argument sets at most one
    // flag and a repeated switch just sets it again.
    for (const auto& a : args) {
        if (a == kSwitchDealer)
            roles.dealer = true;
        if (a == kSwitchTechnical)
            roles.technical = true;
        if (a == kSwitchCustomerServicePeople)
            roles.customerServicePeople = true;
        if (a == kSwitchProgrammer)
            roles.programmer = true;
    }
}

void runDeveloperStartup(app::Context& ctx, const std::vector<std::string>& args) {
    // The marker is read once and governs both prompts, so without it neither question is asked.
    const bool marker = app::fixedMarkerExists(ctx.developer.systemRoot());
    if (marker && ctx.ui().askOkCancel("Ener DMode?"))
        ctx.developer.switchOn();
    // query runs on both paths, after the optional switch-on, so it sees the state the first
    // prompt produced.
    ctx.developer.query();
    if (marker) {
        ctx.factoryMode = ctx.ui().askOkCancel("Ener Factory Mode?");
        // keyBank follows the answer: OK gives 0, Cancel gives 1, the same 1 as the no-marker
        // branch.
        ctx.keyBank = ctx.factoryMode ? 0 : 1;
    } else {
        ctx.factoryMode = false;
        ctx.keyBank = 1;
    }
    applyRoleSwitches(ctx.roles, args);
    app::makeDirs(resultDir(ctx));  // a failure shows later, when the result is written
}

std::filesystem::path resultDir(const app::Context& ctx) {
    return ctx.folders().resultDir;
}

std::string safeFolderName(const std::string& name) {
    // Each character is kept or replaced one for one, so the length only grows through the prefix
    // below; for example "a/b" gives "a_b".
    std::string out;
    for (char c : name)
        out += (c == '/' || c == '\\' || c == '\0') ? '_' : c;
    // A prefix turns "" into "_" and ".." into "_..", so the name always stays a child of the
    // result folder.
    if (out.empty() || out == "." || out == "..")
        out = "_" + out;
    return out;
}

std::filesystem::path resultFilePath(const app::Context& ctx, const std::string& printerName) {
    // The printer name is one folder below the result folder.
    const std::filesystem::path dir = resultDir(ctx) / safeFolderName(printerName) / "";
    app::makeDirs(dir);
    const std::filesystem::path path = dir / kResultFileName;
    app::touchFile(path);
    return path;
}

const std::vector<std::string>& permissionNumbers() {
    static const std::vector<std::string> numbers = {
        // used by the label tool
        "0302000001", "0301000001", "0304000001", "0121000001", "0123000053", "0125000001",
        "0140000001", "0142020002", "0135000001", "9902010002", "0135000052", "0142030002",
        "0142031002", "0142031006",
        // queried in the same pass; nothing depends on them here
        "0102010001", "0102020001", "0101000001", "0121000002", "0121000050", "0121000052",
        "0122000050", "0127000050", "0127000051", "0127000053", "0128000050", "0128000051",
        "0135000051", "0142031001", "0142031003", "0142031004", "0142031005", "0102090001",
        "0103130002", "0103160002", "0103250002", "0103230002", "0103510001", "0103510004",
        "0303000004", "9999010201", "9999010301", "9999010401"};
    return numbers;
}

// Only these four numbers have a forced list; any other number, known or not, gives an empty
// string.
std::string permissionForcedList(const std::string& number) {
    if (number == "0302000001")
        return lists::Permission0302000001;
    if (number == "0142020002")
        return lists::Permission0142020002;
    if (number == "0103160002")
        return lists::Permission0103160002;
    if (number == "0103250002")
        return lists::Permission0103250002;
    return {};
}

}  // namespace vexa::catalogue
