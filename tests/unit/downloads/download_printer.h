// A scripted printer for the download tests. It sits below the real
// printer library and transport (as a port), answers the key/value requests
// of the downloads, takes download packets and acknowledges each one — and
// spoils one packet's acknowledgement in the way a test asks for. A read
// never waits: nothing pending is an immediate timeout.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/clock.h"
#include "app/context.h"
#include "app/profile.h"
#include "app/ui.h"
#include "commands/kv_frames.h"
#include "device/transport.h"
#include "downloads/packet.h"
#include "downloads/transport_io.h"
#include "test_support.h"

namespace vexa::downloads::test {

using Bytes = vexa::Bytes;

enum class AckFault {
    None,
    Refused,  // status word 1
    BadSum,   // the sum is off by one
    Silent,   // no acknowledgement
    Echo,     // the acknowledgement of the next packet
    Short,    // only 6 of its 12 bytes
    Slow,     // arrives after `slowReads` reads that find nothing
    Drop,     // the connection breaks while the packet is written
};

struct PrinterScript {
    // What getval answers, by key (without quotes); a missing key: silence.
    std::map<std::string, std::string> values;
    bool answerDownload = true;  // "OK" to a download request
    bool answerDelete = true;    // "OK" (collected later) to a delete request
    bool failOpen = false;
    AckFault fault = AckFault::None;
    std::uint32_t faultAt = 0;  // index of the packet whose acknowledgement is spoilt
    int slowReads = 2;

    // What happened.
    int opens = 0;
    int closes = 0;
    bool open = false;
    std::vector<std::string> requests;  // key/value requests, prefix and CR LF removed
    std::vector<Bytes> packets;         // every download packet as written
    Bytes received;                     // their data, in order
    std::vector<Bytes> others;          // anything else written (printer commands)
    std::deque<Bytes> pending;          // chunks to be read; an empty one is a quiet read
    bool dropped = false;

    // ---- firmware
    // OTA frames: the 8-byte reply (1B 1C 26, the offset, a status); the
    // frame at otaFaultAt (an offset) gets otaStatus, or otaReply instead.
    std::uint8_t otaStatus = 0;
    std::uint32_t otaFaultAt = 0xFFFFFFFF;
    std::optional<Bytes> otaReply;  // the faulty frame's whole reply (empty: none)
    int lastReplyQuietReads = 0;   // quiet reads before the reply to a frame shorter than the first
    std::vector<Bytes> otaFrames;  // every OTA frame as written
    Bytes image;                   // the chunks of the frames, in order
    // "enter_ota": the printer starts again; so many opens fail before it is back.
    int opensRefusedAfterOta = 0;
    int refusing = 0;
    // Firmware package after "dfu": headers get headerVerdict (the section at
    // verdictSection, from 1, gets verdictCode); once every section is whole,
    // the final verdict comes after finalQuietReads quiet reads (none: silence).
    bool packageMode = false;
    int verdictSection = 0;
    std::uint8_t verdictCode = 0;
    int finalQuietReads = 0;
    std::optional<std::uint8_t> finalVerdict = 0;
    std::vector<Bytes> packageWrites;  // every write after "dfu"
    Bytes package;                     // their bytes
    std::int64_t payloadLeft = 0;
    int sections = 0;
    int quietReads = 0;
};

class ScriptedPrinterPort final : public device::Port {
  public:
    explicit ScriptedPrinterPort(std::shared_ptr<PrinterScript> s) : s_(std::move(s)) {}
    bool open() override {
        ++s_->opens;
        if (s_->refusing > 0) {
            --s_->refusing;
            lastError_ = "printer starting again";
            return false;
        }
        if (s_->failOpen) {
            lastError_ = "scripted open failure";
            return false;
        }
        s_->open = true;
        s_->dropped = false;
        return true;
    }
    void close() override {
        if (s_->open)
            ++s_->closes;
        s_->open = false;
    }
    bool isOpen() const override { return s_->open; }
    device::IoResult write(const std::uint8_t* data, std::size_t count, int) override {
        if (s_->dropped)
            return {device::IoStatus::Disconnected, 0};
        const Bytes bytes(data, data + count);
        static const std::string otaLine = "do \"ota\"\r\n";
        const std::size_t prefix = commands::kKvPrefix.size();
        if (bytes.size() >= prefix + otaLine.size() &&
            std::equal(commands::kKvPrefix.begin(), commands::kKvPrefix.end(), data) &&
            std::equal(otaLine.begin(), otaLine.end(), data + prefix))
            return otaFrame(bytes);
        if (s_->packageMode &&
            !(bytes.size() >= prefix &&
              std::equal(commands::kKvPrefix.begin(), commands::kKvPrefix.end(), data)))
            return packageData(bytes);
        if (bytes.size() >= 4 && std::equal(kPacketMagic.begin(), kPacketMagic.end(), data))
            return packet(bytes);
        if (bytes.size() > commands::kKvPrefix.size() &&
            std::equal(commands::kKvPrefix.begin(), commands::kKvPrefix.end(), data)) {
            request(std::string(bytes.begin() + commands::kKvPrefix.size(), bytes.end()));
        } else {
            s_->others.push_back(bytes);
        }
        return {device::IoStatus::Ok, count};
    }
    device::IoResult read(std::uint8_t* buffer, std::size_t size, int) override {
        if (s_->dropped)
            return {device::IoStatus::Disconnected, 0};
        if (s_->pending.empty() && s_->packageMode && s_->sections > 0 && s_->payloadLeft == 0 &&
            s_->finalVerdict) {
            if (s_->quietReads++ >= s_->finalQuietReads) {
                s_->pending.push_back(Bytes{*s_->finalVerdict});
                s_->packageMode = false;
            }
        }
        if (s_->pending.empty())
            return {device::IoStatus::Timeout, 0};
        if (s_->pending.front().empty()) {
            s_->pending.pop_front();
            return {device::IoStatus::Timeout, 0};
        }
        Bytes& chunk = s_->pending.front();
        const std::size_t n = std::min(size, chunk.size());
        std::copy(chunk.begin(), chunk.begin() + static_cast<long>(n), buffer);
        chunk.erase(chunk.begin(), chunk.begin() + static_cast<long>(n));
        if (chunk.empty())
            s_->pending.pop_front();
        return {device::IoStatus::Ok, n};
    }

