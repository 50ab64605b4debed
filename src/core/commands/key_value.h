// The key/value requests on an open port: text requests (do, getval,
// setval) and key frames (getkey, setkey), sent on the session they are
// given. The session's owner opened the port and closes it; nothing here
// opens, closes or keeps a port.
//
// A name or value that would break its framing is refused before anything
// is sent (Sent::refusal). Replies: getval text is read with the library's
// read-to-end call (512 bytes) 50 ms after the request, zero bytes dropped;
// key bytes with a plain read.
#pragma once

#include <cstdint>
#include <string>

#include "app/notice.h"
#include "app/text_utils.h"
#include "device/port_session.h"

namespace vexa::commands {

using device::PortSession;

// What became of one request.
struct Sent {
    int code = 0;         // the write's result; kInvalidArgument for a refusal
    std::string refusal;  // why the request was refused (nothing was sent)
    bool ok() const { return code == 0; }
    // The failure in the window's words: the refusal, or
    // "<_Err_WriteData>:<code>".
    app::Notice failureNotice(const app::Context& ctx) const;
};

// ---- text requests (names and keys include their double quotes) ----
Sent kvDo(PortSession& port, const std::string& name);
Sent kvDoArg(PortSession& port, const std::string& name, const std::string& argument);
Sent kvDoArgs(PortSession& port, const std::string& name, const std::string& first,
              const std::string& second);
// getval: the request's fate and the reply text, read waitMs after the
// request (empty when the request or the read failed). An empty key sends
// nothing and collects a reply still pending.
struct Reply {
    Sent request;
    std::string text;
    // The read's result: kTimeout when nothing came, another failure when
    // the port broke down (the connection closed); not read after a request
    // that failed.
    int readResult = device::kNotOpen;
};
Reply kvAsk(PortSession& port, const std::string& key, int waitMs = 50);
// The reply text alone.
std::string kvGetVal(PortSession& port, const std::string& key, int waitMs = 50);
// getval, and the reply's raw bytes (up to size) 50 ms later: -1 when the
// request or the read failed, else the count.
int kvGetValBytes(PortSession& port, const std::string& key, std::uint8_t* buffer, int size);
Sent kvSetVal(PortSession& port, const std::string& key, const std::string& value,
              bool lower = false);

// ---- key frames ----
// Reads up to 512 bytes and throws them away (what a printer still had to say).
void keyDrain(PortSession& port);
Sent setKeyText(PortSession& port, std::uint8_t bank, std::uint16_t key, const std::string& text,
                std::uint8_t length, bool lower);
Sent setKeyByte(PortSession& port, std::uint8_t bank, std::uint16_t key, std::uint8_t value);
Sent setKeyWordTrunc(PortSession& port, std::uint8_t bank, std::uint16_t key, int value);
Sent setKeyWordSigned(PortSession& port, std::uint8_t bank, std::uint16_t key, int value);
// Up to 128 bytes read to end; the non-zero bytes as text (empty on failure).
std::string getKeyText(PortSession& port, std::uint8_t bank, std::uint16_t key,
                       std::uint8_t length);
// The same with the count of bytes received (-1: the request or the read failed).
struct KeyText {
    int count = -1;
    std::string text;
};
KeyText getKeyTextReply(PortSession& port, std::uint8_t bank, std::uint16_t key,
                        std::uint8_t length);
// setkey with the value bytes as given.
Sent setKey(PortSession& port, std::uint8_t bank, std::uint16_t key, const Bytes& value);
// Counts: -1 the request or the read failed, else the bytes received.
int getKeyByte(PortSession& port, std::uint8_t bank, std::uint16_t key, std::uint8_t& out);
int getKeyWord(PortSession& port, std::uint8_t bank, std::uint16_t key, std::uint16_t& out);
// Any length: getkey with L = length, then a read of up to length bytes.
int getKeyBytes(PortSession& port, std::uint8_t bank, std::uint16_t key, std::uint8_t length,
                Bytes& out);

}  // namespace vexa::commands
