// The printer list file "PrinterList.txt" of the data folder: one printer per
// line, "model|port type|port string|notes", CRLF line ends, in the printer
// code page (a UTF-8 or UTF-16 byte-order mark chooses that encoding
// instead). CR, LF and CR LF all end a line when reading. Blank lines are
// skipped. A line that cannot be decoded, or that has fewer than three
// fields, cannot be shown as a row; it is kept in the file, byte for byte,
// on every rewrite.
//
// A file that exists but cannot be read is an error, never an empty list:
// nothing is written over it. Every change holds an advisory lock on the
// file, reads it again under the lock, applies itself and rewrites the file
// through a new file and a rename (app::writeFileAtomically), so changes of
// two programs at once both survive.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/text_encoding.h"

namespace vexa::app {

struct PrinterRecord {
    std::string model;
    std::string portType;  // "USB", "COM", "LPT", "NET"
    std::string port;      // the port string handed to the printer library
    std::string notes;     // at most 64 characters
};

inline constexpr const char* kPrinterListFileName = "PrinterList.txt";
inline constexpr std::size_t kMaxNotesLength = 64;

enum class PrinterListError {
    None,
    FieldBreaksLine,  // a '|' or a line break inside a field
    NotesTooLong,
    NotInCodePage,  // a character the printer code page cannot hold
    BadIndex,
    ReadFailed,   // the file exists but cannot be read (detail() says why)
    WriteFailed,  // detail() says why
};

// The language key of the message for an error (empty for None).
std::string messageKeyOf(PrinterListError error);

// A line of the file that is not shown as a row.
struct HiddenPrinterLine {
    int lineNumber = 0;        // from 1, as an editor counts the file's lines
    bool undecodable = false;  // false: fewer than three fields
};

class PrinterList {
  public:
    PrinterList(std::filesystem::path filesDir, int codePage);

    // Reads the file again. A missing file is an empty list; a file that
    // cannot be read gives ReadFailed and no rows.
    PrinterListError load();
    const std::vector<PrinterRecord>& rows() const { return rows_; }
    std::filesystem::path path() const;
    // The file is missing or holds nothing but white space (after load).
    bool blank() const { return blank_; }
    const std::vector<HiddenPrinterLine>& hiddenLines() const { return hidden_; }
    // One sentence per hidden line, naming the file and the line.
    std::vector<std::string> hiddenLineNotes() const;
    // "<path>: <reason>" of the last ReadFailed or WriteFailed.
    const std::string& detail() const { return detail_; }

    // The checks every field passes before it is written.
    static PrinterListError validate(const PrinterRecord& record);
    static std::string lineOf(const PrinterRecord& record);

    PrinterListError append(const PrinterRecord& record);
    PrinterListError replace(std::size_t row, const PrinterRecord& record);
    PrinterListError remove(std::size_t row);
    // Only when the file is missing or blank: writes the single line
    // "<model>|USB|USB|". A file with lines that cannot be shown is left
    // as it is.
    PrinterListError ensureNotEmpty(const std::string& firstModel);

  private:
    struct Line {
        std::string raw;   // the line's bytes in the file, without its line end
        std::string text;  // decoded (UTF-8) when decodable
        bool decodable = false;
    };
    struct Edit {
        bool leadingEmptyLine = false;
        bool unchanged = false;  // nothing to write after all
    };
    // Locks the file (creating it when missing and createMissing), reads it
    // again, lets edit change the lines, rewrites it.
    template <typename EditLines>
    PrinterListError modify(EditLines edit, bool createMissing);
    void parse(const std::string& bytes);
    // The file is UTF-16: a line end is two bytes.
    bool wide() const;
    bool decode(const std::string& raw, std::string& text) const;
    bool encode(const std::string& text, std::string& raw) const;
    PrinterListError rewrite(const std::vector<Line>& lines, bool leadingEmptyLine);
    // The record as a new last line, in the file's encoding.
    PrinterListError appendLine(std::vector<Line>& lines, const PrinterRecord& record) const;

    std::filesystem::path filesDir_;
    int codePage_;
    // The encoding the file's byte-order mark names; none: the printer code page.
    std::optional<TextEncoding> mark_;
    std::vector<Line> lines_;           // non-blank lines of the file
    std::vector<std::size_t> rowLine_;  // row -> index in lines_
    std::vector<PrinterRecord> rows_;
    std::vector<HiddenPrinterLine> hidden_;
    bool blank_ = true;
    std::string detail_;
};

}  // namespace vexa::app
