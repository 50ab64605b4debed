// Cutting the byte stream into requests, without a connection: where a
// request ends, what needs more bytes, and what is print data.
#include <gtest/gtest.h>

#include "sim/framing.h"
#include "sim_clients.h"

namespace vexa::sim::test {
namespace {

TEST(Framing, WhereEachFormOfRequestEnds) {
    struct Case {
        const char* what;
        Bytes bytes;
        MatchStatus status;
        std::size_t length;
    };
    // The "ota" action line followed by a 12-byte header and no chunk bytes. The case below
    // expects the match to end right after the header.
    Bytes otaHuge = cat(kPrefix, bytes("do \"ota\"\r\n"));
    otaHuge.insert(otaHuge.end(), {0, 0, 0, 0, 0x01, 0x00, 0x10, 0x00, 0, 0, 0, 0});
    // Only used cut short by its last 2 bytes, to show that a frame missing its tail waits for
    // more bytes.
    const Bytes keyFrame = getkey(1, 0x138, 1);
    // Each case starts the buffer with one request form and checks what matchRequest reports;
    // length is checked too and is 0 unless the status is Complete. Worked numbers: the four exact
    // bytes match in 3, leaving 0x41 behind. A block write takes its 2 lead bytes plus 256 more,
    // so 258 of the 302 bytes. A key frame takes 21 bytes and leaves the trailing 9. A download
    // packet with a one-byte payload still spans 1036 bytes. A 5000-byte value pushes the line
    // past 4096, so it is no request at all rather than one still waiting for bytes.
    const std::vector<Case> cases{
        {"line with CR LF", bytes("ZZZGETVERSION\r\nrest"), MatchStatus::Complete, 15},
        {"line with a lone LF", bytes("ZZZCR\n"), MatchStatus::Complete, 6},
        {"line without its end", bytes("ZZZCR\r"), MatchStatus::Incomplete, 0},
        {"beginning of a command", bytes("ZZZGETV"), MatchStatus::Incomplete, 0},
        {"exact bytes", Bytes{0x1B, 0x1B, 0x08, 0x41}, MatchStatus::Complete, 3},
        {"block write waits for 256 bytes", cat(bytes("ZZZCW "), Bytes(100, 0)),
         MatchStatus::Incomplete, 0},
        {"block write", cat(Bytes{0x12, 0x63}, Bytes(300, 0)), MatchStatus::Complete, 258},
        {"key/value line", cat(getval("ppl"), bytes("CLS")), MatchStatus::Complete,
         getval("ppl").size()},
        {"key frame", cat(setkey(1, 0x138, {1, 2}), Bytes{9}), MatchStatus::Complete, 21},
        {"key frame cut short", Bytes(keyFrame.begin(), keyFrame.end() - 2),
         MatchStatus::Incomplete, 0},
        {"download packet", Bytes(downloadPacket(0, bytes("x"))), MatchStatus::Complete, 1036},
        {"OTA chunk above the limit ends after its header", otaHuge, MatchStatus::Complete,
         otaHuge.size()},
        {"text that starts no request", bytes("SIZE 30 mm\r\n"), MatchStatus::None, 0},
        {"a line longer than the limit is no request",
         cat(kPrefix, bytes("setval \"a\" \"" + std::string(5000, 'x') + "\"\r\n")),
         MatchStatus::None, 0},
    };
    // The same limits apply to every case, so the long-line case depends on the 4096 here.
    const FramingLimits limits{4096, 1u << 20, 1024};
    for (const Case& c : cases) {
        // Each case is matched from the first byte of its buffer; bytes after the request, such as
        // "rest" or "CLS", must not be counted in the length.
        const Match m = matchRequest(c.bytes.data(), c.bytes.size(), limits);
        EXPECT_EQ(m.status, c.status) << c.what;
        EXPECT_EQ(m.length, c.length) << c.what;
    }
}

// The pieces a framer hands out for a stream, as "kind:size".
std::vector<std::string> pieces(Framer& f, Expect expect = Expect::Requests,
                                std::uint64_t payloadLeft = 0, bool force = false) {
    std::vector<std::string> out;
    // Drains the framer until it asks for more bytes. After any package piece it stops, because
    // the caller must pass a new expectation or payload count before the next call.
    for (;;) {
        const Piece p = f.next(expect, payloadLeft, force);
        // Indexed by the numeric value of Piece::Kind, so this order must follow the enum's order.
        static const char* names[] = {"need", "request", "raw", "header", "payload", "end"};
        if (p.kind == Piece::Kind::NeedMore) {
            return out;
        }
        // NeedMore never reaches here, so "need" is never printed.
        out.push_back(std::string(names[static_cast<int>(p.kind)]) + ":" + std::to_string(p.size));
        if (p.kind == Piece::Kind::PackageEnd || p.kind == Piece::Kind::PackageHeader ||
            p.kind == Piece::Kind::PackagePayload) {
            return out;
        }
    }
}

TEST(Framing, RequestsOnlyAtABoundaryAndRawDataLineByLine) {
    Framer f;
    // Each LF ends a raw piece whether or not it sits inside quotes: "CLS\r\n" is 5, "TEXT
    // \"SELFTEST\r\n" is 16, and "\"\r\n" is 3.
    const Bytes program = bytes("CLS\r\nTEXT \"SELFTEST\r\n\"\r\n");
    f.append(program.data(), program.size());
    // "SELFTEST" inside a text line is print data; the line after it starts
    // at a boundary but is no request either.
    EXPECT_EQ(pieces(f), (std::vector<std::string>{"raw:5", "raw:16", "raw:3"}));

    const Bytes cut = bytes("ZZZGETVER");
    f.append(cut.data(), cut.size());
    // A request prefix at a boundary is held back whole, and nothing of it is handed out as raw.
    EXPECT_TRUE(pieces(f).empty()) << "the rest of the request is on its way";
    const Bytes rest = bytes("SION\r\nPRINT");
    f.append(rest.data(), rest.size());
    // "PRINT" has no line end yet is handed out at once as 5 raw bytes. The framer stays inside
    // that line.
    EXPECT_EQ(pieces(f), (std::vector<std::string>{"request:15", "raw:5"}));
    EXPECT_FALSE(f.atBoundary()) << "inside a line of print data";

    const Bytes read = bytes("ZZZCR\n");
    f.append(read.data(), read.size());
    // These same 6 bytes match as a request in the table above, but they continue the open print
    // line here, so they are raw.
    EXPECT_EQ(pieces(f), (std::vector<std::string>{"raw:6"})) << "the end of the print line";
    const Bytes print = bytes("PRINT");
    f.append(print.data(), print.size());
    EXPECT_EQ(pieces(f), (std::vector<std::string>{"raw:5"}));
    // Without this pause, the next "ZZZCR\n" would again be the rest of the open print line.
    f.pause();
    f.append(read.data(), read.size());
    EXPECT_EQ(pieces(f), (std::vector<std::string>{"request:6"})) << "a pause makes a boundary";

    // Forced after a pause, an incomplete request is print data.
    f.append(cut.data(), cut.size());
    EXPECT_TRUE(pieces(f).empty());
    // With force, the 9 held bytes of "ZZZGETVER" come out as raw instead of waiting for their
    // line end.
    EXPECT_EQ(pieces(f, Expect::Requests, 0, true), (std::vector<std::string>{"raw:9"}));
    // Forcing hands out every held byte, leaving the buffer empty.
    EXPECT_TRUE(f.empty());
}

TEST(Framing, FirmwarePackagePiecesAsTheCallerExpectsThem) {
    Framer f;
    // kPackageHeader is the header length; the expected piece below shows it is 76.
    const Bytes header(kPackageHeader, 0x41);
    f.append(header.data(), 40);
    // 40 of the 76 bytes are not enough, and without force nothing is handed out.
    EXPECT_TRUE(pieces(f, Expect::PackageHeader).empty());
    // The package end consumes none of the 40 held bytes: the header below is reported whole once
    // the other 36 arrive.
    EXPECT_EQ(pieces(f, Expect::PackageHeader, 0, true), (std::vector<std::string>{"end:0"}))
        << "a pause in the middle of a header ends the package";
    f.append(header.data() + 40, kPackageHeader - 40);
    EXPECT_EQ(pieces(f, Expect::PackageHeader), (std::vector<std::string>{"header:76"}));

    const Bytes payload(5000, 0x02);
    f.append(payload.data(), payload.size());
    // payloadLeft caps the piece: 3000 of the 5000 buffered bytes are handed out.
    EXPECT_EQ(pieces(f, Expect::PackagePayload, 3000), (std::vector<std::string>{"payload:3000"}));
    // A count larger than what is buffered hands out only the 2000 bytes that remain.
    EXPECT_EQ(pieces(f, Expect::PackagePayload, 9000), (std::vector<std::string>{"payload:2000"}));

    const Bytes request = getval("ppl");
    f.append(request.data(), request.size());
    // The buffered request is left in place and is handed out by the next call, which expects
    // requests.
    EXPECT_EQ(pieces(f, Expect::PackageHeader), (std::vector<std::string>{"end:0"}))
        << "a request where a header is due";
    EXPECT_EQ(pieces(f), (std::vector<std::string>{"request:" + std::to_string(request.size())}));
}

}  // namespace
}  // namespace vexa::sim::test
