#include "functions/command_test.h"

#include <algorithm>

#include "device/open_error.h"
#include "device/result_codes.h"

namespace vexa::functions {

CommandTestSession::CommandTestSession(device::Transport& t) : t_(t) {
    auto& s = t_.state();
    s.lastIoResult = t_.escCreatePrinter(kCommandTestModel);
    created_ = s.lastIoResult == device::kOk;
    if (!created_) {
        auto& ctx = t_.ctx();
        ctx.ui().showError(ctx.text("_Err_CreatePrinter") + ":" + std::to_string(s.lastIoResult));
    }
}

CommandTestSession::~CommandTestSession() {
    close();
}

bool CommandTestSession::ensureOpen() {
    if (open_)
        return true;
    auto& s = t_.state();
    s.lastIoResult = t_.escOpenPort(s.currentPort);
    if (s.lastIoResult != device::kOk && s.lastIoResult != device::kAlreadyOpen) {
        auto& ctx = t_.ctx();
        ctx.ui().showError(device::openErrorText(t_, s.lastIoResult));
        return false;
    }
    open_ = true;
    return true;
}

int CommandTestSession::send(const Bytes& bytes) {
    auto& s = t_.state();
    s.lastIoResult = t_.escWrite(bytes);
    return s.lastIoResult;
}

Bytes CommandTestSession::readReply(int length) {
    auto& s = t_.state();
    t_.ctx().clock().sleepMs(100);
    Bytes buffer(static_cast<std::size_t>(std::max(length, 0)), 0);
    int count = 0;
    s.lastIoResult = t_.escRead(buffer.data(), length, count);
    buffer.resize(static_cast<std::size_t>(std::clamp(count, 0, length)));
    return buffer;
}

Bytes CommandTestSession::readNow(int length) {
    auto& s = t_.state();
    Bytes buffer(static_cast<std::size_t>(std::max(length, 0)), 0);
    int count = 0;
    if (ensureOpen())
        s.lastIoResult = t_.escReadRetry(buffer.data(), length, count, 100, 2);
    buffer.resize(static_cast<std::size_t>(std::clamp(count, 0, length)));
    close();
    return buffer;
}

void CommandTestSession::close() {
    if (!created_)
        return;
    t_.state().lastIoResult = t_.escClosePort();
    open_ = false;
}

CommandTestResult runCommandTest(device::Transport& t, const Bytes& bytes, int readLength) {
    auto& ctx = t.ctx();
    auto& s = t.state();
    CommandTestResult result;
    CommandTestSession session(t);
    if (!session.created())
        return {CommandTestStatus::CreateFailed, s.lastIoResult, {}};
    if (!session.ensureOpen())
        return {CommandTestStatus::OpenFailed, s.lastIoResult, {}};
    const int written = session.send(bytes);
    if (written != device::kOk) {
        // The window's Send keeps quiet here; a failed write is still a failure.
        ctx.ui().showError(ctx.text("_Err_WriteData") + ":" + std::to_string(written));
        return {CommandTestStatus::WriteFailed, written, {}};
    }
    if (readLength > 0) {
        result.reply = session.readReply(readLength);
        if (result.reply.empty()) {
            ctx.ui().showError(ctx.text("_Err_ReadData"));
            result.status = CommandTestStatus::NoReply;
            result.code = s.lastIoResult;
        }
    }
    return result;
}

}  // namespace vexa::functions
