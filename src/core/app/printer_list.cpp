#include "app/printer_list.h"

#include "app/codepage.h"
#include "app/fs_utils.h"
#include "app/profile.h"
#include "app/text_utils.h"

namespace vexa::app {

namespace {

std::size_t characterCount(const std::string& utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

std::string decodeLine(const std::string& bytes, int codePage) {
    if (isValidUtf8(bytes) && codePage == 65001)
        return bytes;
    Converted c = codePageToUtf8(bytes, codePage);
    if (c.ok)
        return c.text;
    return isValidUtf8(bytes) ? bytes : std::string();
}

}  // namespace

std::string messageKeyOf(PrinterListError error) {
    switch (error) {
        case PrinterListError::None:
            return {};
        case PrinterListError::FieldBreaksLine:
            return "_Err_PrinterListField";
        case PrinterListError::NotesTooLong:
            return "_Err_NotesTooLong";
        case PrinterListError::NotInCodePage:
            return "_Err_PrinterListCodePage";
        case PrinterListError::BadIndex:
            return "_Err_PrinterListRow";
        case PrinterListError::WriteFailed:
            return "_Err_PrinterListWrite";
    }
    return {};
}

PrinterList::PrinterList(std::string filesDir, int codePage)
    : filesDir_(std::move(filesDir)), codePage_(codePage) {}

std::string PrinterList::path() const {
    return joinPath(filesDir_, kPrinterListFileName);
}

void PrinterList::load() {
    lines_.clear();
    rowLine_.clear();
    rows_.clear();
    for (const std::string& raw : readNonBlankLines(path())) {
        if (trimBlanks(raw).empty())
            continue;
        lines_.push_back(decodeLine(raw, codePage_));
        const std::vector<std::string> f = splitText(lines_.back(), '|');
        if (f.size() < 3)
            continue;
        rows_.push_back({f[0], f[1], f[2], f.size() > 3 ? f[3] : std::string()});
        rowLine_.push_back(lines_.size() - 1);
    }
}

PrinterListError PrinterList::validate(const PrinterRecord& r) {
    for (const std::string* field : {&r.model, &r.portType, &r.port, &r.notes}) {
        if (field->find_first_of("|\r\n") != std::string::npos)
            return PrinterListError::FieldBreaksLine;
    }
    if (characterCount(r.notes) > kMaxNotesLength)
        return PrinterListError::NotesTooLong;
    return PrinterListError::None;
}

std::string PrinterList::lineOf(const PrinterRecord& r) {
    return r.model + "|" + r.portType + "|" + r.port + "|" + r.notes;
}

PrinterListError PrinterList::rewrite(const std::vector<std::string>& lines,
                                      bool leadingEmptyLine) {
    std::string text = leadingEmptyLine ? "\r\n" : "";
    for (const std::string& line : lines)
        text += line + "\r\n";
    const Converted bytes =
        codePage_ == 65001 ? Converted{true, text, {}} : utf8ToCodePage(text, codePage_);
    if (!bytes.ok)
        return PrinterListError::NotInCodePage;
    if (!writeFileAtomically(path(), bytes.text))
        return PrinterListError::WriteFailed;
    load();
    return PrinterListError::None;
}

PrinterListError PrinterList::append(const PrinterRecord& record) {
    if (auto e = validate(record); e != PrinterListError::None)
        return e;
    load();
    std::vector<std::string> lines = lines_;
    lines.push_back(lineOf(record));
    return rewrite(lines, false);
}

PrinterListError PrinterList::replace(std::size_t row, const PrinterRecord& record) {
    if (auto e = validate(record); e != PrinterListError::None)
        return e;
    load();
    if (row >= rows_.size())
        return PrinterListError::BadIndex;
    std::vector<std::string> lines = lines_;
    lines[rowLine_[row]] = lineOf(record);
    return rewrite(lines, false);
}

PrinterListError PrinterList::remove(std::size_t row) {
    load();
    if (row >= rows_.size())
        return PrinterListError::BadIndex;
    std::vector<std::string> lines = lines_;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(rowLine_[row]));
    // The file starts with an empty line after a delete, as it always has.
    return rewrite(lines, true);
}

PrinterListError PrinterList::ensureNotEmpty(const std::string& firstModel) {
    load();
    if (!rows_.empty())
        return PrinterListError::None;
    const PrinterRecord record{firstModel, "USB", "USB", ""};
    if (auto e = validate(record); e != PrinterListError::None)
        return e;
    std::vector<std::string> lines = lines_;  // lines that cannot be shown stay
    lines.push_back(lineOf(record));
    return rewrite(lines, false);
}

}  // namespace vexa::app
