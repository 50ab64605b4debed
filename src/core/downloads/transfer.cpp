/*
 * Runs a transfer plan over a PrinterIo. Each step's frames are cut from one data block, framed as
 * download packets, OTA frames or raw bytes, written, and their replies read and judged.
 * TransferRunner keeps its own counters and copies them into the shared TransferControl after each
 * frame, so another thread can read progress and set the cancel flag while run() loops. step()
 * advances one frame or verdict per call; sendFrame, readReply and judge handle one frame, and
 * fail and finish record the end state in both runner and control. transferRules and planOf turn
 * the three download kinds into one-step plans.
 */
#include "downloads/transfer.h"

#include <algorithm>

#include "downloads/ota_frame.h"

namespace vexa::downloads {

// Built once on first call, so the returned references stay valid for the program's life. Values
// follow the TransferRules order: payload, filler, count rule, first and later packet pauses,
// acknowledgement tries and pause, finish pause, I/O error key.
const TransferRules& transferRules(TransferKind kind) {
    static const TransferRules font{kPacketPayload,
                                    kFontFiller,
                                    PacketCountRule::RoundUpAtLeastOne,
                                    1000,
                                    30,
                                    5,
                                    150,
                                    0,
                                    "FormDownloadFont_ErrIO"};
    static const TransferRules picture{
        kPacketPayload, kFileFiller,    PacketCountRule::WholePlusOne, 200, 200, 5, 150,
        1000,           "FormGDL_ErrIO"};
    // Differs from picture only in the acknowledgement pause, 300 ms against 150 ms.
    static const TransferRules fontLibrary{
        kPacketPayload, kFileFiller,    PacketCountRule::WholePlusOne, 200, 200, 5, 300,
        1000,           "FormGDL_ErrIO"};
    switch (kind) {
        case TransferKind::Font:
            return font;
        case TransferKind::Picture:
            return picture;
        case TransferKind::FontLibrary:
            return fontLibrary;
    }
    // Reached only for a value outside the enumerators, which then gets the picture rules.
    return picture;
}

// Adds the sleeps the code itself takes: the first pause, tries - 1 gaps of tryPauseMs in each
// round, and roundPauseMs between rounds. For example, pauseMs 200, tries 5, tryPauseMs 150,
// rounds 3 and roundPauseMs 500 give 200 + 3*4*150 + 2*500 = 3000 ms. Rounds below 1 count as 1,
// and tries below 1 add no gaps.
long long ReplyWait::longestMs() const {
    const long long reads = std::max(1, rounds);
    return pauseMs + reads * std::max(0, tries - 1) * static_cast<long long>(tryPauseMs) +
           (reads - 1) * static_cast<long long>(roundPauseMs);
}

// A Block is one frame whatever its size, and a Verdict step sends none. A Chunks step follows its
// count rule over size and chunkSize.
long long TransferStep::frameCount() const {
    switch (kind) {
        case Kind::Block:
            return 1;
        case Kind::Chunks:
            return packetCount(size, countRule, chunkSize);
        case Kind::Verdict:
            return 0;
    }
    return 0;
}

// The total that the progress counters count towards.
long long TransferPlan::frameCount() const {
    long long n = 0;
    for (const TransferStep& s : steps)
        n += s.frameCount();
    return n;
}

// Makes one Chunks step over the whole data from offset 0. The plan has no sections and no
// noVerdictKey, so every failure except a wrong sum maps to ioErrorKey.
TransferPlan planOf(const TransferRules& rules, long long dataSize) {
    TransferStep s;
    s.kind = TransferStep::Kind::Chunks;
    s.size = dataSize;
    s.chunkSize = rules.payload;
    s.countRule = rules.countRule;
    s.framing = Framing::DownloadPacket;
    s.filler = rules.filler;
    s.reply = ReplyRule::DownloadAck;
    s.wait.pauseMs = rules.packetPauseMs;
    s.wait.tries = rules.ackTries;
    s.wait.tryPauseMs = rules.ackPauseMs;
    // Always engaged, even at 0, so the first frame's pause always comes from firstPacketPauseMs
    // and never from the per-packet pause.
    s.firstPauseMs = rules.firstPacketPauseMs;
    s.finishPauseMs = rules.finishPauseMs;
    TransferPlan plan;
    plan.steps.push_back(s);
    plan.ioErrorKey = rules.ioErrorKey;
    return plan;
}

std::string_view faultName(TransferFault fault) {
    switch (fault) {
        case TransferFault::None:
            return "none";
        case TransferFault::WriteFailed:
            return "packet write failed";
        case TransferFault::AckMissing:
            return "no acknowledgement";
        case TransferFault::AckEcho:
            return "acknowledgement for another packet";
        case TransferFault::AckRefused:
            return "packet refused";
        case TransferFault::AckSum:
            return "acknowledgement sum wrong";
        case TransferFault::ReplyMissing:
            return "no reply to a frame";
        case TransferFault::ReplyForeign:
            return "reply not from the update mode";
        case TransferFault::ReplyRefused:
            return "frame refused";
        case TransferFault::VerdictMissing:
            return "no verdict";
        case TransferFault::VerdictType:
            return "type not accepted";
        case TransferFault::VerdictHeader:
            return "header invalid";
        case TransferFault::VerdictCrc:
            return "CRC check failed";
        case TransferFault::VerdictStorage:
            return "not enough storage";
        case TransferFault::VerdictStorageCheck:
            return "storage check failed";
        case TransferFault::VerdictName:
            return "name invalid";
        case TransferFault::VerdictUnknown:
            return "refused with an unknown code";
    }
    return "unknown";
}

// Codes 1..6 each have their own fault; any other code, 0 included, gives VerdictUnknown. judge
// calls this only for a non-zero byte.
TransferFault verdictFault(std::uint8_t code) {
    switch (code) {
        case 1:
            return TransferFault::VerdictType;
        case 2:
            return TransferFault::VerdictHeader;
        case 3:
            return TransferFault::VerdictCrc;
        case 4:
            return TransferFault::VerdictStorage;
        case 5:
            return TransferFault::VerdictStorageCheck;
        case 6:
            return TransferFault::VerdictName;
        default:
            return TransferFault::VerdictUnknown;
    }
}

// Relies on enumerator order: VerdictType through VerdictUnknown are declared together and last.
// VerdictMissing sits just before them and is outside the range.
bool isVerdictFault(TransferFault fault) {
    return fault >= TransferFault::VerdictType && fault <= TransferFault::VerdictUnknown;
}

// Maps codes to cases the same way verdictFault does, so the fault and the key made from one code
// agree.
std::string_view verdictKey(std::uint8_t code) {
    switch (code) {
        case 1:
            return "FormGDL_err_Type";
        case 2:
            return "FormGDL_err_Head";
        case 3:
            return "FormGDL_err_Crc";
        case 4:
            return "FormGDL_err_Storage ";  // so in the language file's key list
        case 5:
            return "FormGDL_err_StorageCheck";
        case 6:
            return "FormGDL_err_Name";
        default:
            return "FormGDL_err_Other";
    }
}

// Each counter is loaded separately, so a reader on another thread may see values from before and
// after one publish mixed together.
TransferProgress TransferControl::progress() const {
    TransferProgress p;
    p.packetsSent = sent_.load();
    p.packetCount = count_.load();
    p.bytesSent = bytes_.load();
    p.dataSize = size_.load();
    p.kilobytesSent = kb_.load();
    p.step = step_.load();
    p.stepCount = steps_.load();
    p.section = section_.load();
    p.sectionCount = sections_.load();
    p.phase = phase_.load();
    return p;
}

// Unlike the runner's start(), this also clears the cancel flag. A control reused without reset
// keeps a pending cancel, which run() sees before the first frame.
void TransferControl::reset() {
    cancel_.store(false);
    sent_.store(0);
    count_.store(0);
    bytes_.store(0);
    size_.store(0);
    kb_.store(0);
    step_.store(0);
    steps_.store(0);
    section_.store(0);
    sections_.store(0);
    phase_.store(TransferPhase::Sending);
    state_.store(TransferState::Ready);
}

// Both constructors end in start(), so constructing a runner at once overwrites the shared
// control's counters and state.
TransferRunner::TransferRunner(TransferPlan plan, Bytes data, PrinterIo& io, app::Clock& clock,
                               TransferControl& control)
    : plan_(std::move(plan)), data_(std::move(data)), io_(io), clock_(clock), control_(control) {
    start();
}

TransferRunner::TransferRunner(const TransferRules& rules, Bytes data, PrinterIo& io,
                               app::Clock& clock, TransferControl& control)
    : data_(std::move(data)), io_(io), clock_(clock), control_(control) {
    // Built from data_, which the initialiser list has already filled; the parameter itself has
    // been moved from by then.
    plan_ = planOf(rules, static_cast<long long>(data_.size()));
    start();
}

// Stores the plan's totals and zeroed progress in the control; the runner's own counters start
// from their member defaults. The cancel flag is left untouched.
void TransferRunner::start() {
    count_ = plan_.frameCount();
    control_.sent_.store(0);
    control_.bytes_.store(0);
    control_.kb_.store(0);
    control_.count_.store(count_);
    control_.size_.store(static_cast<long long>(data_.size()));
    control_.step_.store(0);
    control_.steps_.store(static_cast<int>(plan_.steps.size()));
    control_.section_.store(0);
    control_.sections_.store(plan_.sections);
    control_.phase_.store(TransferPhase::Sending);
    control_.state_.store(TransferState::Ready);
}

// The checks run in this order. A wrong acknowledgement sum comes first. A missing verdict uses
// noVerdictKey only if the plan sets one. Refused verdicts map their kept code through verdictKey.
// Everything else gets ioErrorKey, including write failures, acknowledgement and OTA reply faults,
// and a missing verdict with no key of its own.
std::string_view TransferRunner::faultKey() const {
    if (state_ != TransferState::Failed)
        return {};
    if (fault_ == TransferFault::AckSum)
        return "_Err_CheckSum";
    if (fault_ == TransferFault::VerdictMissing && !plan_.noVerdictKey.empty())
        return plan_.noVerdictKey;
    if (isVerdictFault(fault_))
        return verdictKey(static_cast<std::uint8_t>(faultCode_));
    return plan_.ioErrorKey;
}

// Copies only the values that change while sending; start() stores the totals and enterStep() the
// step and section.
void TransferRunner::publish() {
    control_.sent_.store(sent_);
    control_.bytes_.store(bytes_);
    control_.kb_.store(kb_);
    control_.phase_.store(phase_);
}

// The only place state_ is assigned, so the runner's and the control's state never differ.
void TransferRunner::finish(TransferState s) {
    state_ = s;
    control_.state_.store(s);
}

void TransferRunner::fail(TransferFault f, int result, int code) {
    fault_ = f;
    faultResult_ = result;
    faultCode_ = code;
    // Counted from 1 so that 0 can mean no failure.
    failedStep_ = static_cast<int>(stepIndex_) + 1;
    finish(TransferState::Failed);
}

// Runs once per step, on the first step() call that reaches it. Clearing paced_ lets the first
// paced frame of each step go out without waiting.
void TransferRunner::enterStep() {
    const TransferStep& s = plan_.steps[stepIndex_];
    frames_ = s.frameCount();
    frame_ = 0;
    paced_ = false;
    entered_ = true;
    control_.step_.store(static_cast<int>(stepIndex_) + 1);
    control_.section_.store(s.section);
}

void TransferRunner::nextStep() {
    ++stepIndex_;
    entered_ = false;
}

// Each call sends at most one frame or awaits one verdict, then leaves the loop. Only steps with
// nothing left to send are passed in the same call, each after its finish pause. Done can be set
// by the very call that sent the last frame.
TransferState TransferRunner::step() {
    // Done, Failed and Cancelled are final; later calls return them without touching the printer.
    if (state_ != TransferState::Ready && state_ != TransferState::Running)
        return state_;
    while (stepIndex_ < plan_.steps.size()) {
        if (!entered_)
            enterStep();
        const TransferStep& s = plan_.steps[stepIndex_];
        if (s.kind == TransferStep::Kind::Verdict) {
            finish(TransferState::Running);
            awaitVerdict(s);
            // A failed or cancelled verdict returns at once, skipping the finish pause.
            if (state_ != TransferState::Running)
                return state_;
            clock_.sleepMs(s.finishPauseMs);
            nextStep();
            break;
        }
        if (frame_ < frames_) {
            finish(TransferState::Running);
            sendFrame(s);
            if (state_ != TransferState::Running)
                return state_;
            // The closing pause follows the step's last frame within the same call.
            if (frame_ == frames_) {
                clock_.sleepMs(s.finishPauseMs);
                nextStep();
            }
            break;
        }
        // A step with nothing (left) to send.
        clock_.sleepMs(s.finishPauseMs);
        nextStep();
    }
    if (stepIndex_ >= plan_.steps.size())
        finish(TransferState::Done);
    return state_;
}

// A Block sends its whole range. A Chunks frame sends chunkSize bytes from offset + frame_ *
// chunkSize, cut at the step's end and the data's end. For example, 2500 bytes with chunkSize 1024
// give frames of 1024, 1024 and 452 bytes. Under WholePlusOne, 2048 bytes give a third frame of
// length 0.
void TransferRunner::sendFrame(const TransferStep& s) {
    const long long size = static_cast<long long>(data_.size());
    const long long at =
        s.kind == TransferStep::Kind::Block ? s.offset : s.offset + frame_ * s.chunkSize;
    const long long end = std::min(s.offset + s.size, size);
    const long long room = s.kind == TransferStep::Kind::Block ? s.size : s.chunkSize;
    const long long length = std::clamp(end - at, 0LL, room);
    // The start is clamped into the data, so a zero-length chunk past the end still points no
    // further than one past the buffer.
    const std::span<const std::uint8_t> chunk(data_.data() + std::clamp(at, 0LL, size),
                                              static_cast<std::size_t>(length));

    const std::uint8_t* bytes = chunk.data();
    std::size_t count = chunk.size();
    switch (s.framing) {
        case Framing::DownloadPacket:
            // A download packet always has the full capacity plus overhead; encodePacket gets the
            // filler for the space a shorter chunk leaves.
            frameBuffer_.resize(static_cast<std::size_t>(s.chunkSize + kPacketOverhead));
            encodePacket(static_cast<std::uint32_t>(frame_), chunk, s.chunkSize, s.filler,
                         frameBuffer_.data());
            bytes = frameBuffer_.data();
            count = frameBuffer_.size();
            break;
        case Framing::OtaFrame:
            // The offset an OTA frame carries is relative to the step's start, not the whole data.
            encodeOtaFrame(static_cast<std::uint32_t>(at - s.offset), chunk, frameBuffer_);
            bytes = frameBuffer_.data();
            count = frameBuffer_.size();
            break;
        case Framing::Raw:
            break;
    }

    // Unanswered chunks go at one per paceMs on average: the next is due
    // paceMs after the last was due, so a late wake-up is made up for; after
    // a stall at most one chunk follows without a pause.
    const bool paced = s.paceMs > 0 && s.reply == ReplyRule::None;
    // paced_ is false for a step's first paced frame, so that frame never waits.
    if (paced && paced_) {
        const std::uint64_t now = clock_.tickMs();
        if (now < paceDue_)
            clock_.sleepMs(static_cast<int>(paceDue_ - now));
    }
    // Any non-zero write result is a failure carrying that code; the frame is then not counted.
    if (const int w = io_.writeData(bytes, static_cast<int>(count)); w != 0) {
        fail(TransferFault::WriteFailed, w);
        return;
    }
    if (paced) {
        const std::uint64_t after = clock_.tickMs();
        // With paceMs 50, a first frame ending at tick 1000 makes the next due at 1050. If that
        // one ends at 1060, the following is due at max(1100, 1060) = 1100, which makes up the
        // delay. Had it ended at 1300, the next is due at 1300 and goes at once.
        paceDue_ =
            paced_ ? std::max<std::uint64_t>(paceDue_ + static_cast<std::uint64_t>(s.paceMs), after)
                   : after + static_cast<std::uint64_t>(s.paceMs);
        paced_ = true;
    }

    ++frame_;
    ++sent_;
    bytes_ += length;
    // Rounded up per frame: 452 bytes add 1 and 0 bytes add 0, so this can exceed the total bytes
    // divided by 1024 and rounded up.
    kb_ += (length + 1023) / 1024;
    const bool last = frame_ == frames_;
    // The long wait applies only to a step that reads replies, at its last frame, and only when
    // lastWait is set. The phase turns to Waiting before the publish, so the front end sees the
    // wait begin.
    const bool longWait = s.reply != ReplyRule::None && last && s.lastWait;
    if (longWait)
        phase_ = TransferPhase::Waiting;
    publish();
    if (control_.onProgress)
        control_.onProgress(control_.progress());
    if (s.reply == ReplyRule::None)
        return;

    const ReplyWait& w = longWait ? *s.lastWait : s.wait;
    // frame_ has already been incremented, so 1 means the first frame. In a one-frame step, a set
    // firstPauseMs wins over the long wait's pause.
    clock_.sleepMs(frame_ == 1 && s.firstPauseMs ? *s.firstPauseMs : w.pauseMs);
    // Zeroed and sized for the 12-byte acknowledgement; shorter replies use its start, and bytes
    // left unread stay zero.
    std::uint8_t reply[kAckSize] = {};
    const int wanted = s.reply == ReplyRule::DownloadAck ? kAckSize
                       : s.reply == ReplyRule::OtaReply  ? kOtaReplySize
                                                         : 1;
    bool cancelled = false;
    // Only the long last wait can be cancelled between rounds, and only while run() has set
    // cancellable_.
    const ReadResult r = readReply(w, reply, wanted, longWait, cancelled);
    if (cancelled) {
        finish(TransferState::Cancelled);
        return;
    }
    judge(s, reply, r);
    // After an accepted long reply the phase returns to Sending; after a failure it stays at
    // Waiting.
    if (longWait && state_ == TransferState::Running) {
        phase_ = TransferPhase::Sending;
        publish();
    }
}

// Each round's readRetry asks only for the bytes still missing and writes after those already
// read. For example, wanting 12, a first round yielding 5 makes the second ask for 7 at buffer +
// 5. Stops as soon as the count reaches size and returns the total count with the last read's
// result.
ReadResult TransferRunner::readReply(const ReplyWait& w, std::uint8_t* buffer, int size,
                                     bool cancellable, bool& cancelled) {
    ReadResult total;
    const int rounds = std::max(1, w.rounds);
    for (int round = 0; round < rounds; ++round) {
        if (round > 0) {
            // Checked before each later round's pause, never before the first round.
            if (cancellable && cancellable_ && control_.cancelRequested()) {
                cancelled = true;
                break;
            }
            clock_.sleepMs(w.roundPauseMs);
        }
        // Every read goes on from where the last one stopped.
        const ReadResult r =
            io_.readRetry(buffer + total.count, size - total.count, w.tryPauseMs, w.tries);
        total.count += r.count;
        total.result = r.result;
        if (total.count >= size)
            break;
    }
    return total;
}

// Each reply rule has its checker; any verdict other than accepted becomes a fault via fail(). A
// returned state of Running means the reply was accepted.
void TransferRunner::judge(const TransferStep& s, const std::uint8_t* reply, const ReadResult& r) {
    switch (s.reply) {
        case ReplyRule::None:
            return;
        case ReplyRule::DownloadAck:
            // frameBuffer_ still holds the packet just written, which the acknowledgement's echo
            // is checked against.
            switch (checkAcknowledgement(reply, r.count, r.readOk(), frameBuffer_.data())) {
                case AckVerdict::Accepted:
                    return;
                case AckVerdict::Missing:
                    fail(TransferFault::AckMissing, r.result);
                    return;
                case AckVerdict::EchoMismatch:
                    fail(TransferFault::AckEcho, r.result);
                    return;
                case AckVerdict::Refused:
                    fail(TransferFault::AckRefused, r.result);
                    return;
                case AckVerdict::BadSum:
                    fail(TransferFault::AckSum, r.result);
                    return;
            }
            return;
        case ReplyRule::OtaReply:
            switch (checkOtaReply(reply, r.count)) {
                case OtaReplyVerdict::Accepted:
                    return;
                case OtaReplyVerdict::Missing:
                    fail(TransferFault::ReplyMissing, r.result);
                    return;
                case OtaReplyVerdict::Foreign:
                    fail(TransferFault::ReplyForeign, r.result);
                    return;
                case OtaReplyVerdict::Refused:
                    // Byte 7 is the 8-byte reply's status byte, kept as the fault code.
                    fail(TransferFault::ReplyRefused, r.result, reply[7]);
                    return;
            }
            return;
        case ReplyRule::Verdict:
            // No byte is VerdictMissing and 0 is acceptance; any other byte becomes its verdict
            // fault, with the byte kept as the code.
            if (r.count < 1)
                fail(TransferFault::VerdictMissing, r.result);
            else if (reply[0] != 0)
                fail(verdictFault(reply[0]), r.result, reply[0]);
            return;
    }
}

// Announces the wait with phase Waiting and a progress call before sleeping, then reads one byte
// using the step's wait.
void TransferRunner::awaitVerdict(const TransferStep& s) {
    phase_ = TransferPhase::Waiting;
    publish();
    if (control_.onProgress)
        control_.onProgress(control_.progress());
    clock_.sleepMs(s.wait.pauseMs);
    std::uint8_t verdict = 0;
    bool cancelled = false;
    const ReadResult r = readReply(s.wait, &verdict, 1, true, cancelled);
    if (cancelled) {
        finish(TransferState::Cancelled);
        return;
    }
    // A copy with reply set to Verdict, so judge applies the verdict rule whatever the step's own
    // reply field says.
    TransferStep asVerdict = s;
    asVerdict.reply = ReplyRule::Verdict;
    judge(asVerdict, &verdict, r);
}

// cancellable_ holds only for the loop, so waits reached through step() alone cannot be cancelled.
// The flag is checked before each step() call, so a frame under way always completes first.
TransferState TransferRunner::run() {
    cancellable_ = true;
    while (state_ == TransferState::Ready || state_ == TransferState::Running) {
        if (control_.cancelRequested()) {
            finish(TransferState::Cancelled);
            break;
        }
        step();
    }
    cancellable_ = false;
    return state_;
}

}  // namespace vexa::downloads
