// A scripted printer line for unit tests of the printer library and the
// layers above it: every port made by the factory shares one ScriptedLine,
// which records opens, closes and writes, and answers each write with the
// next scripted reply. A read returns what is pending (one chunk at a time)
// and never waits: nothing pending is an immediate timeout.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "device/ports/port.h"

namespace vexa::test {

using ByteVec = std::vector<std::uint8_t>;

struct ScriptedLine {
    int opens = 0;
    int closes = 0;
    bool failOpen = false;
    bool failWrite = false;
    int failAfterWrites = -1;             // >= 0: writes beyond this many fail
    std::vector<device::PortSpec> specs;  // of every port opened
    std::vector<ByteVec> writes;
    // The reply to each write, in order; a reply is a list of chunks (each
    // read hands out at most one chunk; an empty chunk is a pause: the read
    // that meets it times out). No entry: the printer stays silent.
    std::deque<std::vector<ByteVec>> replies;
    std::deque<ByteVec> pending;  // chunks ready to be read

    void reply(ByteVec bytes) { replies.push_back({std::move(bytes)}); }
    void replyInChunks(std::vector<ByteVec> chunks) { replies.push_back(std::move(chunks)); }
    void silent() { replies.push_back({}); }
    ByteVec allWritten() const {
        ByteVec all;
        for (const auto& w : writes)
            all.insert(all.end(), w.begin(), w.end());
        return all;
    }
};

class ScriptedPort final : public device::Port {
  public:
    explicit ScriptedPort(std::shared_ptr<ScriptedLine> line) : line_(std::move(line)) {}
    bool open() override {
        ++line_->opens;
        if (line_->failOpen) {
            lastError_ = "scripted open failure";
            return false;
        }
        open_ = true;
        return true;
    }
    void close() override {
        if (open_)
            ++line_->closes;
        open_ = false;
    }
    bool isOpen() const override { return open_; }
    device::IoResult write(const std::uint8_t* data, std::size_t count, int) override {
        if (line_->failWrite || (line_->failAfterWrites >= 0 &&
                                 static_cast<int>(line_->writes.size()) >= line_->failAfterWrites))
            return {device::IoStatus::Error, 0};
        line_->writes.emplace_back(data, data + count);
        if (!line_->replies.empty()) {
            for (auto& c : line_->replies.front())
                line_->pending.push_back(c);
            line_->replies.pop_front();
        }
        return {device::IoStatus::Ok, count};
    }
    device::IoResult read(std::uint8_t* buffer, std::size_t size, int) override {
        if (line_->pending.empty())
            return {device::IoStatus::Timeout, 0};
        if (line_->pending.front().empty()) {  // a pause inside the reply
            line_->pending.pop_front();
            return {device::IoStatus::Timeout, 0};
        }
        auto& chunk = line_->pending.front();
        const std::size_t n = std::min(size, chunk.size());
        std::copy(chunk.begin(), chunk.begin() + static_cast<long>(n), buffer);
        chunk.erase(chunk.begin(), chunk.begin() + static_cast<long>(n));
        if (chunk.empty())
            line_->pending.pop_front();
        return {device::IoStatus::Ok, n};
    }

  private:
    std::shared_ptr<ScriptedLine> line_;
    bool open_ = false;
};

inline device::PortFactory scriptedFactory(const std::shared_ptr<ScriptedLine>& line) {
    return [line](const device::PortSpec& target) {
        line->specs.push_back(target);
        return std::make_unique<ScriptedPort>(line);
    };
}

}  // namespace vexa::test
