/*
 * Keeps the printer list as its raw lines next to their decoded text. Lines that cannot be decoded
 * or split into at least three '|' fields are never shown as rows, yet are written back byte for
 * byte. load reads the file, and parse splits it into lines, decodes each one by its byte order
 * mark or the code page, and maps rows to lines. Every change goes through modify: it takes the
 * file lock, reloads, edits a copy of the lines, rewrites the whole file atomically and loads
 * again, so row indexes refer to the latest load.
 */
#include "app/printer_list.h"

#include "app/codepage.h"
#include "app/fs_utils.h"
#include "app/text_encoding.h"
#include "app/text_utils.h"

namespace vexa::app {

namespace {

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é" (C3 A9) counts as one
// character.
std::size_t characterCount(const std::string& utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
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
        case PrinterListError::ReadFailed:
            return "_Err_PrinterListRead";
        case PrinterListError::WriteFailed:
            return "_Err_PrinterListWrite";
    }
    return {};
}

PrinterList::PrinterList(std::filesystem::path filesDir, int codePage)
    : filesDir_(std::move(filesDir)), codePage_(codePage) {}

std::filesystem::path PrinterList::path() const {
    return filesDir_ / kPrinterListFileName;
}

bool PrinterList::wide() const {
    return mark_ == TextEncoding::Utf16Le || mark_ == TextEncoding::Utf16Be;
}

bool PrinterList::decode(const std::string& raw, std::string& text) const {
    // A NUL byte is no part of any printer line (and would cut a shown text).
    if (!wide() && raw.find('\0') != std::string::npos)
        return false;
    // In UTF-16 ordinary characters contain zero bytes ('A' is 41 00 in little-endian), so those
    // files are tested for NUL only after decoding.
    if (mark_) {
        Converted c = decodeIn(*mark_, raw);
        if (!c.ok || c.text.find('\0') != std::string::npos)
            return false;
        text = std::move(c.text);
        return true;
    }
    // Code page 65001 is UTF-8: the bytes are kept as they are when valid.
    if (codePage_ == 65001) {
        text = raw;
        return isValidUtf8(raw);
    }
    if (Converted c = codePageToUtf8(raw, codePage_); c.ok) {
        text = std::move(c.text);
        return true;
    }
    // A line written as UTF-8 by another tool still shows.
    text = raw;
    return isValidUtf8(raw);
}

bool PrinterList::encode(const std::string& text, std::string& raw) const {
    if (mark_) {
        Converted c = encodeIn(*mark_, text);
        raw = std::move(c.text);
        return c.ok;
    }
    if (codePage_ == 65001) {
        raw = text;
        return true;
    }
    Converted c = utf8ToCodePage(text, codePage_);
    raw = std::move(c.text);
    return c.ok;
}

void PrinterList::parse(const std::string& bytes) {
    std::string_view body(bytes);
    // A byte order mark decides the encoding and is not part of the first line; without one the
    // code page applies.
    mark_ = markedEncoding(body);
    if (mark_)
        body.remove_prefix(byteOrderMark(*mark_).size());
    const std::size_t unit = wide() ? 2 : 1;
    // The character at i: a byte, or a UTF-16 unit in the file's byte order.
    auto charAt = [&](std::size_t i) -> unsigned {
        if (!wide())
            return static_cast<unsigned char>(body[i]);
        const auto a = static_cast<unsigned char>(body[i]);
        const auto b = static_cast<unsigned char>(body[i + 1]);
        return mark_ == TextEncoding::Utf16Le ? (b << 8 | a) : (a << 8 | b);
    };
    int lineNumber = 0;
    std::size_t start = 0;
    // end is rounded down to whole units so charAt never reads past the body; e.g. a UTF-16 body
    // of 7 bytes gives end 6.
    const std::size_t end = body.size() - body.size() % unit;  // an odd last byte stays in the line
    while (start < body.size()) {
        std::size_t stop = start;
        while (stop < end && charAt(stop) != '\r' && charAt(stop) != '\n')
            stop += unit;
        // Without a break the line runs to the very end, taking a stray odd byte with it.
        if (stop >= end)
            stop = body.size();
        Line line{std::string(body.substr(start, stop - start)), {}, false};
        // CR, LF and CR LF each end one line.
        std::size_t next = stop;
        if (next < end) {
            const bool cr = charAt(next) == '\r';
            next += unit;
            if (cr && next < end && charAt(next) == '\n')
                next += unit;
        }
        start = next;
        // Every line is counted from 1, blank ones too, so notes name the line as the file numbers
        // it.
        ++lineNumber;
        line.decodable = decode(line.raw, line.text);
        // Blank lines are not kept, so the next rewrite leaves them out; an undecodable line is
        // always kept.
        if (line.decodable && trimBlanks(line.text).empty())
            continue;
        // Any kept line, even an undecodable one, makes the list non-blank.
        blank_ = false;
        lines_.push_back(std::move(line));
        const Line& kept = lines_.back();
        const std::vector<std::string> f =
            kept.decodable ? splitText(kept.text, '|') : std::vector<std::string>{};
        // A line with fewer than three fields stays in lines_ and is written back, but gets no
        // row.
        if (f.size() < 3) {
            hidden_.push_back({lineNumber, !kept.decodable});
            continue;
        }
        rows_.push_back({f[0], f[1], f[2], f.size() > 3 ? f[3] : std::string()});
        // rowLine_[r] is the index in lines_ of row r, so replace and remove edit the right raw
        // line.
        rowLine_.push_back(lines_.size() - 1);
    }
}

PrinterListError PrinterList::load() {
    // All state is reset first; a missing file then counts as an empty list with no error.
    lines_.clear();
    rowLine_.clear();
    rows_.clear();
    hidden_.clear();
    blank_ = true;
    detail_.clear();
    mark_.reset();
    const FileRead file = readFileChecked(path());
    if (file.status == FileRead::Missing)
        return PrinterListError::None;
    if (file.status == FileRead::Failed) {
        // Not an empty list: whatever is written next would replace the file.
        blank_ = false;
        detail_ = path().string() + ": " + file.error;
        return PrinterListError::ReadFailed;
    }
    parse(file.bytes);
    return PrinterListError::None;
}

std::vector<std::string> PrinterList::hiddenLineNotes() const {
    std::string encoding = "code page " + std::to_string(codePage_);
    if (mark_ == TextEncoding::Utf8Bom)
        encoding = "UTF-8";
    else if (mark_)
        encoding = "UTF-16";
    std::vector<std::string> notes;
    for (const HiddenPrinterLine& h : hidden_)
        notes.push_back(path().string() + ": line " + std::to_string(h.lineNumber) +
                        (h.undecodable ? " is not text in " + encoding
                                       : " is not \"model|port type|port|notes\"") +
                        "; it is not shown and kept as it is");
    return notes;
}

PrinterListError PrinterList::validate(const PrinterRecord& r) {
    for (const std::string* field : {&r.model, &r.portType, &r.port, &r.notes}) {
        // A '|' or a line break in any field would split or shift the row when it is read back.
        if (field->find_first_of("|\r\n") != std::string::npos)
            return PrinterListError::FieldBreaksLine;
    }
    // Notes are limited in characters, not bytes.
    if (characterCount(r.notes) > kMaxNotesLength)
        return PrinterListError::NotesTooLong;
    return PrinterListError::None;
}

std::string PrinterList::lineOf(const PrinterRecord& r) {
    return r.model + "|" + r.portType + "|" + r.port + "|" + r.notes;
}

PrinterListError PrinterList::rewrite(const std::vector<Line>& lines, bool leadingEmptyLine) {
    // In UTF-16 files the line break is encoded too, in the file's byte order, and the mark is
    // written back first.
    const std::string eol = wide() ? encodeIn(*mark_, "\r\n").text : std::string("\r\n");
    std::string bytes = (mark_ ? std::string(byteOrderMark(*mark_)) : std::string()) +
                        (leadingEmptyLine ? eol : "");
    // Every line goes back as its raw bytes, so hidden and untouched lines keep their exact form.
    for (const Line& line : lines)
        bytes += line.raw + eol;
    if (!writeFileAtomically(path(), bytes, &detail_))
        return PrinterListError::WriteFailed;
    // Reloading refreshes rows_ and rowLine_, so row numbers from before the change no longer
    // hold.
    return load();
}

template <typename EditLines>
PrinterListError PrinterList::modify(EditLines edit, bool createMissing) {
    const FileLock lock(path(), createMissing);
    if (!lock.locked()) {
        // A list that cannot even be opened for reading says so; otherwise
        // the folder does not let us create the file.
        if (const PrinterListError e = load(); e != PrinterListError::None)
            return e;
        if (!createMissing && blank_)
            return PrinterListError::BadIndex;  // no list, so no row to change
        detail_ = lock.error();
        return PrinterListError::WriteFailed;
    }
    // Reading again under the lock shows the edit what is on disk now; the row checks in the edits
    // use rows_ from this load.
    if (const PrinterListError e = load(); e != PrinterListError::None)
        return e;
    // The edit works on a copy, so an edit that fails leaves lines_ as loaded.
    std::vector<Line> lines = lines_;
    Edit how;
    if (const PrinterListError e = edit(lines, how); e != PrinterListError::None)
        return e;
    if (how.unchanged)
        return PrinterListError::None;
    return rewrite(lines, how.leadingEmptyLine);
}

PrinterListError PrinterList::appendLine(std::vector<Line>& lines,
                                         const PrinterRecord& record) const {
    // raw starts empty and is filled by encode; NotInCodePage when the text cannot be written in
    // the file's encoding.
    Line line{{}, lineOf(record), true};
    if (!encode(line.text, line.raw))
        return PrinterListError::NotInCodePage;
    lines.push_back(std::move(line));
    return PrinterListError::None;
}

PrinterListError PrinterList::append(const PrinterRecord& record) {
    if (auto e = validate(record); e != PrinterListError::None)
        return e;
    return modify([&](std::vector<Line>& lines, Edit&) { return appendLine(lines, record); }, true);
}

PrinterListError PrinterList::replace(std::size_t row, const PrinterRecord& record) {
    if (auto e = validate(record); e != PrinterListError::None)
        return e;
    return modify(
        [&](std::vector<Line>& lines, Edit&) {
            if (row >= rows_.size())
                return PrinterListError::BadIndex;
            Line& line = lines[rowLine_[row]];
            line.text = lineOf(record);
            if (!encode(line.text, line.raw))
                return PrinterListError::NotInCodePage;
            return PrinterListError::None;
        },
        false);
}

PrinterListError PrinterList::remove(std::size_t row) {
    return modify(
        [&](std::vector<Line>& lines, Edit& how) {
            if (row >= rows_.size())
                return PrinterListError::BadIndex;
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(rowLine_[row]));
            // The file starts with an empty line after a delete, as it always has.
            how.leadingEmptyLine = true;
            return PrinterListError::None;
        },
        false);
}

PrinterListError PrinterList::ensureNotEmpty(const std::string& firstModel) {
    // Example: firstModel "X" gives the line "X|USB|USB|".
    const PrinterRecord record{firstModel, "USB", "USB", ""};
    if (auto e = validate(record); e != PrinterListError::None)
        return e;
    // A first check without the lock: a list that already has lines, or that cannot be read,
    // returns here without locking.
    if (const PrinterListError e = load(); e != PrinterListError::None || !blank_)
        return e;
    return modify(
        [&](std::vector<Line>& lines, Edit& how) {
            // Another program may have written the list meanwhile: then it stays.
            how.unchanged = !blank_;
            return how.unchanged ? PrinterListError::None : appendLine(lines, record);
        },
        true);
}

}  // namespace vexa::app
