// The outside firmware update program: which one, with which arguments,
// and starting it without a shell.
//
// The data folder's Option.ini may name it:
//
//   [FirmwareUpdate]
//   Program = /usr/bin/dfu-util          ; a relative path is taken from the data folder
//   Arguments = -d {vid}:{pid} -a 0 -D {file}
//
// Arguments are split at blanks (double or single quotes keep blanks in
// one argument); then {file} (the firmware file, as an absolute path),
// {vid} and {pid} (the printer's USB ids from its port string, four
// lower-case hexadecimal digits) and {port} (the port string) are put into
// each argument. A value never splits an argument or adds one, and a file
// name is absolute, so it can never read as an option.
//
// Without the setting: the first executable file (by name) in the folder
// FWUpdate beside the program, started without arguments.
//
// The program is looked up before anything is sent to the printer, so a
// printer is never switched into its update mode with nothing to update it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/context.h"
#include "app/notice.h"

namespace vexa::downloads {

struct UpdateProgram {
    bool found = false;
    // The program (absolute) when found, else what was looked for: the
    // setting's path, or the folder's "FWUpdate/*".
    std::string path;
    std::vector<std::string> arguments;  // the setting's arguments, placeholders not yet filled
    bool configured = false;             // named in Option.ini
    std::string folder;                  // the FWUpdate folder looked in
    std::string settingsFile;            // the Option.ini of the data folder

    // Whether an argument holds {file}.
    bool needsFile() const;
};

UpdateProgram findUpdateProgram(const app::Context& ctx);

// "_Err_NoUpdateProgram": {0} what was tried, {1} the FWUpdate folder, {2}
// the settings file.
app::Notice noUpdateProgramNotice(const app::Context& ctx, const UpdateProgram& program);

// Splits an argument text as above (quotes removed).
std::vector<std::string> splitProgramArguments(const std::string& text);

struct ProgramValues {
    std::string file;  // absolute
    std::string vid;
    std::string pid;
    std::string port;
};
// The values of the selected printer (ctx.printer) and a file (made absolute).
ProgramValues programValues(const app::Context& ctx, const std::string& file);
// The arguments with the placeholders filled in, one for one.
std::vector<std::string> fillProgramArguments(const std::vector<std::string>& arguments,
                                              const ProgramValues& values);

struct StartedProgram {
    int pid = -1;
    int error = 0;  // errno when it could not be started
    bool ok() const { return pid > 0; }
};
// Starts the program directly (no shell) with the arguments. ownSession:
// in a session of its own, so that a signal to this program's terminal does
// not reach it.
StartedProgram startProgram(const std::string& path, const std::vector<std::string>& arguments,
                            bool ownSession);
// Waits for it to end: its exit status, or 128 + the signal that ended it.
int waitForProgram(int pid);
// Lets it run on; it is reaped in the background when it ends.
void releaseProgram(int pid);

}  // namespace vexa::downloads
