// Roles, developer start-up and permissions.
//
// runDeveloperStartup is the start-up step of the desktop program and the
// command line: the two developer prompts (asked through the Ui), the role
// switches of the command line and the result folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/context.h"

namespace vexa::catalogue {

inline constexpr const char* kSwitchDealer = "-SwitchDealer";
inline constexpr const char* kSwitchTechnical = "-SwitchTechnical";
inline constexpr const char* kSwitchCustomerServicePeople = "-SwitchCustomerServicePeople";
inline constexpr const char* kSwitchProgrammer = "-SwitchProgrammer";

// Sets the role flags of every argument that equals a switch exactly (the
// program path included; order and repetition do not matter).
void applyRoleSwitches(app::Roles& roles, const std::vector<std::string>& args);

// 1. fixed-path marker: "Ener DMode?" — OK switches developer mode on;
// 2. fixed-path marker: "Ener Factory Mode?" — OK: factoryMode on, keyBank 0;
//    Cancel: factoryMode off, keyBank 1; without the marker no prompt, keyBank 1;
// 3. role switches; 4. the result folder is created when missing.
void runDeveloperStartup(app::Context& ctx, const std::vector<std::string>& args);

// ---- result folder of the USB identification ----
inline constexpr const char* kResultSection = "Section_PgmOrCdr__PrtName_UsbVidPidCheck_Res";
inline constexpr const char* kResultKeyStr = "Key_PgmOrCdr__PrtName_UsbVidPidCheck_Res__Str";
inline constexpr const char* kResultKeyNo = "Key_PgmOrCdr__PrtName_UsbVidPidCheck_Res__No";
inline constexpr const char* kResultKeyTime = "Key_PgmOrCdr__PrtName_UsbVidPidCheck_Res__Time";
inline constexpr const char* kResultKeyPrtName =
    "Key_PgmOrCdr__PrtName_UsbVidPidCheck_Res__PrtName";
inline constexpr const char* kResultKeyVpid1 = "Key_PgmOrCdr__PrtName_UsbVidPidCheck_Res__Vpid1";
inline constexpr const char* kResultKeyVpid2 = "Key_PgmOrCdr__PrtName_UsbVidPidCheck_Res__Vpid2";
inline constexpr const char* kResultFileName = "UsbVidPidCheck_Res.ini";

// "PgmOrCdr/" beside the program (build tree) or in the user's state folder
// (installed).
std::filesystem::path resultDir(const app::Context& ctx);
// A printer name as a single folder name: separators and NUL become "_",
// and "", "." or ".." cannot be produced.
std::string safeFolderName(const std::string& name);
// resultDir + name + "/UsbVidPidCheck_Res.ini"; the subfolder and an empty
// file are created when missing. A name that would leave the result folder
// ("..", "/", empty) is turned into a safe folder name.
std::filesystem::path resultFilePath(const app::Context& ctx, const std::string& printerName);

// ---- permissions ----
// Every ten-digit permission number queried on a printer selection.
const std::vector<std::string>& permissionNumbers();
// The built-in list that forces a number to 1, or empty.
std::string permissionForcedList(const std::string& number);

}  // namespace vexa::catalogue
