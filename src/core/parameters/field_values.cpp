/*
 * Applies named values to a parameter window as a user would, and writes and reads the backup text
 * that carries those values between printers. applyAssignments checks every name first, sorts the
 * values into the window's field order and applies them to a copy, so the caller's form changes
 * only when all succeed. backupText writes one line per shown setting and ends with a line holding
 * their count and a CRC-32 of everything before it. parseBackup recomputes that end line over the
 * same lines, and restoreBackup checks the window name, drops the comments after list values and
 * applies the rest in restore mode.
 */
#include "parameters/field_values.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

#include "app/checksums.h"
#include "app/message_values.h"
#include "app/text_utils.h"

namespace vexa::parameters {

namespace {

// A failure that carries only a status and a message; its value stays empty because no single
// field's shown value applies.
ApplyResult refusal(ApplyStatus status, std::string message) {
    ApplyResult r;
    r.status = status;
    r.message = std::move(message);
    return r;
}

// The end line of a backup: "end=" COUNT " " CHECKSUM, the number of
// settings (form= not counted) and the CRC-32 (8 hex digits) of every line
// before it, each taken without its line end and followed by one LF (so a
// file whose line ends an editor changed to CR LF still matches).
constexpr std::string_view kEndName = "end";

// The checksum runs over the raw bytes of `before`, in upper-case hex padded to 8 digits: 12
// settings with a CRC of 0xAB give "end=12 000000AB".
std::string endLine(std::size_t settings, std::string_view before) {
    char sum[16];
    std::snprintf(sum, sizeof sum, "%08X",
                  static_cast<unsigned>(app::firmwareCrc32(
                      reinterpret_cast<const std::uint8_t*>(before.data()), before.size())));
    return std::string(kEndName) + "=" + std::to_string(settings) + " " + sum;
}

// The value of a list, choice or check box in a backup: its first word
// (what follows is the shown text as a comment).
std::string firstWord(const std::string& value) {
    // "#0    ; Default" gives "#0" and "1 ; Enable" gives "1"; a blank value gives "", which the
    // list then refuses as no item.
    const std::string t = app::trimBlanks(value);
    const auto end = t.find_first_of(" \t");
    return end == std::string::npos ? t : t.substr(0, end);
}

}  // namespace

// Only the name is trimmed: "a = b=c" gives name "a" and value " b=c", so a box keeps its leading
// blanks and any later "="; "=x" is refused for its empty name.
bool parseAssignment(std::string_view text, Assignment& out) {
    const auto eq = text.find('=');
    if (eq == std::string_view::npos)
        return false;
    out.name = app::trimBlanks(text.substr(0, eq));
    out.value = std::string(text.substr(eq + 1));
    return !out.name.empty();
}

AssignmentsResult applyAssignments(ParameterForm& form, std::vector<Assignment> assignments,
                                   bool restore) {
    AssignmentsResult result;
    // Every name is checked before any value is applied.
    std::set<std::string> seen;
    for (const auto& a : assignments) {
        if (form.fieldIndex(a.name) < 0) {
            result.ok = false;
            result.failure =
                refusal(ApplyStatus::UnknownField, app::valueForMessage(a.name) + ": " +
                                                       form.table().name + " has no such field");
            return result;
        }
        // A duplicate is an exactly equal name as given; the check runs before anything is
        // applied, so a file with a repeated field changes nothing.
        if (!seen.insert(a.name).second) {
            result.ok = false;
            result.failure = refusal(ApplyStatus::NotAnItem,
                                     app::valueForMessage(a.name) + ": given more than once");
            return result;
        }
    }
    // Sorting by field index applies values in window order, so a list whose items follow another
    // field is refilled by that field before its own value is chosen.
    std::stable_sort(assignments.begin(), assignments.end(),
                     [&form](const Assignment& a, const Assignment& b) {
                         return form.fieldIndex(a.name) < form.fieldIndex(b.name);
                     });
    // Applied to a copy: a refusal leaves the window as it was.
    ParameterForm work = form;
    for (const auto& a : assignments) {
        // Restore takes values as a window shows them after a read; assign goes through the key
        // filter and edit check as typing would.
        const ApplyResult r =
            restore ? work.restoreValue(a.name, a.value) : work.assign(a.name, a.value);
        if (r.ok()) {
            const auto i = static_cast<std::size_t>(work.fieldIndex(a.name));
            // Only boxes can be adjusted: for a list the returned value is the chosen item's text,
            // which rarely matches the given "#N" or "0"/"1", so comparing would report every
            // list.
            if (controlTypeOf(work.field(i)) == ControlType::Edit && r.value != a.value) {
                const ValueRange range = work.rangeOf(i);
                std::string why = "the window's edit check";
                const auto number = [&range](double d) {
                    std::ostringstream o;
                    if (range.decimal)
                        o << d;
                    else
                        o << static_cast<long long>(d);
                    return o.str();
                };
                // With a clamped range of 1 to 255 the reason reads "the window takes 1 to 255"; a
                // decimal range keeps its fraction, a whole range is printed without one.
                if (range.clamp)
                    why = "the window takes " + number(range.min) + " to " + number(range.max);
                result.adjusted.push_back({a.name, a.value, r.value, why});
            }
            continue;
        }
        // Only a restore turns a hidden or disabled field into a skip; every other refusal, and
        // any refusal outside a restore, stops the whole batch.
        if (restore && (r.status == ApplyStatus::Hidden || r.status == ApplyStatus::Disabled)) {
            result.skipped.push_back(a.name);
            continue;
        }
        result.ok = false;
        result.failure = r;
        return result;
    }
    // The window takes the new values only once every assignment has passed.
    form = std::move(work);
    return result;
}

std::string backupText(const ParameterForm& form) {
    std::string out;
    // The three header lines are comments, so parseBackup skips them as values, but they are part
    // of the checksummed text.
    out += "# Vexa parameter backup: the settings of one parameter window (UTF-8).\n";
    out += "# Restore with: vexa-cli params restore FILE  (a printer with the same window)\n";
    out += "# Lists are stored by item number (#N); the text after \";\" is only a comment.\n";
    out += "form=" + form.table().name + "\n";
    for (std::size_t i = 0; i < form.fieldCount(); ++i) {
        const FieldState s = form.state(i);
        const FieldValue& v = form.value(i);
        // Hidden or inactive fields are left out, so the backup holds only what this window shows.
        if (!s.visible || !s.active)
            continue;
        // A value the printer did not give is no setting of it.
        if (!form.usesBlock() && form.unread(i) && !form.chosen(i))
            continue;
        const FieldSpec& f = form.field(i);
        const ControlType type = controlTypeOf(f);
        // A box's whole text goes after "=", which parseAssignment and restoreBackup keep as it
        // is.
        if (type == ControlType::Edit) {
            out += f.control + "=" + v.text + "\n";
            continue;
        }
        // A list without a chosen item has nothing to restore and gets no line.
        if (v.index < 0)
            continue;
        const std::string value =
            type == ControlType::ComboBox ? "#" + std::to_string(v.index) : std::to_string(v.index);
        std::string line = f.control + "=" + value;
        const auto& items = form.items(i);
        std::string shown = static_cast<std::size_t>(v.index) < items.size()
                                ? items[static_cast<std::size_t>(v.index)].text
                                : std::string();
        // A comment stays on its line.
        std::replace(shown.begin(), shown.end(), '\n', ' ');
        std::replace(shown.begin(), shown.end(), '\r', ' ');
        if (!shown.empty()) {
            // The comment starts at column 33 at the earliest and always after at least one blank:
            // "cmbCodepage=#0" (14 characters) is padded to 32, a line of 40 characters gets one
            // blank.
            line.resize(std::max<std::size_t>(line.size() + 1, 32), ' ');
            line += "; " + shown;
        }
        out += line + "\n";
    }
    // The count of settings: every line after form= that is no comment.
    std::size_t settings = 0;
    // Counting starts at the form= line; comment and form= lines are skipped, so the count equals
    // the values parseBackup collects.
    for (std::size_t start = out.find("\nform=") + 1; start < out.size();) {
        const std::size_t end = out.find('\n', start);
        if (out[start] != '#' && out.compare(start, 5, "form=") != 0)
            ++settings;
        start = end + 1;
    }
    // The checksum covers every line written so far, header and form= included, each with its LF,
    // as parseBackup's `before` collects them.
    return out + endLine(settings, out) + "\n";
}

BackupParse parseBackup(std::string_view text) {
    BackupParse p;
    // A UTF-8 byte order mark is dropped before anything else, so it is neither a line nor part of
    // the checksum.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    if (text.find('\0') != std::string_view::npos) {
        p.error = "holds binary data (zero bytes); a backup is a text file";
        return p;
    }
    std::set<std::string> names;
    std::size_t lineNo = 0;
    std::string before;  // the lines before the end line, as its checksum takes them
    bool ended = false;
    // The last line is read even without a line end; a final LF adds no empty line, because start
    // then equals the size.
    for (std::size_t start = 0; start < text.size(); ++lineNo) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view raw = text.substr(start, end - start);
        start = end + 1;
        // Removing a CR before the line's end makes a CR LF file give the same checksum as the LF
        // file that was written.
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        const std::string where = "line " + std::to_string(lineNo + 1) + ": ";
        const std::string trimmed = app::trimBlanks(raw);
        // After a valid end line only blank lines are allowed, so text added later is refused
        // instead of silently ignored.
        if (ended) {
            if (!trimmed.empty()) {
                p.error = where +
                          "text after the end line; the file was changed after it was "
                          "written";
                return p;
            }
            continue;
        }
        // The expected end line is rebuilt from the values collected so far and the lines before
        // it, then compared whole with the trimmed line.
        if (trimmed.rfind(std::string(kEndName) + "=", 0) == 0) {
            const std::string expected = endLine(p.backup.values.size(), before);
            if (trimmed != expected) {
                // Comparing only the part before the blank tells a wrong count from a wrong
                // checksum; substr(4) skips "end=" to quote the count the file gives.
                const std::string counted = trimmed.substr(0, trimmed.find(' '));
                const std::string should = expected.substr(0, expected.find(' '));
                p.error = where +
                          (counted != should
                               ? "the end line counts " + app::valueForMessage(counted.substr(4)) +
                                     " settings, the file holds " +
                                     std::to_string(p.backup.values.size()) +
                                     ": settings are missing or were added"
                               : std::string("the checksum of the end line does not match the "
                                             "lines before it: the file was changed or damaged"));
                return p;
            }
            ended = true;
            continue;
        }
        // Every line before the end line enters the checksum untrimmed, comments and blank lines
        // included, since backupText's checksum covered them too.
        before.append(raw);
        before += '\n';
        if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';')
            continue;
        Assignment a;
        if (!parseAssignment(raw, a)) {
            p.error = where + "expected NAME=VALUE, got \"" + app::valueForMessage(trimmed) + "\"";
            return p;
        }
        // The window name is taken trimmed and only once; it must come before any setting.
        if (a.name == "form") {
            if (!p.backup.form.empty()) {
                p.error = where + "a second form= line";
                return p;
            }
            p.backup.form = app::trimBlanks(a.value);
            if (p.backup.form.empty()) {
                p.error = where + "form= names no window";
                return p;
            }
            continue;
        }
        if (p.backup.form.empty()) {
            p.error = where + "the file must name its window (form=T_frmParaSet_…) first";
            return p;
        }
        // A repeated setting name is refused, as applyAssignments would refuse it anyway.
        if (!names.insert(a.name).second) {
            p.error = where + app::valueForMessage(a.name) + " is given twice";
            return p;
        }
        p.backup.values.push_back(std::move(a));
    }
    if (p.backup.form.empty()) {
        p.error = "no form= line: not a parameter backup";
        return p;
    }
    if (!ended) {
        p.error =
            "no end line (end=COUNT CHECKSUM): the backup is incomplete, perhaps cut off; "
            "nothing was sent";
        return p;
    }
    p.ok = true;
    return p;
}

AssignmentsResult restoreBackup(ParameterForm& form, const Backup& backup) {
    AssignmentsResult result;
    // The window name must match exactly; a backup from another window is refused before any value
    // is looked at.
    if (backup.form != form.table().name) {
        result.ok = false;
        result.failure = refusal(ApplyStatus::UnknownField,
                                 "the file was made for " + app::valueForMessage(backup.form) +
                                     "; this printer has " + form.table().name);
        return result;
    }
    std::vector<Assignment> values;
    for (const auto& a : backup.values) {
        Assignment v = a;
        const int i = form.fieldIndex(a.name);
        // Only known lists, choices and check boxes lose their comment; boxes keep the whole text
        // and unknown names pass unchanged, so applyAssignments refuses them by name.
        if (i >= 0 && controlTypeOf(form.field(static_cast<std::size_t>(i))) != ControlType::Edit)
            v.value = firstWord(a.value);
        values.push_back(std::move(v));
    }
    return applyAssignments(form, std::move(values), true);
}

}  // namespace vexa::parameters
