// Values by name as the command line gives them, and the backup file.
#include "parameters/field_values.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/checksums.h"
#include "params_fixture.h"

using namespace vexa::parameters;
using vexa::parameters::test::everythingShown;
using vexa::parameters::test::randomBlock;
using vexa::parameters::test::TestPrinter;

namespace {

// Opens the named window's table with the printer's context and shows the given block, so each
// test starts from a window that has read a block. An unknown name throws with that name, which
// fails the test with a message instead of dereferencing a null table.
ParameterForm opened(const char* name, const TestPrinter& printer, const ParamBlock& block) {
    const FormSpec* table = findParameterForm(name);
    if (!table)
        throw std::runtime_error(name);
    ParameterForm f(*table, printer.context());
    f.showBlock(block);
    return f;
}

// A block of zeros except the device marker at byte 0 and the listed (offset, value) pairs; e.g.
// {{84, 1}, {34, 5}} sets byte 84 to 1 and byte 34 to 5. Values are cast to uint8_t, so a number
// above 255 wraps modulo 256.
ParamBlock blockWith(std::initializer_list<std::pair<int, int>> bytes) {
    ParamBlock b{};
    b[0] = vexa::device::kParamBlockMarker;
    // Pairs are written in order, so a later pair for the same offset overwrites an earlier one.
    for (auto [at, v] : bytes)
        b[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(v);
    return b;
}

std::string shown(const ParameterForm& f, const char* control) {
    // Precondition: the control exists in the window's table, because the index from fieldIndex is
    // cast to size_t without a check.
    return f.shownValue(static_cast<std::size_t>(f.fieldIndex(control)));
}

}  // namespace

TEST(Assignments, ParsedAtTheFirstEqualsSign) {
    Assignment a;
    // The name ends at the first '=', so later '=' signs stay in the value. An empty value after
    // '=' is accepted, but a text with no '=' or with an empty name is refused.
    ASSERT_TRUE(parseAssignment("txtBTName=a=b", a));
    EXPECT_EQ(a.name, "txtBTName");
    EXPECT_EQ(a.value, "a=b");
    ASSERT_TRUE(parseAssignment("txtStopPrint=", a));
    EXPECT_EQ(a.value, "");
    EXPECT_FALSE(parseAssignment("cmbDensity", a));
    EXPECT_FALSE(parseAssignment("=3", a));
}

TEST(Assignments, AppliedInFieldOrderWithTheRulesReEvaluated) {
    // Address assigned automatically: the address boxes are disabled until
    // the static item is chosen, whatever order the assignments come in.
    ParameterForm f = opened("T_frmParaSet_MRW219", {}, blockWith({{84, 1}}));
    // The address box comes before the mode in the list, yet both are accepted. Because byte 84 is
    // 1, txtIP1 starts disabled, so the rules must be evaluated again after cmbDHCP changes. Item
    // #0 writes 0 to byte 84, and txtIP1's value reaches byte 88.
    const auto r = applyAssignments(f, {{"txtIP1", "10"}, {"cmbDHCP", "#0"}});
    ASSERT_TRUE(r.ok) << r.failure.message;
    EXPECT_EQ(shown(f, "txtIP1"), "10");
    EXPECT_EQ(f.blockToWrite()->at(88), 10);
    EXPECT_EQ(f.blockToWrite()->at(84), 0);
}

TEST(Assignments, ARefusalChangesNothing) {
    struct Case {
        const char* name;
        std::vector<Assignment> values;
        ApplyStatus status;
    };
    // In each case a good density change comes first and a bad assignment second. A name given
    // twice is reported as NotAnItem, not with a status of its own. "1000" is refused as TooLong
    // on its length before any clamping, unlike "300" in the next test.
    const Case cases[] = {
        {"unknown name", {{"cmbDensity", "#3"}, {"cmbNoSuch", "1"}}, ApplyStatus::UnknownField},
        {"given twice", {{"cmbDensity", "#3"}, {"cmbDensity", "#4"}}, ApplyStatus::NotAnItem},
        {"not an item", {{"cmbDensity", "#3"}, {"cmbParity", "SPACE"}}, ApplyStatus::NotAnItem},
        {"disabled", {{"cmbDensity", "#3"}, {"txtIP1", "10"}}, ApplyStatus::Disabled},
        {"refused character",
         {{"cmbDensity", "#3"}, {"txtStopPrint", "1a"}},
         ApplyStatus::RefusedCharacter},
        {"too long", {{"cmbDensity", "#3"}, {"txtStopPrint", "1000"}}, ApplyStatus::TooLong},
    };
    for (const Case& c : cases) {
        // Byte 84 at 1 selects automatic addressing, which disables txtIP1 for the "disabled"
        // case. Byte 34 at 5 gives density a start that differs from #3.
        ParameterForm f = opened("T_frmParaSet_MRW219", {}, blockWith({{84, 1}, {34, 5}}));
        const FieldValues before = f.values();
        const auto r = applyAssignments(f, c.values);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.failure.status, c.status) << c.name << ": " << r.failure.message;
        EXPECT_FALSE(r.failure.message.empty()) << c.name;
        // Comparing against the snapshot shows that the first, good assignment was undone as well.
        // A refusal leaves the window as it was before the call.
        EXPECT_EQ(f.values(), before) << c.name;
    }
}

