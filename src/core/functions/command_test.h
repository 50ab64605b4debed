// The command test: bytes sent to the selected printer through the ESC
// library, whatever language the printer speaks, and the bytes it answers.
// The ESC printer object is the test's own (model "WQ336"); the port, once
// opened by a send, stays open until a read-now, the end of repeated sending
// or the end of the session: the session owns it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/notice.h"
#include "app/text_utils.h"
#include "device/job_waits.h"
#include "device/port_session.h"

namespace vexa::functions {

inline constexpr const char* kCommandTestModel = "WQ336";

// What one step of the command test did.
struct CommandStep {
    int code = 0;  // the library's result
    Bytes reply;
    app::Notices notices;
    bool ok() const { return code == 0; }
};

class CommandTestSession {
  public:
    // Creates the ESC printer object; a failure is "<_Err_CreatePrinter>:<code>".
    explicit CommandTestSession(device::Transport& t);
    // Closes the port (the window closing).
    ~CommandTestSession();
    CommandTestSession(const CommandTestSession&) = delete;
    CommandTestSession& operator=(const CommandTestSession&) = delete;

    bool created() const { return created_; }
    // The creation's result and its notice.
    const CommandStep& creation() const { return creation_; }
    bool isOpen() const { return port_ && port_->opened(); }
    // Opens currentPort unless open; 0 and 5 count as open, anything else is
    // "<_Err_OpenPort>:<code>" with its cause.
    CommandStep open();
    // One write of the bytes.
    CommandStep send(const Bytes& bytes);
    // The reply after a send: 100 ms, then one read of up to `length` bytes.
    CommandStep readReply(int length);
    // One read of up to `length` bytes, at once.
    CommandStep read(int length);
    // Read now: up to `length` bytes in two tries 100 ms apart, then close.
    CommandStep readNow(int length);
    void close();

  private:
    device::Transport& t_;
    bool created_ = false;
    CommandStep creation_;
    std::optional<device::PortSession> port_;
};

// Repeated sending: before each send the interval passes, then the bytes
// are written and counted (a failed write too: the window counts ticks);
// with readLength > 0, 100 ms later up to readLength bytes are read (none is
// no failure). Ends after maxSends sends (0: when the job is stopped);
// onSend hears each send's count and reply. Opens the port when needed.
struct RepeatedSending {
    int sent = 0;
    bool stopped = false;  // the job was stopped before the sends were done
    int failedWrites = 0;
    int lastCode = 0;            // of the last failed write
    std::vector<Bytes> replies;  // one per send when reading
    app::Notices notices;        // an open failure
    bool opened = true;
};
using SendReport = std::function<void(int sent, const Bytes& reply)>;
RepeatedSending sendRepeatedly(CommandTestSession& session, device::JobWaits& waits,
                               const Bytes& bytes, int intervalMs, int readLength, int maxSends,
                               const SendReport& onSend = {});

enum class CommandTestStatus { Done, CreateFailed, OpenFailed, WriteFailed, NoReply };

struct CommandTestResult {
    CommandTestStatus status = CommandTestStatus::Done;
    int code = 0;  // the library's result of the failed step
    Bytes reply;
    app::Notices notices;
    bool ok() const { return status == CommandTestStatus::Done; }
};

// One send as the window's Send does it on a closed port: create, open,
// write, and with readLength > 0 the reply; then the port is closed.
// Notices: the creation and open failures as above, "<_Err_WriteData>:<code>"
// for a write that failed, "_Err_ReadData" when a reply was wanted and none came.
CommandTestResult runCommandTest(device::Transport& t, const Bytes& bytes, int readLength);

}  // namespace vexa::functions
