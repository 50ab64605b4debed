// An open port that belongs to one scope. The constructor opens the selected
// printer's port through the TSPL library (creating the printer object first
// when an earlier key/value request destroyed it); the destructor closes it.
// Routines called inside the scope use the open port and never close it: the
// port belongs to the scope that opened it.
#pragma once

#include <string>

#include "device/transport.h"

namespace vexa::device {

class TsplPortSession {
  public:
    // Opens currentPort (or the given port string).
    explicit TsplPortSession(Transport& t);
    TsplPortSession(Transport& t, std::string portString);
    ~TsplPortSession();
    TsplPortSession(const TsplPortSession&) = delete;
    TsplPortSession& operator=(const TsplPortSession&) = delete;

    // The open's result code: 0, or 5 (open already: counts as open), or the
    // failure code.
    int result() const { return result_; }
    bool opened() const { return result_ == kOk || result_ == kAlreadyOpen; }
    // Closes before the scope ends (the destructor then does nothing).
    void close();

  private:
    Transport& t_;
    std::string port_;
    int result_ = kNotCreated;
    bool closed_ = false;
};

// Creates the TSPL printer object for the selected printer's SDK model name
// when there is none (a key/value request that closed its own port destroyed
// it). Returns the creation result, or 0 when the object was there.
int ensureTsplPrinterObject(Transport& t);

}  // namespace vexa::device