TEST(Assignments, EditCheckClampsAsTheWindowDoes) {
    ParameterForm f = opened("T_frmParaSet_MRW219", {}, blockWith({}));
    // Out-of-range values are clamped, not refused: "300" is kept as 255. The empty length is read
    // as 0 and then raised to that box's minimum of 38.
    ASSERT_TRUE(applyAssignments(f, {{"txtStopPrint", "300"}, {"txtLabelMaxLength", ""}}).ok);
    EXPECT_EQ(shown(f, "txtStopPrint"), "255");
    EXPECT_EQ(shown(f, "txtLabelMaxLength"), "38");  // empty → "0" → clamped to 38
}

// ---- backup ----

TEST(Backup, RestoredIntoAnotherPrinterGivesTheSameShownBytes) {
    // Round trip for each window that uses a block. Source and target read different random blocks
    // (seeds 11 and 12), so equal bytes after the restore can only have come through the backup
    // text.
    for (const FormSpec& table : parameterForms()) {
        if (!table.usesBlock())
            continue;  // (their backups: plan_forms_test.cpp)
        // One printer context for both windows, so the same fields are visible and active on each
        // side. That is why nothing may be skipped.
        const TestPrinter printer = everythingShown();
        const ParameterForm source = opened(table.name.c_str(), printer, randomBlock(11));
        const std::string text = backupText(source);
        const BackupParse parsed = parseBackup(text);
        ASSERT_TRUE(parsed.ok) << table.name << ": " << parsed.error;
        EXPECT_EQ(parsed.backup.form, table.name);

        ParameterForm target = opened(table.name.c_str(), printer, randomBlock(12));
        const auto r = restoreBackup(target, parsed.backup);
        ASSERT_TRUE(r.ok) << table.name << ": " << r.failure.message;
        EXPECT_TRUE(r.skipped.empty()) << table.name;
        const ParamBlock a = *source.blockToWrite();
        const ParamBlock b = *target.blockToWrite();
        // Only bytes of fields that are both visible and active are compared. Other fields keep
        // the bytes of their own random block, which differ between source and target.
        for (std::size_t i = 0; i < target.fieldCount(); ++i) {
            const FieldState s = target.state(i);
            if (!s.visible || !s.active)
                continue;
            // fieldBytes gives every block offset the field covers, so fields spread over several
            // bytes are checked byte by byte.
            for (int at : fieldBytes(target.field(i)))
                EXPECT_EQ(a[static_cast<std::size_t>(at)], b[static_cast<std::size_t>(at)])
                    << table.name << " " << target.field(i).control << " byte " << at;
        }
    }
}

TEST(Backup, FileIsLanguageIndependentText) {
    // The test context shows every text as its key.
    ParameterForm f = opened("T_frmParaSet_T48", {}, blockWith({{58, 1}, {34, 7}}));
    // With byte 58 at 1 the paper list is on item #1. The file stores it by number, followed by
    // the shown text (here the key) after a ';' as a comment. The keys found prove that no
    // translated text is needed to read the file back.
    const std::string text = backupText(f);
    EXPECT_NE(text.find("\nform=T_frmParaSet_T48\n"), std::string::npos) << text;
    // Lists by item number, with the shown text only as a comment.
    EXPECT_NE(text.find("\ncmbJudgePaperMode=#1"), std::string::npos) << text;
    EXPECT_NE(text.find("; _PaperType_Label\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\ngpbAutoPosition=0"), std::string::npos) << text;
    EXPECT_NE(text.find("\ntxtStopPrint=0\n"), std::string::npos) << text;
}

