/*
 * Parses a firmware package into its sections and turns a checked layout into a transfer plan,
 * with the OTA plan, the problem names and the refusal notices beside it. readPackageLayout walks
 * the headers with le32s and fieldText, stops at the first problem and counts steps through
 * sectionSteps. packagePlan then needs only the layout: it takes offsets and sizes from it, not
 * from the bytes. readFirmwareFile comes first in the flow and loads the whole file that
 * readPackageLayout later gets as a span.
 */
#include "downloads/firmware_package.h"

#include <limits>

#include "app/text_utils.h"
#include "downloads/notice.h"
#include "downloads/shared_steps.h"

namespace vexa::downloads {

namespace {

// Builds the value unsigned so that every shift stays defined, then reinterprets it as signed:
// bytes FF FF FF FF give -1, and 00 04 00 00 give 1024.
std::int32_t le32s(const std::uint8_t* p) {
    const std::uint32_t v =
        static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return static_cast<std::int32_t>(v);
}

// A name field: its bytes up to the first of value 32 or less, each byte one
// character (so no byte can break the UTF-8 of the text we show).
std::string fieldText(const std::uint8_t* p, int size) {
    std::string out;
    // Stops at the field's size or at the first byte of 32 or less, whichever comes first, so a
    // name that fills all 32 bytes has no terminator and keeps every byte.
    for (int i = 0; i < size && p[i] > 32; ++i) {
        const std::uint8_t b = p[i];
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

// Transfers count their offsets in 32 bits on the printer's side.
constexpr long long kLargestFile = std::numeric_limits<std::int32_t>::max();

}  // namespace

// Counts one step for the header plus the payload chunks, rounded up: S = 2049 gives 1 + 3 = 4,
// and S = 0 gives 1. A negative size is clamped to 0.
long long sectionSteps(std::int32_t size) {
    return 1 + (std::max<long long>(size, 0) + kPackageChunk - 1) / kPackageChunk;
}

PackageLayout readPackageLayout(std::span<const std::uint8_t> file) {
    PackageLayout layout;
    layout.fileSize = static_cast<long long>(file.size());
    if (file.empty()) {
        layout.problem = PackageProblem::Empty;
        return layout;
    }
    // at is the offset of the next header. The loop ends cleanly only when the last payload
    // reaches exactly the end of the file; any shorter remainder becomes a problem.
    long long at = 0;
    while (at < layout.fileSize) {
        // number counts from 1 and names the section being read, so problemSection is always the
        // first section that was not added to sections.
        const int number = static_cast<int>(layout.sections.size()) + 1;
        if (layout.fileSize - at < kSectionHeaderSize) {
            layout.problem = PackageProblem::CutHeader;
            layout.problemSection = number;
            return layout;
        }
        const std::uint8_t* h = file.data() + at;
        PackageSection s;
        s.headerOffset = at;
        s.size = le32s(h + 4);
        s.type = le32s(h + 8);
        s.name = fieldText(h + 12, 32);
        s.version = fieldText(h + 44, 32);
        // A negative size would walk backwards (and forever); a size past the
        // end would send whatever follows to the printer's flash.
        if (s.size < 0) {
            layout.problem = PackageProblem::NegativeSize;
            layout.problemSection = number;
            return layout;
        }
        // The sum is computed in long long, so a size near the int32 maximum cannot wrap. Example:
        // at 0 and S 1024 give payloadEnd 1100, so a 1100-byte file holds exactly one section of 2
        // steps.
        const long long payloadEnd = at + kSectionHeaderSize + s.size;
        if (payloadEnd > layout.fileSize) {
            layout.problem = PackageProblem::PastEnd;
            layout.problemSection = number;
            return layout;
        }
        // Steps and sections grow only for whole sections, so after a problem both describe only
        // the sections before it.
        layout.steps += sectionSteps(s.size);
        layout.sections.push_back(std::move(s));
        at = payloadEnd;
    }
    return layout;
}

TransferPlan packagePlan(const PackageLayout& layout) {
    TransferPlan plan;
    plan.sections = static_cast<int>(layout.sections.size());
    plan.ioErrorKey = "FormGDL_ErrIO";
    plan.noVerdictKey = "_Err_ReadData";
    // Sections are numbered from 1, the same way as problemSection, so the faultSection that
    // runTransfer takes from a step names the same section as the layout.
    int number = 0;
    for (const PackageSection& s : layout.sections) {
        ++number;
        TransferStep header;
        header.kind = TransferStep::Kind::Block;
        // The header step sends all 76 bytes from headerOffset, including the four bytes that are
        // passed on as they are.
        header.offset = s.headerOffset;
        header.size = kSectionHeaderSize;
        header.framing = Framing::Raw;
        header.reply = ReplyRule::Verdict;
        header.wait = {100, 5, 150, 1, 0};
        header.section = number;
        plan.steps.push_back(header);

        TransferStep payload;
        payload.kind = TransferStep::Kind::Chunks;
        // The payload starts right after its header and is S bytes long, sent in kPackageChunk
        // pieces.
        payload.offset = s.headerOffset + kSectionHeaderSize;
        payload.size = s.size;
        payload.chunkSize = kPackageChunk;
        payload.countRule = PacketCountRule::RoundUp;
        payload.framing = Framing::Raw;
        payload.reply = ReplyRule::None;
        payload.paceMs = 10;
        payload.section = number;
        plan.steps.push_back(payload);
    }
    // A single Verdict step closes the plan after every section; an empty layout yields a plan
    // with only this step.
    TransferStep verdict;
    verdict.kind = TransferStep::Kind::Verdict;
    verdict.reply = ReplyRule::Verdict;
    // One plain read at a time: 101 of them, 1000 ms apart.
    verdict.wait = {0, 1, 0, 101, 1000};
    plan.steps.push_back(verdict);
    return plan;
}

// One Chunks step covers the whole image. Unlike packagePlan, it sets no noVerdictKey and uses the
// font-download I/O error key.
TransferPlan otaPlan(long long imageSize, int chunkSize) {
    TransferStep s;
    s.kind = TransferStep::Kind::Chunks;
    s.size = imageSize;
    s.chunkSize = chunkSize;
    s.countRule = PacketCountRule::RoundUp;
    s.framing = Framing::OtaFrame;
    s.reply = ReplyRule::OtaReply;
    s.wait = {10, 5, 150, 1, 0};
    // The printer takes longer to answer the last frame.
    s.lastWait = ReplyWait{10, 5, 150, 30, 500};
    TransferPlan plan;
    plan.steps.push_back(s);
    plan.ioErrorKey = "FormDownloadFont_ErrIO";
    return plan;
}

std::string packageProblemName(PackageProblem problem) {
    switch (problem) {
        case PackageProblem::None:
            return "none";
        case PackageProblem::Empty:
            return "empty file";
        case PackageProblem::CutHeader:
            return "section header cut off";
        case PackageProblem::NegativeSize:
            return "section size below zero";
        case PackageProblem::PastEnd:
            return "section runs past the end of the file";
    }
    return "unknown";
}

app::Notice packageNotice(const app::Context& ctx, const std::string& path,
                          const PackageLayout& layout) {
    // Only Empty has a message of its own. Every other problem value falls through to
    // _Err_FirmwarePackage, with the path and problemSection as {0} and {1}, both also kept in
    // args.
    if (layout.problem == PackageProblem::Empty) {
        Notice n = makeNotice(ctx, NoticeKind::Error, "_Err_FirmwareEmpty");
        n.text = fillPlaceholder(n.text, "{0}", path);
        n.args = {path};
        return n;
    }
    Notice n = makeNotice(ctx, NoticeKind::Error, "_Err_FirmwarePackage");
    const std::string section = std::to_string(layout.problemSection);
    n.text = fillPlaceholder(fillPlaceholder(n.text, "{0}", path), "{1}", section);
    n.args = {path, section};
    return n;
}

std::optional<app::Notice> readFirmwareFile(const app::Context& ctx, const std::string& path,
                                            Bytes& out) {
    // out is empty whenever a notice is returned: it is cleared here, and again on each later path
    // that may have filled it.
    out.clear();
    // The size is checked before reading, so a file over the limit is refused without being
    // loaded. A negative size is reported the same way as an unreadable file.
    const long long size = regularFileSize(path);
    if (size > kLargestFile)
        return makeNotice(ctx, NoticeKind::Error, "_Err_FileToBig");
    if (size < 0 || !app::fileToBytes(path, out)) {
        out.clear();
        return makeNotice(ctx, NoticeKind::Error, "_Err_FileNotExist");
    }
    if (out.empty()) {
        Notice n = makeNotice(ctx, NoticeKind::Error, "_Err_FirmwareEmpty");
        n.text = fillPlaceholder(n.text, "{0}", path);
        n.args = {path};
        return n;
    }
    // The size is checked again on the bytes actually read, which need not match the size found
    // earlier.
    if (static_cast<long long>(out.size()) > kLargestFile) {
        out.clear();
        return makeNotice(ctx, NoticeKind::Error, "_Err_FileToBig");
    }
    return std::nullopt;
}

}  // namespace vexa::downloads
