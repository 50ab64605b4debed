/*
 * Runs the RFID tool's printer jobs and holds their helpers. The jobs read a tag, write it, write
 * and read it back, read or set power, RSSI and version, and calibrate. The helpers check fields,
 * build job strings, judge replies and keep a numbered log. A tag job opens a PortSession on the
 * transport of its JobWaits, drops pending printer output, sends "rfid_print" and the model's
 * extra frame through a JobSender, sets "rfid_wr" to the job string, then waits and reads the
 * reply. Model differences come from built-in catalogue lists via rfidModelOf. Each job returns an
 * RfidResult, and a stop during a wait gives Stopped.
 */
#include "tools/rfid.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "catalogue/catalogue.h"
#include "commands/command_table.h"
#include "commands/key_value.h"
#include "commands/kv_frames.h"
#include "device/port_session.h"
#include "device/result_codes.h"
#include "lang/language.h"

namespace vexa::tools {

namespace {

using device::PortSession;

constexpr std::string_view kCpclHeader = "! 0 200 200 240 1\r\n";
// The buffer size for every reply read here. A reply longer than this is not taken in one read.
constexpr int kReplySize = 512;

// The "%s" placeholders of the RFID texts, filled in order.
std::string fillPercentS(std::string text, std::initializer_list<std::string> values) {
    std::size_t from = 0;
    for (const std::string& v : values) {
        const std::size_t at = text.find("%s", from);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, v);
        from = at + v.size();
    }
    return text;
}

app::Notice notice(const app::Context& ctx, app::NoticeKind kind, const std::string& key) {
    return {kind, key, lang::loadedOrFormText(ctx, key)};
}

// One character per byte: the byte's code (Latin-1) as UTF-8; zero bytes dropped.
std::string charactersOf(const Bytes& bytes) {
    std::string out;
    for (std::uint8_t b : bytes) {
        if (b == 0)
            continue;
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else {
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

// What the printer still had to say, read and thrown away.
void discard(PortSession& port) {
    std::uint8_t buffer[kReplySize];
    int count = 0;
    port.readWithin(buffer, kReplySize, count, 0);
}

// Looks for a reply every 50 ms for at most `ms`, saying the seconds left.
// False when the job was stopped.
bool pollReply(PortSession& port, device::JobWaits& waits, int ms, const std::string& text,
               Bytes& reply) {
    app::Clock& clock = port.ctx().clock();
    const std::uint64_t start = clock.tickMs();
    std::uint8_t buffer[kReplySize];
    for (;;) {
        int count = 0;
        port.readWithin(buffer, kReplySize, count, 0);
        if (count > 0) {
            reply.assign(buffer, buffer + count);
            return true;
        }
        const auto waited = static_cast<int>(clock.tickMs() - start);
        if (waited >= ms)
            return true;
        waits.say(app::fillPlaceholder(text, "{0}", std::to_string((ms - waited + 999) / 1000)));
        if (!waits.pause(kRfidPollMs))
            return false;
    }
}

bool startsNoCase(const Bytes& b, std::string_view text) {
    if (b.size() < text.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (std::tolower(b[i]) != std::tolower(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

bool startsExact(const Bytes& b, std::string_view text) {
    return b.size() >= text.size() && std::equal(text.begin(), text.end(), b.begin());
}

// A job's requests: every step's result, the first failure ending it.
class JobSender {
  public:
    JobSender(PortSession& port, RfidResult& r) : port_(port), r_(r) {}
    bool ok() const { return ok_; }
    // A write of the job's frame; its failure is reported with failureKey.
    void write(std::string_view bytes, const char* failureKey) {
        if (ok_)
            check(port_.write(bytes), {}, failureKey);
    }
    void setVal(const std::string& key, const std::string& value, const char* failureKey) {
        if (!ok_)
            return;
        const commands::Sent s = commands::kvSetVal(port_, commands::kvName(key), value);
        check(s.code, s.refusal, failureKey);
    }
    void doName(const std::string& name, const char* failureKey) {
        if (!ok_)
            return;
        const commands::Sent s = commands::kvDo(port_, commands::kvName(name));
        check(s.code, s.refusal, failureKey);
    }

  private:
    // kCancelled counts as Stopped, and any other non-OK code counts as SendFailed. The printer's
    // refusal text, when there is one, goes on a new line under the failure notice.
    void check(int code, const std::string& refusal, const char* failureKey) {
        if (code == device::kOk)
            return;
        ok_ = false;
        r_.outcome = code == device::kCancelled ? RfidOutcome::Stopped : RfidOutcome::SendFailed;
        r_.code = code;
        const app::Context& ctx = port_.ctx();
        app::Notice n = notice(ctx, app::NoticeKind::Error, failureKey);
        if (!refusal.empty())
            n.text += "\n" + refusal;
        r_.notices.push_back(std::move(n));
    }
    PortSession& port_;
    RfidResult& r_;
    bool ok_ = true;
};

// The start of the three tag jobs: what the printer still had to say is
// dropped, then "rfid_print" and, except for the models that run the job in
// a CPCL label, "CLS".
void startTagJob(PortSession& port, const RfidModel& model, JobSender& send,
                 const char* failureKey) {
    discard(port);
    send.doName("rfid_print", failureKey);
    if (model.printInsteadOfCls)
        send.write(commands::cmd::kTsplPrint, failureKey);
    else if (!model.noCls)
        send.write(commands::cmd::kTsplCls, failureKey);
}

// The CPCL label of ZR-V340 after the job parameters; its failure is a
// failed write in every job.
void cpclAfterJob(const RfidModel& model, JobSender& send) {
    if (model.cpclHeaderAfter)
        send.write(kCpclHeader, "Lang00010004");
    if (model.printAfter)
        send.write(commands::cmd::kTsplPrint, "Lang00010004");
}

// A stop request counts as Stopped without a notice. Otherwise the open failure's result code and
// notice are returned.
RfidResult openFailed(const PortSession& port) {
    RfidResult r;
    if (port.transport().stopRequested()) {
        r.outcome = RfidOutcome::Stopped;
        return r;
    }
    r.outcome = RfidOutcome::OpenFailed;
    r.code = port.result();
    r.notices.push_back(port.openErrorNotice());
    return r;
}

RfidResult stopped() {
    RfidResult r;
    r.outcome = RfidOutcome::Stopped;
    return r;
}

}  // namespace

// Each flag is whether the current model appears in one built-in list, looked up on every call.
RfidModel rfidModelOf(app::Context& ctx) {
    const auto& cat = catalogue::catalogueOf(ctx);
    const std::string& model = ctx.printer.currentModel;
    namespace lists = catalogue::lists;
    RfidModel m;
    m.noCls = cat.inBuiltinList(lists::RfidNoCls, model);
    m.cpclHeaderAfter = cat.inBuiltinList(lists::RfidCpclHeaderAfter, model);
    m.printAfter = cat.inBuiltinList(lists::RfidPrintAfter, model);
    m.versionSettable = cat.inBuiltinList(lists::RfidVersion, model);
    m.printInsteadOfCls = cat.inBuiltinList(lists::RfidPrintInsteadOfCls, model);
    return m;
}

// ---- fields -----------------------------------------------------------------

FilteredData filterRfidData(std::string_view typed) {
    FilteredData f;
    for (char c : typed) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isdigit(u) || (u < 0x80 && std::isalpha(u)))
            f.data.push_back(static_cast<char>(std::toupper(u)));
        else
            f.dropped.push_back(c);
    }
    return f;
}

// Two hexadecimal characters make one byte, so "A1B2C3D4" fills the text with "4". An odd length
// gives no hint.
std::string rfidLengthHint(const app::Context& ctx, std::string_view data) {
    if (data.size() % 2 != 0)
        return {};
    return fillPercentS(lang::loadedOrFormText(ctx, "Lang00010007"),
                        {std::to_string(data.size() / 2)});
}

namespace {

// Both bounds are inclusive. Text that is not a number, or lies outside them, gives nullopt.
std::optional<int> numberIn(std::string_view text, int low, int high) {
    long long n = 0;
    if (!app::parseInt(app::trimBlanks(text), n) || n < low || n > high)
        return std::nullopt;
    return static_cast<int>(n);
}

}  // namespace

CheckedNumber checkRfidReadLength(const app::Context& ctx, std::string_view text) {
    CheckedNumber c;
    c.value = numberIn(text, 1, kRfidMaxLength);
    if (!c.value) {
        const std::string max = std::to_string(kRfidMaxLength);
        c.refusal = app::errorNotice(
            "Lang00010001", fillPercentS(lang::loadedOrFormText(ctx, "Lang00010001"), {max}),
            {max});
    }
    return c;
}

namespace {

// The refusal uses Info kind, not Error. It carries 0 and high both in its text and as arguments.
CheckedNumber checkRange(const app::Context& ctx, std::string_view text, int high,
                         const char* key) {
    CheckedNumber c;
    c.value = numberIn(text, 0, high);
    if (!c.value)
        c.refusal = {app::NoticeKind::Info,
                     key,
                     fillPercentS(lang::loadedOrFormText(ctx, key), {"0", std::to_string(high)}),
                     {"0", std::to_string(high)}};
    return c;
}

}  // namespace

CheckedNumber checkRfidPower(const app::Context& ctx, std::string_view text) {
    return checkRange(ctx, text, kRfidMaxPower, "Lang00010011");
}

CheckedNumber checkRfidRssi(const app::Context& ctx, std::string_view text) {
    return checkRange(ctx, text, kRfidMaxRssi, "Lang00010012");
}

std::string rfidReadJob(int length) {
    return "r,h,2,1," + std::to_string(length);
}

std::string rfidWriteJob(std::string_view data) {
    return "w,h,2,1," + std::string(data);
}

// The parameter order is length, then data: (4, "A1B2") gives "s,h,2,1,4,A1B2".
std::string rfidWriteReadJob(int length, std::string_view data) {
    return "s,h,2,1," + std::to_string(length) + "," + std::string(data);
}

// ---- replies ----------------------------------------------------------------

bool isRfidJobFailure(const Bytes& reply) {
    return (startsNoCase(reply, "NG") && reply.size() >= 3 && reply[2] == 0) ||
           startsExact(reply, "error");
}

// With at least six bytes, the first six are compared, ignoring case, with "ok\0ok\0" or
// "ng\0ng\0". With two to five bytes, only an exact "ok" or "NG" prefix counts. Anything else,
// empty included, means the tag is still being written.
WriteVerdict judgeRfidWrite(const Bytes& reply) {
    static const Bytes ok = {'o', 'k', 0, 'o', 'k', 0};
    static const Bytes ng = {'n', 'g', 0, 'n', 'g', 0};
    auto sameNoCase = [](const Bytes& got, const Bytes& want) {
        for (std::size_t i = 0; i < want.size(); ++i)
            if (std::tolower(got[i]) != want[i])
                return false;
        return true;
    };
    if (reply.size() >= 6) {
        if (sameNoCase(reply, ok))
            return WriteVerdict::Written;
        if (sameNoCase(reply, ng))
            return WriteVerdict::Failed;
    } else if (reply.size() >= 2) {
        if (startsExact(reply, "ok"))
            return WriteVerdict::Written;
        if (startsExact(reply, "NG"))
            return WriteVerdict::Failed;
    }
    return WriteVerdict::StillWriting;
}

// Failure requires an exact length: "error" as five bytes, or NG plus NUL as three. An empty reply
// leaves tag unset. Otherwise the tag is the reply's characters, and it counts as written only
// when it equals data, ignoring case. In every other case v keeps its default verdict.
WriteReadVerdict judgeRfidWriteRead(const Bytes& reply, std::string_view data) {
    WriteReadVerdict v;
    const bool error = reply.size() == 5 && startsExact(reply, "error");
    const bool ng = reply.size() == 3 && startsNoCase(reply, "NG") && reply[2] == 0;
    if (error || ng) {
        v.verdict = WriteVerdict::Failed;
        return v;
    }
    if (reply.empty())
        return v;
    v.tag = charactersOf(reply);
    if (app::equalsNoCase(*v.tag, data))
        v.verdict = WriteVerdict::Written;
    return v;
}

bool isRfidConfirmation(std::string_view replyText) {
    return app::equalsNoCase(app::trimBlanks(replyText), "ok");
}

// ---- the log ----------------------------------------------------------------

std::string RfidLog::add(const std::string& text) {
    cleared_ = lines_.size() > 1000;
    if (cleared_)
        lines_.clear();
    char number[16];
    std::snprintf(number, sizeof number, "%03zu", lines_.size() + 1);
    lines_.push_back(std::string(number) + ":" + text);
    return lines_.back();
}

// ---- jobs -------------------------------------------------------------------

RfidResult rfidRead(device::JobWaits& waits, int length) {
    app::Context& ctx = waits.transport().ctx();
    const RfidModel model = rfidModelOf(ctx);
    PortSession port(waits.transport());
    if (!port.opened())
        return openFailed(port);
    RfidResult r;
    JobSender send(port, r);
    startTagJob(port, model, send, "Lang00010002");
    send.setVal("rfid_wr", rfidReadJob(length), "Lang00010002");
    cpclAfterJob(model, send);
    if (!send.ok())
        return r;
    const std::string waiting = lang::loadedOrFormText(ctx, "_Wait_RfidRead");
    Bytes reply;
    if (!waits.pause(kRfidReadWaitMs, waiting) ||
        !pollReply(port, waits, kRfidReadReplyMs, waiting, reply))
        return stopped();
    r.reply = charactersOf(reply);
    if (reply.empty() || isRfidJobFailure(reply)) {
        r.outcome = RfidOutcome::Failed;
        r.notices.push_back(notice(ctx, app::NoticeKind::Error, "Lang00010002"));
    } else {
        r.data = r.reply;
        r.notices.push_back(notice(ctx, app::NoticeKind::Success, "Lang00010003"));
    }
    discard(port);
    return r;
}

namespace {

// Written adds a success notice and leaves the outcome as it was.
void writeVerdict(const app::Context& ctx, WriteVerdict v, RfidResult& r) {
    switch (v) {
        case WriteVerdict::Written:
            r.notices.push_back(notice(ctx, app::NoticeKind::Success, "Lang00010005"));
            break;
        case WriteVerdict::Failed:
            r.outcome = RfidOutcome::Failed;
            r.notices.push_back(notice(ctx, app::NoticeKind::Error, "Lang00010004"));
            break;
        case WriteVerdict::StillWriting:
            r.outcome = RfidOutcome::StillWriting;
            r.notices.push_back(notice(ctx, app::NoticeKind::Info, "Lang00010006"));
            break;
    }
}

}  // namespace

// After the wait, at most six bytes are read, the length of the longest verdict judgeRfidWrite
// looks at. The clamp keeps the byte count between 0 and 6.
RfidResult rfidWrite(device::JobWaits& waits, const std::string& data) {
    app::Context& ctx = waits.transport().ctx();
    const RfidModel model = rfidModelOf(ctx);
    PortSession port(waits.transport());
    if (!port.opened())
        return openFailed(port);
    RfidResult r;
    JobSender send(port, r);
    startTagJob(port, model, send, "Lang00010004");
    send.setVal("rfid_wr", rfidWriteJob(data), "Lang00010004");
    cpclAfterJob(model, send);
    if (!send.ok())
        return r;
    if (!waits.pause(kRfidWriteWaitMs, lang::loadedOrFormText(ctx, "_Wait_RfidWrite")))
        return stopped();
    std::uint8_t buffer[6];
    int count = 0;
    port.readToEnd(buffer, 0, 6, count);
    const Bytes reply(buffer, buffer + std::clamp(count, 0, 6));
    r.reply = charactersOf(reply);
    writeVerdict(ctx, judgeRfidWrite(reply), r);
    discard(port);
    return r;
}

// Unlike the read and write jobs, the frames after the job parameters are sent only after the
// write wait. Then the reply is polled for, and the read-back tag is judged against the written
// data.
RfidResult rfidWriteRead(device::JobWaits& waits, const std::string& data, int length) {
    app::Context& ctx = waits.transport().ctx();
    const RfidModel model = rfidModelOf(ctx);
    PortSession port(waits.transport());
    if (!port.opened())
        return openFailed(port);
    RfidResult r;
    JobSender send(port, r);
    startTagJob(port, model, send, "Lang00010004");
    if (model.cpclHeaderAfter) {
        // The CPCL label runs both jobs, the write first.
        send.setVal("rfid_wr", rfidWriteJob(data), "Lang00010004");
        send.setVal("rfid_wr", rfidReadJob(length), "Lang00010004");
    } else {
        send.setVal("rfid_wr", rfidWriteReadJob(length, data), "Lang00010004");
    }
    if (!send.ok())
        return r;
    if (!waits.pause(kRfidWriteWaitMs, lang::loadedOrFormText(ctx, "_Wait_RfidWrite")))
        return stopped();
    cpclAfterJob(model, send);
    if (!send.ok())
        return r;
    Bytes reply;
    if (!pollReply(port, waits, kRfidWriteReadReplyMs,
                   lang::loadedOrFormText(ctx, "_Wait_RfidReply"), reply))
        return stopped();
    r.reply = charactersOf(reply);
    const WriteReadVerdict v = judgeRfidWriteRead(reply, data);
    r.data = v.tag;
    writeVerdict(ctx, v.verdict, r);
    discard(port);
    return r;
}

// The port is held open and pending output is dropped before the values are read. The version is
// read only for models that can set it. Open failure gives opened false and the open-error notice.
RfidSettings readRfidSettings(device::JobWaits& waits) {
    app::Context& ctx = waits.transport().ctx();
    const RfidModel model = rfidModelOf(ctx);
    RfidSettings p;
    PortSession port(waits.transport());
    if (!port.opened()) {
        p.notices.push_back(port.openErrorNotice());
        return p;
    }
    p.opened = true;
    waits.say(lang::loadedOrFormText(ctx, "_Busy_ReadParams"));
    discard(port);
    p.power = commands::kvGetVal(port, commands::kvName("rfid_power_level"), 200);
    p.rssi = commands::kvGetVal(port, commands::kvName("rfid_rssi_level"), 200);
    if (model.versionSettable)
        p.version = commands::kvGetVal(port, commands::kvName("rfid_version"), 200);
    return p;
}

// The value is checked before any port is opened: power and RSSI against their ranges, and version
// only for models that can set it. After a 50 ms pause, a reply of "ok" gives a success notice;
// any other reply gives an information notice and the outcome is left as it is.
RfidResult rfidSet(device::JobWaits& waits, RfidSetting setting, const std::string& value) {
    app::Context& ctx = waits.transport().ctx();
    RfidResult r;
    const std::string text = app::trimBlanks(value);
    const char* key = "rfid_version";
    if (setting != RfidSetting::Version) {
        const CheckedNumber c =
            setting == RfidSetting::Power ? checkRfidPower(ctx, text) : checkRfidRssi(ctx, text);
        if (!c.value) {
            r.outcome = RfidOutcome::Refused;
            r.notices.push_back(c.refusal);
            return r;
        }
        key = setting == RfidSetting::Power ? "rfid_power_level" : "rfid_rssi_level";
    } else if (!rfidModelOf(ctx).versionSettable) {
        r.outcome = RfidOutcome::Refused;
        r.notices.push_back(app::errorNotice("_Err_RfidVersionFixed",
                                             lang::loadedOrFormText(ctx, "_Err_RfidVersionFixed")));
        return r;
    }
    PortSession port(waits.transport());
    if (!port.opened())
        return openFailed(port);
    discard(port);
    JobSender send(port, r);
    send.setVal(key, text, "Lang00010008");
    if (!send.ok())
        return r;
    if (!waits.pause(50))
        return stopped();
    std::uint8_t buffer[kReplySize];
    int count = 0;
    port.readToEnd(buffer, 0, kReplySize, count);
    r.reply = charactersOf(Bytes(buffer, buffer + std::clamp(count, 0, kReplySize)));
    r.notices.push_back(isRfidConfirmation(r.reply)
                            ? notice(ctx, app::NoticeKind::Success, "Lang00010005")
                            : notice(ctx, app::NoticeKind::Info, "Lang00010009"));
    return r;
}

// Only the calibrate request is sent. No reply is read, and success adds just an information
// notice.
RfidResult rfidCalibrate(device::JobWaits& waits) {
    app::Context& ctx = waits.transport().ctx();
    PortSession port(waits.transport());
    if (!port.opened())
        return openFailed(port);
    RfidResult r;
    discard(port);
    JobSender send(port, r);
    send.doName("rfid_calibrate", "Lang00010008");
    if (send.ok())
        r.notices.push_back(notice(ctx, app::NoticeKind::Info, "Lang00010010"));
    return r;
}

}  // namespace vexa::tools