// A backup's end line for the given lines: their count of settings and the
// CRC-32 of the lines, each ended by LF.
std::string sealed(const std::string& lines, int settings) {
    // The CRC is written as eight zero-padded upper-case hex digits; e.g. 0x1A2B becomes
    // "00001A2B". It covers exactly the given lines with their final LF, never the end line
    // itself.
    char sum[16];
    std::snprintf(sum, sizeof sum, "%08X",
                  static_cast<unsigned>(vexa::app::firmwareCrc32(
                      reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size())));
    return lines + "end=" + std::to_string(settings) + " " + sum + "\n";
}

TEST(Backup, ACutOrChangedFileIsRefusedWhole) {
    // A backup cut after "txtLabelMinLength=15" (of 150) restored 15 mm; cut
    // after "txtIP1=1" it changed the printer's address.
    const ParameterForm source = opened("T_frmParaSet_T48", {}, blockWith({{58, 1}, {34, 7}}));
    const std::string text = backupText(source);
    const BackupParse whole = parseBackup(text);
    ASSERT_TRUE(whole.ok) << whole.error;
    // lastLine points at the '\n' before "end=", so the count starts at lastLine + 5.
    const std::size_t lastLine = text.rfind("\nend=");
    ASSERT_NE(lastLine, std::string::npos) << text;
    // The count after "end=" equals the number of parsed settings, so the form line and comment
    // lines are not counted.
    EXPECT_EQ(text.substr(lastLine + 5, text.find(' ', lastLine) - lastLine - 5),
              std::to_string(whole.backup.values.size()));
    // Every cut before the end line's last character is refused (the
    // newline after it may go).
    for (std::size_t cut = 0; cut + 1 < text.size(); ++cut) {
        const BackupParse p = parseBackup(text.substr(0, cut));
        EXPECT_FALSE(p.ok) << "cut at " << cut;
        // From lastLine + 5 on, the prefix contains all of "\nend=", so the error must name the
        // end line rather than anything earlier.
        if (cut >= lastLine + 5 && !p.ok) {  // "end=" and more
            EXPECT_NE(p.error.find("end line"), std::string::npos) << cut << ": " << p.error;
        }
    }
    EXPECT_TRUE(parseBackup(text.substr(0, text.size() - 1)).ok);

    // Line ends changed by an editor and a byte-order mark are no change.
    std::string crlf;
    // Every LF becomes CRLF. The file is still accepted, so the CRs an editor adds do not break
    // the checksum.
    for (const char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_TRUE(parseBackup("\xEF\xBB\xBF" + crlf).ok);

    struct Case {
        std::string from, to;  // the change
        const char* error;
    };
    // valueAt is the start of the first line that begins with "txt". The second case appends a "0"
    // to that whole line (e.g. NAME=5 becomes NAME=50), a change the count cannot see but the
    // checksum does.
    const std::size_t valueAt = text.find("\ntxt") + 1;
    // A '#' before form= turns it into a comment, so no window is named. An extra setting breaks
    // the count. Changing a letter in a '#' comment breaks the checksum, so comment lines are
    // hashed too. "end=x" gives no count.
    const Case changes[] = {
        {"form=", "#form=", "the file must name its window"},
        {text.substr(valueAt, text.find('\n', valueAt) - valueAt),
         text.substr(valueAt, text.find('\n', valueAt) - valueAt) + "0", "checksum"},
        {"\nend=", "\ntxtNoSuch=1\nend=", "counts"},
        {"# Lists", "# lists", "checksum"},
        {"\nend=", "\nend=x", "counts"},
    };
    for (const Case& c : changes) {
        std::string changed = text;
        // Only the first occurrence of the text is replaced.
        const std::size_t at = changed.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        changed.replace(at, c.from.size(), c.to);
        const BackupParse p = parseBackup(changed);
        EXPECT_FALSE(p.ok) << c.to;
        EXPECT_NE(p.error.find(c.error), std::string::npos) << c.to << ": " << p.error;
    }
    // Lines after the end line are refused, not ignored.
    const BackupParse after = parseBackup(text + "txtNoSuch=1\n");
    EXPECT_FALSE(after.ok);
    EXPECT_NE(after.error.find("after the end line"), std::string::npos) << after.error;
}

TEST(Backup, ParseRefusesWhatIsNoBackup) {
    struct Case {
        std::string text;
        const char* error;  // part of the message; nullptr: accepted
    };
    // Only the first two cases are sealed, each with one setting. The second shows that a
    // byte-order mark, '#' and ';' comments and blank lines are allowed and not counted. The other
    // cases fail for their own reason before any end-line check. Line numbers count from 1 and
    // include comment lines.
    const Case cases[] = {
        {sealed("form=T_frmParaSet_T48\ncmbDensity=#3\n", 1), nullptr},
        {"\xEF\xBB\xBF" + sealed("# comment\n; other\n\nform=T_frmParaSet_T48\ncmbDensity=#3\n", 1),
         nullptr},
        {"form=T_frmParaSet_T48\ncmbDensity=#3\n", "no end line"},
        {"cmbDensity=#3\nform=T_frmParaSet_T48\n", "line 1: the file must name its window"},
        {"form=T_frmParaSet_T48\njust words\n", "line 2: expected NAME=VALUE"},
        {"form=T_frmParaSet_T48\ncmbDensity=#3\ncmbDensity=#4\n", "line 3: cmbDensity is given"},
        {"form=A\nform=B\n", "line 2: a second form="},
        {"# nothing\n", "no form= line"},
        {"", "no form= line"},
    };
    for (const Case& c : cases) {
        const BackupParse p = parseBackup(c.text);
        if (!c.error) {
            EXPECT_TRUE(p.ok) << c.text << ": " << p.error;
            EXPECT_EQ(p.backup.values.size(), 1u) << c.text;
        } else {
            EXPECT_FALSE(p.ok) << c.text;
            EXPECT_NE(p.error.find(c.error), std::string::npos) << p.error;
        }
    }
    // The length 9 keeps the embedded NUL byte that a C string would end at, and a text holding it
    // is refused.
    EXPECT_FALSE(parseBackup(std::string("form=X\n\0\n", 9)).ok);
}

TEST(Backup, RestoreRefusesAnotherWindowAndUnknownFields) {
    ParameterForm f = opened("T_frmParaSet_T48", {}, blockWith({{34, 2}}));
    const FieldValues before = f.values();
    // A backup for another window is refused, and the message names the window from the backup.
    auto r = restoreBackup(f, {"T_frmParaSet_XBZ", {{"cmbDensity", "#3"}}});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.failure.message.find("T_frmParaSet_XBZ"), std::string::npos);
    // One unknown field refuses the whole restore: cmbDensity, listed first, stays as before.
    r = restoreBackup(f, {"T_frmParaSet_T48", {{"cmbDensity", "#3"}, {"txtNoSuch", "1"}}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failure.status, ApplyStatus::UnknownField);
    EXPECT_EQ(f.values(), before);
    // The comment after a list's value is no part of it.
    r = restoreBackup(f, {"T_frmParaSet_T48", {{"cmbDensity", "#3   ; 3"}}});
    ASSERT_TRUE(r.ok) << r.failure.message;
    EXPECT_EQ(shown(f, "cmbDensity"), "3");
}

TEST(Backup, RestoreWritesDisabledFieldsAndSkipsHiddenOnes) {
    // The F58 Bluetooth group is hidden without P47WithBT, the address boxes
    // disabled with the address assigned automatically.
    ParameterForm f = opened("T_frmParaSet_F58", {}, blockWith({}));
    // The hidden txtBTName does not fail the restore, unlike assign's Hidden status. It is listed
    // in skipped, and its byte 9 keeps the 0 from blockWith, while cmbDensity is still applied.
    auto r = restoreBackup(f, {"T_frmParaSet_F58", {{"txtBTName", "X"}, {"cmbDensity", "#2"}}});
    ASSERT_TRUE(r.ok) << r.failure.message;
    EXPECT_EQ(r.skipped, std::vector<std::string>{"txtBTName"});
    EXPECT_EQ(f.blockToWrite()->at(9), 0);

    ParameterForm m = opened("T_frmParaSet_MRW219", {}, blockWith({{84, 1}}));
    // Byte 84 at 1 disables txtIP1, but a restore writes it anyway. applyAssignments refuses the
    // same box with Disabled.
    r = restoreBackup(m, {"T_frmParaSet_MRW219", {{"txtIP1", "172"}}});
    ASSERT_TRUE(r.ok) << r.failure.message;
    EXPECT_EQ(m.blockToWrite()->at(88), 172);
}