  private:
    void reply(std::string_view text) { s_->pending.emplace_back(text.begin(), text.end()); }

    void request(std::string text) {
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
            text.resize(text.size() - 2);
        s_->requests.push_back(text);
        if (text.rfind("getval \"", 0) == 0) {
            const std::string key = text.substr(8, text.size() - 9);
            if (auto it = s_->values.find(key); it != s_->values.end())
                reply(it->second);
        } else if (text.rfind("do \"download\"", 0) == 0 ||
                   text.rfind("do \"userfont_download\"", 0) == 0) {
            if (s_->answerDownload)
                reply("OK");
        } else if (text.rfind("do \"delete\"", 0) == 0) {
            if (s_->answerDelete)
                reply("OK");
        } else if (text == "do \"enter_ota\"") {
            s_->refusing = s_->opensRefusedAfterOta;
            s_->open = false;
            s_->dropped = true;
        } else if (text == "do \"dfu\"") {
            s_->packageMode = true;
        }
    }

    static std::uint32_t le32(const std::uint8_t* p) {
        return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
               (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    }

    device::IoResult otaFrame(const Bytes& bytes) {
        s_->otaFrames.push_back(bytes);
        const std::uint32_t offset = le32(bytes.data() + 17);
        const std::uint32_t length = le32(bytes.data() + 21);
        s_->image.insert(s_->image.end(), bytes.begin() + 29, bytes.end());
        Bytes reply{0x1B, 0x1C, 0x26};
        for (int i = 0; i < 4; ++i)
            reply.push_back(static_cast<std::uint8_t>(offset >> (8 * i)));
        reply.push_back(offset == s_->otaFaultAt ? s_->otaStatus : 0);
        if (offset == s_->otaFaultAt && s_->otaReply)
            reply = *s_->otaReply;
        const std::uint32_t first = le32(s_->otaFrames.front().data() + 21);
        if (s_->otaFrames.size() > 1 && length < first)
            for (int i = 0; i < s_->lastReplyQuietReads; ++i)
                s_->pending.emplace_back();
        if (!reply.empty())
            s_->pending.push_back(reply);
        return {device::IoStatus::Ok, bytes.size()};
    }

    device::IoResult packageData(const Bytes& bytes) {
        s_->packageWrites.push_back(bytes);
        s_->package.insert(s_->package.end(), bytes.begin(), bytes.end());
        if (s_->payloadLeft > 0) {
            s_->payloadLeft -= static_cast<std::int64_t>(bytes.size());
            return {device::IoStatus::Ok, bytes.size()};
        }
        ++s_->sections;
        s_->payloadLeft = static_cast<std::int32_t>(le32(bytes.data() + 4));
        s_->quietReads = 0;
        s_->pending.push_back(
            Bytes{s_->sections == s_->verdictSection ? s_->verdictCode : std::uint8_t{0}});
        return {device::IoStatus::Ok, bytes.size()};
    }

    device::IoResult packet(const Bytes& bytes) {
        const PacketView v = decodePacket(bytes);
        const bool spoilt = v.valid && v.index == s_->faultAt;
        if (spoilt && s_->fault == AckFault::Drop) {
            s_->dropped = true;
            return {device::IoStatus::Disconnected, 0};
        }
        s_->packets.push_back(bytes);
        std::uint16_t status = 0;
        if (!v.valid || !v.sumOk)
            status = 2;
        else if (v.index != s_->packets.size() - 1)
            status = 3;
        else
            s_->received.insert(s_->received.end(), v.data.begin(), v.data.end());
        auto ack = encodeAcknowledgement(bytes.data(), status);
        if (spoilt) {
            switch (s_->fault) {
                case AckFault::Refused:
                    ack = encodeAcknowledgement(bytes.data(), 1);
                    break;
                case AckFault::BadSum:
                    ++ack[10];
                    break;
                case AckFault::Silent:
                    return {device::IoStatus::Ok, bytes.size()};
                case AckFault::Echo: {
                    Bytes next = encodePacket(v.index + 1, {});
                    ack = encodeAcknowledgement(next.data(), 0);
                    break;
                }
                case AckFault::Short:
                    s_->pending.emplace_back(ack.begin(), ack.begin() + 6);
                    return {device::IoStatus::Ok, bytes.size()};
                case AckFault::Slow:
                    for (int i = 0; i < s_->slowReads; ++i)
                        s_->pending.emplace_back();
                    break;
                case AckFault::None:
                case AckFault::Drop:
                    break;
            }
        }
        s_->pending.emplace_back(ack.begin(), ack.end());
        return {device::IoStatus::Ok, bytes.size()};
    }

    std::shared_ptr<PrinterScript> s_;
};

// A selected network printer behind the scripted port, with the shipped
// data set (for the model lists) and every text equal to its key.
class DownloadFixture : public ::testing::Test {
  protected:
    DownloadFixture()
        : files_(copyDataFiles(dir)),
          ctx(dir.path(), files_, ui, clock),
          printer(std::make_shared<PrinterScript>()),
          t(ctx, [p = printer](
                     const device::PortSpec&) { return std::make_unique<ScriptedPrinterPort>(p); }),
          io(t) {
        app::clearProfileCache();
        ctx.languageId = "1033";
        ctx.textSource = [](const std::string& key) { return key; };
        ctx.printer.currentModel = "WQ330";
        ctx.printer.sdkModelName = "WQ330";
        ctx.printer.currentPort = "NET,10.0.0.1";
        ctx.printer.portType = "NET";
        ctx.printer.currentSdk = app::kTspl;
        t.createPrinter(device::LibraryKind::Tspl, "WQ330");
        printer->values["dpi"] = "203";
        printer->values["use_capacity"] = "1000";
        printer->values["remain_capacity"] = "1048576";
    }

    // Written download packets: index and data length of each.
    std::vector<std::pair<std::uint32_t, int>> packetShapes() const {
        std::vector<std::pair<std::uint32_t, int>> out;
        for (const Bytes& p : printer->packets) {
            const PacketView v = decodePacket(p);
            out.emplace_back(v.index, v.length);
        }
        return out;
    }
    bool portOpen() const { return printer->open; }

    vexa::test::TempDir dir;

  private:
    static std::string copyDataFiles(const vexa::test::TempDir& d) {
        std::filesystem::copy(vexa::test::sourceDir() + "data/files", d.path() + "files",
                              std::filesystem::copy_options::recursive);
        return d.path() + "files/";
    }
    std::string files_;

  protected:
    app::RecordingUi ui;
    app::FakeClock clock;
    app::Context ctx;
    std::shared_ptr<PrinterScript> printer;
    device::Transport t;
    TransportIo io;
};

// The notice keys, in order.
template <typename Notices>
std::vector<std::string> keysOf(const Notices& notices) {
    std::vector<std::string> keys;
    for (const auto& n : notices)
        keys.push_back(n.key);
    return keys;
}

}  // namespace vexa::downloads::test
