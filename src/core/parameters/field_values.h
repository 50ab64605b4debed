// Values given by name, as the command line takes them: assignments applied
// to an open window the way a user would make them, and the backup file that
// carries one printer's settings to others of the same window.
//
// A backup file is UTF-8 text, one setting per line:
//
//   # Vexa parameter backup …            (lines starting with "#" or ";" are comments)
//   form=T_frmParaSet_T48                 (the window it was made from; first setting)
//   cmbCodepage=#0    ; Default           (a list: its item number, the shown text as a comment)
//   gpbAutoPosition=1 ; Enable            (a choice of two or a check box: 0 or 1)
//   txtLabelMaxLength=50                  (a box: its text, the whole rest of the line)
//   end=3 1F2E3D4C                        (the last line: the number of settings and
//                                          the CRC-32 of the lines before it)
//
// A file without a valid end line — cut off, or changed after it was
// written — is refused whole, so that a cut value ("txtLabelMinLength=15"
// of 150) is never restored.
//
// It does not depend on the interface language: lists are stored by item
// number, never by their translated texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "parameters/form_engine.h"

namespace vexa::parameters {

struct Assignment {
    std::string name;
    std::string value;
};

// "NAME=VALUE" split at the first "="; false without one or with an empty name.
bool parseAssignment(std::string_view text, Assignment& out);

struct AssignmentsResult {
    bool ok = true;
    ApplyResult failure;               // the first refusal (ok false)
    std::vector<std::string> skipped;  // restore: fields this printer does not show or use
    // Values the window's edit check changed (an empty box made "0", a
    // number clamped to its range), as the window would: never silent.
    std::vector<Correction> adjusted;
};

// Applies the assignments in the window's field order, the enabling rules
// evaluated again after each, as a user's changes would be: an unknown name,
// a name given twice, a value that is no item, a refused character, an
// over-long text and a field that is hidden or disabled (when it is its turn)
// are refused, and the window keeps what it showed before (the caller sends
// nothing). With restore, values are taken as a window shows them after a
// read (ParameterForm::restoreValue: disabled fields too, no key filter or
// edit check, so that what one printer holds is written to another
// unchanged), and fields this printer's window hides or leaves without a
// value are skipped.
AssignmentsResult applyAssignments(ParameterForm& form, std::vector<Assignment> assignments,
                                   bool restore = false);

// ---- backup file ----

// The text of a backup of the values the window shows now: every field it
// shows that has a value, in field order.
std::string backupText(const ParameterForm& form);

struct Backup {
    std::string form;
    std::vector<Assignment> values;  // as written (a list's comment removed by the restore)
};

struct BackupParse {
    bool ok = false;
    std::string error;  // "line 4: …"
    Backup backup;
};

BackupParse parseBackup(std::string_view text);

// A backup read for a window: refuses a file made for another window or
// naming a field the window does not have, then applies the rest as a
// restore. The comment after a list's or choice's value is dropped.
AssignmentsResult restoreBackup(ParameterForm& form, const Backup& backup);

}  // namespace vexa::parameters
