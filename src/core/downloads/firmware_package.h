// Firmware files: the image an OTA update sends, and the firmware package
// of the general download, read whole and checked before anything goes to
// the printer.
//
// A package is a sequence of sections, each a 76-byte header followed by
// its payload (numbers little-endian):
//   0      4   not ours: passed on as it is
//   4      4   payload size S, signed
//   8      4   section type, signed (the printer's matter)
//   12     32  section name: single-byte characters, ending at the first
//              byte of value 32 or less
//   44     32  version text, the same rule
// The next header follows the S payload bytes. The printer answers each
// header with one verdict byte; the payload goes in chunks of 1024 bytes
// without an answer; after the last section the printer gives its final
// verdict. A package takes one step per header and per chunk:
// the sum over its sections of 1 + ceil(S / 1024).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/context.h"
#include "app/notice.h"
#include "app/text_utils.h"
#include "downloads/transfer.h"

namespace vexa::downloads {

inline constexpr int kSectionHeaderSize = 76;
inline constexpr int kPackageChunk = 1024;

struct PackageSection {
    long long headerOffset = 0;  // where its header starts in the file
    std::int32_t size = 0;       // S as the header says it
    std::int32_t type = 0;
    std::string name;     // UTF-8 (each byte one character)
    std::string version;  // the same
};

// What is wrong with a package (the first problem found).
enum class PackageProblem {
    None,
    Empty,         // the file holds no byte
    CutHeader,     // fewer than 76 bytes are left for a section's header
    NegativeSize,  // a section's payload size is below 0
    PastEnd,       // a section's payload runs past the end of the file
};

struct PackageLayout {
    std::vector<PackageSection> sections;  // every whole section, in file order
    long long steps = 0;                   // headers and chunks of the whole sections
    long long fileSize = 0;
    PackageProblem problem = PackageProblem::None;
    int problemSection = 0;  // the section the problem is in (from 1)
    bool ok() const { return problem == PackageProblem::None; }
};

// Walks the sections of a package file.
PackageLayout readPackageLayout(std::span<const std::uint8_t> file);

// The steps of one section: 1 + ceil(S / 1024).
long long sectionSteps(std::int32_t size);

// The plan of a checked package: per section its header with the printer's
// verdict (100 ms, then 5 reads 150 ms apart) and its payload in 1024-byte
// chunks without an answer, one per 10 ms; then the final verdict, waited
// for with up to 101 reads 1000 ms apart.
TransferPlan packagePlan(const PackageLayout& layout);

// "empty file", "section 2: header cut off", … (for logs and --json).
std::string packageProblemName(PackageProblem problem);

// The refusal of a package that cannot be sent, in the current language:
// "_Err_FirmwarePackage" with {0} the file name, {1} the section.
app::Notice packageNotice(const app::Context& ctx, const std::string& path,
                          const PackageLayout& layout);

// Reads a firmware file whole for an update: it must be a readable regular
// file of 1 byte to 2 GiB - 1 ("_Err_FileNotExist", "_Err_FirmwareEmpty",
// "_Err_FileToBig"). Nothing is sent for a file that fails.
std::optional<app::Notice> readFirmwareFile(const app::Context& ctx, const std::string& path,
                                            Bytes& out);

// The OTA plan of an image in chunks of chunkSize: each frame answered
// after 10 ms (5 reads, 150 ms apart); the last one's answer waited for up
// to 30 times, 500 ms apart.
TransferPlan otaPlan(long long imageSize, int chunkSize);

}  // namespace vexa::downloads
