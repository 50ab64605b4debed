#include "downloads/transfer.h"

#include <algorithm>

namespace vexa::downloads {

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
    return picture;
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
    }
    return "unknown";
}

TransferProgress TransferControl::progress() const {
    return {sent_.load(), count_.load(), bytes_.load(), size_.load()};
}

void TransferControl::reset() {
    cancel_.store(false);
    sent_.store(0);
    count_.store(0);
    bytes_.store(0);
    size_.store(0);
    state_.store(TransferState::Ready);
}

TransferRunner::TransferRunner(const TransferRules& rules, Bytes data, PrinterIo& io,
                               app::Clock& clock, TransferControl& control)
    : rules_(rules),
      data_(std::move(data)),
      io_(io),
      clock_(clock),
      control_(control),
      count_(downloads::packetCount(static_cast<long long>(data_.size()), rules.countRule,
                                    rules.payload)),
      packet_(static_cast<std::size_t>(rules.payload + kPacketOverhead)) {
    control_.sent_.store(0);
    control_.bytes_.store(0);
    control_.count_.store(count_);
    control_.size_.store(static_cast<long long>(data_.size()));
    control_.state_.store(TransferState::Ready);
}

std::string_view TransferRunner::faultKey() const {
    if (state_ != TransferState::Failed)
        return {};
    return fault_ == TransferFault::AckSum ? std::string_view("_Err_CheckSum") : rules_.ioErrorKey;
}

void TransferRunner::finish(TransferState s) {
    state_ = s;
    control_.state_.store(s);
}

void TransferRunner::fail(TransferFault f, int result) {
    fault_ = f;
    faultResult_ = result;
    finish(TransferState::Failed);
}

TransferState TransferRunner::step() {
    if (state_ != TransferState::Ready && state_ != TransferState::Running)
        return state_;
    if (sent_ >= count_) {  // nothing (left) to send
        clock_.sleepMs(rules_.finishPauseMs);
        finish(TransferState::Done);
        return state_;
    }
    finish(TransferState::Running);

    const long long offset = sent_ * rules_.payload;
    const long long size = static_cast<long long>(data_.size());
    const long long length = std::clamp(size - offset, 0LL, static_cast<long long>(rules_.payload));
    const std::span<const std::uint8_t> chunk(data_.data() + std::min(offset, size),
                                              static_cast<std::size_t>(length));
    encodePacket(static_cast<std::uint32_t>(sent_), chunk, rules_.payload, rules_.filler,
                 packet_.data());
    if (const int w = io_.writeData(packet_); w != 0) {
        fail(TransferFault::WriteFailed, w);
        return state_;
    }

    ++sent_;
    control_.sent_.store(sent_);
    control_.bytes_.store(std::min(sent_ * rules_.payload, size));
    if (control_.onProgress)
        control_.onProgress(control_.progress());

    clock_.sleepMs(sent_ == 1 ? rules_.firstPacketPauseMs : rules_.packetPauseMs);

    std::uint8_t ack[kAckSize] = {};
    const ReadResult r = io_.readRetry(ack, kAckSize, rules_.ackPauseMs, rules_.ackTries);
    switch (checkAcknowledgement(ack, r.count, r.readOk(), packet_.data())) {
        case AckVerdict::Accepted:
            break;
        case AckVerdict::Missing:
            fail(TransferFault::AckMissing, r.result);
            return state_;
        case AckVerdict::EchoMismatch:
            fail(TransferFault::AckEcho, r.result);
            return state_;
        case AckVerdict::Refused:
            fail(TransferFault::AckRefused, r.result);
            return state_;
        case AckVerdict::BadSum:
            fail(TransferFault::AckSum, r.result);
            return state_;
    }
    if (sent_ >= count_) {
        clock_.sleepMs(rules_.finishPauseMs);
        finish(TransferState::Done);
    }
    return state_;
}

TransferState TransferRunner::run() {
    while (state_ == TransferState::Ready || state_ == TransferState::Running) {
        if (control_.cancelRequested()) {
            finish(TransferState::Cancelled);
            break;
        }
        step();
    }
    return state_;
}

}  // namespace vexa::downloads
