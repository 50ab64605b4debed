/*
 * Runs the printer's scan test. checkScanLabel refuses bad sizes before any port opens.
 * runScanTest then sends the scan request repeatedly and polls for a reply, and scannedLines and
 * scanResultProgram turn that reply into a TSPL label written back on the same port. Every wait
 * goes through the JobWaits, so a stop is noticed at the next pause and reported as Stopped.
 */
#include "functions/scan_test.h"

#include "commands/key_value.h"
#include "commands/kv_frames.h"
#include "device/port_session.h"
#include "device/result_codes.h"
#include "lang/language.h"

namespace vexa::functions {

namespace {

constexpr int kReadSize = 128;

bool wholeNumber(const std::string& text, long long& n) {
    return app::parseInt(app::trimBlanks(text), n);
}

// The %s placeholder of the designed texts.
std::string fillPercentS(std::string text, const std::string& value) {
    if (const auto at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

}  // namespace

Bytes scanRequest() {
    return commands::buildKvDo(commands::kvName("scan_trigger"), 20127).bytes;
}

std::optional<app::Notice> checkScanLabel(const app::Context& ctx, const ScanLabel& label) {
    long long n = 0;
    if (!wholeNumber(label.width, n))
        return app::errorNotice("FormScanTest_MSGInvalidWidth",
                                lang::loadedOrFormText(ctx, "FormScanTest_MSGInvalidWidth"));
    // The limit is inclusive: "108" passes, while "109" is refused with "108" filled into the
    // text's %s and also passed as the notice's argument.
    if (n > kScanWidthLimit) {
        const std::string limit = std::to_string(kScanWidthLimit);
        return app::errorNotice(
            "FormScanTest_MSGWidthLimit",
            fillPercentS(lang::loadedOrFormText(ctx, "FormScanTest_MSGWidthLimit"), limit),
            {limit});
    }
    // The height goes into the label program as well: only a number may.
    if (!wholeNumber(label.height, n))
        return app::errorNotice("FormScanTest_MSGInvalidHeight",
                                lang::loadedOrFormText(ctx, "FormScanTest_MSGInvalidHeight"));
    return std::nullopt;
}

std::vector<std::string> scannedLines(const Bytes& reply) {
    std::string text;
    for (std::uint8_t b : reply)
        if (b != 0)
            text.push_back(static_cast<char>(b));
    std::vector<std::string> lines;
    std::string line;
    // Example: "A\r\nB\n\nC" gives "A", "B", "", "C". A CRLF counts as one break, and an empty
    // line between two breaks is kept.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            continue;
        }
        line.push_back(c);
    }
    // Text after the last break is still a line; a break at the very end leaves line empty and
    // adds nothing.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

Bytes scanResultProgram(const ScanLabel& label, const std::vector<std::string>& lines) {
    std::string program = "CLS\r\nSIZE " + app::trimBlanks(label.width) + " mm," +
                          app::trimBlanks(label.height) + " mm\r\n";
    for (std::size_t j = 0; j < lines.size(); ++j) {
        std::string quoted;
        // Example: the scanned text a"b is written as a\["]b.
        for (char c : lines[j])
            quoted += c == '"' ? std::string("\\[\"]") : std::string(1, c);
        // Lines stand 40 dots apart from y 10, so the third line (j = 2) is at y 90.
        program += "TEXT 10," + std::to_string(10 + 40 * static_cast<int>(j)) +
                   ",\"9\",0,50,50,\"" + quoted + "\"\r\n";
    }
    program += "PRINT 1\r\n";
    return toBytes(program);
}

ScanResult runScanTest(device::JobWaits& waits, const ScanLabel& label) {
    device::Transport& t = waits.transport();
    app::Context& ctx = t.ctx();
    ScanResult r;
    if (auto refusal = checkScanLabel(ctx, label)) {
        r.outcome = ScanOutcome::Refused;
        r.notices.push_back(*refusal);
        return r;
    }
    device::PortSession port(t);
    // When the port did not open and the job is stopped, the result is Stopped with no error
    // notice, rather than OpenFailed.
    if (!port.opened() && waits.stopped()) {
        r.outcome = ScanOutcome::Stopped;
        return r;
    }
    if (!port.opened()) {
        r.outcome = ScanOutcome::OpenFailed;
        r.code = port.result();
        r.notices.push_back(port.openErrorNotice());
        return r;
    }
    const Bytes request = scanRequest();
    const std::string waiting = app::fillPlaceholder(
        lang::loadedOrFormText(ctx, "FormScanTest_Waiting"), "{1}", std::to_string(kScanAttempts));
    // One buffer serves every read; only the first count bytes of each read are looked at.
    Bytes buffer(kReadSize, 0);
    // Each attempt has one pause plus up to 10 polling pauses, so an unanswered scan waits about
    // 10 × 11 × 100 ms = 11 s before it ends as NothingScanned.
    for (int attempt = 1; attempt <= kScanAttempts; ++attempt) {
        waits.say(app::fillPlaceholder(waiting, "{0}", std::to_string(attempt)));
        if (!waits.pause(kScanPauseMs)) {
            r.outcome = ScanOutcome::Stopped;
            return r;
        }
        r.attempts = attempt;
        port.write(request);
        // The first read that returns any byte ends the polling, even when every byte was zero.
        // The reply is then still empty, and the next attempt sends the request again.
        for (int read = 0; read < kScanReads; ++read) {
            if (!waits.pause(kScanPauseMs)) {
                r.outcome = ScanOutcome::Stopped;
                return r;
            }
            int count = 0;
            port.readWithin(buffer.data(), kReadSize, count, 0);
            for (int i = 0; i < count; ++i)
                if (buffer[static_cast<std::size_t>(i)] != 0)
                    r.reply.push_back(buffer[static_cast<std::size_t>(i)]);
            if (count > 0)
                break;
        }
        // Only an empty reply goes on to the next attempt, so r.reply is empty whenever the
        // request is repeated.
        if (r.reply.empty())
            continue;
        r.lines = scannedLines(r.reply);
        r.program = scanResultProgram(label, r.lines);
        // The outcome stays Printed even if the label write below fails; that failure shows only
        // as the code and a notice.
        r.outcome = ScanOutcome::Printed;
        const int code = port.write(r.program);
        if (code != device::kOk) {
            // Scanned, but its label did not go out: said, not hidden.
            r.code = code;
            r.notices.push_back(commands::Sent{code, {}}.failureNotice(ctx));
        }
        return r;
    }
    r.outcome = ScanOutcome::NothingScanned;
    return r;
}

}  // namespace vexa::functions
