// One connection to the printer: its byte stream is cut into pieces by the
// framer (framing.h), requests go to the handler (handlers.h) and raw print
// data is written to a print job in the spool folder as it arrives. A job
// ends at the next request, after a pause of Options::jobIdle, when the
// connection closes, or at Limits::job bytes (the rest goes on in a new job).
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "sim/framing.h"
#include "sim/handlers.h"
#include "sim/spool.h"

namespace vexa::sim {

class Session {
  public:
    Session(PrinterState& state, int id, std::string channel, std::chrono::milliseconds jobIdle);

    // Bytes received at `now`; appends what they complete to `out`.
    void feed(const std::uint8_t* data, std::size_t count, Clock::time_point now,
              std::vector<Event>& out);
    // Time has passed: ends a raw job or an incomplete request after a pause,
    // finishes transfers and packages that went quiet.
    void tick(Clock::time_point now, std::vector<Event>& out);
    // The connection ended: everything pending is finished.
    void close(Clock::time_point now, std::vector<Event>& out);
    // When tick() next has something to do.
    std::optional<Clock::time_point> deadline() const;
    // The connection is not being read (its replies wait to be sent): the
    // silence until now is no pause of the client's.
    void hold(Clock::time_point now) { lastReceived_ = std::max(lastReceived_, now); }

    // Received bytes held in memory (not yet taken apart).
    std::size_t bufferedBytes() const { return framer_.capacity(); }

    int id() const { return handler_.id(); }
    const std::string& channel() const { return handler_.channel(); }

  private:
    void parse(Clock::time_point now, bool force, std::vector<Event>& out);
    void appendRaw(const std::uint8_t* p, std::size_t n, std::vector<Event>& out);
    void endJob(std::vector<Event>& out);
    // Ends the spool file of the job (a long job goes on in another).
    void endPiece(std::vector<Event>& out);

    PrinterState& state_;
    RequestHandler handler_;
    Framer framer_;
    std::chrono::milliseconds jobIdle_;
    Clock::time_point lastReceived_{};
    std::optional<SpoolFile> job_;
    Bytes jobHead_;  // the job's first bytes, for the record
    // The job's first bytes, which tell its language; kept across the spool
    // files of one job.
    Bytes labelHead_;
    std::string jobLanguage_;
    std::chrono::system_clock::time_point jobStart_{};
};

}  // namespace vexa::sim
