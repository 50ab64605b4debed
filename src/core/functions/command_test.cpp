/*
 * Runs the command test over an ESC printer object of its own model. CommandTestSession creates
 * that object in its constructor and records any failure. Its open() emplaces a PortSession that
 * is kept only while opened, and send and read go through that session, answering kNotOpen without
 * it. sendRepeatedly loops pause, write and optional read under JobWaits. runCommandTest does a
 * single create, open, write and reply read.
 */
#include "functions/command_test.h"

#include <algorithm>

#include "device/result_codes.h"

namespace vexa::functions {

CommandTestSession::CommandTestSession(device::Transport& t) : t_(t) {
    creation_.code = t_.createPrinter(device::LibraryKind::Esc, kCommandTestModel);
    // A failed creation is kept with its notice, and created() stays false.
    created_ = creation_.code == device::kOk;
    if (!created_) {
        const auto& ctx = t_.ctx();
        creation_.notices.push_back(
            app::errorNotice("_Err_CreatePrinter",
                             ctx.text("_Err_CreatePrinter") + ":" + std::to_string(creation_.code),
                             {std::to_string(creation_.code)}));
    }
}

CommandTestSession::~CommandTestSession() {
    close();
}

CommandStep CommandTestSession::open() {
    CommandStep step;
    // An open session gives a step with code 0 and no notice.
    if (isOpen())
        return step;
    port_.emplace(t_, device::LibraryKind::Esc);
    step.code = port_->result();
    if (!port_->opened()) {
        step.notices.push_back(port_->openErrorNotice());
        port_.reset();
    }
    return step;
}

CommandStep CommandTestSession::send(const Bytes& bytes) {
    CommandStep step;
    step.code = port_ ? port_->write(bytes) : device::kNotOpen;
    return step;
}

CommandStep CommandTestSession::readReply(int length) {
    t_.ctx().clock().sleepMs(100);
    return read(length);
}

CommandStep CommandTestSession::read(int length) {
    CommandStep step;
    // A negative length gives an empty buffer; the reply is cut to the count read, clamped to the
    // buffer: length 16 with count 5 gives a 5-byte reply.
    Bytes buffer(static_cast<std::size_t>(std::max(length, 0)), 0);
    int count = 0;
    step.code = port_ ? port_->read(buffer.data(), length, count) : device::kNotOpen;
    buffer.resize(static_cast<std::size_t>(std::clamp(count, 0, length)));
    step.reply = std::move(buffer);
    return step;
}

CommandStep CommandTestSession::readNow(int length) {
    // Opens first if needed; when the open fails, the step keeps the open's code and notice and
    // the reply is empty. The port is closed afterwards even if it was open before.
    CommandStep step = open();
    Bytes buffer(static_cast<std::size_t>(std::max(length, 0)), 0);
    int count = 0;
    if (isOpen())
        step.code = port_->readRetry(buffer.data(), length, count, 100, 2);
    buffer.resize(static_cast<std::size_t>(std::clamp(count, 0, length)));
    step.reply = std::move(buffer);
    close();
    return step;
}

void CommandTestSession::close() {
    port_.reset();
}

RepeatedSending sendRepeatedly(CommandTestSession& session, device::JobWaits& waits,
                               const Bytes& bytes, int intervalMs, int readLength, int maxSends,
                               const SendReport& onSend) {
    RepeatedSending r;
    CommandStep opened = session.open();
    if (!session.isOpen()) {
        r.opened = false;
        r.lastCode = opened.code;
        r.notices = std::move(opened.notices);
        return r;
    }
    // A maxSends of zero or less sends until a pause reports that the job stopped.
    while (maxSends <= 0 || r.sent < maxSends) {
        if (!waits.pause(intervalMs)) {
            r.stopped = true;
            return r;
        }
        const CommandStep written = session.send(bytes);
        if (!written.ok()) {
            ++r.failedWrites;
            r.lastCode = written.code;
        }
        ++r.sent;
        Bytes reply;
        if (readLength > 0) {
            if (!waits.pause(100)) {
                r.stopped = true;
                // The send already happened, so it is still reported, with an empty reply.
                if (onSend)
                    onSend(r.sent, reply);
                return r;
            }
            reply = session.read(readLength).reply;
            r.replies.push_back(reply);
        }
        if (onSend)
            onSend(r.sent, reply);
    }
    return r;
}

CommandTestResult runCommandTest(device::Transport& t, const Bytes& bytes, int readLength) {
    const auto& ctx = t.ctx();
    CommandTestResult result;
    // The session's destructor closes the port on every return below.
    CommandTestSession session(t);
    if (!session.created())
        return {CommandTestStatus::CreateFailed,
                session.creation().code,
                {},
                session.creation().notices};
    CommandStep opened = session.open();
    // An open that returned a non-zero code but left the port open still goes on to the write.
    if (!opened.ok() && !session.isOpen())
        return {CommandTestStatus::OpenFailed, opened.code, {}, std::move(opened.notices)};
    const CommandStep written = session.send(bytes);
    if (!written.ok()) {
        // The window's Send keeps quiet here; a failed write is still a failure.
        return {CommandTestStatus::WriteFailed,
                written.code,
                {},
                {app::errorNotice("_Err_WriteData",
                                  ctx.text("_Err_WriteData") + ":" + std::to_string(written.code),
                                  {std::to_string(written.code)})}};
    }
    if (readLength > 0) {
        CommandStep reply = session.readReply(readLength);
        result.reply = std::move(reply.reply);
        // Only an empty reply is a failure; the status then carries the read's code.
        if (result.reply.empty()) {
            result.notices.push_back(app::errorNotice("_Err_ReadData", ctx.text("_Err_ReadData")));
            result.status = CommandTestStatus::NoReply;
            result.code = reply.code;
        }
    }
    return result;
}

}  // namespace vexa::functions
