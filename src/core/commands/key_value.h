// The key/value routines: open and close policy, text requests and key
// frames sent through the transport's dispatcher (PrtOpenPort, PrtWrite,
// PrtRead, PrtReadEof on CurrentPort; the library follows CurrentSdk).
//
// Every sending routine leaves its write result in LastIoResult. Routines
// that report a result return true when the request was NOT written (the
// write failed, or the request was refused because a name or value would
// break its framing — the refusal is shown in an error box and nothing is
// sent). Replies: getval text is read with PrtReadEof (512 bytes) 50 ms
// after the request, zero bytes dropped; key bytes with PrtRead.
#pragma once

#include <cstdint>
#include <string>

#include "app/text_utils.h"
#include "device/transport.h"

namespace vexa::commands {

using device::Transport;

// ---- open and close ----
// PrtOpenPort(CurrentPort); 0 and 5 succeed; otherwise the error box
// "<_Err_OpenPort>:<code>" and false.
bool KvOpen(Transport& t);
void KvCloseDestroy(Transport& t);  // PrtClosePort, then PrtDestroyPrinter
// True at once when KvPortOpened; else opens, and only 0 succeeds (5 shows
// the box too). The flag is set only when the open succeeded.
bool KvOpenOnce(Transport& t);
void KvCloseIfOpen(Transport& t);

// ---- text requests (names and keys include their double quotes) ----
bool KvDo(Transport& t, const std::string& name);          // opens, sends, closes and destroys
bool KvDoKeepOpen(Transport& t, const std::string& name);  // opens and sends
bool KvDoArg(Transport& t, const std::string& name, const std::string& argument);
bool KvDoArgs(Transport& t, const std::string& name, const std::string& first,
              const std::string& second);
bool KvDoMaybeOpen(Transport& t, const std::string& name, bool managePort);
// Port opened by the caller. An empty key sends nothing and collects a pending reply.
std::string KvGetVal(Transport& t, const std::string& key);
std::string KvGetValWait(Transport& t, const std::string& key, int waitMs);
// Opens, asks, reads up to size bytes with PrtRead, closes and destroys.
// -1 when the read failed, else the count; 0 when the open failed.
int KvGetValBytes(Transport& t, const std::string& key, std::uint8_t* buffer, int size);
bool KvSetVal(Transport& t, const std::string& key, const std::string& value);
bool KvSetValLower(Transport& t, const std::string& key, const std::string& value);

// ---- key frames ----
bool KeyOpen(Transport& t);
void KeyCloseDestroy(Transport& t);
bool KeyOpenOnce(Transport& t);
void KeyCloseIfOpen(Transport& t);
// Opens and reads up to 512 bytes, thrown away; the port stays open.
void KeyDrain(Transport& t);
bool KeyDo(Transport& t, const std::string& name);
bool SetKeyText(Transport& t, std::uint8_t bank, std::uint16_t key, const std::string& text,
                std::uint8_t length, bool lower);
bool SetKeyByte(Transport& t, std::uint8_t bank, std::uint16_t key, std::uint8_t value);
bool SetKeyWordTrunc(Transport& t, std::uint8_t bank, std::uint16_t key, int value);
bool SetKeyWordSigned(Transport& t, std::uint8_t bank, std::uint16_t key, int value);
// Port opened by the caller; up to 128 bytes read to end; non-zero bytes as text.
std::string GetKeyText(Transport& t, std::uint8_t bank, std::uint16_t key, std::uint8_t length);
// Counts: -1 read failed, else the bytes received (0 none; 0 after a failed open).
int GetKeyByte(Transport& t, std::uint8_t bank, std::uint16_t key, std::uint8_t& out);
int GetKeyByteNoOpen(Transport& t, std::uint8_t bank, std::uint16_t key, std::uint8_t& out);
int GetKeyWord(Transport& t, std::uint8_t bank, std::uint16_t key, std::uint16_t& out);
int GetPaperModeByte(Transport& t, bool managePort, std::uint8_t& out);
// Any length: getkey with L = length, then PrtRead of up to length bytes
// (port opened by the caller). -1 read failed, else the count.
int GetKeyBytes(Transport& t, std::uint8_t bank, std::uint16_t key, std::uint8_t length,
                Bytes& out);

}  // namespace vexa::commands
