// The key/value routines: open and close policy, text requests and key
// frames sent through the transport's dispatcher (prtOpenPort, prtWrite,
// prtRead, prtReadEof on currentPort; the library follows currentSdk).
//
// Every sending routine leaves its write result in lastIoResult. Routines
// that report a result return true when the request was written, false when
// the port did not open, the write failed, or the request was refused
// because a name or value would break its framing (the refusal is shown in
// an error box and nothing is sent). Replies: getval text is read with
// prtReadEof (512 bytes) 50 ms after the request, zero bytes dropped; key
// bytes with prtRead.
//
// A routine that opens the port itself closes it when it ends and destroys
// the printer object ("opens … closes and destroys" below). When the port is
// open already, it belongs to the caller: the routine sends on it and leaves
// it open, and the caller's port session destroys the object once it has
// closed the port (device/port_session.h).
#pragma once

#include <cstdint>
#include <string>

#include "app/text_utils.h"
#include "device/transport.h"

namespace vexa::commands {

using device::Transport;

// ---- open and close ----
// prtOpenPort(currentPort); 0 and 5 succeed; otherwise the error box
// "<_Err_OpenPort>:<code>" and false.
bool kvOpen(Transport& t);
void kvCloseDestroy(Transport& t);  // prtClosePort, then prtDestroyPrinter
// True at once when kvPortOpened; else opens, and only 0 succeeds (5 shows
// the box too). The flag is set only when the open succeeded.
bool kvOpenOnce(Transport& t);
void kvCloseIfOpen(Transport& t);

// ---- text requests (names and keys include their double quotes) ----
bool kvDo(Transport& t, const std::string& name);          // opens, sends, closes and destroys
bool kvDoKeepOpen(Transport& t, const std::string& name);  // opens and sends
bool kvDoArg(Transport& t, const std::string& name, const std::string& argument);
bool kvDoArgs(Transport& t, const std::string& name, const std::string& first,
              const std::string& second);
bool kvDoMaybeOpen(Transport& t, const std::string& name, bool managePort);
// Port opened by the caller. An empty key sends nothing and collects a pending reply.
std::string kvGetVal(Transport& t, const std::string& key);
std::string kvGetValWait(Transport& t, const std::string& key, int waitMs);
// Opens, asks, reads up to size bytes with prtRead, closes and destroys.
// -1 when the read failed, else the count; 0 when the open failed.
int kvGetValBytes(Transport& t, const std::string& key, std::uint8_t* buffer, int size);
bool kvSetVal(Transport& t, const std::string& key, const std::string& value);
bool kvSetValLower(Transport& t, const std::string& key, const std::string& value);

// ---- key frames ----
bool keyOpen(Transport& t);
void keyCloseDestroy(Transport& t);
bool keyOpenOnce(Transport& t);
void keyCloseIfOpen(Transport& t);
// Opens and reads up to 512 bytes, thrown away; the port stays open.
void keyDrain(Transport& t);
bool keyDo(Transport& t, const std::string& name);
bool setKeyText(Transport& t, std::uint8_t bank, std::uint16_t key, const std::string& text,
                std::uint8_t length, bool lower);
bool setKeyByte(Transport& t, std::uint8_t bank, std::uint16_t key, std::uint8_t value);
bool setKeyWordTrunc(Transport& t, std::uint8_t bank, std::uint16_t key, int value);
bool setKeyWordSigned(Transport& t, std::uint8_t bank, std::uint16_t key, int value);
// Port opened by the caller; up to 128 bytes read to end; non-zero bytes as text.
std::string getKeyText(Transport& t, std::uint8_t bank, std::uint16_t key, std::uint8_t length);
// Counts: -1 read failed, else the bytes received (0 none; 0 after a failed open).
int getKeyByte(Transport& t, std::uint8_t bank, std::uint16_t key, std::uint8_t& out);
int getKeyByteNoOpen(Transport& t, std::uint8_t bank, std::uint16_t key, std::uint8_t& out);
int getKeyWord(Transport& t, std::uint8_t bank, std::uint16_t key, std::uint16_t& out);
int getPaperModeByte(Transport& t, bool managePort, std::uint8_t& out);
// Any length: getkey with L = length, then prtRead of up to length bytes
// (port opened by the caller). -1 read failed, else the count.
int getKeyBytes(Transport& t, std::uint8_t bank, std::uint16_t key, std::uint8_t length,
                Bytes& out);

}  // namespace vexa::commands
