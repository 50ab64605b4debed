// The spool folder: print jobs and received files are written to numbered
// files while their bytes arrive, so that nothing large is held in memory.
//
// Names are numbered by the simulator (job-NNNN.prn, renamed to its
// language once the job is over — job-NNNN.tspl, .cpcl, .zpl, .epl or .txt
// —, job-NNNN.png for a printed picture, file-NNNN-KIND.bin with
// KIND from a fixed list), never taken from what a client sent, and an
// existing file is never overwritten. Without a folder nothing is written;
// the bytes are only counted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vexa::sim {

// One file being written. Movable, not copyable; the file is closed when the
// object goes.
class SpoolFile {
  public:
    SpoolFile() = default;
    SpoolFile(const SpoolFile&) = delete;
    SpoolFile& operator=(const SpoolFile&) = delete;
    SpoolFile(SpoolFile&& other) noexcept;
    SpoolFile& operator=(SpoolFile&& other) noexcept;
    ~SpoolFile();

    // Writes the bytes through to the file. Bytes beyond the size limit, or
    // after a failed write, are counted but not written (problem() says why).
    void append(const std::uint8_t* data, std::size_t count);
    // Closes the file; the object keeps its path, size and problem.
    void close();
    // Gives the (closed) file another extension ("tspl"); an existing file
    // of that name is never replaced: the file then keeps its name.
    void renameExtension(const std::string& extension);

    bool isOpen() const { return fd_ >= 0; }
    // The file; empty without a spool folder or when it could not be created.
    const std::string& path() const { return path_; }
    std::uint64_t size() const { return size_; }             // bytes received
    std::uint64_t written() const { return written_; }       // bytes in the file
    const std::string& problem() const { return problem_; }  // empty when all went well

  private:
    friend class Spool;
    int fd_ = -1;
    std::string path_;
    std::uint64_t size_ = 0;
    std::uint64_t written_ = 0;
    std::uint64_t limit_ = 0;
    std::string problem_;
};

// The language of a print job by its first bytes: "tspl" (CLS, SIZE),
// "cpcl" ("! "), "zpl" (^XA), "epl" (N and a line break), "txt" (text
// without control characters other than line breaks and tabs), else "prn".
std::string jobLanguage(std::string_view head);

class Spool {
  public:
    // folder: created when missing (std::runtime_error when it cannot be);
    // empty = nothing is written. fileLimit: the most bytes written to one
    // received file (print jobs are cut into files by their own limit).
    explicit Spool(std::string folder = {}, std::uint64_t fileLimit = UINT64_MAX);

    // A new print job file, job-NNNN.prn.
    SpoolFile openJob();
    // A new printed picture, job-NNNN.png.
    SpoolFile openPicture();
    // A new received file, file-NNNN-KIND.bin; a kind outside bitmaps, fonts,
    // userfont, ota and firmware is written as "file".
    SpoolFile openFile(std::string_view kind);

    const std::string& folder() const { return folder_; }

  private:
    SpoolFile open(const std::string& stem, const std::string& ext, std::uint64_t limit);

    std::string folder_;
    std::uint64_t fileLimit_;
    int counter_ = 0;
};

}  // namespace vexa::sim
