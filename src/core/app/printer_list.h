// The printer list file "PrinterList.txt" of the data folder: one printer per
// line, "model|port type|port string|notes", CRLF line ends, in the printer
// code page. Lines that are blank are skipped; a line with fewer than three
// fields cannot be shown and is skipped too, but kept in the file.
// Every change rewrites the file through a temporary file and a rename.
#pragma once

#include <string>
#include <vector>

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
    WriteFailed,
};

// The language key of the message for an error (empty for None).
std::string messageKeyOf(PrinterListError error);

class PrinterList {
  public:
    PrinterList(std::string filesDir, int codePage);

    // Reads the file again; read errors are swallowed (the lines read so far count).
    void load();
    const std::vector<PrinterRecord>& rows() const { return rows_; }
    std::string path() const;

    // The checks every field passes before it is written.
    static PrinterListError validate(const PrinterRecord& record);
    static std::string lineOf(const PrinterRecord& record);

    PrinterListError append(const PrinterRecord& record);
    PrinterListError replace(std::size_t row, const PrinterRecord& record);
    PrinterListError remove(std::size_t row);
    // When no row is usable: writes the single line "<model>|USB|USB|".
    PrinterListError ensureNotEmpty(const std::string& firstModel);

  private:
    PrinterListError rewrite(const std::vector<std::string>& lines, bool leadingEmptyLine);
    std::string filesDir_;
    int codePage_;
    std::vector<std::string> lines_;    // non-blank lines of the file, decoded
    std::vector<std::size_t> rowLine_;  // row -> index in lines_
    std::vector<PrinterRecord> rows_;
};

}  // namespace vexa::app
